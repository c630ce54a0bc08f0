/*
 * Checks that the sample mailbox shipped with the app loads into the simulated Mail and is rich
 * enough for the features that read mail. Each test builds its own simulated world and loads the
 * data into it; the tests then look at the result through Mail's windows and menus, the inbox
 * reader or the sent-mail history source. Deliveries and time windows run on the world's clock, so
 * received times can be compared exactly. The last test feeds damaged data and expects an error
 * with nothing filed.
 */
#include "Scrivla/Host/SampleMailbox.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "ScrivlaCore/Learning/AppleMailHistorySource.h"
#include "ScrivlaCore/Learning/LearnedStyle.h"
#include "ScrivlaCore/PreDraft/InboxMailReader.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <set>

using scrivla::SampleMailbox;
using scrivla::platform::SimulatedMail;

namespace {

TEST(SampleMailbox, TheShippedMailboxFillsMail)
{
    scrivla::test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    EXPECT_EQ(SampleMailbox::load(mail, SampleMailbox::shipped()), std::nullopt);
    ASSERT_EQ(mail.accounts().size(), 2U);
    // A set of the owners' IDs: two distinct values mean that both accounts have at least one
    // mailbox.
    std::set<QString> accountIDs;
    for (const auto& [id, mailbox] : mail.mailboxes())
        accountIDs.insert(mailbox.accountID);
    EXPECT_EQ(accountIDs.size(), 2U) << "every mailbox belongs to one of the two accounts";

    // A viewer on the first inbox lists its messages and a reply quotes them.
    mail.launch(true);
    const auto viewer = mail.openViewer({mail.mailboxes().front().first, {}});
    const auto listed = mail.listedMessages(viewer.window);
    ASSERT_FALSE(listed.empty());
    // The selection comes first, because the message body shown and the Reply command both depend
    // on it.
    mail.selectMessages(viewer.window, {listed.front()});
    EXPECT_EQ(mail.text(viewer.messageBody), mail.message(listed.front())->body);
    ASSERT_TRUE(mail.pressMenuItem(mail.menuItem(QStringLiteral("Reply"))));
    // The reply is expected to open in a compose window that takes the focus, so the focused
    // window leads to its fields.
    const auto reply = mail.composeWindow(mail.focusedWindow());
    ASSERT_TRUE(reply);
    EXPECT_TRUE(mail.text(reply->subject).startsWith(QStringLiteral("Re: ")));
}

TEST(SampleMailbox, EveryMessageHasItsMarksIdsThreadAndDateReceived)
{
    scrivla::test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    ASSERT_EQ(SampleMailbox::load(mail, SampleMailbox::shipped(), world.clock.now()), std::nullopt);
    // Shared by all folders of both accounts, so a Message-ID used twice anywhere is caught.
    std::set<QString> ids;
    int unread = 0, flagged = 0, replied = 0, automated = 0;
    std::size_t incoming = 0;
    mail.launch(false);
    for (const auto& [mailbox, folder] : mail.mailboxes()) {
        const auto viewer = mail.openViewer({mailbox, {}});
        for (const SimulatedMail::MessageID id : mail.listedMessages(viewer.window)) {
            const SimulatedMail::Message message = *mail.message(id);
            const std::string name = message.subject.toStdString();
            // insert() reports false for a value already present. The check for an empty ID is
            // separate, since the first empty one would still be inserted.
            EXPECT_TRUE(ids.insert(message.messageIDHeader).second) << name << ": a Message-ID of its own";
            EXPECT_FALSE(message.messageIDHeader.isEmpty()) << name;
            // The date text is the date received.
            ASSERT_TRUE(message.dateReceived) << name;
            EXPECT_EQ(SimulatedMail::Message::dateText(*message.dateReceived), message.date) << name;
            // A reply must name its parent, and that parent must close the reference chain, as in
            // "<a> <b>" answering "<b>". Every string ends with an empty one, so the second check
            // means something only together with the first.
            if (message.subject.startsWith(QStringLiteral("Re:"))) {
                EXPECT_FALSE(message.inReplyTo.isEmpty()) << name;
                EXPECT_TRUE(message.references.endsWith(message.inReplyTo)) << name;
            }
            if (folder.name == QStringLiteral("Inbox")) {
                unread += !message.read;
                flagged += message.flagged;
                replied += message.replied;
                // The notifications say so in their headers; people's mail does not.
                const bool notification = message.from.address.startsWith(QStringLiteral("no-reply"))
                                          || message.from.address.startsWith(QStringLiteral("notifications"));
                // Compared for equality, so it fails both when a notification is not recognized
                // and when a person's mail is taken for an automated one.
                EXPECT_EQ(scrivla::InboxPreDraftPolicy::automated(message.headerBlock()), notification) << name;
                automated += notification;
            }
        }
        incoming += mail.incoming(mailbox).size();
    }
    // The sample must hold at least one message of each kind. Without an automated one, the header
    // check above would never have met a notification.
    EXPECT_GT(unread, 0);
    EXPECT_GT(flagged, 0);
    EXPECT_GT(replied, 0);
    EXPECT_GT(automated, 0);
    EXPECT_GE(incoming, 8U) << "held back for Get New Mail, not filed";
}

// Get New Mail delivers the sample's incoming mail one message per account
// at a time, and the inbox reader sees it as pre-drafts will.
TEST(SampleMailbox, GetNewMailDeliversWhatTheInboxReaderLists)
{
    scrivla::test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    ASSERT_EQ(SampleMailbox::load(mail, SampleMailbox::shipped(), world.clock.now()), std::nullopt);
    mail.launch(false);
    // Returns 0 when the account has no Inbox. Both returns need the same type, as the lambda's
    // return type is deduced from them.
    const auto inboxOf = [&mail](const QString& accountID) {
        for (const auto& [id, mailbox] : mail.mailboxes())
            if (mailbox.accountID == accountID && mailbox.name == QStringLiteral("Inbox"))
                return id;
        return SimulatedMail::MailboxID(0);
    };
    const QString work = mail.accounts().at(0).id;
    const QString personal = mail.accounts().at(1).id;
    // Copied before anything is delivered, so the expected order and counts stay fixed through the
    // presses below.
    const std::vector<SimulatedMail::Message> workIncoming = mail.incoming(inboxOf(work));
    const std::vector<SimulatedMail::Message> personalIncoming = mail.incoming(inboxOf(personal));
    // Two presses are checked one by one, and each takes one message per account.
    ASSERT_GE(workIncoming.size(), 2U);
    ASSERT_GE(personalIncoming.size(), 2U);

    scrivla::InboxMailReader reader(world.mail, *world.workspace, world.clock);
    // The starting point stays fixed while the clock moves on. recent() looks back 21,600 seconds,
    // six hours, from here, so later deliveries stay in range however often it is called.
    const QDateTime watching = world.clock.now();
    const auto recent = [&](const QString& account) {
        return scrivla::test::runTask(reader.recent(account, watching.addSecs(-21'600)));
    };
    EXPECT_TRUE(recent(work).isEmpty()) << "the March mail is long past";

    const auto getNewMail = mail.menuItem(QStringLiteral("Get New Mail"));
    // A minute passes before each press, giving the two deliveries different received times.
    // Without that, newest first could not be told apart.
    world.clock.advance(std::chrono::minutes(1));
    ASSERT_TRUE(mail.pressMenuItem(getNewMail));
    world.clock.advance(std::chrono::minutes(1));
    ASSERT_TRUE(mail.pressMenuItem(getNewMail));

    // Newest first, unread, received now.
    const QList<scrivla::InboxEnvelope> arrived = recent(work);
    ASSERT_EQ(arrived.size(), 2);
    // The first press brought workIncoming[0] and the second workIncoming[1], so the newest-first
    // list shows them reversed, with the older one 60 seconds behind the clock.
    EXPECT_EQ(arrived[0].subject, workIncoming[1].subject);
    EXPECT_EQ(arrived[1].subject, workIncoming[0].subject);
    EXPECT_EQ(arrived[0].receivedAt, world.clock.now());
    EXPECT_EQ(arrived[1].receivedAt, world.clock.now().addSecs(-60));
    EXPECT_TRUE(arrived[0].unread && arrived[1].unread);

    // The second message of a conversation arrived one press after the
    // first: the first one's conversation has moved on.
    const QList<scrivla::InboxEnvelope> conversation = recent(personal);
    ASSERT_EQ(conversation.size(), 2);
    const scrivla::InboxEnvelope& older = conversation[1];
    // Index 0 is the newer message. Its related IDs must include the older one, which is the link
    // that makes the older thread out of date.
    const auto later = scrivla::test::runTask(reader.inspect(personal, conversation[0].id, false));
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->relatedMessageIDs.contains(older.internetID));
    EXPECT_FALSE(scrivla::test::runTask(reader.threadIsCurrent(
        personal, older.id, {scrivla::InboxEnvelope::threadKey(personal, older.internetID)})));

    // Every case of the rest arrives; after the last press nothing more.
    for (std::size_t press = 2; press < std::max(workIncoming.size(), personalIncoming.size()); ++press)
        ASSERT_TRUE(mail.pressMenuItem(getNewMail));
    const QList<scrivla::InboxEnvelope> all = recent(work);
    EXPECT_EQ(all.size(), qsizetype(workIncoming.size()));
    // One press beyond the longest queue: it must still succeed, and neither account may gain a
    // message.
    ASSERT_TRUE(mail.pressMenuItem(getNewMail));
    EXPECT_EQ(recent(work).size(), all.size());
    EXPECT_EQ(recent(personal).size(), qsizetype(personalIncoming.size()));
    // Lists, automatic replies and notifications are no mail to answer.
    int readable = 0;
    // read() gives no value for mail that is not to be answered, so the sum counts the messages
    // that can get a draft.
    for (const scrivla::InboxEnvelope& envelope : all)
        readable += scrivla::test::runTask(reader.read(envelope)).has_value();
    EXPECT_GT(readable, 0);
    // At least three of the work messages must be turned away; of eight, at most five could be
    // readable.
    EXPECT_LE(readable, qsizetype(all.size()) - 3);
}

TEST(SampleMailbox, TheFirstAccountHasSentMailToLearnFrom)
{
    scrivla::test::SimulatedMailWorld world;
    const QDateTime start = world.clock.now();
    ASSERT_EQ(SampleMailbox::load(*world.mail, SampleMailbox::shipped(), start), std::nullopt);
    scrivla::AppleMailHistorySource source(world.mail);
    const auto folders = scrivla::test::runTask(source.folders());
    const SimulatedMail::Account& account = world.mail->accounts().front();
    // The path must be exactly one level, "Sent", in the first account. A folder of that name
    // nested deeper or in the other account does not match.
    const auto sent = std::ranges::find_if(folders, [&](const scrivla::MailFolder& folder) {
        return folder.accountID == account.id && folder.path == std::vector{QStringLiteral("Sent")};
    });
    ASSERT_NE(sent, folders.end());
    const int total = scrivla::test::runTask(source.messageCount(*sent));
    ASSERT_GE(total, 8);
    // Every sent mail of the last month, from the account's own address, and
    // enough of them teach a style.
    const scrivla::platform::IcuWordTokenizer words;
    const scrivla::platform::IcuSentenceTokenizer sentences;
    const scrivla::platform::Cld2LanguageRecognizer recognizer;
    std::vector<scrivla::StyleObservation> observations;
    std::size_t read = 0;
    // Message positions start at 1 and are read in batches of up to 12. With 30 messages the
    // batches start at 1, 13 and 25, and the last asks for min(12, 30 - 25 + 1), which is 6.
    for (int first = 1; first <= total; first += 12) {
        const auto batch = scrivla::test::runTask(source.toneSamples(
            *sent, first, std::min(12, total - first + 1), total, start.addMonths(-1), start, {}));
        for (const scrivla::SentMailSample& sample : batch.samples) {
            EXPECT_TRUE(sample.sender.contains(account.user.address)) << sample.sender.toStdString();
            EXPECT_FALSE(sample.recipients.empty());
            // Counts each sample returned, while observations grow only when the analysis gives a
            // result. The two numbers can differ, so they are checked separately.
            ++read;
            if (auto observation = scrivla::StyleObservation::analyze(sample, *sent, scrivla::HistoryWindow::month,
                                                                      start, {words, sentences, recognizer}))
                observations.push_back(*observation);
        }
    }
    EXPECT_GE(read, 8u);
    // The number of observations is printed on failure, to show how much material the style had to
    // learn from.
    EXPECT_TRUE(scrivla::LearnedStyle(observations).ready()) << observations.size();
}

TEST(SampleMailbox, ADamagedFileGivesItsErrorAndAnEmptyMail)
{
    // The first entry is cut off in the middle of the JSON. The others parse as JSON and are
    // rejected for their content, each with one fault.
    const QByteArray damaged[] = {
        QByteArray("{\"accounts\": [{\"id\": "),
        // The second account lacks its user: nothing of the first is filed either.
        QByteArray(R"({"accounts": [
            {"id": "6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B", "name": "A", "user": {"address": "a@example.com"},
             "mailboxes": [{"name": "Inbox", "messages": []}]},
            {"id": "A2B3C4D5-E6F7-4819-9A0B-1C2D3E4F5A6B", "name": "B", "mailboxes": []}]})"),
        QByteArray(R"({"accounts": [{"id": "not a uuid", "name": "A", "user": {"address": "a@example.com"},
                                       "mailboxes": []}]})"),
        // An incoming message without its sender.
        QByteArray(R"({"accounts": [
            {"id": "6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B", "name": "A", "user": {"address": "a@example.com"},
             "mailboxes": [{"name": "Inbox", "messages": [],
                            "incoming": [{"to": [], "subject": "Hi", "body": "Hello"}]}]}]})"),
        // A date that is not written as Mail writes it.
        QByteArray(R"({"accounts": [
            {"id": "6F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B", "name": "A", "user": {"address": "a@example.com"},
             "mailboxes": [{"name": "Inbox", "messages": [
                {"from": {"address": "b@example.com"}, "to": [], "subject": "Hi", "date": "2026-03-11 08:57",
                 "body": "Hello"}]}]}]})"),
    };
    for (const QByteArray& bytes : damaged) {
        // A new world for each entry, so that nothing left from one load can affect the checks on
        // the next.
        scrivla::test::SimulatedMailWorld world;
        const auto error = SampleMailbox::load(*world.mail, bytes);
        ASSERT_TRUE(error) << bytes.toStdString();
        EXPECT_FALSE(error->isEmpty());
        // Loading is all or nothing: even when an earlier account in the data is complete, neither
        // it nor its mailboxes may remain.
        EXPECT_TRUE(world.mail->accounts().empty());
        EXPECT_TRUE(world.mail->mailboxes().empty());
    }
}

} // namespace
