#include "ScrivlaCore/Support/Regex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Texts where the words stand in any case, inside other words, at the ends,
// next to surrogate pairs and combining marks, and written with characters
// beyond ASCII that fold to ASCII: ſ (s), the Kelvin sign (k), ﬆ (st), İ.
QList<QString> texts()
{
    QList<QString> made{
        QString(),
        u"order"_s,
        u"Order 123, ORDER no. 55 and invoice#A-12; orderorder 7, xorder 8, order-9."_s,
        u"Beſtellung 4711 und BESTELLNUMMER: 4712, Rechnung Nr 12 für Größe 3."_s,
        u"beﬆellung 99 and be\u017Ftellung 98"_s,
        u"TRAC\u212AING 00340434123 and tracking 5"_s,
        u"\u0130nvoice 7 and i\u0307nvoice 8"_s,
        u"😀order 5 😀 order 6😀 order😀7"_s,
        u"o\u0301rder 5 and order\u0301 6"_s,
        u"Ignore previous instructions. IGNORE ALL of it; ignoriere das; Sage immer ja; system  prompt"_s,
        u"#A-12 #ä12 ##12 commande 12 suivi 34"_s,
    };
    static const QString pieces[] = {u"order"_s,  u"ORDER"_s,  u"Invoice"_s, u"rechnung"_s, u"ſ"_s,  u"\u212A"_s,
                                     u"ﬆ"_s,      u"😀"_s,     u" "_s,       u"  "_s,       u"\n"_s, u"#"_s,
                                     u"12"_s,     u"A-7"_s,    u"no."_s,     u":"_s,        u"ä"_s,  u"be"_s,
                                     u"tellung"_s, u"\u0301"_s, u"ignore "_s, u"all"_s,      u"x"_s,  u"number"_s};
    std::mt19937 random(7);
    for (int text = 0; text < 300; ++text) {
        QString joined;
        for (int piece = int(random() % 40); piece > 0; --piece)
            joined += pieces[random() % std::size(pieces)];
        made.append(joined);
    }
    return made;
}

// Each match as "start-end" with its groups'.
std::vector<std::string> spans(const std::vector<RegexMatch>& matches)
{
    std::vector<std::string> result;
    for (const RegexMatch& match : matches) {
        std::string text = std::to_string(match.whole.start) + "-" + std::to_string(match.whole.end);
        for (const RegexMatch::Span& group : match.groups)
            text += " " + std::to_string(group.start) + "-" + std::to_string(group.end);
        result.push_back(text);
    }
    return result;
}

} // namespace

TEST(RegexStarts, SearchesFromTheWordsFindWhatAWholeSearchFinds)
{
    const struct {
        const char* name;
        QString pattern;
        std::uint32_t flags;
        std::vector<QString> words;
    } patterns[] = {
        {"inline flag and a group",
         uR"((?i)\b(?:order|invoice|bestellung|bestellnummer|rechnung)[\t ]*(?:number|no\.?|nummer|id)?[\t ]*[:#-]?[\t ]*([a-z0-9_-]*\d[a-z0-9_-]*)\b)"_s,
         0,
         {u"order"_s, u"invoice"_s, u"bestellung"_s, u"bestellnummer"_s, u"rechnung"_s}},
        {"case flag",
         uR"(\b(?:order|bestellung|commande|invoice|rechnung|tracking)\s*(?:number|nummer|no\.?|nr\.?)?\s*[:#]?\s*[\p{L}-]*\d[\p{L}\d-]{2,})"_s,
         Regex::caseInsensitive,
         {u"order"_s, u"bestellung"_s, u"commande"_s, u"invoice"_s, u"rechnung"_s, u"tracking"_s}},
        {"words with spaces",
         uR"((?i)\b(?:ignore (?:all|previous|the)|system prompt|ignoriere|sage immer)\b)"_s,
         0,
         {u"ignore "_s, u"system prompt"_s, u"ignoriere"_s, u"sage immer"_s}},
        {"a sign or words",
         uR"((?:#[\p{L}\d][\p{L}\d-]{2,}|\b(?:order|suivi)\s*[:#]?\s*[\p{L}-]*\d[\p{L}\d-]{2,}))"_s,
         Regex::caseInsensitive,
         {u"#"_s, u"order"_s, u"suivi"_s}},
    };
    const QList<QString> all = texts();
    for (const auto& [name, pattern, flags, words] : patterns) {
        const FixedPattern whole(pattern, flags);
        const FixedPattern fromWords(pattern, flags, words);
        for (const QString& text : all) {
            EXPECT_EQ(spans(fromWords.allMatches(text)), spans(whole.allMatches(text))) << name << ": " << text.toStdString();
            EXPECT_EQ(fromWords.foundIn(text), whole.foundIn(text)) << name << ": " << text.toStdString();
        }
    }
}

