/*
 * Checks how a greeting is built in two steps: first a person is read from the sender header and
 * the message, then a salutation is chosen for that person, the language and the tone. The first
 * table covers the reading, where the message can add a courtesy title to a name from the header
 * but gives no person by itself. The second table starts from finished persons, so a failure there
 * points to the choice of words and not to the reading. Both tables compare exact results,
 * punctuation included.
 */
#include "ScrivlaCore/PrivateAI/GreetingPolicy.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

namespace scrivla::GreetingPolicy {
// GoogleTest finds this printer through the namespace of Person, so it must stay in that namespace
// to be used in failure messages.
void PrintTo(const Person& person, std::ostream* out)
{
    // Shows an absent field as "-", which keeps it apart from a field that is present but empty.
    const auto part = [](const std::optional<QString>& value) { return value ? value->toStdString() : "-"; };
    *out << "{" << part(person.firstName) << ", " << part(person.lastName) << ", " << part(person.courtesy) << ", "
         << part(person.academic) << "}";
}
} // namespace scrivla::GreetingPolicy

using namespace scrivla;
using namespace Qt::StringLiterals;
using GreetingPolicy::Person;

namespace {

// Marks a field as absent in the tables below, where the position in the braces tells first name,
// last name, courtesy and academic title.
std::optional<QString> none()
{
    return std::nullopt;
}

} // namespace

TEST(GreetingPolicy, FindsThePersonInTheHeaderAndTheMessage)
{
    // A comma in the header reverses the name, so "Smith, John" gives John as first name. After a
    // title a single name is the last name, without one it is the first. Of two titles of the same
    // kind the first is kept: "Prof. Dr. Lee" gives "Prof.".
    const struct {
        std::optional<QString> header;
        QString message;
        std::optional<Person> person;
    } cases[] = {
        {u"\"Smith, John\" <john@example.com>"_s, QString(), Person{u"John"_s, u"Smith"_s, none(), none()}},
        {u"Dr. Anna Meier <anna@example.com>"_s, QString(), Person{u"Anna"_s, u"Meier"_s, none(), u"Dr."_s}},
        {u"Frau Müller"_s, QString(), Person{none(), u"Müller"_s, u"Frau"_s, none()}},
        {u"anna@example.com"_s, QString(), std::nullopt},
        {u"\"anna@example.com\" <anna@example.com>"_s, QString(), std::nullopt},
        {u"anna meier"_s, QString(), std::nullopt},
        {std::nullopt, u"Dear Mr. Smith,"_s, std::nullopt},
        {u"Jean-Luc O'Neil"_s, QString(), Person{u"Jean-Luc"_s, u"O'Neil"_s, none(), none()}},
        {u"Mr. Mrs. Smith"_s, QString(), Person{none(), u"Smith"_s, u"Mr."_s, none()}},
        {u"Prof. Dr. Lee"_s, QString(), Person{none(), u"Lee"_s, none(), u"Prof."_s}},
        {u"Anna"_s, QString(), Person{u"Anna"_s, none(), none(), none()}},
        {u"John Smith"_s, u"Hello,\nMr. John Smith asked."_s, Person{u"John"_s, u"Smith"_s, u"Mr."_s, none()}},
        {u"John Smith"_s, u"Mrs Smith wrote"_s, Person{u"John"_s, u"Smith"_s, u"Mrs."_s, none()}},
        // A blank line above the addressed line does not hide its title.
        {u"John Smith"_s, u"Hello,\n\n  Frau Dr. Smith, thanks"_s, Person{u"John"_s, u"Smith"_s, u"Frau"_s, none()}},
        {u"John Smith"_s, u"I met Mr. Smith"_s, Person{u"John"_s, u"Smith"_s, none(), none()}},
        {u"John Smith"_s, u"Mr. Smithers called"_s, Person{u"John"_s, u"Smith"_s, none(), none()}},
        // Punctuation in the family name is matched literally.
        {u"Ann O'Neil-Ray"_s, u"Ms. O'Neil-Ray wrote"_s, Person{u"Ann"_s, u"O'Neil-Ray"_s, u"Ms."_s, none()}},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(GreetingPolicy::person(entry.header, entry.message), entry.person)
            << entry.header.value_or(u"(none)"_s).toStdString() << " / " << entry.message.toStdString();
}

TEST(GreetingPolicy, ChoosesTheSalutation)
{
    // Anna has every field, while each of the others lacks something a salutation might need,
    // which forces the fallbacks.
    const Person anna{u"Anna"_s, u"Meier"_s, u"Frau"_s, u"Dr."_s};
    const Person smith{none(), u"Smith"_s, u"Mr."_s, none()};
    const Person herr{none(), u"Weber"_s, u"Herr"_s, none()};
    const Person lee{none(), u"Lee"_s, none(), u"Prof."_s};
    const Person onlyFirst{u"Sam"_s, none(), none(), none()};
    const struct {
        std::optional<Person> person;
        // Only "de" gives German; "de-DE" and "DE" are greeted in English.
        QString language;
        bool formal;
        // In German du wins over formal, so Anna becomes "Hallo Anna," even when both are set.
        // Smith has no first name to use with du and gets a bare "Hallo,".
        bool du;
        // "Frau" turns into "Ms." in English, but "Mr." has no German counterpart here, so the
        // formal German greeting for Smith names nobody.
        QString greeting;
    } cases[] = {
        {anna, u"de"_s, true, false, u"Sehr geehrte Frau Dr. Meier,"_s},
        {anna, u"de"_s, true, true, u"Hallo Anna,"_s},
        {anna, u"en"_s, true, false, u"Dear Ms. Dr. Meier,"_s},
        {anna, u"en"_s, false, true, u"Hi Anna,"_s},
        {anna, u"de-DE"_s, true, false, u"Dear Ms. Dr. Meier,"_s},
        {smith, u"de"_s, true, false, u"Guten Tag,"_s},
        {smith, u"en"_s, true, false, u"Dear Mr. Smith,"_s},
        {smith, u"en"_s, false, false, u"Hello,"_s},
        {smith, u"de"_s, false, false, u"Hallo Mr. Smith,"_s},
        {smith, u"de"_s, false, true, u"Hallo,"_s},
        {herr, u"de"_s, true, false, u"Sehr geehrter Herr Weber,"_s},
        {lee, u"de"_s, true, false, u"Guten Tag Prof. Lee,"_s},
        {lee, u"en"_s, true, false, u"Dear Prof. Lee,"_s},
        {onlyFirst, u"en"_s, true, false, u"Dear Sam,"_s},
        {onlyFirst, u"de"_s, true, false, u"Guten Tag,"_s},
        {std::nullopt, u"de"_s, true, true, u"Guten Tag,"_s},
        {std::nullopt, u"de"_s, false, false, u"Hallo,"_s},
        {std::nullopt, u"en"_s, true, false, u"Dear Sir or Madam,"_s},
        {std::nullopt, u"en"_s, false, false, u"Hello,"_s},
        {std::nullopt, u"DE"_s, true, false, u"Dear Sir or Madam,"_s},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(GreetingPolicy::greeting(entry.person, entry.language, entry.formal, entry.du), entry.greeting)
            << entry.greeting.toStdString();
}
