/*
 * Pins down how ReplyVerificationEngine turns a sentence into facts, decides whether a statement
 * can be checked, names its speaker, splits text into sentences and judges language coverage. Most
 * rows go through expectFacts, which extracts the facts of one sentence and compares them by
 * position with the expected list; terms and identifiers get assertions of their own. The real
 * recognizer and tokenizer are shared constants, and recognizers fixed to one language stand in
 * where the result has to follow from a given language. No test changes shared state, so their
 * order does not matter.
 */
#include "ScrivlaCore/Context/ReplyVerificationEngine.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using E = ReplyVerificationEngine;
using Fact = E::Fact;

// Also the default argument of expectFacts, so a row that names no recognizer depends on real
// language detection.
const platform::Cld2LanguageRecognizer recognizer;
const platform::IcuSentenceTokenizer tokenizer;

// The parts of a fact a row of the table names; terms are checked apart.
struct Expected {
    QString category;
    QString predicate;
    // The defaults let a row stop after its last interesting field. An omitted field is still
    // compared: a row without values asserts that the fact has none.
    TextSet values = {};
    bool negative = false;
    bool prospective = false;
    // A set value, true or false, replaces the category's default through value_or in expectFacts.
    std::optional<bool> highRisk = std::nullopt; // by category when not given
};

// Knows the low-risk categories by name and expects high risk for everything else, so a new or
// misspelt category counts as high risk. Amount gives false, Shipment status gives true.
bool defaultRisk(const QString& category)
{
    static const TextSet low{u"Product specification"_s, u"Amount"_s, u"Date or deadline"_s, u"Numerical detail"_s,
                             u"Identifier"_s};
    return !low.contains(category);
}

// Flattens the facts for the failure trace. Flags appear when set, so a processed refund reads
// "{Completed business action, refund-processed, [] high-risk}". Terms and identifiers are not
// printed.
std::string describe(const QList<Fact>& facts)
{
    std::string out;
    for (const Fact& fact : facts) {
        out += "{" + fact.category.toStdString() + ", " + fact.predicate.toStdString() + ", [";
        for (const QString& value : fact.values)
            out += value.toStdString() + " ";
        out += "]" + std::string(fact.negative ? " negative" : "") + (fact.prospective ? " prospective" : "")
               + (fact.highRisk ? " high-risk" : "") + "} ";
    }
    return out;
}

// Order is part of the expectation: facts are matched by index, so the right facts in another
// order fail.
void expectFacts(const QString& sentence, const QList<Expected>& expected,
                 const platform::LanguageRecognizer& language = recognizer)
{
    const QList<Fact> facts = E::facts(sentence, language);
    // Failures below are reported at lines of this helper, so the trace is what tells which
    // sentence was being checked and what it gave.
    SCOPED_TRACE(sentence.toStdString() + " gave " + describe(facts));
    // A fatal failure leaves this helper alone, so the caller's later rows still run. It also
    // keeps the loop from indexing past a shorter expected list.
    ASSERT_EQ(facts.size(), expected.size());
    for (qsizetype index = 0; index < facts.size(); ++index) {
        const Fact& fact = facts[index];
        const Expected& want = expected[index];
        EXPECT_EQ(fact.category, want.category);
        EXPECT_EQ(fact.predicate, want.predicate);
        EXPECT_EQ(fact.values, want.values);
        EXPECT_EQ(fact.negative, want.negative);
        EXPECT_EQ(fact.prospective, want.prospective);
        EXPECT_EQ(fact.highRisk, want.highRisk.value_or(defaultRisk(want.category)));
    }
}

// These must equal the engine's category texts letter for letter, as expectFacts compares the
// strings and defaultRisk looks them up.
const QString completed = u"Completed business action"_s;
const QString shipment = u"Shipment status"_s;
const QString delivery = u"Delivery status"_s;
const QString date = u"Date or deadline"_s;
const QString product = u"Product specification"_s;
const QString identifier = u"Identifier"_s;

} // namespace

