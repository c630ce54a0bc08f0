/*
 * Pins down the text, regular expression and log helpers on Unicode, odd input and searches that
 * run too long. Lengths and match offsets are UTF-16 units, while the grapheme, comparison and
 * folding tests show where readers see something else than those units. A Regex throws when its
 * time limit passes; the WithinLimit functions and FixedPattern report no match instead and set an
 * optional flag. SearchTimeoutWatch and ZeroSearchTimeLimit observe or force such time-outs for as
 * long as they live. FixedPattern can also narrow where a search starts, so its results are
 * compared with those of a plain Regex.
 */
#include "ScrivlaCore/Support/Log.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::text;

TEST(Text, GraphemeCountsFollowExtendedClusters)
{
    struct Case {
        QString text;
        qsizetype units;
        qsizetype graphemes;
    };
    // Worked counts: the family is three emoji of 2 units each plus two joiners, 3 * 2 + 2 = 8
    // units in one cluster; the flags are four regional indicators, 4 * 2 = 8 units, which pair up
    // into two clusters.
    const Case cases[] = {
        {QString(), 0, 0},
        {QStringLiteral("abc"), 3, 3},
        {QStringLiteral("e\u0301"), 2, 1},                                     // combining acute
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 8, 1},  // family (ZWJ)
        {QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), 8, 2},    // two flags
        {QStringLiteral("\U0001F44D\U0001F3FD"), 4, 1},                        // skin tone
        {QStringLiteral("a\r\nb"), 4, 3},                                      // CRLF is one
        {QStringLiteral("\u0915\u094D\u0937"), 3, 1},                          // Devanagari conjunct
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text.toStdString();
        EXPECT_EQ(graphemeCount(c.text), c.graphemes) << c.text.toStdString();
    }
}

TEST(Text, GraphemePrefixNeverSplitsACluster)
{
    // The clusters take 2, 5 and 1 units, 8 in all. A limit of 3 therefore yields only the first,
    // as adding the second needs 7, and a limit of 1 yields nothing because even the first does
    // not fit.
    const QString text = QStringLiteral("e\u0301\U0001F468\u200D\U0001F469x");
    EXPECT_EQ(graphemePrefix(text, 1), QStringLiteral("e\u0301"));
    EXPECT_EQ(graphemePrefix(text, 2), QStringLiteral("e\u0301\U0001F468\u200D\U0001F469"));
    EXPECT_EQ(graphemePrefix(text, 10), text);
    EXPECT_EQ(graphemePrefix(text, 0), QString());

    EXPECT_EQ(graphemePrefixWithinUnits(text, 3), QStringLiteral("e\u0301"));
    EXPECT_EQ(graphemePrefixWithinUnits(text, 7), QStringLiteral("e\u0301\U0001F468\u200D\U0001F469"));
    EXPECT_EQ(graphemePrefixWithinUnits(text, 1), QString());
    EXPECT_EQ(graphemePrefixWithinUnits(text, 8), text);
}

TEST(Text, TrimsUnicodeWhitespaceAndNewlinesOnly)
{
    EXPECT_EQ(trimmed(QStringLiteral("\u00A0\t\r\n\u2028 hi there \u0085\u3000\u000B")), QStringLiteral("hi there"));
    // Zero-width space and BOM are format characters, not white space.
    EXPECT_EQ(trimmed(QStringLiteral("\u200Bx\uFEFF")), QStringLiteral("\u200Bx\uFEFF"));
    EXPECT_TRUE(isBlank(QStringLiteral(" \n\u2029")));
    EXPECT_FALSE(isBlank(QStringLiteral(" .")));
}

TEST(Text, NewlinesAreTheLineBreakControlsAndSeparators)
{
    for (const char32_t c : {0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x85u, 0x2028u, 0x2029u})
        EXPECT_TRUE(isNewline(c)) << unsigned(c);
    // Tab, space and no-break space are white space but do not break lines; 0x0E, 0x2027 and
    // 0x202A are direct neighbours of the accepted ranges.
    for (const char32_t c : {0x09u, 0x20u, 0xA0u, 0x0Eu, 0x2027u, 0x202Au})
        EXPECT_FALSE(isNewline(c)) << unsigned(c);
}

