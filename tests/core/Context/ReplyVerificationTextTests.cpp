/*
 * Checks the static text functions of ReplyVerificationEngine, which turn a written amount, date
 * or clause into one comparable form. Most tests walk a table of input and expected output and
 * stream the input into the failure message, so a broken row names itself. The functions are
 * called directly on literals, with no engine built and no state carried from one test to the
 * next.
 */
#include "ScrivlaCore/Context/ReplyVerificationEngine.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

using E = ReplyVerificationEngine;

TEST(ReplyVerificationText, CanonicalValues)
{
    const std::pair<QString, QString> cases[] = {
        {u"€ 1.234,50"_s, u"eur1234.5"_s},
        {u"1,234.50 euros"_s, u"eur1234.5"_s},
        {u"1234.5 EUR"_s, u"eur1234.5"_s},
        {u"$5"_s, u"usd5"_s},
        {u"£3"_s, u"gbp3"_s},
        {u"3 pounds"_s, u"3pounds"_s},
        {u"1 euro"_s, u"eur1"_s},
        {u"12,5"_s, u"12.5"_s},
        {u"3 Tage"_s, u"3day"_s},
        {u"2wochen"_s, u"2week"_s},
        {u"zwei Jahre"_s, u"zweiyear"_s},
        {u"6 Monate"_s, u"6month"_s},
        {u"16 GB"_s, u"16gb"_s},
        {u"5000 mAh"_s, u"5000mah"_s},
        {u"12.50"_s, u"12.5"_s},
        {u"3.0"_s, u"3"_s},
        {u"007"_s, u"7"_s},
        {u"0.0"_s, u"0"_s},
        {u"-0012.300"_s, u"-12.3"_s},
        {u"10:30"_s, u"10:30"_s},
        {u"€20."_s, u"eur20."_s},
        // Never through a double: every digit stays.
        {u"€ 12345678901234567890,123456789"_s, u"eur12345678901234567890.123456789"_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(E::canonicalValue(text), expected) << text.toStdString();
}

TEST(ReplyVerificationText, NumericValuesDatesAndTerms)
{
    // The full stop that ends the sentence is not part of the number here, whereas canonicalValue
    // above keeps it: "€20." becomes "eur20.".
    EXPECT_EQ(E::numericValues(u"the price is 20."_s), TextSet{u"20"_s});
    EXPECT_EQ(E::numericValues(u"between 10 and 12,5 kg"_s), (TextSet{u"10"_s, u"12.5"_s}));

    // Text that is no real day.month.year date comes back unchanged: day 32, month 13 and day 0
    // are not repaired or dropped. Relative words and weekdays map to their English names.
    const std::pair<QString, QString> dates[] = {
        {u"3.5.2025"_s, u"2025-05-03"_s}, {u"32.01.2025"_s, u"32.01.2025"_s}, {u"1.13.2025"_s, u"1.13.2025"_s},
        {u"0.5.2025"_s, u"0.5.2025"_s},   {u"demain"_s, u"tomorrow"_s},       {u"hier"_s, u"yesterday"_s},
        {u"montag"_s, u"monday"_s},       {u"2025-05-03"_s, u"2025-05-03"_s}, {u"3/5/25"_s, u"3/5/25"_s},
        {u"monday"_s, u"monday"_s},
    };
    for (const auto& [text, expected] : dates)
        EXPECT_EQ(E::canonicalDate(text), expected) << text.toStdString();

    // The apostrophe and the hyphen split words, and single characters are dropped, so "can't"
    // leaves "can" and "b-c" leaves nothing.
    EXPECT_EQ(E::factTerms(u"can't stop, a b-c 42x"_s), (TextSet{u"can"_s, u"stop"_s, u"42x"_s}));
}

TEST(ReplyVerificationText, NormalizedClauseWritesNumberWordsBeforeUnits)
{
    // "one of them" keeps its word because no unit follows.
    const std::pair<QString, QString> cases[] = {
        {u"A two-year warranty applies."_s, u"a 2 year warranty applies."_s},
        {u"Zwei Jahre Garantie"_s, u"2 jahre garantie"_s},
        {u"ten GB"_s, u"10  gb"_s},
        {u"  Eine Woche  "_s, u"1 woche"_s},
        {u"one of them"_s, u"one of them"_s},
        {u"seven days"_s, u"seven days"_s},
        {u"Fünf Tage"_s, u"5 tage"_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(E::normalizedClause(text), expected) << text.toStdString();
}

TEST(ReplyVerificationText, MatchedTextsAndOrderIdentifiers)
{
    EXPECT_EQ(E::matchedTexts(u"order\\s+\\d+"_s, u"ORDER 12, order 7"_s), (QStringList{u"ORDER 12"_s, u"order 7"_s}));
    EXPECT_EQ(E::matchedTexts(u"(order"_s, u"order (order"_s), QStringList());

    // The set holds the repeated number once, in lower case.
    EXPECT_EQ(E::orderIdentifiers(u"Invoice no. RE-2024-17 and Rechnung Nr. RE-2024-17"_s), TextSet{u"re-2024-17"_s});
    EXPECT_EQ(E::orderIdentifiers(u"Commande #Ä-9981, order number 55501"_s), (TextSet{u"a-9981"_s, u"55501"_s}));
    EXPECT_EQ(E::orderIdentifiers(u"order 12 shipped"_s), TextSet{});
}
