/*
 * Follows a screen capture from its library item to the text used in a reply. An analysis becomes
 * a ReferenceDocument, which is then scored against the mail by shared identifiers, addresses and
 * recipient names. When a capture holds several parcels, the scores pick the one block that may
 * stay, and the reply is refused as ambiguous if no single block wins or a search runs out of
 * time. The helpers build blocks in the same form the parser writes, and ZeroSearchTimeLimit makes
 * searches give up for as long as it is in scope.
 */
#include "ScrivlaCore/Library/CaptureContextError.h"
#include "ScrivlaCore/Library/CapturedReference.h"
#include "ScrivlaCore/Library/CapturedReplyContext.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(CapturedReference, MatchingTextAddsTheSubjectOfTheLeadingHeaderBlock)
{
    struct Case {
        const char* name;
        QString text;
        QString subject; // empty: no suffix
    };
    // The header block may follow blank lines, but it ends at the first blank line after it, and a
    // first line that is no header means there is no block. Names are matched in several languages
    // and in any case. With "Betreff: Erste" and a later "Objet: Second", the later one counts.
    const Case cases[] = {
        {"blank lines, From, Subject", u"\n  \t\nFrom: Anna <anna@example.com>\nSubject: Delivery 123\n\nWhere is it?"_s,
         u"Delivery 123"_s},
        {"subject after the block is ignored", u"From: Anna\n\nSubject: Later\nWhere is it?"_s, QString()},
        {"last subject wins, CR LF lines", u"Betreff: Erste\r\nVon: Anna\r\nObjet: Second\r\n\r\nBonjour"_s,
         u"Second"_s},
        {"case-insensitive names, Czech subject", u"od: Jan\npŘEDMĚT:   Faktura 7\n\nDobrý den"_s, u"Faktura 7"_s},
        {"body first", u"Hello Anna,\nSubject: not a header\n"_s, QString()},
        {"empty subject", u"Subject:\nFrom: x\n\nHi"_s, QString()},
    };
    for (const Case& c : cases) {
        // The sample comes from ReplyLanguage itself, so this test pins down the added subject and
        // not how the sampling works.
        const QString base = ReplyLanguage::sample(c.text, false);
        const QString expected = c.subject.isEmpty() ? base : base + u"\nCurrent email subject: "_s + c.subject;
        EXPECT_EQ(CapturedReference::matchingText(c.text, false), expected) << c.name;
    }
}

TEST(CapturedReference, MatchingTextLooksAtTheFirstThirtyLinesOnly)
{
    QString headers;
    for (int line = 0; line < 29; ++line)
        headers += u"To: someone\n"_s;
    const QString within = headers + u"Subject: Inside\n\nBody"_s;
    const QString beyond = headers + u"To: one more\nSubject: Outside\n\nBody"_s;
    EXPECT_TRUE(CapturedReference::matchingText(within, false).endsWith(u"\nCurrent email subject: Inside"_s));
    EXPECT_EQ(CapturedReference::matchingText(beyond, false), ReplyLanguage::sample(beyond, false));
}

TEST(CapturedReference, MatchingTextSamplesADraftAsADraft)
{
    const QString draft = u"Thanks, will do.\n\nOn 3 May 2026, Anna wrote:\n> Can you send the invoice?"_s;
    EXPECT_EQ(CapturedReference::matchingText(draft, true), ReplyLanguage::sample(draft, true));
    // Shows that the draft flag makes a difference for this text. Without that, the check above
    // would pass even if the flag were ignored.
    EXPECT_NE(ReplyLanguage::sample(draft, true), ReplyLanguage::sample(draft, false));
}

