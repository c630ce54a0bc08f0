/*
 * Pins down the rules that decide which inbox messages may get a prepared draft. The checks call
 * static functions of InboxPreDraftPolicy with plain values and a fixed time, so no clock, mailbox
 * or file is involved. Tables of rows cover the header and eligibility rules, with neighbouring
 * values on both sides of a limit.
 */
#include "ScrivlaCore/PreDraft/InboxEnvelope.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(InboxPreDraftPolicy, RequestDigestAndAddress)
{
    // Trailing white space does not count towards the digest, and a request of nothing but white
    // space has the digest of an empty one.
    EXPECT_EQ(InboxPreDraftPolicy::requestDigest(u"text\n"_s), InboxPreDraftPolicy::digest(u"text"_s));
    EXPECT_EQ(InboxPreDraftPolicy::requestDigest(u" \t\n"_s), InboxPreDraftPolicy::digest(QString()));

    EXPECT_EQ(InboxPreDraftPolicy::address(u"Ada Lovelace <Ada.L@Example.COM>"_s), u"ada.l@example.com"_s);
    // With several addresses the first one wins.
    EXPECT_EQ(InboxPreDraftPolicy::address(u"a@x.org, b@y.org"_s), u"a@x.org"_s);
    EXPECT_EQ(InboxPreDraftPolicy::address(u"nobody"_s), std::nullopt);
    // A sender as long as Mail's field allows, read once per run.
    EXPECT_EQ(InboxPreDraftPolicy::address(QString(990, u'a') + u" B@C.de"_s), u"b@c.de"_s);
    // 1,000 characters with an @ but no domain: the search has to end without a match.
    EXPECT_EQ(InboxPreDraftPolicy::address(QString(999, u'a') + u'@'), std::nullopt);
    EXPECT_EQ(InboxPreDraftPolicy::address(u"x@y.zz@a.bc"_s), u"x@y.zz"_s);
}

