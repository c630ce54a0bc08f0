/*
 * Builds a salutation in two steps. person() takes the display name from the sender header, lets
 * applyTokens() sort its words into titles and names, and then looks in the message for a missing
 * courtesy title. greeting() goes from the most specific form that the known parts allow down to a
 * nameless one. Titles are kept in their display spelling, and greeting() compares those exact
 * strings, so a changed spelling in courtesyTitle() must be changed there too.
 */
#include "GreetingPolicy.h"

#include "LocalTextRules.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QStringList>

namespace scrivla::GreetingPolicy {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> courtesyTitle(const QString& key)
{
    if (key == u"mr")
        return u"Mr."_s;
    if (key == u"mrs")
        return u"Mrs."_s;
    if (key == u"ms" || key == u"miss")
        return u"Ms."_s;
    if (key == u"herr")
        return u"Herr"_s;
    if (key == u"frau")
        return u"Frau"_s;
    return std::nullopt;
}

std::optional<QString> academicTitle(const QString& key)
{
    if (key == u"dr")
        return u"Dr."_s;
    if (key == u"prof")
        return u"Prof."_s;
    return std::nullopt;
}

// Only the German titles need a change; Mr., Mrs. and Ms. pass through.
QString englishCourtesy(const QString& title)
{
    if (title == u"Herr")
        return u"Mr."_s;
    if (title == u"Frau")
        return u"Ms."_s;
    return title;
}

// The first title of each kind wins, and names between the first and the last are dropped: "Dr.
// Anna Maria Weber" gives Dr., Anna and Weber.
void applyTokens(Person& person, const QStringList& tokens)
{
    QStringList names;
    for (const QString& token : tokens) {
        const QString key = LocalTextRules::stripped(text::lowercased(token), u".,"_s);
        if (const std::optional<QString> courtesy = courtesyTitle(key)) {
            if (!person.courtesy)
                person.courtesy = courtesy;
        } else if (const std::optional<QString> academic = academicTitle(key)) {
            if (!person.academic)
                person.academic = academic;
        } else {
            const QString candidate = LocalTextRules::stripped(token, u".,\"'"_s);
            if (LocalTextRules::isCapitalizedName(candidate))
                names.append(candidate);
        }
    }
    if (names.isEmpty())
        return;
    const bool titled = person.courtesy || person.academic;
    // A lone name after a title is a family name.
    if (!person.firstName && !(names.size() == 1 && titled))
        person.firstName = names.constFirst();
    // One untitled name stays a first name, so "Anna" is not stored as the family name as well.
    if (names.size() < 2 && !titled)
        return;
    person.lastName = names.constLast();
}

} // namespace

std::optional<Person> person(const std::optional<QString>& header, const QString& message)
{
    Person result;
    if (header) {
        const QString display = LocalTextRules::stripped(header->section(u'<', 0, 0), u" \"'"_s);
        // A bare address has no display name, and no name is guessed from it.
        if (!display.contains(u'@')) {
            const QStringList pieces = display.split(u',');
            // Exactly one comma means family name first: "Weber, Anna" is turned into "Anna
            // Weber".
            const QString name = pieces.size() == 2 ? pieces[1] + u' ' + pieces[0] : display;
            applyTokens(result, name.split(u' ', Qt::SkipEmptyParts));
        }
    }
    // Only a line that begins with the title counts, such as "Frau Dr. Weber" for the name Weber.
    // The Dr. there is matched but not stored.
    if (!result.courtesy && result.lastName) {
        // The family name comes from mail text: only ever a literal here.
        const FixedPattern addressed(
            u"(?im)^\\s*(Mr|Mrs|Ms|Miss|Herr|Frau)\\.?\\s+(?:(?:Dr|Prof)\\.?\\s+)?(?:[\\p{Lu}][\\p{L}-]+\\s+)?"_s
            + Regex::escapedLiteral(*result.lastName) + u"\\b"_s);
        const std::vector<RegexMatch> matches = addressed.allMatches(message);
        // The title's own group: "^\s*" may also take the blank lines above it.
        if (!matches.empty())
            result.courtesy = courtesyTitle(text::lowercased(matches.front().captured(message, 1)));
    }
    // A title alone, such as "Dr.", is not enough for a person.
    if (!result.firstName && !result.lastName)
        return std::nullopt;
    return result;
}

QString greeting(const std::optional<Person>& person, const QString& language, bool formal, bool du)
{
    const bool german = language == u"de";
    if (!person) {
        if (german)
            return formal ? u"Guten Tag,"_s : u"Hallo,"_s;
        return formal ? u"Dear Sir or Madam,"_s : u"Hello,"_s;
    }
    const Person& p = *person;
    if (!german) {
        if (!formal)
            return p.firstName ? u"Hi "_s + *p.firstName + u',' : u"Hello,"_s;
        if (p.courtesy && p.lastName) {
            QStringList parts{englishCourtesy(*p.courtesy)};
            if (p.academic)
                parts.append(*p.academic);
            parts.append(*p.lastName);
            return u"Dear "_s + parts.join(u' ') + u',';
        }
        if (p.academic && p.lastName)
            return u"Dear "_s + *p.academic + u' ' + *p.lastName + u',';
        if (p.firstName)
            return u"Dear "_s + *p.firstName + u',';
        return u"Dear Sir or Madam,"_s;
    }
    QStringList fullParts;
    for (const std::optional<QString>& part : {p.courtesy, p.academic, p.lastName})
        if (part)
            fullParts.append(*part);
    const QString fullName = fullParts.join(u' ');
    // du rules out the form with a family name, so without a first name it ends in a plain
    // "Hallo,".
    if (du || !formal) {
        if (p.firstName)
            return u"Hallo "_s + *p.firstName + u',';
        if (!du && p.courtesy && p.lastName)
            return u"Hallo "_s + fullName + u',';
        return u"Hallo,"_s;
    }
    // The ending of "geehrter" or "geehrte" needs a gender, which only Herr or Frau settles, as in
    // "Sehr geehrte Frau Dr. Weber,".
    if (p.courtesy == u"Herr"_s && p.lastName)
        return u"Sehr geehrter "_s + fullName + u',';
    if (p.courtesy == u"Frau"_s && p.lastName)
        return u"Sehr geehrte "_s + fullName + u',';
    if (p.academic && p.lastName)
        return u"Guten Tag "_s + fullName + u',';
    return u"Guten Tag,"_s;
}

} // namespace scrivla::GreetingPolicy