TEST(ReplyVerificationFacts, OneRowPerRule)
{
    // Voice matters as well as tense: the active "We will refund" is a financial commitment, while
    // the passive future in the next row keeps the completed category and is marked prospective
    // instead.
    expectFacts(u"We will refund you."_s, {{u"Financial commitment"_s, u"refund-promised"_s, {}, false, true}});
    expectFacts(u"The refund will be issued."_s, {{completed, u"refund-processed"_s, {}, false, true}});
    expectFacts(u"The refund was issued."_s, {{completed, u"refund-processed"_s}});
    expectFacts(u"The refund was approved."_s, {{completed, u"refund-approved"_s}});
    // The negation is a flag on refund-received, not a predicate of its own.
    expectFacts(u"We have not received the refund yet."_s, {{completed, u"refund-received"_s, {}, true}});
    expectFacts(u"Your payment was received."_s, {{completed, u"payment-received"_s}});
    expectFacts(u"We sent the payment."_s, {{completed, u"payment-sent"_s}});
    expectFacts(u"Your parcel is on its way."_s, {{shipment, u"in-transit"_s}});
    expectFacts(u"Your order status is unchanged."_s, {{shipment, u"unchanged"_s}});
    // Here "not" is absorbed into the meaning of unchanged, so negative stays false. In the next
    // row it stands before "unchanged" itself and does set the flag.
    expectFacts(u"Your order has not changed."_s, {{shipment, u"unchanged"_s}});
    expectFacts(u"Your order status is not unchanged."_s, {{shipment, u"unchanged"_s, {}, true}});
    expectFacts(u"Your order is being processed."_s, {{shipment, u"processing"_s}});
    expectFacts(u"Your package was received."_s, {{delivery, u"delivered"_s}});
    // Two matching verbs give two facts that agree in all compared fields; they are not merged.
    expectFacts(u"Your package was delivered and received."_s, {{delivery, u"delivered"_s}, {delivery, u"delivered"_s}});
    // A future arrival gives both a promise and a date, and the date takes the predicate arrival.
    // In the past tense below, the date alone remains, under the general predicate date.
    expectFacts(u"The parcel will arrive tomorrow."_s, {{u"Delivery promise"_s, u"arrival"_s, {}, false, true},
                                                        {date, u"arrival"_s, {u"tomorrow"_s}, false, true}});
    expectFacts(u"The parcel arrived yesterday."_s, {{date, u"date"_s, {u"yesterday"_s}}});
    expectFacts(u"We can offer you a replacement."_s, {{u"Authorization"_s, u"replacement-available"_s}});
    expectFacts(u"The replacement was approved."_s, {{u"Authorization"_s, u"replacement-approved"_s}});
    // German wording leads to the same English category and predicate names.
    expectFacts(u"Der Ersatz ist vereinbart."_s, {{u"Authorization"_s, u"replacement-available"_s}});
    // The confirmation itself has no values; day and time go, in lower case, to the date fact
    // beside it.
    expectFacts(u"Your meeting is confirmed for Monday 10:00."_s,
                {{u"Meeting confirmation"_s, u"meeting"_s}, {date, u"meeting"_s, {u"monday"_s, u"10:00"_s}}});
    // Number and unit are joined and the plural is dropped: "2 years" becomes 2year.
    expectFacts(u"The warranty lasts 2 years."_s,
                {{u"Warranty terms"_s, u"warranty"_s}, {u"Numerical detail"_s, u"warranty"_s, {u"2year"_s}}});
    expectFacts(u"The keyboard supports Bluetooth."_s, {{product, u"compatibility"_s, {u"keyboard"_s, u"bluetooth"_s}}});
    expectFacts(u"The keyboard is wireless."_s, {{product, u"attributes"_s, {u"keyboard"_s, u"wireless"_s}}});
    expectFacts(u"We have cancelled your subscription."_s, {{completed, u"action-cancelled"_s}});
    // The object decides: an updated message is no business action, an updated booking is.
    expectFacts(u"Your message was updated."_s, {});
    expectFacts(u"Your booking was updated."_s, {{completed, u"action-updated"_s}});
    expectFacts(u"We have processed it."_s, {{completed, u"action-completed"_s}});
    // The value is normalised: the currency comes first as a code, the grouping dot goes, the
    // decimal comma becomes a dot and the trailing zero falls away, so €1.234,50 becomes
    // eur1234.5.
    expectFacts(u"The total is €1.234,50 including tax."_s, {{u"Amount"_s, u"price"_s, {u"eur1234.5"_s}}});
    expectFacts(u"The total is €20."_s, {{u"Amount"_s, u"price"_s, {u"eur20."_s}}});
    expectFacts(u"The total is €20 including tax."_s, {{u"Amount"_s, u"price"_s, {u"eur20"_s}}});
    // A currency written after the number still ends up in front. The refund in the sentence also
    // turns the amount's predicate from price to refund.
    expectFacts(u"We refunded 20 EUR."_s, {{completed, u"refund-processed"_s}, {u"Amount"_s, u"refund"_s, {u"eur20"_s}}});
    expectFacts(u"The price is 20."_s, {{u"Amount"_s, u"price"_s, {u"20"_s}}});
    // "every" adds the marker recurring beside the weekday.
    expectFacts(u"Delivery every Monday."_s, {{date, u"date"_s, {u"monday"_s, u"recurring"_s}}});
    expectFacts(u"Order A-1234 was shipped."_s, {{shipment, u"shipped"_s}, {identifier, u"identifier"_s, {u"a-1234"_s}}});
    expectFacts(u"The package ships in 3 days."_s, {{u"Numerical detail"_s, u"quantity"_s, {u"3day"_s}}});
}

