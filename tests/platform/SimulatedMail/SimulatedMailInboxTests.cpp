#include "Platform/SimulatedMail/SimulatedMail.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla::platform;
using scrivla::test::SimulatedMailWorld;
using namespace Qt::Literals::StringLiterals;
using List = AppleEventDescriptor::List;

namespace {

struct InboxWorld : SimulatedMailWorld {
    InboxWorld()
    {
        SimulatedMail::Account account;
        account.id = u"ACC-1"_s;
        account.name = u"Work"_s;
        mail->addAccount(account);
        SimulatedMail::Account disabled;
        disabled.id = u"ACC-2"_s;
        disabled.name = u"Old"_s;
        disabled.enabled = false;
        mail->addAccount(disabled);
        mail->addMailbox({u"Archive"_s, u"ACC-1"_s});
        inbox = mail->addMailbox({u"posteingang"_s, u"ACC-1"_s});
    }

    SimulatedMail::MessageID file(qint64 secondsAgo, QString body = u"Hello"_s)
    {
        SimulatedMail::Message message;
        message.from = {u"Bob"_s, u"bob@example.org"_s};
        message.subject = u"Hi"_s;
        message.body = std::move(body);
        message.dateReceived = clock.now().addSecs(-secondsAgo);
        message.messageIDHeader = u"<m%1@x>"_s.arg(++counter);
        return mail->addMessage(inbox, message);
    }

    ScriptResult ask(MailScriptKind kind, std::map<QString, AppleEventDescriptor> values = {})
    {
        values.emplace(scriptValue::accountID, AppleEventDescriptor(u"acc-1"_s));
        return mail->run(Script{QString(), ScriptRequest{kind, std::move(values)}});
    }
    ScriptResult askMessage(MailScriptKind kind, SimulatedMail::MessageID id, bool includingHandled = false)
    {
        return ask(kind, {{scriptValue::messageID, AppleEventDescriptor(qint64(id))},
                          {scriptValue::includingHandled, AppleEventDescriptor(includingHandled)}});
    }

    SimulatedMail::MailboxID inbox = 0;
    int counter = 0;
};

} // namespace

TEST(SimulatedMailInbox, AccountsAndRecentMessages)
{
    InboxWorld world;
    const ScriptResult accounts = world.ask(MailScriptKind::inboxAccounts);
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->numberOfItems(), 1);
    EXPECT_EQ(accounts->item(1)->item(1)->stringValue(), u"ACC-1"_s);

    world.file(7200);
    const auto recent = world.file(60);
    SimulatedMail::Message junk;
    junk.subject = u"Spam"_s;
    junk.junk = true;
    junk.dateReceived = world.clock.now();
    world.mail->addMessage(world.inbox, junk);
    const ScriptResult rows = world.ask(MailScriptKind::recentInboxMessages,
                                        {{scriptValue::lookback, AppleEventDescriptor(qint64(3600))}});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->numberOfItems(), 1);
    EXPECT_EQ(rows->item(1)->item(1)->int32Value(), recent);
    EXPECT_EQ(rows->item(1)->numberOfItems(), 8);
    EXPECT_EQ(rows->item(1)->item(6)->booleanValue(), false);

    for (int i = 0; i < 70; ++i)
        world.file(10);
    const ScriptResult many = world.ask(MailScriptKind::recentInboxMessages,
                                        {{scriptValue::lookback, AppleEventDescriptor(qint64(21'600))}});
    EXPECT_EQ(many->numberOfItems(), 60);

    SimulatedMail::Account bare;
    bare.id = u"ACC-3"_s;
    world.mail->addAccount(bare);
    world.mail->addMailbox({u"Sent"_s, u"ACC-3"_s});
    const ScriptResult noInbox = world.mail->run(Script{
        QString(), ScriptRequest{MailScriptKind::recentInboxMessages,
                                 {{scriptValue::accountID, AppleEventDescriptor(u"ACC-3"_s)},
                                  {scriptValue::lookback, AppleEventDescriptor(qint64(10))}}}});
    ASSERT_FALSE(noInbox);
    EXPECT_EQ(noInbox.error().number, ScriptError::noSuchObject);
}

TEST(SimulatedMailInbox, OneMessageWithItsLimits)
{
    InboxWorld world;
    const auto complete = world.file(10, u"b"_s.repeated(15'000));
    const auto cut = world.file(10, u"b"_s.repeated(15'001));
    const ScriptResult whole = world.askMessage(MailScriptKind::inboxMessage, complete);
    ASSERT_EQ(whole->numberOfItems(), 5);
    EXPECT_EQ(whole->item(3)->stringValue()->size(), 15'000);
    EXPECT_EQ(whole->item(5)->booleanValue(), true);
    EXPECT_TRUE(whole->item(4)->stringValue()->contains(u"Message-ID: <m1@x>"_s));
    const ScriptResult part = world.askMessage(MailScriptKind::inboxMessage, cut);
    EXPECT_EQ(part->item(3)->stringValue()->size(), 12'000);
    EXPECT_EQ(part->item(5)->booleanValue(), false);

    SimulatedMail::Message replied;
    replied.subject = u"Re"_s;
    replied.body = u"x"_s;
    replied.replied = true;
    replied.dateReceived = world.clock.now();
    const auto repliedID = world.mail->addMessage(world.inbox, replied);
    EXPECT_EQ(world.askMessage(MailScriptKind::inboxMessage, repliedID)->numberOfItems(), 0);
    EXPECT_EQ(world.askMessage(MailScriptKind::inboxMessage, repliedID, true)->numberOfItems(), 5);
    SimulatedMail::Message longHeaders = replied;
    longHeaders.replied = false;
    longHeaders.headers = u"h"_s.repeated(100'001);
    EXPECT_EQ(world.askMessage(MailScriptKind::inboxMessage, world.mail->addMessage(world.inbox, longHeaders))
                  ->numberOfItems(),
              0);
    EXPECT_EQ(world.askMessage(MailScriptKind::inboxAwaitingReply, complete)->booleanValue(), true);
    EXPECT_EQ(world.askMessage(MailScriptKind::inboxAwaitingReply, repliedID)->booleanValue(), false);
}

TEST(SimulatedMailInbox, ThreadCheckAndOpen)
{
    InboxWorld world;
    const auto original = world.file(600);
    const ScriptResult alone = world.askMessage(MailScriptKind::inboxThreadCheck, original);
    ASSERT_EQ(alone->numberOfItems(), 2);
    EXPECT_EQ(alone->item(1)->booleanValue(), true);
    EXPECT_EQ(alone->item(2)->numberOfItems(), 0);

    for (int i = 0; i < 40; ++i)
        world.file(300);
    const ScriptResult forty = world.askMessage(MailScriptKind::inboxThreadCheck, original);
    EXPECT_EQ(forty->item(1)->booleanValue(), true);
    EXPECT_EQ(forty->item(2)->numberOfItems(), 40);
    world.file(200);
    EXPECT_EQ(world.askMessage(MailScriptKind::inboxThreadCheck, original)->item(1)->booleanValue(), false);

    const ScriptResult opened = world.askMessage(MailScriptKind::openInboxMessage, original);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(world.mail->isRunning());
}