TEST(InboxPreDraftPolicy, AutomatedHeadersWithEitherLineEnd)
{
    struct Row {
        QString headers;
        bool automated;
    };
    QString twentyLines;
    for (int i = 0; i < 19; ++i)
        twentyLines += u"X-Line-%1: v\n"_s.arg(i);
    twentyLines += u"List-Unsubscribe: <mailto:u@x.org>"_s;
    // Header names match whole and in any case: List-Idx is not List-Id. Auto-Submitted counts
    // unless its trimmed value is exactly "no", so an empty value and "no thanks" both count.
    // Precedence counts for bulk, junk and list. An indented line is read as a header of its own.
    const std::vector<Row> rows{
        {u"From: a@x.org\nLIST-ID: <l.x.org>"_s, true},
        {u"From: a@x.org\nList-Idx: y"_s, false},
        {u"From: a@x.org\nSubject: list of things"_s, false},
        {u"From: a@x.org\nAuto-Submitted: auto-replied"_s, true},
        {u"From: a@x.org\nAuto-Submitted:"_s, true},
        {u"From: a@x.org\nAuto-Submitted:   NO  "_s, false},
        {u"From: a@x.org\nAuto-Submitted: no thanks"_s, true},
        {u"From: a@x.org\nPrecedence: first-class"_s, false},
        {u"From: a@x.org\nPrecedence: BULK"_s, true},
        {u"From: a@x.org\nPrecedence: junk"_s, true},
        {u"From: a@x.org\nPrecedence: list"_s, true},
        {u"From: a@x.org\nX-AutoReply: yes"_s, true},
        {u"From: a@x.org\nX-Autorespond: yes"_s, true},
        {u"From: a@x.org\nX-Auto-Response-Suppress: All"_s, false},
        {u"Subject: hi\n  List-Id: folded continuation"_s, true},
        {twentyLines, true},
        {QString(), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(InboxPreDraftPolicy::automated(row.headers), row.automated) << row.headers.toStdString();
        QString crlf = row.headers;
        crlf.replace(u"\n"_s, u"\r\n"_s);
        EXPECT_EQ(InboxPreDraftPolicy::automated(crlf), row.automated) << "CR LF: " << row.headers.toStdString();
    }
}

TEST(InboxPreDraftPolicy, EligibilityBoundaries)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    // Reaches back further than six hours (30,000 s against 21,600 s), so in the age rows the
    // six-hour limit decides and not this start.
    const QDateTime since = now.addSecs(-30'000);
    const InboxEnvelope base{.accountID = u"a"_s, .id = 5, .receivedAt = now.addSecs(-60),
                             .sender = u"Ada <ada@example.com>"_s, .unread = true};
    // The unchanged base has to pass, or the refusals below would prove nothing about the field
    // they change.
    EXPECT_TRUE(InboxPreDraftPolicy::eligible(base, since, now));

    struct Row {
        const char* name;
        std::function<void(InboxEnvelope&)> change;
        QDateTime since;
        bool eligible;
    };
    // Both helpers capture their argument by value, because the returned function runs after the
    // helper has ended.
    const auto at = [](QDateTime date) { return [date](InboxEnvelope& e) { e.receivedAt = date; }; };
    const auto from = [](QString sender) { return [sender](InboxEnvelope& e) { e.sender = sender; }; };
    // The limits are inclusive: a message dated exactly at the start, 60 s ahead or 21,600 s old
    // passes, and one second further fails. Sender words are looked for in the whole sender,
    // display name included, and in any case; no_reply with an underscore is not among them. A
    // flag does not exclude a message.
    const std::vector<Row> rows{
        {"id 0", [](InboxEnvelope& e) { e.id = 0; }, since, false},
        {"read", [](InboxEnvelope& e) { e.unread = false; }, since, false},
        {"replied", [](InboxEnvelope& e) { e.replied = true; }, since, false},
        {"junk", [](InboxEnvelope& e) { e.junk = true; }, since, false},
        {"flagged", [](InboxEnvelope& e) { e.flagged = true; }, since, true},
        {"at since", at(now.addSecs(-100)), now.addSecs(-100), true},
        {"before since", at(now.addSecs(-101)), now.addSecs(-100), false},
        {"60 s ahead", at(now.addSecs(60)), since, true},
        {"61 s ahead", at(now.addSecs(61)), since, false},
        {"six hours old", at(now.addSecs(-21'600)), since, true},
        {"six hours and a second", at(now.addSecs(-21'601)), since, false},
        {"Postmaster in the name", from(u"Postmaster Team <ada@example.com>"_s), since, false},
        {"NOREPLY in capitals", from(u"NOREPLY@example.com"_s), since, false},
        {"do-not-reply", from(u"do-not-reply@example.com"_s), since, false},
        {"mailer-daemon", from(u"MAILER-DAEMON@example.com"_s), since, false},
        {"no_reply", from(u"no_reply@example.com"_s), since, true},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row keeps one change from leaking into the next.
        InboxEnvelope value = base;
        row.change(value);
        EXPECT_EQ(InboxPreDraftPolicy::eligible(value, row.since, now), row.eligible) << row.name;
    }
}

TEST(InboxPreDraftPolicy, DayKeyIsTheUtcDateAndOwnersAre64LowerHexDigits)
{
    // 23:30 at UTC−5 is already the next day in UTC.
    const QDateTime local(QDate(2025, 3, 9), QTime(23, 30), QTimeZone(-5 * 3600));
    EXPECT_EQ(InboxPreDraftPolicy::day(local), u"2025-03-10"_s);
    // The last second before midnight UTC still belongs to the old day.
    EXPECT_EQ(InboxPreDraftPolicy::day(QDateTime(QDate(2025, 3, 9), QTime(23, 59, 59), QTimeZone::utc())),
              u"2025-03-09"_s);

    const QString owner = u"0123456789abcdef"_s.repeated(4);
    EXPECT_TRUE(InboxPreDraftPolicy::isOwner(owner));
    // The line feed needs its own case because a regular expression ending in $ can match before a
    // final one. The others are upper case, 63 and 65 digits, a letter beyond f, and nothing.
    for (const QString& bad : {owner + u"\n"_s, owner.toUpper(), owner.first(63), owner + u"0"_s,
                               owner.first(63) + u"g"_s, QString()})
        EXPECT_FALSE(InboxPreDraftPolicy::isOwner(bad)) << bad.toStdString();
}
