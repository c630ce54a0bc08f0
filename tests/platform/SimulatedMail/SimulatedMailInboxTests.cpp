/*
 * Exercises the inbox scripts of the simulated Mail, which are chosen by request kind and not by
 * script text: listing accounts and recent messages, reading one message, checking its thread and
 * opening it. InboxWorld sets up the accounts, file() adds dated messages, and ask() turns a kind
 * and its named values into a script run. Results are nested descriptor lists counted from 1, and
 * the tests depend on the position of the items. Ages, look-back windows and the read delay follow
 * the world's clock, so tests move time forward instead of waiting.
 */
#include "Platform/SimulatedMail/SimulatedMail.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla::platform;
using scrivla::test::SimulatedMailWorld;
using namespace Qt::Literals::StringLiterals;
using List = AppleEventDescriptor::List;

namespace {

// A world with an enabled account, a disabled one, and two mailboxes in the enabled account. The
// inbox has a German name in lower case and comes after Archive, so a script that finds it can
// depend neither on the English name nor on taking the first mailbox.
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

    // Files an unread message that is `secondsAgo` old by the world's clock; file(7200) is two
    // hours old. The counter gives each one its own header, <m1@x> for the first and <m2@x> for
    // the next.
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
        // emplace keeps an accountID the caller has already passed. The default is written in
        // lower case while the account is ACC-1, so every call through here also needs the account
        // to be found regardless of case.
        values.emplace(scriptValue::accountID, AppleEventDescriptor(u"acc-1"_s));
        return mail->run(Script{QString(), ScriptRequest{kind, std::move(values)}});
    }
    // Passes both values whatever the kind, so one helper serves reading, thread checks,
    // awaiting-reply checks and opening. With `includingHandled` left false, reading a message
    // already replied to gives an empty list.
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
    // Two accounts exist, but the disabled ACC-2 is left out.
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
    // With a look-back of 3600 seconds, the message from 7200 seconds ago is too old and the junk
    // one is skipped although it has just arrived. That leaves the message from 60 seconds ago.
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->numberOfItems(), 1);
    EXPECT_EQ(rows->item(1)->item(1)->int32Value(), recent);
    EXPECT_EQ(rows->item(1)->numberOfItems(), 8);
    EXPECT_EQ(rows->item(1)->item(6)->booleanValue(), false);

    for (int i = 0; i < 70; ++i)
        world.file(10);
    const ScriptResult many = world.ask(MailScriptKind::recentInboxMessages,
                                        {{scriptValue::lookback, AppleEventDescriptor(qint64(21'600))}});
    // The six-hour window now holds 72 messages that are not junk, the 70 new ones and the two
    // filed before, but the script stops at 60 rows.
    EXPECT_EQ(many->numberOfItems(), 60);

    SimulatedMail::Account bare;
    bare.id = u"ACC-3"_s;
    world.mail->addAccount(bare);
    world.mail->addMailbox({u"Sent"_s, u"ACC-3"_s});
    const ScriptResult noInbox = world.mail->run(Script{
        QString(), ScriptRequest{MailScriptKind::recentInboxMessages,
                                 {{scriptValue::accountID, AppleEventDescriptor(u"ACC-3"_s)},
                                  {scriptValue::lookback, AppleEventDescriptor(qint64(10))}}}});
    // An account without an inbox is an error, not an empty list, so a caller can tell it from an
    // inbox with nothing recent.
    ASSERT_FALSE(noInbox);
    EXPECT_EQ(noInbox.error().number, ScriptError::noSuchObject);
}

TEST(SimulatedMailInbox, OneMessageWithItsLimits)
{
    InboxWorld world;
    // The two bodies sit on either side of the limit: 15,000 characters come back whole, while
    // 15,001 are cut to 12,000 and not to 15,000. Item 5 tells whether the body is complete.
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
    // A message already replied to gives an empty list, which is a success with no items. Asking
    // with includingHandled brings back the usual five.
    EXPECT_EQ(world.askMessage(MailScriptKind::inboxMessage, repliedID)->numberOfItems(), 0);
    EXPECT_EQ(world.askMessage(MailScriptKind::inboxMessage, repliedID, true)->numberOfItems(), 5);
    // Starts from the replied message but clears that mark, so the length of the headers is what
    // empties the answer. Headers that are too long are not cut as a body is.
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
    // The original is not counted among the later messages. Forty of them are still listed with
    // item 1 true; the forty-first, filed below, turns item 1 false.
    const ScriptResult forty = world.askMessage(MailScriptKind::inboxThreadCheck, original);
    EXPECT_EQ(forty->item(1)->booleanValue(), true);
    EXPECT_EQ(forty->item(2)->numberOfItems(), 40);
    world.file(200);
    EXPECT_EQ(world.askMessage(MailScriptKind::inboxThreadCheck, original)->item(1)->booleanValue(), false);

    const ScriptResult opened = world.askMessage(MailScriptKind::openInboxMessage, original);
    ASSERT_TRUE(opened);
    // The test does not launch Mail itself, yet Mail is running once the open script has
    // succeeded.
    EXPECT_TRUE(world.mail->isRunning());
}

namespace {

// Builds a message for the incoming queue. It sets no dates, because delivery stamps them, and the
// subject also forms the header, so "first" becomes <first@x>.
SimulatedMail::Message incomingMessage(const QString& subject)
{
    SimulatedMail::Message message;
    message.from = {u"Bob"_s, u"bob@example.org"_s};
    message.subject = subject;
    message.body = u"Could you call me?"_s;
    message.messageIDHeader = u"<"_s + subject + u"@x>"_s;
    // Get New Mail delivers it unread whatever it says.
    message.read = true;
    return message;
}

// Mail's read, flagged and replied items of the recent script's row for `id`.
struct RowMarks {
    bool read = false;
    bool flagged = false;
    bool replied = false;
    bool operator==(const RowMarks&) const = default;
};

// Empty when the script fails or has no row for `id`, for example because the message is older
// than the six-hour window.
std::optional<RowMarks> rowMarks(InboxWorld& world, SimulatedMail::MessageID id)
{
    const ScriptResult rows = world.ask(MailScriptKind::recentInboxMessages,
                                        {{scriptValue::lookback, AppleEventDescriptor(qint64(21'600))}});
    // Rows count from 1, so the last index equals the number of items. Testing `rows` first keeps
    // a failed result from being read.
    for (qsizetype index = 1; rows && index <= rows->numberOfItems(); ++index)
        if (const AppleEventDescriptor* row = rows->item(index); row->int32Item(1) == id)
            return RowMarks{row->booleanItem(6), row->booleanItem(7), row->booleanItem(8)};
    return std::nullopt;
}

} // namespace

TEST(SimulatedMailInbox, GetNewMailFilesTheNextIncomingMessageOfEveryMailbox)
{
    InboxWorld world;
    SimulatedMail& mail = *world.mail;
    // This mailbox belongs to the disabled account and still receives its mail below.
    const auto other = mail.addMailbox({u"Inbox"_s, u"ACC-2"_s});
    mail.addIncoming(world.inbox, incomingMessage(u"first"_s));
    mail.addIncoming(world.inbox, incomingMessage(u"second"_s));
    mail.addIncoming(other, incomingMessage(u"elsewhere"_s));
    const auto earlier = world.file(3600);
    mail.launch(true);
    const auto viewer = mail.openViewer({world.inbox, {earlier}});
    EXPECT_EQ(mail.listedMessages(viewer.window), std::vector{earlier}) << "nothing incoming is filed before";

    const auto item = mail.menuItem(u"Get New Mail"_s);
    ASSERT_NE(item, 0U);
    EXPECT_EQ(mail.menuItemInfo(item).commandCharacter, u"N"_s);
    EXPECT_EQ(mail.menuItemInfo(item).modifiers, menuItemModifierShift);

    // The clock moves before delivery, so the dates checked below can only come from the moment of
    // arrival and not from when the messages were queued.
    world.clock.advance(std::chrono::minutes(5));
    const QDateTime firstArrival = world.clock.now();
    ASSERT_TRUE(mail.pressMenuItem(item));
    std::vector<SimulatedMail::MessageID> listed = mail.listedMessages(viewer.window);
    ASSERT_EQ(listed.size(), 2U);
    const auto first = mail.message(listed.back());
    EXPECT_EQ(first->subject, u"first"_s);
    // The message was queued with `read` set to true, so delivery has cleared it.
    EXPECT_FALSE(first->read);
    EXPECT_EQ(first->dateReceived, firstArrival);
    EXPECT_EQ(first->dateSent, firstArrival);
    EXPECT_EQ(first->date, SimulatedMail::Message::dateText(firstArrival));
    EXPECT_EQ(mail.incoming(world.inbox).size(), 1U);
    EXPECT_TRUE(mail.incoming(other).empty()) << "every mailbox gets its next one";
    EXPECT_EQ(mail.selectedMessages(viewer.window), std::vector{earlier}) << "the selection stays";

    world.clock.advance(std::chrono::minutes(1));
    const std::vector<SimulatedMail::MessageID> second = mail.getNewMail();
    ASSERT_EQ(second.size(), 1U);
    EXPECT_EQ(mail.message(second.front())->subject, u"second"_s);
    EXPECT_EQ(mail.message(second.front())->dateReceived, world.clock.now());
    // The list is read again because the earlier vector is a copy that does not follow Mail.
    listed = mail.listedMessages(viewer.window);
    EXPECT_EQ(listed.back(), second.front());

    // The recent script lists the new mail unread, the older message not.
    const ScriptResult rows = world.ask(MailScriptKind::recentInboxMessages,
                                        {{scriptValue::lookback, AppleEventDescriptor(qint64(600))}});
    // Ten minutes back from now, `first` is one minute old and `second` has just arrived.
    // `earlier` was an hour old at the start and is now 66 minutes old, so it has no row.
    ASSERT_EQ(rows->numberOfItems(), 2);
    EXPECT_EQ(rows->item(1)->item(1)->int32Value(), listed[1]);
    EXPECT_EQ(rows->item(2)->item(1)->int32Value(), listed[2]);
    EXPECT_EQ(rowMarks(world, listed[1]), (RowMarks{}));

    // Everything delivered: nothing more arrives.
    EXPECT_TRUE(mail.getNewMail().empty());
    ASSERT_TRUE(mail.pressMenuItem(item));
    EXPECT_EQ(mail.listedMessages(viewer.window).size(), 3U);
}

TEST(SimulatedMailInbox, AMessageShownAloneIsReadAMomentLater)
{
    InboxWorld world;
    SimulatedMail& mail = *world.mail;
    const auto a = world.file(60);
    const auto b = world.file(30);
    mail.launch(true);
    const auto viewer = mail.openViewer({world.inbox, {}});
    using std::chrono::milliseconds;
    const auto awaiting = [&](SimulatedMail::MessageID id) {
        return world.askMessage(MailScriptKind::inboxAwaitingReply, id)->booleanValue();
    };

    mail.selectMessages(viewer.window, {a});
    // One millisecond short of the delay, so the message must still be unread.
    world.clock.advance(SimulatedMail::markReadDelay - milliseconds(1));
    EXPECT_FALSE(mail.message(a)->read);
    // Another message chosen before the moment is over: only that one is read.
    mail.selectMessages(viewer.window, {b});
    // Since `a` was selected, almost twice the delay has passed. It stays unread all the same,
    // because choosing `b` dropped its pending mark.
    world.clock.advance(SimulatedMail::markReadDelay);
    EXPECT_FALSE(mail.message(a)->read);
    EXPECT_TRUE(mail.message(b)->read);
    EXPECT_EQ(awaiting(a), true);
    // Reading a message is enough to end its wait for a reply, although nothing was answered.
    EXPECT_EQ(awaiting(b), false);
    EXPECT_EQ(rowMarks(world, b), (RowMarks{.read = true}));

    // Two selected: neither is shown, neither is read.
    mail.selectMessages(viewer.window, {a, b});
    world.clock.advance(SimulatedMail::markReadDelay * 2);
    EXPECT_FALSE(mail.message(a)->read);

    // Mark as Unread undoes the read mark and keeps it while shown; Flag
    // flags the selection, or unflags it when all of it is flagged.
    mail.selectMessages(viewer.window, {b});
    ASSERT_TRUE(mail.pressMenuItem(mail.menuItem(u"Mark as Unread"_s)));
    world.clock.advance(SimulatedMail::markReadDelay * 2);
    EXPECT_FALSE(mail.message(b)->read);
    EXPECT_EQ(awaiting(b), true);
    const auto flag = mail.menuItem(u"Flag"_s);
    ASSERT_TRUE(mail.pressMenuItem(flag));
    EXPECT_EQ(rowMarks(world, b), (RowMarks{.flagged = true}));
    mail.selectMessages(viewer.window, {a, b});
    // `b` is flagged and `a` is not, so this press flags both. The next press finds both flagged
    // and clears them.
    ASSERT_TRUE(mail.pressMenuItem(flag));
    EXPECT_TRUE(mail.message(a)->flagged);
    EXPECT_TRUE(mail.message(b)->flagged);
    ASSERT_TRUE(mail.pressMenuItem(flag));
    EXPECT_EQ(rowMarks(world, a), (RowMarks{}));
    EXPECT_EQ(rowMarks(world, b), (RowMarks{}));

    // Nothing selected: the items are disabled. The open script shows the
    // message alone, so it is read too.
    mail.selectMessages(viewer.window, {});
    EXPECT_FALSE(mail.isMenuItemEnabled(flag));
    EXPECT_FALSE(mail.isMenuItemEnabled(mail.menuItem(u"Mark as Unread"_s)));
    // Opening does not mark the message at once; the usual delay has to pass first.
    ASSERT_TRUE(world.askMessage(MailScriptKind::openInboxMessage, a));
    world.clock.advance(SimulatedMail::markReadDelay);
    EXPECT_TRUE(mail.message(a)->read);
}