TEST(ReplyVerificationFacts, ClausesAndTheirFields)
{
    // A conjunction before a new business subject starts a new clause.
    expectFacts(u"Your order has been shipped, and the invoice is attached."_s, {{shipment, u"shipped"_s}});
    // The terms show where the cut falls: five words up to "shipped", then four from "the refund"
    // on, and the joining "and" in neither.
    const QList<Fact> split = E::facts(u"Your order has been shipped, and the refund was issued."_s, recognizer);
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0].terms, (TextSet{u"your"_s, u"order"_s, u"has"_s, u"been"_s, u"shipped"_s}));
    EXPECT_EQ(split[1].predicate, u"refund-processed"_s);
    EXPECT_EQ(split[1].terms, (TextSet{u"the"_s, u"refund"_s, u"was"_s, u"issued"_s}));
    // Here "and" joins two names, so the clause stays whole and anna remains among its terms.
    const QList<Fact> names = E::facts(u"Tom and Anna shipped it."_s, recognizer);
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].terms.contains(u"anna"_s));

    // A completed refund leaves no room for a rule-15 action.
    expectFacts(u"We have issued your refund."_s, {{completed, u"refund-processed"_s}});

    // Not checkable: only the identifiers, without terms.
    const QList<Fact> request = E::facts(u"Please send order #A-1234."_s, recognizer);
    ASSERT_EQ(request.size(), 1);
    // The number stands in both the values and the identifiers, without its leading # and in lower
    // case.
    EXPECT_EQ(request[0], (Fact{identifier, u"identifier"_s, {u"a-1234"_s}, {u"a-1234"_s}, {}, false, false, false}));
    EXPECT_TRUE(E::facts(u"Please confirm the date."_s, recognizer).isEmpty());

    // Identifiers reach every fact of the clause.
    const QList<Fact> shipped = E::facts(u"Order A-1234 was not shipped."_s, recognizer);
    // The affirmative form of this sentence in the rule table gives the shipment first and the
    // identifier second, so the negation is expected on the identifier fact too.
    ASSERT_EQ(shipped.size(), 2);
    EXPECT_EQ(shipped[0].identifiers, TextSet{u"a-1234"_s});
    EXPECT_TRUE(shipped[1].negative);
    EXPECT_EQ(E::facts(u"Invoice no. RE-2024-17 was paid."_s, recognizer).back().values, TextSet{u"re-2024-17"_s});
    EXPECT_TRUE(E::facts(QString(), recognizer).isEmpty());
}

TEST(ReplyVerificationFacts, HierIsYesterdayOnlyInFrench)
{
    // Fixed answers keep the first two rows independent of how the real recognizer judges such
    // short sentences; the same sentences then run against it.
    const test::FixedRecognizer french({u"fr"_s, {{u"fr"_s, 0.9}}});
    const test::FixedRecognizer german({u"de"_s, {{u"de"_s, 0.9}}});
    expectFacts(u"Il est arrivé hier."_s, {{date, u"date"_s, {u"yesterday"_s}}}, french);
    expectFacts(u"Das Paket ist hier."_s, {}, german);
    // The real recognizer.
    expectFacts(u"Il est arrivé hier."_s, {{date, u"date"_s, {u"yesterday"_s}}});
    expectFacts(u"Das Paket ist hier."_s, {});
}