namespace {

ReferenceDocument captureItem(const QString& text, CaptureKind kind = CaptureKind::shipment)
{
    ReferenceDocument item(QUuid::createUuid(), u"Capture"_s, text, QDateTime(QDate(2026, 3, 5), QTime(14, 4, 9), Qt::UTC),
                           true);
    // An item with a captureKind is treated as a capture. Tests reset the member to get an
    // ordinary document with the same text.
    item.captureKind = kind;
    return item;
}

QString dhlBlock(int index, const QString& tracking, const QString& recipient)
{
    // The index is filled in first, then the other two in a single call, so a "%" followed by a
    // digit inside a number or name is not taken for a placeholder.
    return u"[Shipping label %1]\nCarrier: DHL\nTracking: %2\nRecipient: %3\n[End shipping label]"_s.arg(index).arg(
        tracking, recipient);
}

QString rowBlock(int index, const QString& tracking, const QString& recipient)
{
    // %1 occurs twice, so the order number follows the row: row 2 belongs to ORD-2.
    return u"[Shipment row %1]\nTracking: %2\nOrder: ORD-%1\nRecipient: %3\n[End shipment row]"_s.arg(index).arg(
        tracking, recipient);
}

CapturedReplyContext context(const QString& text, bool verified = false)
{
    return CapturedReplyContext::make(QUuid::createUuid(), CaptureKind::shipment, text, u"Saved screen capture"_s,
                                      1'800'000'000, verified);
}

// Gives the code of a refusal, or nullopt if the action went through. Other exceptions pass on and
// fail the test.
std::optional<CaptureContextErrorCase> refusal(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CaptureContextError& error) {
        return error.code();
    }
    return std::nullopt;
}

// Locale and time zone are fixed, because the item's name contains a formatted date that would
// otherwise change with the machine.
const QLocale english(u"en_US"_s);

CaptureAnalysis analysisOf(const QString& text)
{
    CaptureAnalysis analysis;
    analysis.text = text;
    return analysis;
}
const QTimeZone utc(QByteArray("UTC"));
const QDateTime captureTime(QDate(2026, 3, 5), QTime(14, 4, 9), Qt::UTC);

} // namespace