TEST(Text, ComparesByCanonicalEquivalence)
{
    const QString composed = QStringLiteral("Caf\u00E9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    // QString compares code units, and the accented letter is one unit in the first text but two
    // in the second.
    EXPECT_NE(composed, decomposed);
    EXPECT_TRUE(canonicallyEqual(composed, decomposed));
    EXPECT_TRUE(canonicallyContains(QStringLiteral("Le ") + decomposed + QStringLiteral(" noir"), composed));
    EXPECT_FALSE(canonicallyEqual(composed, QStringLiteral("Cafe")));
    EXPECT_EQ(nfd(composed), decomposed);

    using Optional = std::optional<QString>;
    EXPECT_TRUE(canonicallyEqual(Optional(composed), Optional(decomposed)));
    EXPECT_TRUE(canonicallyEqual(Optional(), Optional()));
    EXPECT_FALSE(canonicallyEqual(Optional(QString()), Optional()));
}

TEST(Text, OrdersByUnicodeScalars)
{
    // U+FF21 sorts below U+1F600 as a scalar, above its surrogates as a unit.
    const QString fullwidth = QStringLiteral("\uFF21");
    const QString emoji = QStringLiteral("\U0001F600");
    // The emoji starts with the surrogate 0xD83D, which is below 0xFF21, so comparing units would
    // give the opposite order.
    EXPECT_TRUE(scalarLess(fullwidth, emoji));
    EXPECT_FALSE(scalarLess(emoji, fullwidth));
    EXPECT_TRUE(scalarLess(QStringLiteral("a"), QStringLiteral("ab")));
    EXPECT_TRUE(scalarLess(QStringLiteral("B"), QStringLiteral("a")));
    EXPECT_FALSE(scalarLess(QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_TRUE(scalarLess(QStringLiteral("\uD7FF"), emoji));
}

TEST(Regex, UsesIcuSemantics)
{
    // Inline flags, \b, and $ before a final line terminator, as ICU defines them.
    const Regex greeting(QStringLiteral("(?i)^\\s*(hi|hello)\\b"));
    EXPECT_TRUE(greeting.contains(QStringLiteral("  HELLO there")));
    EXPECT_FALSE(greeting.contains(QStringLiteral("helloworld")));

    // The dot stops before \r and $ matches in front of \r\n, so the captured line carries no
    // stray \r.
    const Regex lineEnd(QStringLiteral("(?m)^>.*$"));
    const QString quoted = QStringLiteral("reply\r\n> quoted one\r\n> two\r\nend");
    const auto matches = lineEnd.allMatches(quoted);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].captured(quoted), QStringLiteral("> quoted one"));

    // \w covers letters of every script.
    EXPECT_TRUE(Regex(QStringLiteral("^\\w+$")).matches(QStringLiteral("Grüße")));
}

TEST(Regex, CapturesReplacesAndSplits)
{
    const Regex pair(QStringLiteral("(\\w+)=(\\d+)?"));
    const QString text = QStringLiteral("a=1 b=");
    const auto first = pair.firstMatch(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->captured(text, 1), QStringLiteral("a"));
    EXPECT_EQ(first->captured(text, 2), QStringLiteral("1"));
    // Searching from the end of the first match finds "b=", where the optional second group is
    // unset. groups holds only the captures and counts from 0, so groups[1] is what captured(text,
    // 2) would read.
    const auto second = pair.firstMatch(text, first->whole.end);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->groups[1].start, -1); // took no part
    // An unset group is replaced by nothing, which turns "b=" into ":b".
    EXPECT_EQ(pair.replaceAll(text, QStringLiteral("$2:$1")), QStringLiteral("1:a :b"));
    EXPECT_EQ(Regex(QStringLiteral("\\s*,\\s*")).split(QStringLiteral("x , y,z")),
              (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));
    // Offsets are UTF-16 units.
    const auto emoji = Regex(QStringLiteral("x")).firstMatch(QStringLiteral("\U0001F600x"));
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->whole.start, 2);
}

TEST(Regex, BadPatternsAndRunawaySearchesFail)
{
    EXPECT_THROW(Regex(QStringLiteral("(unclosed")), RegexError);
    // The text below is 40 times a and then an exclamation mark, so the match must fail, and (a+)+
    // can split the run in 2^39 ways before it does. The third argument limits the time of the
    // search.
    const Regex catastrophic(QStringLiteral("^(a+)+$"), 0, 10);
    try {
        catastrophic.matches(QString(40, u'a') + u'!');
        FAIL() << "no time-out";
    } catch (const RegexError& error) {
        EXPECT_EQ(error.code(), RegexErrorCase::timedOut);
    }
}

