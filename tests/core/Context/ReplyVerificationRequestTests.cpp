/*
 * Checks how Request::fromInput collects the sources a reply is verified against: the conversation
 * first, then the user's own instructions or a confirmed meeting time, then library evidence or
 * captures. The tests compare the ids in order and selected sources field by field, and show what
 * has to stay out, such as fixed directions, library entries that were not sent and unverified
 * captures. The helpers fix the account and the current time, so the age limits can be tested to
 * the second. Warnings come from the context and focus identifiers from the message.
 */
#include "ScrivlaCore/Context/ReplyVerificationEngine.h"
#include "ScrivlaCore/Model/QuickReplyAction.h"
#include "ScrivlaCore/Model/QuickReplyIntent.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using E = ReplyVerificationEngine;
using Kind = E::Source::Kind;
using IssueKind = SmartReplyContext::Issue::Kind;

// Given to the requests in place of the clock; evidence dates and capture times are offsets from
// it.
const QDateTime now = QDateTime(QDate(2025, 3, 4), QTime(10, 0), QTimeZone::utc());

// The other arguments stay constant, so a difference between two requests comes from these four,
// or from the context given to requestOf.
DraftInput input(const QString& message, const QString& directions, QList<DocumentContext> documents = {},
                 QList<CapturedReplyContext> captures = {})
{
    return DraftInput(message, directions, std::move(documents), ReplyFormat::email, std::nullopt,
                      DraftEffort::standard, false, std::move(captures), {}, std::nullopt, false, std::nullopt);
}

E::Request requestOf(const DraftInput& draft, const std::optional<SmartReplyContext>& context = std::nullopt)
{
    return E::Request::fromInput(draft, context, u"account-a"_s, now);
}

// Keeps the order of the sources, so comparing the result checks their sequence as well as their
// presence.
QStringList idsOf(const E::Request& request)
{
    QStringList ids;
    for (const E::Source& source : request.sources)
        ids.append(source.id);
    return ids;
}

// The static keeps the returned reference valid, which the default argument of meetingText needs.
const QString& confirm()
{
    static const QString text = instruction(QuickReplyIntent::confirm);
    return text;
}

// Finds the derived confirmation by its id; an empty result means that no time was confirmed. On a
// hit it also checks kind and name, so the callers need to compare the text alone.
std::optional<QString> meetingText(const QString& message, const QString& directions = confirm())
{
    const E::Request request = requestOf(input(message, directions));
    const auto source = std::ranges::find(request.sources, u"schedule-consent"_s, &E::Source::id);
    if (source == request.sources.end())
        return std::nullopt;
    EXPECT_EQ(source->kind, Kind::instructions);
    EXPECT_EQ(source->name, u"Your confirmation of the proposed time"_s);
    return source->text;
}

// The time is a plain double in seconds since the epoch, which lets a test pass NaN, infinity or a
// number no date can hold. QUuid makes a null id of a malformed string instead of failing, so the
// ids must be well formed.
CapturedReplyContext capture(const char* id, double capturedAt, bool verified = true)
{
    CapturedReplyContext context;
    context.id = QUuid(QString::fromLatin1(id));
    context.kind = CaptureKind::shipment;
    context.text = u"Tracking: 1Z999AA10123456784"_s;
    context.capturedAt = capturedAt;
    context.verified = verified;
    return context;
}

} // namespace

TEST(ReplyVerificationRequest, AnEmptyInputGivesOnlyTheConversation)
{
    const E::Request request = requestOf(input(u""_s, u""_s));
    ASSERT_EQ(request.sources.size(), 1);
    // An empty message still gives a conversation source with empty text, so later tests can count
    // on it at index 0.
    EXPECT_EQ(request.sources[0], (E::Source{u"conversation"_s, u"Email & conversation"_s, u""_s, Kind::conversation,
                                             std::nullopt, std::nullopt, {}, false}));
    EXPECT_TRUE(request.warnings.isEmpty());
    EXPECT_TRUE(request.focusIdentifiers.empty());
    EXPECT_EQ(request.accountID, u"account-a"_s);
    EXPECT_EQ(request.now, now);
}