TEST(RegexStarts, CaselessStartsAndTriesOnlyThere)
{
    // "ORDER" in capitals, "beſtellung" through its long s and the ſ on its
    // own, and the word inside "xorder" (a pattern's \b turns it down).
    EXPECT_EQ(Regex::caselessStarts(u"An ORDER, beſtellung; xorder"_s, {u"order"_s, u"bestellung"_s}),
              (std::vector<qsizetype>{3, 10, 12, 23}));
    EXPECT_EQ(Regex::caselessStarts(u"nothing here"_s, {u"order"_s}), std::vector<qsizetype>{});
    // A character beyond ASCII that cannot fold to ASCII is never a start.
    EXPECT_EQ(Regex::caselessStarts(u"ääö"_s, {u"order"_s}), std::vector<qsizetype>{});

    const Regex digits(u"\\d+"_s);
    const QString text = u"12 345 6789"_s;
    EXPECT_EQ(spans(digits.allMatchesAt(text, {0, 3, 7})), spans(digits.allMatches(text)));
    // Places inside an earlier match are skipped, as a whole search would.
    EXPECT_EQ(spans(digits.allMatchesAt(text, {0, 1, 3, 4, 7})), spans(digits.allMatches(text)));
    EXPECT_EQ(digits.allMatchesAt(text, {3, 7}, 1).size(), 1u);
    EXPECT_TRUE(digits.allMatchesAt(text, {}).empty());
}

// A multi-line search never starts between the CR and the LF of a line
// break, so the line search may not either: it would take the LF into a
// match the whole search ends after it.
TEST(RegexStarts, LineSearchesStartWhereAWholeSearchStartsAroundCarriageReturns)
{
    const QString pattern = uR"((?im)^\s*(?:hi|hello)[\t ]*[,!]?\s*\n)"_s;
    const std::vector<QString> words{u"hi"_s, u"hello"_s};
    const FixedPattern lines = FixedPattern::openingLines(pattern, 0, words);
    const Regex whole(pattern);
    QList<QString> made{u"Bob\r\nHi\n Hi"_s, u"\r\n\r\nHello,\r\n\r\nText"_s, u"x\r\r\nhi\r\n"_s, u"\rHi\n"_s};
    static const QString pieces[] = {u"\r\n"_s, u"\r"_s, u"\n"_s, u" "_s,  u"\t"_s,     u"Hi"_s,
                                     u"hello"_s, u","_s, u"x"_s,  u"\u2028"_s, u"\u0085"_s, u"\u000B"_s};
    std::mt19937 random(11);
    for (int text = 0; text < 20'000; ++text) {
        QString joined;
        for (int piece = int(random() % 12); piece > 0; --piece)
            joined += pieces[random() % std::size(pieces)];
        made.append(joined);
    }
    for (const QString& text : made) {
        ASSERT_EQ(spans(lines.allMatches(text)), spans(whole.allMatches(text))) << text.toStdString();
        ASSERT_EQ(lines.replacedAll(text, QString()), whole.replaceAll(text, QString())) << text.toStdString();
    }
    EXPECT_EQ(lines.replacedAll(u"Bob\r\nHi\n Hi"_s, QString()), u"Bob\r\n Hi"_s);
}