TEST(Log, WritesPrivateValuesAsPlaceholder)
{
    const Log log("MailInsertion");
    // Must exist before the message is logged. Its category is the name given to Log with
    // "scrivla." in front.
    const test::LogCapture captured("scrivla.MailInsertion");
    log.info(QStringLiteral("Request failed: path=%1 body=%2").arg(Log::pub(QStringLiteral("v1/account")),
                                                                     Log::priv(QStringLiteral("secret text"))));
    EXPECT_EQ(captured.messages(), QList<QString>{QStringLiteral("Request failed: path=v1/account body=<private>")});
}

TEST(Text, StrictBase64AcceptsOnlyThePaddedStandardForm)
{
    EXPECT_EQ(strictBase64Decode(QStringLiteral("TWFu")), QByteArray("Man"));
    EXPECT_EQ(strictBase64Decode(QStringLiteral("TWE=")), QByteArray("Ma"));
    EXPECT_EQ(strictBase64Decode(QStringLiteral("TQ==")), QByteArray("M"));
    EXPECT_EQ(strictBase64Decode(QString()), QByteArray());
    EXPECT_EQ(strictBase64Decode(QStringLiteral("+/+/")), QByteArray("\xfb\xff\xbf"));
    // Refused in turn: missing padding, data after padding, too much padding, two joined texts, a
    // space, a line end, the URL alphabet and a non-ASCII character.
    for (const char* text : {"TQ", "TWE", "TW=E", "T===", "TQ==TQ==", "TW Fu", "TWFu\n", "-_-_", "TWF\xc3\xa9"})
        EXPECT_EQ(strictBase64Decode(QString::fromUtf8(text)), std::nullopt) << text;
}