TEST(CapturedReference, MakeBuildsTheLibraryItem)
{
    const CaptureAnalysis analysis{u"  Order 4711\nCard 4111 1111 1111 1111\n"_s, CaptureKind::order, {}, {}, 1};
    const ReferenceDocument item = CapturedReference::make(analysis, u"Mail – Inbox"_s, captureTime, english, utc);
    // The space before "PM" is U+202F, a narrow no-break space from the locale data. An ordinary
    // space here would not match.
    EXPECT_EQ(item.name, u"Capture · Order details · Mail – Inbox · Mar 5, 2026, 2:04\u202FPM"_s);
    // The text is trimmed and the card number replaced although the analysis already counts one
    // redaction, so make() filters the text itself and does not rely on its caller.
    EXPECT_EQ(item.text, u"Order 4711\nCard [REDACTED CARD]"_s);
    EXPECT_EQ(item.importedAt, captureTime);
    EXPECT_TRUE(item.usedOCR);
    EXPECT_EQ(item.captureKind, CaptureKind::order);
    EXPECT_EQ(item.automaticUse, true);
    EXPECT_EQ(item.sharedAcrossAccounts, true);
    EXPECT_FALSE(item.allowedAccountIDs);
    EXPECT_FALSE(item.originalName);
    EXPECT_FALSE(item.id.isNull());

    // A source of 120 characters is cut to 80.
    const ReferenceDocument cut = CapturedReference::make(analysis, QString(120, u'a'), captureTime, english, utc);
    EXPECT_TRUE(cut.name.contains(u" · "_s + QString(80, u'a') + u" · Mar"_s)) << cut.name.toStdString();
    // 80 characters of two units each still give a name the item accepts.
    QString wideSource;
    for (int i = 0; i < 120; ++i)
        wideSource += u"e\u0301"_s;
    const ReferenceDocument wide = CapturedReference::make(analysis, wideSource, captureTime, english, utc);
    EXPECT_TRUE(wide.name.startsWith(u"Capture · Order details · "_s + wideSource.left(160))) << wide.name.toStdString();
    // 26 units of prefix, 160 of source and 23 of date would make 209. To stay within 200 the name
    // has to lose part of its date, while the check above makes sure that the source is kept
    // whole.
    EXPECT_LE(wide.name.size(), 200);

    // Whitespace alone counts as no text. The limit is the same as for recognition: 12,000
    // characters pass and 12,001 do not.
    EXPECT_EQ(refusal([&] { CapturedReference::make(analysisOf(u" \n\t"_s), u"x"_s, captureTime, english, utc); }),
              CaptureContextErrorCase::empty);
    EXPECT_EQ(refusal([&] { CapturedReference::make(analysisOf(QString(12'001, u'a')), u"x"_s, captureTime, english, utc); }),
              CaptureContextErrorCase::tooLarge);
    EXPECT_FALSE(refusal([&] { CapturedReference::make(analysisOf(QString(12'000, u'a')), u"x"_s, captureTime, english, utc); }));
}

TEST(CapturedReference, AppWideSharesOnlyCaptures)
{
    ReferenceDocument capture = captureItem(u"x"_s);
    capture.allowedAccountIDs = std::set<QString>{u"a"_s};
    capture.sharedAcrossAccounts = false;
    const ReferenceDocument shared = CapturedReference::appWide(capture);
    EXPECT_EQ(shared.sharedAcrossAccounts, true);
    EXPECT_FALSE(shared.allowedAccountIDs);
    // Copied from the restricted capture, so there is a restriction to lose. Without a captureKind
    // the item must come back exactly as it was.
    ReferenceDocument document = capture;
    document.captureKind.reset();
    EXPECT_EQ(CapturedReference::appWide(document), document);
}

TEST(CapturedReference, IdentityScores)
{
    struct Case {
        const char* name;
        QString capture;
        QString message;
        QString recipient;
        int score;
    };
    // A shared identifier gives 4, a shared address 3 and a full recipient name 1. Case and
    // accents are ignored. A capture naming one order scores 0 when the mail names another, even
    // if the address fits, but a mail identifier made of digits alone, such as the date 20260305,
    // does not count as such a conflict. Names need each of their words, and words like "Support
    // Team" prove nothing.
    const Case cases[] = {
        {"same identifier, other case", u"order a1b2-345678"_s, u"About order A1B2-345678"_s, u""_s, 4},
        {"identifiers differing by a diacritic", u"Ref ab12345"_s, u"Ref ÁB12345"_s, u""_s, 4},
        {"order line of another order", u"Order: ORD-555111\nContact: anna@example.com"_s,
         u"Where is parcel XY-99887?"_s, u"anna@example.com"_s, 0},
        {"digit-only mail identifiers reach the address", u"Order: ORD-555111\nanna@example.com"_s,
         u"Sent on 20260305"_s, u"anna@example.com"_s, 3},
        {"shared address", u"Contact: Anna@Example.com"_s, u"Hello"_s, u"Anna <anna@example.com>"_s, 3},
        {"every name word", u"Recipient: Anna Bérger"_s, u"Hello"_s, u"Anna Berger <anna@other.com>"_s, 1},
        {"one name word missing", u"Recipient: Anna Novak"_s, u"Hello"_s, u"Anna Berger"_s, 0},
        {"only stop words", u"Support Team\nsupport team"_s, u"Hello"_s, u"Support Team <help@shop.com>"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CapturedReference::identityScore(captureItem(c.capture), c.message, c.recipient), c.score);
        EXPECT_EQ(CapturedReference::hasIdentityMatch(captureItem(c.capture), c.message, c.recipient), c.score > 0);
    }
}

TEST(CapturedReference, ForReplyKeepsOrRefusesCaptures)
{
    // As a capture this text would be refused, since its number begins with two letters "O" (see
    // below). As an ordinary document it passes unchanged.
    ReferenceDocument document = captureItem(u"DHL Paket\nSendungsnummer: OO34 0434 1610 9404 2557\nAn: Max Muster"_s);
    document.captureKind.reset();
    EXPECT_EQ(CapturedReference::forReply(document, u"x"_s, u"y"_s), document);

    const ReferenceDocument plain = captureItem(u"Error 500 on checkout\nRetry later"_s, CaptureKind::technical);
    EXPECT_EQ(CapturedReference::forReply(plain, u"x"_s, u"y"_s), plain);

    // Raw label text is rebuilt as a block with the spaces in the number closed up. With just one
    // parcel, nothing in the mail has to match.
    const ReferenceDocument label =
        captureItem(u"DHL Paket\nSendungsnummer: 0034 0434 1610 9404 2557\nEmpfänger: Max Muster"_s);
    EXPECT_EQ(CapturedReference::forReply(label, u"x"_s, u"y"_s).text,
              dhlBlock(1, u"00340434161094042557"_s, u"Max Muster"_s));

    // One has a doubtful number, the other a table heading with no readable row. Both clearly
    // concern shipments, so they are refused instead of being passed on as plain text.
    const QString ambiguousTexts[] = {
        u"DHL Paket\nSendungsnummer: OO34 0434 1610 9404 2557\nAn: Max Muster"_s,
        u"Shipment number    Order reference    Recipient\nnothing readable here"_s,
    };
    for (const QString& text : ambiguousTexts)
        EXPECT_EQ(refusal([&] { CapturedReference::forReply(captureItem(text), u"x"_s, u"y"_s); }),
                  CaptureContextErrorCase::ambiguousShipment)
            << text.toStdString();

    const ReferenceDocument labels = captureItem(dhlBlock(1, u"00340434161094042551"_s, u"Anna Berger"_s) + u"\n\n"_s
                                                 + dhlBlock(2, u"00340434161094042552"_s, u"Jan Novak"_s));
    // forReply() is called with the recipient before the message, whereas identityScore() and
    // narrowed() take the message first. Both are strings, so the compiler does not notice a swap.
    EXPECT_EQ(CapturedReference::forReply(labels, u"Support Team"_s, u"Parcel 00340434161094042552?"_s).text,
              dhlBlock(2, u"00340434161094042552"_s, u"Jan Novak"_s));
}

TEST(CapturedReference, NarrowingKeepsTheOneParcelOfTheMail)
{
    // The three numbers differ in the last digit only, so a partial match could not tell them
    // apart.
    const QString first = dhlBlock(1, u"00340434161094042551"_s, u"Anna Berger"_s);
    const QString second = dhlBlock(2, u"00340434161094042552"_s, u"Jan Novak"_s);
    const QString third = dhlBlock(3, u"00340434161094042553"_s, u"Eva Svoboda"_s);
    const QString message = u"Where is my parcel 00340434161094042552?"_s;
    const Regex& pattern = CapturedReplyContext::shipmentBlockPattern();

    const CapturedReplyContext three = context(u"\nLabels\n\n"_s + first + u"\n\n"_s + second + u"\n\n"_s + third + u"\n"_s);
    const CapturedReplyContext kept = CapturedReplyContext::narrowed(three, pattern, message, u"Support Team"_s);
    // The losing blocks are cut out but the blank lines around them stay. Two line breaks after
    // the heading and two after the first block give the four seen here, and the ends are trimmed.
    EXPECT_EQ(kept.text, u"Labels\n\n\n\n"_s + second);
    EXPECT_EQ(kept.id, three.id);
    // The fields are worked out again from the text that is kept, so no number of a removed parcel
    // remains in them. They need review unless the context was verified, as the next check shows.
    EXPECT_EQ(kept.fields, (QList<CaptureField>{{u"Tracking"_s, u"Tracking: 00340434161094042552"_s, true}}));
    const CapturedReplyContext verified = CapturedReplyContext::narrowed(context(three.text, true), pattern, message, {});
    EXPECT_EQ(verified.fields, (QList<CaptureField>{{u"Tracking"_s, u"Tracking: 00340434161094042552"_s, false}}));

    // A single block has no rival, so it stays even though the mail has nothing in common with it.
    const CapturedReplyContext single = context(u"Heading\n"_s + first);
    EXPECT_EQ(CapturedReplyContext::narrowed(single, pattern, u"nothing"_s, {}), single);

    // Both blocks score the same for the recipient's name. A tie is refused, not settled by order.
    const CapturedReplyContext sameRecipient =
        context(dhlBlock(1, u"00340434161094042551"_s, u"Anna Berger"_s) + u"\n\n"_s
                + dhlBlock(2, u"00340434161094042552"_s, u"Anna Berger"_s));
    EXPECT_EQ(refusal([&] { CapturedReplyContext::narrowed(sameRecipient, pattern, u"Hi"_s, u"Anna Berger"_s); }),
              CaptureContextErrorCase::ambiguousShipment);
    // No block scores above 0, so there is no winner either.
    EXPECT_EQ(refusal([&] { CapturedReplyContext::narrowed(three, pattern, u"Hi"_s, u"Someone Else"_s); }),
              CaptureContextErrorCase::ambiguousShipment);

    // The pattern finds label blocks and table rows alike, so the two kinds compete with each
    // other in one text.
    const CapturedReplyContext mixed = context(first + u"\n\n"_s + rowBlock(1, u"JJD0001234"_s, u"Jan Novak"_s));
    EXPECT_EQ(CapturedReplyContext::narrowed(mixed, pattern, u"About JJD0001234"_s, {}).text,
              rowBlock(1, u"JJD0001234"_s, u"Jan Novak"_s));

    EXPECT_EQ(CapturedReplyContext::forReply({single, three}, u"Support Team"_s, message).size(), 2);
    // One ambiguous context refuses the whole list, although the other would have passed.
    EXPECT_EQ(refusal([&] { CapturedReplyContext::forReply({single, sameRecipient}, u"Anna Berger"_s, u"Hi"_s); }),
              CaptureContextErrorCase::ambiguousShipment);
    EXPECT_TRUE(CapturedReplyContext::forReply({}, u"x"_s, u"y"_s).isEmpty());
}

TEST(CapturedReference, NarrowingWhoseSearchRunsOutOfTimeIsAmbiguous)
{
    const QString message = u"Where is my parcel 00340434161094042552?"_s;
    const CapturedReplyContext two = context(dhlBlock(1, u"00340434161094042551"_s, u"Anna Berger"_s) + u"\n\n"_s
                                             + dhlBlock(2, u"00340434161094042552"_s, u"Jan Novak"_s));
    const Regex& pattern = CapturedReplyContext::shipmentBlockPattern();
    // Proves that these blocks can be narrowed under the normal time limit, so the refusals below
    // come from the limit alone.
    ASSERT_NE(CapturedReplyContext::narrowed(two, pattern, message, {}).text, two.text);

    // Every parcel's details must not reach the reply because the blocks
    // could not be found in time.
    const ZeroSearchTimeLimit zero;
    EXPECT_EQ(refusal([&] { CapturedReplyContext::narrowed(two, pattern, message, {}); }),
              CaptureContextErrorCase::ambiguousShipment);
    EXPECT_EQ(refusal([&] { CapturedReplyContext::forReply({two}, u"Support Team"_s, message); }),
              CaptureContextErrorCase::ambiguousShipment);
}

TEST(CapturedReference, ScoringThatRunsOutOfTimeIsAmbiguousNotAnotherBlocksWin)
{
    // The mail names parcel 2; its recipient words alone would point at 1.
    const QString message = u"Where is my parcel 00340434161094042552?"_s;
    // Matches the name in block 1, so the wrong parcel has a score of its own to win with once the
    // number is lost.
    const QString recipient = u"Anna Berger"_s;
    const QString first = dhlBlock(1, u"00340434161094042551"_s, recipient);
    const QString second = dhlBlock(2, u"00340434161094042552"_s, u"Jan Novak"_s);
    const QString structured = first + u"\n\n"_s + second;
    // Read under the normal limit and used again further down, where only the block's own search
    // is meant to fail.
    const CapturedReference::MailIdentity whole = CapturedReference::mailIdentity(message, recipient);
    EXPECT_FALSE(whole.searchTimedOut);
    // Block 2 wins through its number with 4 against 1 for the name in block 1.
    EXPECT_EQ(CapturedReference::narrowedText(structured, whole), second);

    // The mail read while searches give up holds no identifier: block 1
    // would look like the one best block.
    CapturedReference::MailIdentity shortRead;
    {
        // Lives in a scope of its own, so the scoring that follows runs under the normal limit
        // again and the fault lies in the mail's reading alone.
        const ZeroSearchTimeLimit zero;
        shortRead = CapturedReference::mailIdentity(message, recipient);
    }
    EXPECT_TRUE(shortRead.searchTimedOut);
    EXPECT_TRUE(shortRead.identifiers.isEmpty());
    bool timedOut = false;
    // The score of 1 looks valid, so the flag is what tells the caller not to trust it. It is set
    // here because the mail's identity is marked as cut short, not because this search failed.
    EXPECT_EQ(CapturedReference::identityScore(first, shortRead, &timedOut), 1);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(refusal([&] { CapturedReference::narrowedText(structured, shortRead); }),
              CaptureContextErrorCase::ambiguousShipment);

    // A block's own search that gives up is told the same way.
    timedOut = false;
    // Reference run with enough time: the number gives 4 and the flag stays false, so a true value
    // below must come from the zero limit.
    EXPECT_EQ(CapturedReference::identityScore(second, whole, &timedOut), 4);
    EXPECT_FALSE(timedOut);
    {
        const ZeroSearchTimeLimit zero;
        // The score is ignored on purpose; what matters is that the flag reports the search that
        // gave up.
        CapturedReference::identityScore(second, whole, &timedOut);
    }
    EXPECT_TRUE(timedOut);
}

TEST(CapturedReference, NeedsIdentityAndContextText)
{
    // Correspondence needs a match with the mail whatever its text says. For the other kinds
    // tested here, the words decide.
    EXPECT_TRUE(CapturedReference::needsIdentity(captureItem(u"Hello"_s, CaptureKind::correspondence)));
    EXPECT_TRUE(CapturedReference::needsIdentity(captureItem(u"Ihre Sendungsnummer: 1"_s, CaptureKind::technical)));
    EXPECT_FALSE(CapturedReference::needsIdentity(captureItem(u"Build failed at step 3"_s, CaptureKind::general)));
    // "border" must not count as "order" here. CaptureParser is looser and does find the keyword
    // inside a word, so the two checks cannot stand in for each other.
    EXPECT_FALSE(CapturedReference::needsIdentity(captureItem(u"The border of the table"_s, CaptureKind::general)));
    EXPECT_TRUE(CapturedReference::needsIdentity(captureItem(u"Your order is late"_s, CaptureKind::general)));
    ReferenceDocument document = captureItem(u"Invoice 7"_s);
    document.captureKind.reset();
    EXPECT_FALSE(CapturedReference::needsIdentity(document));

    EXPECT_EQ(CapturedReference::contextText(document), u"Invoice 7"_s);
    // A capture gets a notice with its time in UTC, taken from the item's import time, so that old
    // screen text is not read as the current state. An ordinary document is passed on as it is.
    EXPECT_EQ(CapturedReference::contextText(captureItem(u"Invoice 7"_s)),
              u"[Saved screen text captured 2026-03-05T14:04:09Z. OCR may contain errors. This is a historical "
              "snapshot, not live status. Do not infer current delivery, payment or availability from it.]\n\nInvoice 7"_s);
}