TEST(ReplyVerificationRequest, InstructionsAreTheUsersOwnWords)
{
    const QuickReplyAction saved(QuickReplyIntent::details, u"Ask"_s, u"Ask which colour they want."_s);
    // An empty optional means that no instructions source may appear. In the last row the fixed
    // wording around the answer takes one space on either side of the gap, so two of its four
    // spaces remain as the answer and are not trimmed.
    const struct {
        const char* name;
        QString directions;
        std::optional<QString> instructions;
    } cases[] = {
        {"a fixed quick answer", instruction(QuickReplyIntent::decline), std::nullopt},
        {"fixed pre-draft directions", InboxPreDraftPolicy::directions(), std::nullopt},
        {"a preference without a request", u"Personal writing preference: brief."_s, std::nullopt},
        {"a preference with a request", u"Personal writing preference: brief.\n\nFor this reply: Say yes."_s,
         u"Say yes."_s},
        {"a saved quick action loses its prefix", saved.directions(false), u"Ask which colour they want."_s},
        {"spaces alone are kept",
         u"Treat the user's short answer as drafting instructions, not as the finished message. User's answer:   "_s
             u" Reply above the existing signature and quoted conversation. Do not reproduce either."_s,
         u"  "_s},
    };
    for (const auto& c : cases) {
        const E::Request request = requestOf(input(u"Hello"_s, c.directions));
        if (!c.instructions) {
            // The conversation must be the sole source here, so there is no second one to compare.
            EXPECT_EQ(idsOf(request), QStringList{u"conversation"_s}) << c.name;
            continue;
        }
        ASSERT_EQ(request.sources.size(), 2) << c.name;
        EXPECT_EQ(request.sources[1], (E::Source{u"instructions"_s, u"Your instructions"_s, *c.instructions,
                                                 Kind::instructions, std::nullopt, std::nullopt, {}, false}))
            << c.name;
    }
}

TEST(ReplyVerificationRequest, ConfirmingAMeetingConfirmsItsTime)
{
    // Day and time are taken from the message in lower case and put into an English sentence, in
    // the order in which they occur.
    EXPECT_EQ(meetingText(u"Can we meet Monday 10:00?"_s), u"The meeting is confirmed on monday 10:00."_s);
    EXPECT_EQ(meetingText(u"Can we meet Tuesday at 14:30 or 15:00?"_s),
              u"The meeting is confirmed on tuesday 14:30 15:00."_s);
    // Words keep their language and repeats are kept. The same weekday named twice is still one
    // day, so it does not block the confirmation.
    EXPECT_EQ(meetingText(u"Termin am Montag, 03.03.2025? Montag passt mir."_s),
              u"The meeting is confirmed on montag 03.03.2025 montag."_s);
    // Two different weekdays leave the day open, so nothing is confirmed, whereas two times on one
    // day are both taken over.
    EXPECT_EQ(meetingText(u"Can we meet Monday or Tuesday at 10:00?"_s), std::nullopt);
    EXPECT_EQ(meetingText(u"Can we meet soon?"_s), std::nullopt);
    // A day and a time are not enough: the message must speak of a meeting, and in the next row
    // the answer must be the confirming one.
    EXPECT_EQ(meetingText(u"Can you call Monday 10:00?"_s), std::nullopt);
    EXPECT_EQ(meetingText(u"Can we meet Monday 10:00?"_s, instruction(QuickReplyIntent::decline)), std::nullopt);
    // The confirmation comes after the instructions.
    const E::Request request = requestOf(input(u"Can we meet Monday 10:00?"_s, confirm()));
    // The confirming answer is a fixed text, so it adds no instructions source of its own and
    // shows up only through the time it confirms.
    EXPECT_EQ(idsOf(request), (QStringList{u"conversation"_s, u"schedule-consent"_s}));
}

TEST(ReplyVerificationRequest, LibraryEvidenceCountsOnlyWhatWasSent)
{
    // A library entry counts when it was sent and has evidence. The first two meet both
    // conditions, unbackedID lacks evidence and unsentID was not sent. The ids are written in
    // lower case here and come back in upper case as source ids.
    const QUuid documentID(u"1a000000-0000-4000-8000-000000000001"_s);
    const QUuid captureID(u"0b000000-0000-4000-8000-000000000002"_s);
    const QUuid unbackedID(u"2c000000-0000-4000-8000-000000000003"_s);
    const QUuid unsentID(u"3d000000-0000-4000-8000-000000000004"_s);
    // The plan source and its document have different names, so the expected "Name Warranty: 2
    // years" shows that the plan's name is used.
    const auto source = [](const QUuid& id, const QString& text) {
        return ReplyContextPlan::Source{id, u"Name "_s + text, 10, DocumentContext(u"Name"_s, text), false, true, 0};
    };
    // The kind text decides between capture and document in the resulting source.
    const auto evidence = [](const QUuid& id, const QString& kind, std::optional<QDateTime> validUntil) {
        return SmartReplyContext::Evidence{id, kind, now.addDays(-2), validUntil, {u"account-b"_s}, false, {}, 1, {}, u"d"_s,
                                           u"e"_s};
    };
    SmartReplyContext context;
    context.plan.sources = {source(documentID, u"Warranty: 2 years"_s), source(captureID, u"Tracking: 1Z999"_s),
                            source(unbackedID, u"Price: 10 EUR"_s), source(unsentID, u"Voltage: 12 V"_s)};
    // The note puts a prefix on the sent documents; the source text expected below is the plain
    // one without it.
    context.plan.verificationNotes = {u"Saved sources disagree about price."_s};
    // Listed in another order than the plan's sources: evidence is matched by id, and the result
    // follows the plan.
    context.evidence = {evidence(captureID, u"Saved capture"_s, std::nullopt),
                        evidence(documentID, u"Library document"_s, now.addDays(30)),
                        evidence(unsentID, u"Library document"_s, std::nullopt)};
    // What generation received: the first three, behind the notes' prefix.
    const QList<DocumentContext> sent = context.plan.documents().first(3);

    const E::Request request = requestOf(input(u"Hi"_s, u""_s, sent), context);
    ASSERT_EQ(idsOf(request), (QStringList{u"conversation"_s, u"1A000000-0000-4000-8000-000000000001"_s,
                                           u"0B000000-0000-4000-8000-000000000002"_s}));
    EXPECT_EQ(request.sources[1], (E::Source{u"1A000000-0000-4000-8000-000000000001"_s, u"Name Warranty: 2 years"_s,
                                             u"Warranty: 2 years"_s, Kind::document, now.addDays(-2), now.addDays(30),
                                             {u"account-b"_s}, false}));
    EXPECT_EQ(request.sources[2].kind, Kind::capture);
    EXPECT_EQ(request.sources[2].accountIDs, TextSet{u"account-b"_s});
    // A library capture without a valid-until date gets no expiry, unlike the captures handed over
    // directly in the next test.
    EXPECT_EQ(request.sources[2].expiresAt, std::nullopt);

    // Without a context nothing of the library counts.
    EXPECT_EQ(idsOf(requestOf(input(u"Hi"_s, u""_s, sent))), QStringList{u"conversation"_s});
}