TEST(Text, FoldsWithFixedRules)
{
    // Case folding is full and can lengthen the text: ß gives ss, and the ligature U+FB01 gives
    // fi. The result is composed, so a separate u and U+0308 come back as ü, but the dot of İ
    // stays a mark of its own because no composed character exists for i with a dot above.
    const struct {
        QString text;
        bool caseInsensitive;
        bool diacriticInsensitive;
        QString expected;
    } cases[] = {
        {QStringLiteral("Rückgabe"), true, true, QStringLiteral("ruckgabe")},
        {QStringLiteral("Rückgabe"), true, false, QStringLiteral("rückgabe")},
        {QStringLiteral("Rückgabe"), false, true, QStringLiteral("Ruckgabe")},
        {QStringLiteral("Rückgabe"), false, false, QStringLiteral("Rückgabe")},
        {QStringLiteral("Ru\u0308ckgabe"), true, false, QStringLiteral("rückgabe")}, // composed again
        {QStringLiteral("Straße"), true, true, QStringLiteral("strasse")},
        {QStringLiteral("ÉTÉ"), true, true, QStringLiteral("ete")},
        {QStringLiteral("\uFB01le"), true, false, QStringLiteral("file")},
        // Full folding keeps the dot of İ as a mark; only diacritic folding drops it.
        {QStringLiteral("İstanbul"), true, false, QStringLiteral("i\u0307stanbul")},
        {QStringLiteral("İstanbul"), true, true, QStringLiteral("istanbul")},
        {QStringLiteral("ŘEKA \U0001F600"), true, true, QStringLiteral("reka \U0001F600")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folded(c.text, c.caseInsensitive, c.diacriticInsensitive), c.expected) << c.text.toStdString();
}

TEST(Text, SplitsIntoAlphanumericPieces)
{
    EXPECT_EQ(alphanumericPieces(QStringLiteral("Hello, my order #AB-1234 arrived!")),
              (QStringList{"Hello", "my", "order", "AB", "1234", "arrived"}));
    // Marks and other numbers stay inside a piece; a character beyond the
    // Basic Multilingual Plane splits as one.
    EXPECT_EQ(alphanumericPieces(QStringLiteral("e\u0301t\u00E9 \u00BD\U0001F600x\U0001D400")),
              (QStringList{QStringLiteral("e\u0301t\u00E9"), QStringLiteral("\u00BD"), QStringLiteral("x\U0001D400")}));
    EXPECT_EQ(alphanumericPieces(QStringLiteral(" ,;")), QStringList());
    EXPECT_EQ(alphanumericPieces(QString()), QStringList());
}

TEST(Regex, EscapedLiteralMatchesOnlyItself)
{
    // Two of these contain \E, which would end a \Q...\E quotation early, so plain wrapping in
    // that pair is not enough.
    const QString texts[] = {QStringLiteral("a+b"), QStringLiteral("f(x)"), QStringLiteral("[A-1]"),
                             QStringLiteral("ID\\E.*"), QStringLiteral("\\Qx\\E"), QStringLiteral("^$|?{2}#&~ -/")};
    for (const QString& text : texts) {
        const Regex literal(Regex::escapedLiteral(text));
        EXPECT_TRUE(literal.matches(text)) << text.toStdString();
        EXPECT_EQ(literal.allMatches(QStringLiteral("<") + text + QStringLiteral("> ") + text).size(), 2u) << text.toStdString();
    }
    EXPECT_FALSE(Regex(Regex::escapedLiteral(QStringLiteral("a+b"))).contains(QStringLiteral("aab")));
    EXPECT_FALSE(Regex(Regex::escapedLiteral(QStringLiteral("[A-1]"))).contains(QStringLiteral("A")));
    // If \E took effect, the pattern would read as ID followed by anything and would match IDEX.
    EXPECT_FALSE(Regex(Regex::escapedLiteral(QStringLiteral("ID\\E.*"))).contains(QStringLiteral("IDEX")));
}

TEST(Regex, SearchPastItsTimeLimitCountsAsNoMatch)
{
    const Regex catastrophic(QStringLiteral("^(a+)+$"), 0, 10);
    const QString hostile = QString(40, u'a') + u'!';
    bool timedOut = false;
    {
        const test::LogCapture log("scrivla.TextSearch");
        // A time-out looks like no match in the return value, so only the flag tells the two
        // apart. The log line gives the length, 40 + 1 = 41, and not the text.
        EXPECT_EQ(firstMatchWithinLimit(catastrophic, hostile, &timedOut), std::nullopt);
        EXPECT_EQ(log.messages(), QList<QString>{QStringLiteral("A text pattern search timed out: length=41")});
    }
    EXPECT_TRUE(timedOut);
    EXPECT_TRUE(allMatchesWithinLimit(catastrophic, hostile).empty());
    EXPECT_FALSE(containsWithinLimit(catastrophic, hostile));

    timedOut = false;
    EXPECT_TRUE(containsWithinLimit(catastrophic, QStringLiteral("aaa"), &timedOut));
    EXPECT_FALSE(timedOut);

    // A watch sees the time-outs of its own thread from its making on.
    const SearchTimeoutWatch watch;
    EXPECT_FALSE(watch.timedOut());
    EXPECT_TRUE(containsWithinLimit(catastrophic, QStringLiteral("aa")));
    EXPECT_FALSE(watch.timedOut());
    EXPECT_FALSE(containsWithinLimit(catastrophic, hostile));
    EXPECT_TRUE(watch.timedOut());
}

TEST(Regex, AZeroTimeLimitStopsEveryLimitedSearchOfItsThread)
{
    // Only a search that has a time limit is stopped: limited is given one, unlimited has none,
    // and fixed is expected to bring its own.
    const Regex limited(QStringLiteral("b+"), 0, textRuleTimeLimit);
    const Regex unlimited(QStringLiteral("b+"));
    const FixedPattern fixed(QStringLiteral("b+"));
    const QString text = QStringLiteral("abbc");
    {
        const ZeroSearchTimeLimit zero;
        {
            // Ending the inner scope must not lift the outer limit, so the checks below run after
            // nested is gone and still expect time-outs.
            const ZeroSearchTimeLimit nested;
        }
        bool timedOut = false;
        EXPECT_FALSE(containsWithinLimit(limited, text, &timedOut));
        EXPECT_TRUE(timedOut);
        timedOut = false;
        EXPECT_FALSE(fixed.foundIn(text, &timedOut));
        EXPECT_TRUE(timedOut);
        timedOut = false;
        // A replacement that runs out of time returns the text unchanged, not half replaced.
        EXPECT_EQ(fixed.replacedAll(text, QStringLiteral("x"), &timedOut), text);
        EXPECT_TRUE(timedOut);
        EXPECT_TRUE(unlimited.contains(text));
    }
    bool timedOut = false;
    EXPECT_TRUE(containsWithinLimit(limited, text, &timedOut));
    EXPECT_FALSE(timedOut);
}

// The searches that try only the places a match can begin find what the
// plain search finds, in time linear in the text.
TEST(Regex, LineAndRunSearchesFindWhatThePlainSearchFinds)
{
    // The leading \s* also runs over blank lines, so a match can begin several lines before the
    // greeting word. words must list the alternatives of this pattern, and addressRun the class
    // that address opens with, since they tell the narrowed searches where a match can begin.
    const QString greeting = QStringLiteral("(?im)^\\s*(?:hi|hello|guten tag)\\s+[\\p{L} .'-]{1,40}[,!]\\s*\\n");
    const std::vector<QString> words{QStringLiteral("hi"), QStringLiteral("hello"), QStringLiteral("guten tag")};
    const QString address = QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}");
    const QString addressRun = QStringLiteral("[A-Z0-9._%+-]");
    const QString lineTexts[] = {
        QStringLiteral("Hello Ann,\nBody"),
        QStringLiteral("Intro\n\n  \n Hi Bob!\nBody"),
        QStringLiteral("Hello Ann,\n\n\nHi Bob,\nBody"),
        QStringLiteral("Hello Ann,\n\u2028Hi Bob,\n"),
        QStringLiteral("x \u00a0\n\v\u0085\r\nGUTEN TAG Frau Müller,\r\n"),
        QStringLiteral("text hi there,\nhi there,\n"),
        QStringLiteral("Hi\n\nHi Ann\n"),
        QStringLiteral("\nhi ann,\n\n\n\nhello bob!\n  hi x,\nend"),
    };
    const QString runTexts[] = {
        QStringLiteral("Write to ann@example.com or bob@example.org."),
        QStringLiteral("a@b.cc.d@e.ff.g@h.ii"),
        QStringLiteral("no.address@here and x@y.zz"),
        QStringLiteral("A.B+C@EXAMPLE.COM@x.de"),
        QStringLiteral("@@a@@b.cd"),
        QStringLiteral("\u017Fam@example.com"),
    };
    const FixedPattern lines = FixedPattern::openingLines(greeting, 0, words);
    const FixedPattern runs = FixedPattern::openingRun(address, Regex::caseInsensitive, addressRun);
    const Regex plainLines(greeting);
    const Regex plainRuns(address, Regex::caseInsensitive);
    const auto spans = [](const std::vector<RegexMatch>& matches) {
        std::vector<RegexMatch::Span> result;
        for (const RegexMatch& match : matches)
            result.push_back(match.whole);
        return result;
    };
    for (const QString& text : lineTexts) {
        EXPECT_EQ(spans(lines.allMatches(text)), spans(plainLines.allMatches(text))) << text.toStdString();
        EXPECT_EQ(lines.replacedAll(text, QString()), plainLines.replaceAll(text, QString())) << text.toStdString();
    }
    for (const QString& text : runTexts) {
        EXPECT_EQ(spans(runs.allMatches(text)), spans(plainRuns.allMatches(text))) << text.toStdString();
        EXPECT_EQ(runs.firstMatch(text).has_value(), plainRuns.contains(text)) << text.toStdString();
    }

    // Long inputs on which trying every start is costly: for 50,000 letters a, a search that reads
    // to the end of the run from each one takes about 50,000 * 50,000 / 2 = 1.25 billion steps.
    const struct {
        const FixedPattern& pattern;
        QString text;
        qsizetype matches;
    } longTexts[] = {
        {lines, QString(50'000, u'\n') + QStringLiteral("Hello Ann,\nBody"), 1},
        {lines, QStringLiteral("x") + QString(50'000, u' ') + QStringLiteral("\n \nhi"), 0},
        {runs, QString(50'000, u'a') + QStringLiteral(" a@b.cd"), 1},
        {runs, QString(50'000, u'a') + QStringLiteral("@"), 0},
    };
    for (const auto& entry : longTexts) {
        const double before = test::cpuMilliseconds();
        // Two entries expect 0 matches, which a timed-out search would also give, so the flag is
        // checked as well.
        bool timedOut = false;
        EXPECT_EQ(qsizetype(entry.pattern.allMatches(entry.text, &timedOut).size()), entry.matches);
        EXPECT_FALSE(timedOut);
        EXPECT_LT(test::cpuMilliseconds() - before, 500);
    }
}
