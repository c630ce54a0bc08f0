/*
 * Pins down the text form in which a compose window's header fields are compared. A field's
 * values, titles and help texts become a sorted JSON array of tagged tokens; envelope lines put a
 * field identifier and a colon before such an array, and are then normalized and compared as a
 * whole. The last tests cover the choice between the exact and the visible reading of a draft.
 * Most checks are tables whose row name is printed on failure.
 */
#include "ScrivlaCore/Compose/ComposeEnvelopeIdentity.h"
#include "ScrivlaCore/Compose/ComposeHeaderIdentity.h"
#include "ScrivlaCore/Compose/NativeDraftContextRepresentation.h"

#include "tests/support/ComposeFixtures.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(ComposeHeaderIdentity, FieldTokens)
{
    struct Case {
        const char* name;
        QStringList values, titles, help;
        QString expected;
    };
    // In the scalar order row, U+1F600 begins with the UTF-16 unit D83D, which is below FF21, so
    // sorting by units would put it first. By scalars FF21 is below 1F600, and the letter comes
    // first. Tokens sort with their tags, which is why "title:Bob" precedes "value:Bob" although
    // both hold the same text.
    const Case cases[] = {
        {"nothing", {}, {}, {}, u"[]"_s},
        {"empty texts make no token", {u""_s}, {u""_s}, {u""_s}, u"[]"_s},
        {"white space is a token", {u" "_s}, {}, {}, uR"(["value: "])"_s},
        {"duplicates once, title first",
         {u"Bob"_s, u"Bob"_s},
         {u"Bob"_s},
         {},
         uR"(["title:Bob","value:Bob"])"_s},
        {"addresses from help, case kept",
         {u"Bob Sender"_s},
         {u"To:"_s},
         {u"BOB@Example.COM"_s, u"cc ann@example.org, eve@x.io"_s},
         uR"(["address:BOB@Example.COM","address:ann@example.org","address:eve@x.io","title:To:","value:Bob Sender"])"_s},
        {"help without an address adds nothing", {}, {}, {u"Recipients"_s, u"bob@localhost"_s}, u"[]"_s},
        {"sorted by scalars, not units",
         {u"\U0001F600"_s, u"\uFF21"_s},
         {},
         {},
         u"[\"value:\uFF21\",\"value:\U0001F600\"]"_s},
        {"quotes are escaped", {uR"(a"b)"_s}, {}, {}, uR"(["value:a\"b"])"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeHeaderIdentity::field(c.values, c.titles, c.help), c.expected) << c.name;
}

TEST(ComposeHeaderIdentity, DisplayValue)
{
    // Builds the input with field itself, so these rows also check that displayValue can read what
    // field writes.
    const auto identity = [](QStringList values, QStringList titles, QStringList help) {
        return ComposeHeaderIdentity::field(values, titles, help);
    };
    struct Case {
        const char* name;
        QString identity;
        QString expected;
    };
    // Unreadable identities give an empty text rather than the raw input. QString equality treats
    // null and empty alike, so the rows don't tell the two apart.
    const Case cases[] = {
        {"empty", u"[]"_s, QString()},
        {"not JSON", u"Ann"_s, QString()},
        {"not an array of texts", u"[1]"_s, QString()},
        {"an object", uR"({"value:":"x"})"_s, QString()},
        {"addresses win over values",
         identity({u"Ann Example"_s}, {}, {u"ann@example.com and bob@example.com"_s}),
         u"ann@example.com, bob@example.com"_s},
        {"values without addresses", identity({u"Ann"_s, u"Bob"_s}, {u"From:"_s}, {}), u"Ann, Bob"_s},
        {"titles never shown", identity({}, {u"From:"_s}, {}), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeHeaderIdentity::displayValue(c.identity), c.expected) << c.name;
}

TEST(ComposeHeaderIdentity, AddressesKeepTheirOrderAndSpelling)
{
    EXPECT_EQ(ComposeHeaderIdentity::addresses(u"Bob <BOB.Sender+x@Mail.Example.COM>, ann@ex.de; no@tld.c"_s),
              QStringList({u"BOB.Sender+x@Mail.Example.COM"_s, u"ann@ex.de"_s}));
    EXPECT_TRUE(ComposeHeaderIdentity::addresses(QString()).isEmpty());
}

TEST(ComposeEnvelopeIdentity, DropsLabelOnlyOptionalFields)
{
    const QString to = u"Mail.toField:"_s;
    struct Case {
        const char* name;
        QString line;
        bool kept;
    };
    // A Cc, Bcc or Reply-To line is dropped when its array is empty or holds nothing but that
    // field's own label, in any case and with or without the colon. A line that can't be read this
    // way is kept, and so is To, even when empty.
    const Case cases[] = {
        {"Cc label in capitals", uR"(Mail.ccField:["title:CC:"])"_s, false},
        {"Cc label without colon", uR"(Mail.ccField:["title:cc"])"_s, false},
        {"Cc both labels", uR"(Mail.ccField:["title:Cc","title:cc:"])"_s, false},
        {"Cc with a value", uR"(Mail.ccField:["title:Cc:","value:Bob"])"_s, true},
        {"Cc with an address", uR"(Mail.ccField:["address:bob@example.com","title:Cc:"])"_s, true},
        {"Cc titled otherwise", uR"(Mail.ccField:["title:Copy:"])"_s, true},
        {"Bcc empty", u"Mail.bccField:[]"_s, false},
        {"Bcc label", uR"(Mail.bccField:["title:Bcc:"])"_s, false},
        {"Bcc not JSON", u"Mail.bccField:nonsense"_s, true},
        {"Reply-To label", uR"(Mail.replyToField:["title:Reply To:"])"_s, false},
        {"Reply-To with Cc's label", uR"(Mail.replyToField:["title:Cc:"])"_s, true},
        {"To empty", to + u"[]"_s, true},
        {"To label", to + uR"(["title:To:"])"_s, true},
        {"no colon", u"Mail.ccField"_s, true},
        {"identifier differs in case", uR"(mail.ccfield:["title:Cc:"])"_s, true},
    };
    // Each line is normalized alone and a kept one must come back unchanged, so a rewritten line
    // fails as well.
    for (const Case& c : cases)
        EXPECT_EQ(ComposeEnvelopeIdentity::normalized({c.line}), c.kept ? QStringList{c.line} : QStringList{}) << c.name;
}

TEST(ComposeEnvelopeIdentity, SortsAndComparesHeaderStates)
{
    const QString subject = uR"(Mail.subjectField:["value:Re: Lunch"])"_s;
    const QString to = uR"(Mail.toField:["address:bob@example.com"])"_s;
    const QString from = uR"(popup_from:["address:ann@example.com"])"_s;
    const QString replyTo = uR"(Mail.replyToField:["title:reply to"])"_s;

    // The lines sort by their text: "Mail.s" comes before "Mail.t", and capital "M" before the
    // small "p" of "popup_from".
    EXPECT_EQ(ComposeEnvelopeIdentity::normalized({from, to, subject}), QStringList({subject, to, from}));
    // Equal despite the different order and the extra line, because Reply-To carries only its
    // label and falls away on normalizing.
    EXPECT_TRUE(ComposeEnvelopeIdentity::sameHeaderState({subject, to, replyTo}, {to, subject}));
    // A missing To line is a difference, since To is not among the fields that may be dropped.
    EXPECT_FALSE(ComposeEnvelopeIdentity::sameHeaderState({subject, to}, {subject}));
    EXPECT_FALSE(ComposeEnvelopeIdentity::sameHeaderState(
        {to}, {uR"(Mail.toField:["address:eve@example.com"])"_s}));
    // Canonically equivalent spellings describe the same header.
    EXPECT_TRUE(ComposeEnvelopeIdentity::sameHeaderState({u"Mail.subjectField:[\"value:Caf\u00E9\"]"_s},
                                                         {u"Mail.subjectField:[\"value:Cafe\u0301\"]"_s}));
}

TEST(NativeDraftContextRepresentation, RawValues)
{
    // Every case must survive the trip to its raw value and back; the literals below fix the
    // spellings themselves, which a round trip alone would not notice changing.
    for (const auto representation : allCases<NativeDraftContextRepresentation>())
        EXPECT_EQ(fromRawValue<NativeDraftContextRepresentation>(rawValue(representation)), representation);
    EXPECT_EQ(rawValue(NativeDraftContextRepresentation::exact), u"exact"_s);
    EXPECT_EQ(rawValue(NativeDraftContextRepresentation::visible), u"visible"_s);
    EXPECT_FALSE(fromRawValue<NativeDraftContextRepresentation>(u"Exact"_s));
    EXPECT_FALSE(fromRawValue<NativeDraftContextRepresentation>(QString()));
}

TEST(NativeDraftContextRepresentation, ReadsOnlyItsOwnReading)
{
    // The counters show which reading was called, so an unwanted read is caught even if its result
    // is thrown away.
    int exactReads = 0;
    int visibleReads = 0;
    std::optional<QString> exactText = u"complete"_s;
    std::optional<QString> visibleText = QString();
    // Both lambdas capture by reference, so resetting exactText further down changes what the next
    // exact reading returns.
    const DraftTextReading exact = [&] { ++exactReads; return exactText; };
    const DraftTextReading visible = [&] { ++visibleReads; return visibleText; };

    EXPECT_EQ(read(NativeDraftContextRepresentation::visible, exact, visible), QString()); // empty is a result
    EXPECT_EQ(exactReads, 0);
    EXPECT_EQ(read(NativeDraftContextRepresentation::exact, exact, visible), u"complete"_s);
    EXPECT_EQ(visibleReads, 1);

    // No value, unlike an empty text, means the reading failed. The refusal must come without
    // falling back to the visible text, so visibleReads is still 1 afterwards.
    exactText.reset();
    EXPECT_EQ(test::refusalOf([&] { read(NativeDraftContextRepresentation::exact, exact, visible); }),
              InsertionRefusalCase::contextUnavailable);
    EXPECT_EQ(visibleReads, 1);
}