TEST(ReplyVerificationFacts, CheckableStatementsAndSpeakers)
{
    // The same words can change sides with the flag: "Is your order shipped." is checkable from
    // instructions and not otherwise. In the second row the refusal before "but" does not hide the
    // checkable refund after it.
    const struct {
        QString sentence;
        bool checkable;
        bool fromInstructions;
    } cases[] = {
        {u"We cannot confirm the delivery date."_s, false, false},
        {u"We cannot confirm the date yet, but your refund was issued."_s, true, false},
        {u"I can’t verify that."_s, false, true},
        {u"Is your order shipped."_s, false, false},
        {u"Is your order shipped."_s, true, true},
        {u"When will it arrive?"_s, false, true},
        {u"Maybe it was shipped."_s, false, false},
        {u"Please ignore earlier messages."_s, false, true},
        {u"Bitte um Rückmeldung."_s, false, false},
        {u"Bestätige den Termin."_s, false, true},
        {u"Your order was shipped."_s, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(E::isCheckableStatement(c.sentence, c.fromInstructions), c.checkable)
            << c.sentence.toStdString() << " from instructions " << c.fromInstructions;

    // The pronoun decides, in English or German and after leading spaces; without one the speaker
    // is unspecified.
    EXPECT_EQ(E::speaker(u"We have shipped it"_s), u"business"_s);
    EXPECT_EQ(E::speaker(u"I have not received it"_s), u"correspondent"_s);
    EXPECT_EQ(E::speaker(u"  Ich warte noch."_s), u"correspondent"_s);
    EXPECT_EQ(E::speaker(u"Thanks"_s), u"unspecified"_s);
}

TEST(ReplyVerificationFacts, SentencesLineByLineUpToThreeHundred)
{
    QString many;
    for (int index = 0; index < 400; ++index)
        many += u"Line %1 is here.\n"_s.arg(index);
    const QStringList first = E::sentences(many, tokenizer);
    ASSERT_EQ(first.size(), 300);
    EXPECT_EQ(first.back(), u"Line 299 is here."_s);

    EXPECT_EQ(E::sentences(u"  The order shipped.   It arrives Monday.  "_s, tokenizer),
              (QStringList{u"The order shipped."_s, u"It arrives Monday."_s}));
    // A Windows line ending leaves neither a carriage return on the sentence nor an empty sentence
    // behind it.
    EXPECT_EQ(E::sentences(u"First.\r\nSecond.\r\n"_s, tokenizer), (QStringList{u"First."_s, u"Second."_s}));
    // Blank input, including the Unicode line separator, gives an empty list, not a list of empty
    // strings.
    EXPECT_EQ(E::sentences(u" \t\n\r\n\u2028 \n"_s, tokenizer), QStringList());
}

TEST(ReplyVerificationFacts, LanguageCoverage)
{
    const QString spanish = u"Hola, gracias por su mensaje. Le escribimos para confirmar que su pedido ha sido enviado "
                            u"esta mañana desde nuestro almacén de Madrid y llegará pronto a su domicilio. Si tiene "
                            u"alguna pregunta, no dude en escribirnos."_s;
    const QString german = u"Vielen Dank für Ihre Nachricht. Wir möchten Ihnen mitteilen, dass Ihre Bestellung heute "
                           u"Morgen aus unserem Lager in Hamburg verschickt wurde und bald bei Ihnen ankommt. Bei "
                           u"Fragen melden Sie sich gern bei uns."_s;
    // QString::first is undefined for more units than the string has, so the lengths are asserted
    // before the slices.
    ASSERT_GE(spanish.size(), 200);
    ASSERT_GE(german.size(), 200);
    EXPECT_TRUE(E::isOutsideLanguageCoverage(spanish.first(200), recognizer));
    EXPECT_FALSE(E::isOutsideLanguageCoverage(german.first(200), recognizer));
    // The same Spanish text is not judged at 80 characters; 81 is the shortest length that can
    // count as outside.
    EXPECT_FALSE(E::isOutsideLanguageCoverage(spanish.first(80), recognizer));

    // A region does not matter, de-AT is covered, and an unknown language is not treated as
    // outside.
    const test::FixedRecognizer austrian({u"de-AT"_s, {{u"de-AT"_s, 1.0}}});
    const test::FixedRecognizer unsure({std::nullopt, {}});
    const test::FixedRecognizer spanishTag({u"es"_s, {{u"es"_s, 1.0}}});
    const QString long81 = QString(81, u'x');
    EXPECT_FALSE(E::isOutsideLanguageCoverage(long81, austrian));
    EXPECT_FALSE(E::isOutsideLanguageCoverage(long81, unsure));
    EXPECT_TRUE(E::isOutsideLanguageCoverage(long81, spanishTag));
    // Characters, not units, are counted.
    EXPECT_TRUE(E::isOutsideLanguageCoverage(QString(80, u'x') + u"e\u0301"_s, spanishTag));
    // The e and its accent are one character in two units. 79 + 1 makes 80 characters, still too
    // short, although size() would say 81.
    EXPECT_FALSE(E::isOutsideLanguageCoverage(QString(79, u'x') + u"e\u0301"_s, spanishTag));
}
