/*
 * Checks how a search query is made from an email without giving away personal details. Redaction
 * replaces links, addresses, references, secrets and phone numbers with fixed marks. The suggested
 * query puts a subject before the body, drops the greeting, redacts and cuts to a maximum length.
 * Long inputs are timed, because a pattern that tries every start against every end would become
 * very slow, and a search that runs out of time must give nothing. The last test covers the
 * separate text that directs a reply.
 */
#include "ScrivlaCore/Service/TovinEngineQuery.h"

#include "ScrivlaCore/Support/Regex.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(TovinEngineQuery, RedactsEachKindAndKeepsOrdinaryText)
{
    // A reference needs both a keyword and something like a number after it, so "X200" and "the
    // ticket desk" stay as they are. The keyword goes along with the number, even when blank lines
    // stand between them. In the last case two addresses run into each other and give two marks
    // with nothing left between.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {u"See https://shop.example.com/track?id=42&mail=a@b.com now"_s, u"See [link removed] now"_s},
        {u"Write to Anna.Berg+news@Mail.Example.de please"_s, u"Write to [email removed] please"_s},
        {u"My order number: 123456789012 is late"_s, u"My [reference removed] is late"_s},
        {u"Kundennummer #4411-KD und Bestellung 77A"_s, u"[reference removed] und [reference removed]"_s},
        {u"Case INPT-9912 and ord#55"_s, u"Case [reference removed] and [reference removed]"_s},
        {u"Key sk_live_abcdefGHIJ1234 and RK-proj_0123456789ab leaked"_s,
         u"Key [secret removed] and [secret removed] leaked"_s},
        {u"Call +41 (0)44 123 45 67 today"_s, u"Call [number removed] today"_s},
        {u"Printer X200 shows error 0x1F after 3 pages since 2024."_s,
         u"Printer X200 shows error 0x1F after 3 pages since 2024."_s},
        {u"Ask the sk team; the ticket desk is closed."_s, u"Ask the sk team; the ticket desk is closed."_s},
        {u"order\n\n  \n#5512 please"_s, u"[reference removed] please"_s},
        {u"ticket number\n: AB77-1"_s, u"[reference removed]"_s},
        {u"a@b.cc.d@e.ff, ann..x@y.zz"_s, u"[email removed][email removed], [email removed]"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TovinEngineQuery::redacted(c.text), c.expected) << c.text.toStdString();
}

TEST(TovinEngineQuery, SuggestedTakesTheSubjectFromTheFirstEightLines)
{
    // The subject label is on the third line and is German. Both the "AW:" and the "Re:" in front
    // of the subject are to be removed.
    const QString mail = u"From: Jana Novak\nTo: support\nBetreff: AW: Re: Printer X200 error\n\n"
                         u"Hello Jana,\nThe printer stops after each page.\n"_s;
    const QString query = TovinEngineQuery::suggested(mail, false, {});
    EXPECT_TRUE(query.startsWith(u"Printer X200 error\n\n"_s)) << query.toStdString();
    EXPECT_FALSE(query.contains(u"Hello"_s)) << query.toStdString();
    EXPECT_TRUE(query.endsWith(u"The printer stops after each page."_s)) << query.toStdString();

    // The argument wins over the message's subject line.
    EXPECT_TRUE(TovinEngineQuery::suggested(mail, false, u"Fwd: Toner order 5512"_s)
                    .startsWith(u"Toner [reference removed]\n\n"_s));

    // Eight filler lines push the subject label to line nine, one past the lines that are
    // searched, so the query starts with the body instead.
    QString late;
    for (int line = 1; line <= 8; ++line)
        late += u"Line %1\n"_s.arg(line);
    late += u"Subject: Too late\n"_s;
    EXPECT_TRUE(TovinEngineQuery::suggested(late, false, {}).startsWith(u"Line 1"_s));
}