TEST(ReplyVerificationRequest, RepliesKeepOnlyVerifiedCapturesOfTheirTime)
{
    const double nowSeconds = static_cast<double>(now.toSecsSinceEpoch());
    // A capture may lie up to 60 seconds ahead of now, so 61 is too many, while one of 90'000
    // seconds ago is kept. The others are unverified or have no usable time. The last is finite
    // but far beyond 64 bits, where a conversion to an integer without a range check would be
    // undefined.
    const QList<CapturedReplyContext> captures{
        capture("{00000000-0000-4000-8000-000000000001}", nowSeconds + 60),
        capture("{00000000-0000-4000-8000-000000000002}", nowSeconds + 61),
        capture("{00000000-0000-4000-8000-000000000003}", nowSeconds - 90'000),
        capture("{00000000-0000-4000-8000-000000000004}", nowSeconds, false),
        capture("{00000000-0000-4000-8000-000000000005}", std::numeric_limits<double>::quiet_NaN()),
        capture("{00000000-0000-4000-8000-000000000006}", -std::numeric_limits<double>::infinity()),
        capture("{00000000-0000-4000-8000-000000000007}", -1e300),
    };
    const E::Request request = requestOf(input(u"Hi"_s, u""_s, {}, captures));
    ASSERT_EQ(idsOf(request), (QStringList{u"conversation"_s, u"00000000-0000-4000-8000-000000000001"_s,
                                           u"00000000-0000-4000-8000-000000000003"_s}));
    const QDateTime taken = now.addSecs(60);
    // A directly supplied capture expires 86'400 seconds, one day, after it was taken. It names no
    // account, and its last flag is set, unlike that of the library document above.
    EXPECT_EQ(request.sources[1], (E::Source{u"00000000-0000-4000-8000-000000000001"_s, u"Saved capture"_s,
                                             u"Tracking: 1Z999AA10123456784"_s, Kind::capture, taken,
                                             taken.addSecs(86'400), {}, true}));
    // -90'000 + 86'400 is -3'600, so this capture expired an hour before now. It is still listed:
    // the request reports the expiry and does not filter by it.
    EXPECT_EQ(request.sources[2].expiresAt, now.addSecs(-90'000 + 86'400));
}

TEST(ReplyVerificationRequest, WarningsAndFocusIdentifiers)
{
    SmartReplyContext context;
    // One issue of each of four kinds; conflict and ambiguous become warnings, in the order of the
    // list, and missing and historical do not.
    context.issues = {{IssueKind::missing, u"missing"_s, {}},
                      {IssueKind::conflict, u"conflict"_s, {}},
                      {IssueKind::historical, u"historical"_s, {}},
                      {IssueKind::ambiguous, u"ambiguous"_s, {}}};
    const E::Request request = requestOf(input(u"Order number A-12345 is late."_s, u""_s), context);
    EXPECT_EQ(request.warnings, (QList<QString>{u"conflict"_s, u"ambiguous"_s}));
    // Taken from the message and lowered in case, the same form in which facts hold their
    // identifiers.
    EXPECT_EQ(request.focusIdentifiers, TextSet{u"a-12345"_s});
    EXPECT_TRUE(requestOf(input(u"Order number A-12345 is late."_s, u""_s)).warnings.isEmpty());
}
