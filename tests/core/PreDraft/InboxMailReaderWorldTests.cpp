/*
 * Drives an InboxMailReader against a simulated Mail with one account and one inbox. The envelope
 * that recent() returns feeds the later steps: reading the body, asking whether a reply is still
 * due, and checking its thread. The steps share one world, so their order matters.
 */
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/PreDraft/InboxMailReader.h"

#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;
using platform::SimulatedMail;

// The reader against the simulated Mail: from the accounts to a message and
// its thread, as the pre-draft store will read them.
TEST(InboxMailReaderWorld, ReadsTheSimulatedInbox)
{
    SimulatedMailWorld world;
    world.mail->launch(false);
    SimulatedMail::Account account;
    account.id = u"ACC-1"_s;
    account.name = u"Work"_s;
    world.mail->addAccount(account);
    const auto inbox = world.mail->addMailbox({u"INBOX"_s, u"ACC-1"_s});

    SimulatedMail::Message first;
    first.from = {u"Bob"_s, u"bob@example.org"_s};
    first.subject = u"Agenda"_s;
    first.body = u"Could you send me the agenda for Tuesday?"_s;
    first.messageIDHeader = u"<one@example.org>"_s;
    first.dateReceived = world.clock.now().addSecs(-600);
    const auto firstID = world.mail->addMessage(inbox, first);
    // A copy of the first message, 100 days old. It stays in the inbox throughout, so recent()
    // must drop it by date and it must not make the thread look changed.
    SimulatedMail::Message march = first;
    march.messageIDHeader = u"<old@example.org>"_s;
    march.dateReceived = world.clock.now().addDays(-100);
    world.mail->addMessage(inbox, march);

    InboxMailReader reader(world.mail, *world.workspace, world.clock);
    EXPECT_EQ(runTask(reader.accounts()), (QList<InboxAccount>{{u"ACC-1"_s, u"Work"_s}}));
    const QList<InboxEnvelope> recent = runTask(reader.recent(u"ACC-1"_s, world.clock.now().addSecs(-3600)));
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent[0].id, firstID);
    EXPECT_TRUE(recent[0].unread);
    EXPECT_EQ(recent[0].internetID, u"<one@example.org>"_s);

    const auto message = runTask(reader.read(recent[0]));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->body(), first.body);
    EXPECT_TRUE(runTask(reader.stillAwaitingReply(recent[0])));

    InboxEnvelope envelope = recent[0];
    // Names no related messages before the thread keys are built, so the check rests on the
    // message itself.
    envelope.relatedMessageIDs = QStringList{};
    EXPECT_TRUE(runTask(reader.threadIsCurrent(u"ACC-1"_s, firstID, envelope.threadKeys())));
    SimulatedMail::Message answer = first;
    answer.messageIDHeader = u"<two@example.org>"_s;
    answer.references = u"<one@example.org>"_s;
    // Newer than the first message (60 s against 600 s old) and pointing to it through References,
    // so the same keys no longer describe the whole thread.
    answer.dateReceived = world.clock.now().addSecs(-60);
    world.mail->addMessage(inbox, answer);
    EXPECT_FALSE(runTask(reader.threadIsCurrent(u"ACC-1"_s, firstID, envelope.threadKeys())));

    // Comes last because accounts() fails from here on: without consent it throws instead of
    // returning an empty list.
    world.mail->setAutomationConsent(platform::SimulatedMail::AutomationConsent::notAsked);
    EXPECT_THROW(runTask(reader.accounts()), MailHistoryError);
}