TEST(TovinEngineQuery, SuggestedIsCutToWholeCharactersBeforeTrimming)
{
    // This character takes two UTF-16 units. A cut between them would leave a high surrogate as
    // the last unit, which the final check looks for.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    // 1,799 units then a two-unit character that would cross the limit.
    const QString body = QString(1'799, u'a') + smile + u" tail"_s;
    const QString query = TovinEngineQuery::suggested(body, false, u"Subject line"_s);
    EXPECT_LE(query.size(), TovinEngineQuery::maximumSuggestedLength);
    EXPECT_TRUE(query.startsWith(u"Subject line\n\n"_s));
    EXPECT_FALSE(query.back().isHighSurrogate());
}

TEST(TovinEngineQuery, RedactionIsQuickOnLongRuns)
{
    // Each text is about 16,000 units long and nearly matches at many places. Without a number
    // after it, "order" and all its line breaks must come back unchanged.
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"order before blank lines", u"order"_s + QString(15'995, u'\n'), u"order"_s + QString(15'995, u'\n')},
        {"order before blank lines and a number", u"order"_s + QString(15'990, u'\n') + u"5512"_s,
         u"[reference removed]"_s},
        {"a long word without an address", QString(16'000, u'a'), QString(16'000, u'a')},
        {"a long word before an address", QString(15'990, u'a') + u"@example.com"_s, u"[email removed]"_s},
    };
    // CPU time: the work, not how the machine schedules it.
    for (const auto& c : cases) {
        const double before = test::cpuMilliseconds();
        EXPECT_EQ(TovinEngineQuery::redacted(c.text), c.expected) << c.name;
        EXPECT_LT(test::cpuMilliseconds() - before, 100) << c.name;
    }
}

TEST(TovinEngineQuery, SuggestedHidesWhatItCutsOnLongRuns)
{
    // Only a first part of a long message is read. What lies past it, such as 5512 or Bob's
    // address, must be absent rather than redacted. With 1,000 line breaks the greeting is still
    // reached and dropped, and the breaks shrink to one; with 16,000 it is never reached and just
    // "Intro" is left.
    const struct {
        const char* name;
        QString message;
        QString query;
    } cases[] = {
        {"order before blank lines", u"Please check my order"_s + QString(16'000, u'\n') + u"5512 today"_s,
         u"Please check my order"_s},
        {"blank lines before a greeting", u"Intro\n"_s + QString(16'000, u'\n') + u"Hello Anna,\nThe printer stops."_s,
         u"Intro"_s},
        {"a greeting after blank lines that are read",
         u"Intro\n"_s + QString(1'000, u'\n') + u"Hello Anna,\nThe printer stops."_s, u"Intro\nThe printer stops."_s},
        {"a long word without an address",
         QString(16'000, u'a') + u" write to anna@example.com"_s, QString(TovinEngineQuery::maximumSuggestedLength, u'a')},
        {"an address in the text that is read",
         u"Write to anna@example.com\n"_s + QString(16'000, u'\n') + u"bob@example.com"_s,
         u"Write to [email removed]"_s},
    };
    for (const auto& c : cases) {
        const double before = test::cpuMilliseconds();
        EXPECT_EQ(TovinEngineQuery::suggested(c.message, false, {}), c.query) << c.name;
        // Far below what a search quadratic in the body's 16,000 units takes.
        EXPECT_LT(test::cpuMilliseconds() - before, 1000) << c.name;
    }
}

TEST(TovinEngineQuery, NothingLeavesWhenARedactionRunsOutOfTime)
{
    // Must stay alive through both calls. A redaction that could not finish gives an empty text,
    // never the original, and that also empties a suggestion whose subject was passed in.
    const ZeroSearchTimeLimit zero;
    EXPECT_EQ(TovinEngineQuery::redacted(u"Write to anna@example.com"_s), QString());
    EXPECT_EQ(TovinEngineQuery::suggested(u"Write to anna@example.com"_s, false, u"Order 5512"_s), QString());
}

TEST(TovinEngineQuery, ReplyDirectionsKeepTheRequestWithinItsBound)
{
    const QString instruction = TovinEngineQuery::replyDirections({});
    // The sizes below are worked out from this length, so a change to the instruction's wording
    // means new numbers there too.
    EXPECT_EQ(instruction.size(), 384);
    EXPECT_TRUE(instruction.startsWith(u"Answer the latest email fully"_s));

    // 1,614 units of directions, 2 line breaks and 384 units of instruction make exactly 2,000.
    // One unit more would make 2,001, and then the directions are returned unchanged without the
    // instruction.
    const QString fits(1'614, u'd');
    EXPECT_EQ(TovinEngineQuery::replyDirections(fits), fits + u"\n\n"_s + instruction);
    EXPECT_EQ(TovinEngineQuery::replyDirections(fits).size(), 2'000);
    const QString tooLong(1'615, u'd');
    EXPECT_EQ(TovinEngineQuery::replyDirections(tooLong), tooLong);
}
