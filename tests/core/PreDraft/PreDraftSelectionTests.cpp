/*
 * Pins down which inbox messages get a draft reply prepared and how finished replies are shown. A
 * message goes through the selection rules against the stored state, the queue and a clock passed
 * in as an argument, so one fixed instant drives all the time checks. A queued message can later
 * give way to a newer one of its conversation, and finished replies are turned into text and
 * ordered for display. The helpers below build the inputs, and each test changes just the fields
 * its rule looks at.
 */
#include "ScrivlaCore/PreDraft/PreDraftSelection.h"

#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed so that the offsets used below, such as 60 seconds for a retry, give the same result on
// every run.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

// Equal times are the default, so two envelopes made without a time tie on it and differ by what
// the caller passes.
InboxEnvelope envelope(qint64 id, QString internetID, QString conversation, QDateTime received = now)
{
    return InboxEnvelope{.accountID = u"acc"_s,
                         .id = id,
                         .internetID = std::move(internetID),
                         .receivedAt = std::move(received),
                         .sender = u"bob@example.com"_s,
                         .subject = u"Plan"_s,
                         .unread = true,
                         .replied = false,
                         .junk = false,
                         .conversationID = std::move(conversation),
                         .flagged = false,
                         .relatedMessageIDs = QStringList{}};
}

InboxPreDraft reply(QString signature, std::optional<std::map<QString, QString>> edits = std::nullopt)
{
    InboxPreDraft made;
    made.suggestions = {{u"Natural"_s, u"Yes."_s}, {u"Alternative"_s, u"Sure."_s}};
    made.signature = std::move(signature);
    made.userEdits = std::move(edits);
    return made;
}

TEST(InboxPreDraftReplyText, ShowsTheEditOrTheSuggestionWithItsSignature)
{
    // Edits are keyed by the suggestion's index written as text, so "1" belongs to the second
    // suggestion. An edit replaces the whole reply: index 1 gives "Mine." without the signature,
    // while the unedited index 0 gives "Yes.", a blank line and "Ann".
    const std::map<QString, QString> edit{{u"1"_s, u"Mine."_s}};
    struct Case {
        InboxPreDraft reply;
        qsizetype index;
        std::optional<QString> text;
    };
    // An empty signature adds no trailing blank line, and an index outside the two suggestions, -1
    // or 2, gives no text.
    const std::vector<Case> cases{
        {reply(u"Ann"_s, edit), 1, u"Mine."_s},
        {reply(u"Ann"_s, edit), 0, u"Yes.\n\nAnn"_s},
        {reply(u""_s), 0, u"Yes."_s},
        {reply(u"Ann"_s), -1, std::nullopt},
        {reply(u"Ann"_s), 2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reply.replyText(c.index), c.text) << c.index;
}

TEST(PreDraftSelection, TheLanguageLineNamesTheLanguageInEnglish)
{
    EXPECT_EQ(PreDraftSelection::languageLine(u"de"_s), u"\nReply in German."_s);
    EXPECT_EQ(PreDraftSelection::languageLine(u"cs"_s), u"\nReply in Czech."_s);
    // A code without a known English name goes into the line unchanged.
    EXPECT_EQ(PreDraftSelection::languageLine(u"qqq"_s), u"\nReply in qqq."_s);
}

TEST(PreDraftSelection, AMessageNeedsWorkUntilTakenQueuedOrWaitingForARetry)
{
    const InboxEnvelope message = envelope(1, u"<a@x>"_s, u"c"_s);
    InboxPreDraftState state(QString(64, u'a'));
    EXPECT_TRUE(PreDraftSelection::needsWork(message, state, {}, now));

    // Works on a copy, so the queue check further down still starts from a state that has taken
    // nothing.
    InboxPreDraftState taken = state;
    taken.markProcessed(message.key());
    EXPECT_FALSE(PreDraftSelection::needsWork(message, taken, {}, now));

    const QList<InboxQueuedMessage> queue{InboxQueuedMessage{message, {}, 0, std::nullopt}};
    EXPECT_FALSE(PreDraftSelection::needsWork(message, state, queue, now));

    InboxPreDraftState waiting = state;
    PreDraftHistoryEntry entry;
    entry.messageKey = message.key();
    entry.retryAt = now.addSecs(60);
    waiting.intelligenceHistory = QList<PreDraftHistoryEntry>{entry};
    EXPECT_FALSE(PreDraftSelection::needsWork(message, waiting, {}, now));
    // The retry time itself counts as due: a retry set for 60 seconds later still blocks now and
    // no longer blocks at exactly 60.
    EXPECT_TRUE(PreDraftSelection::needsWork(message, waiting, {}, now.addSecs(60)));
}

TEST(PreDraftSelection, AQueuedMessageIsSupersededOnlyByALaterOneOfItsConversation)
{
    const InboxEnvelope queued = envelope(1, u"<a@x>"_s, u"thread"_s);
    EXPECT_FALSE(PreDraftSelection::supersededBy(queued, queued));
    EXPECT_FALSE(PreDraftSelection::supersededBy(queued, envelope(2, u"<b@x>"_s, u"other"_s)));
    // With equal times the message with id 2 still supersedes id 1, though a message never
    // supersedes itself.
    EXPECT_TRUE(PreDraftSelection::supersededBy(queued, envelope(2, u"<b@x>"_s, u"thread"_s)));
    EXPECT_TRUE(PreDraftSelection::supersededBy(queued, envelope(2, u"<b@x>"_s, u"thread"_s, now.addSecs(5))));
    // Time outranks the id: id 2 received five seconds earlier does not supersede id 1.
    EXPECT_FALSE(PreDraftSelection::supersededBy(queued, envelope(2, u"<b@x>"_s, u"thread"_s, now.addSecs(-5))));
}

TEST(PreDraftSelection, DisplayOrderingsAreNewestFirstAndStable)
{
    InboxPreDraft a = reply(u""_s), b = reply(u""_s), c = reply(u""_s);
    a.messageID = 1;
    a.createdAt = now;
    b.messageID = 2;
    b.createdAt = now.addSecs(10);
    c.messageID = 3;
    c.createdAt = now;
    QList<qint64> ids;
    for (const InboxPreDraft& item : PreDraftSelection::repliesForDisplay({a, b, c}))
        ids.append(item.messageID);
    // Replies 1 and 3 share a creation time and keep their input order after the newer 2. Breaking
    // the tie by descending id would give 2, 3, 1.
    EXPECT_EQ(ids, (QList<qint64>{2, 1, 3}));
}

} // namespace
