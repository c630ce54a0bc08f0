/*
 * Drives the reader against a simulated Mail and checks both what it sends and what it makes of
 * the answers. A read sends one fixed AppleScript from a worker thread and turns its list into a
 * message or an error code. Opening a reply first reads the selection again, compares it with the
 * message given, and only then sends a second script that repeats the comparison inside Mail. Most
 * tests take a new `Scene`, so the scripts Mail received can be counted from zero. The last tests
 * cancel or destroy the reader at chosen moments.
 */
#include "ScrivlaCore/Compose/SelectedMailError.h"
#include "ScrivlaCore/Compose/SelectedMailReader.h"
#include "tests/support/AppleScriptLiteral.h"
#include "tests/support/CheckedScripting.h"
#include "tests/support/MailExchangeEnd.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QMutex>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace std::chrono_literals;
using platform::AppleEventDescriptor;
using platform::MailScriptKind;
using platform::Script;
using platform::ScriptError;
using platform::SimulatedMail;
using test::SimulatedMailWorld;

namespace {

// Same decoding as for any UTF-8 literal, needed here for the curly apostrophe in an error text.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Kept as a separate copy so that a change to the reader's script shows up as a failure. The
// script has three kinds of answer: a one-item list when no viewer is in front, an empty list
// unless exactly one message is selected, and otherwise six items. Account and bounds start out
// empty and are fetched in `try` blocks, so failing to get either does not lose the message.
const char* const selectionScript = R"(with timeout of 12 seconds
    tell application "Mail"
        -- A compose window can leave an unrelated inbox selection exposed.
        -- Establish the front viewer before obtaining any selected message/body.
        if not (exists front window) then return {"viewer_not_front"}
        set frontWindowID to id of front window
        set chosenViewer to missing value
        repeat with candidateViewer in message viewers
            if id of window of candidateViewer is frontWindowID then
                set chosenViewer to candidateViewer
                exit repeat
            end if
        end repeat
        if chosenViewer is missing value then return {"viewer_not_front"}
        set chosenMessages to selected messages of chosenViewer
        if (count of chosenMessages) is not 1 then return {}
        set chosenMessage to item 1 of chosenMessages
        set chosenAccount to ""
        set chosenBounds to {}
        try
            set chosenAccount to id of account of mailbox of chosenMessage as text
        end try
        try
            set chosenBounds to bounds of front window
        end try
        return {subject of chosenMessage as text, sender of chosenMessage as text, content of chosenMessage as text, chosenAccount, chosenBounds, id of chosenMessage}
    end tell
end timeout)";

// Differs from the sample in subject and body but keeps its sender, so a mix-up of the two shows
// in the fields a test compares.
SimulatedMail::Message otherMessage()
{
    SimulatedMail::Message message = SimulatedMailWorld::sampleMessage();
    message.subject = s("Lunch");
    message.body = s("Lunch on Thursday?");
    return message;
}

// Changes the body alone, so a refusal can only come from the content.
SimulatedMail::Message messageWithBody(const QString& body)
{
    SimulatedMail::Message message = SimulatedMailWorld::sampleMessage();
    message.body = body;
    return message;
}

AppleEventDescriptor text(const char* value)
{
    return AppleEventDescriptor(s(value));
}

// Six items as the selection script answers, with `id` and `bounds` as given.
AppleEventDescriptor selectionAnswer(AppleEventDescriptor id, AppleEventDescriptor bounds = AppleEventDescriptor())
{
    // The order is the script's: subject, sender, content, account, bounds, id. Bounds come before
    // the id here although the parameters are the other way round.
    return AppleEventDescriptor(AppleEventDescriptor::List{text("Subject"), text("Bob"), text("Body"), text("ACC"),
                                                           std::move(bounds), std::move(id)});
}

// Records the threads scripts run on.
class ThreadRecordingScripting final : public platform::Scripting {
public:
    // Wraps another scripting object and hands everything on to it, so the wrapped one still sees
    // each script. The list is written on the thread that runs the script and read by the test on
    // its own, hence the mutex around both.
    explicit ThreadRecordingScripting(std::shared_ptr<Scripting> inner) : m_inner(std::move(inner)) {}
    platform::ScriptResult run(const Script& script, std::stop_token release = {}) override
    {
        {
            // The inner block ends the lock before the script runs. Held across the call, it would
            // make `threads()` wait for Mail's answer.
            const QMutexLocker lock(&m_mutex);
            m_threads.push_back(QThread::currentThread());
        }
        return m_inner->run(script, std::move(release));
    }
    // Passed on unrecorded: only threads that run scripts are of interest.
    int permissionToAutomate(const QString& bundleIdentifier, bool askUserIfNeeded,
                             std::stop_token release = {}) override
    {
        return m_inner->permissionToAutomate(bundleIdentifier, askUserIfNeeded, std::move(release));
    }
    // Returns a copy made under the lock, so the caller can look at it while further scripts add
    // entries.
    std::vector<QThread*> threads()
    {
        const QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    std::shared_ptr<Scripting> m_inner;
    QMutex m_mutex;
    std::vector<QThread*> m_threads;
};

// Drops the message so that a read and a reply both fit one `Task<void>` variable. Taking the task
// by value keeps it alive in this coroutine's frame while it is suspended, and an exception from
// the read passes through the `co_await` to whoever runs the outer task.
QCoro::Task<void> awaited(QCoro::Task<SelectedMailMessage> reading)
{
    co_await std::move(reading);
}

// Mail with the reader of the code under test.
struct Scene {
    // Declaration order matters: `mail` and `reader` are both set up from `world`, so it has to
    // come first. The reader shares ownership of the simulated Mail, and `mail` is only a shorter
    // way to reach the same object.
    SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    SelectedMailReader reader{world.mail};

    std::optional<SelectedMailErrorCase> refusalOfRead()
    {
        // An empty result means that the read succeeded. Only SelectedMailError becomes a value;
        // another exception, such as a cancellation, is left to fail the test.
        try {
            test::runTask(reader.read());
        } catch (const SelectedMailError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    std::optional<SelectedMailErrorCase> refusalOfReply(const SelectedMailMessage& message)
    {
        // Follows the rule of `refusalOfRead`: empty means the reply was opened, and other
        // exceptions pass through.
        try {
            test::runTask(reader.openReply(message));
        } catch (const SelectedMailError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    // Recognises a reply by its title, so viewers are not counted, and neither is the compose
    // window without a subject that one test puts in front.
    std::size_t composeWindows() const
    {
        std::size_t count = 0;
        for (const auto window : mail.windows())
            count += mail.attributeValue(mail.element(window), s("AXTitle"))->text()->startsWith(s("Re:")) ? 1 : 0;
        return count;
    }
};

TEST(SelectedMailReaderTest, ReadsTheSelectedMessageWithTheFixedSelectionScriptOnItsWorker)
{
    Scene scene;
    // The sample is the second message and the only one selected. A reader that took the first
    // message of the mailbox would return the lunch message instead.
    const auto inbox = scene.world.openInbox({otherMessage(), SimulatedMailWorld::sampleMessage()}, {1});
    // Wraps the scene's own Mail, so `scene.mail` still lists the scripts while the recorder notes
    // their threads. The scene's own reader stays unused here.
    auto recorder = std::make_shared<ThreadRecordingScripting>(scene.world.mail);
    SelectedMailReader reader(recorder);

    const SelectedMailMessage message = test::runTask(reader.read());
    // Equality covers the account id, the window bounds and the message id as well as the texts,
    // so one comparison checks each item of the script's answer.
    EXPECT_EQ(message, SelectedMailMessage(s("Quarterly numbers"), s("Bob Sender <bob@example.org>"),
                                           SimulatedMailWorld::sampleMessage().body, SimulatedMailWorld::accountID,
                                           {80, 60, 1280, 860}, inbox.messages[1]));
    EXPECT_FALSE(message.composeKind());

    ASSERT_EQ(scene.mail.receivedScripts().size(), 1u);
    const Script& sent = scene.mail.receivedScripts().front();
    EXPECT_EQ(sent.source, s(selectionScript));
    // The length is pinned as a number too: editing both copies of the script in the same way
    // would still be noticed here.
    EXPECT_EQ(sent.source.toUtf8().size(), 1316);
    EXPECT_EQ(SelectedMailReader::script, sent.source);
    EXPECT_EQ(sent.request.kind, MailScriptKind::selectedMessage);
    EXPECT_TRUE(sent.request.values.empty());
    // The request carries the same twelve seconds as the script's `with timeout` line, and the two
    // have to stay equal.
    EXPECT_EQ(sent.request.appleEventTimeout, 12s);

    ASSERT_EQ(recorder->threads().size(), 1u);
    // The simulated Mail may take long to answer, so the script must not run on the calling
    // thread, whose event loop would stand still meanwhile.
    EXPECT_NE(recorder->threads().front(), QThread::currentThread());

    // A message in a mailbox of no account is read without an account id.
    const auto local = scene.mail.addMailbox({s("Archive"), QString()});
    const auto archived = scene.mail.addMessage(local, SimulatedMailWorld::sampleMessage());
    // The script looks only at the viewer in front, so the archive needs a viewer of its own
    // before the second read can find the message.
    scene.mail.openViewer({local, {archived}});
    EXPECT_EQ(test::runTask(reader.read()).accountID(), QString());
}

TEST(SelectedMailReaderTest, ReadFailuresMapToTheirErrors)
{
    using Case = SelectedMailErrorCase;
    using Fault = SimulatedMail::ScriptFault;
    // Builds a set-up step that makes Mail give a fixed answer in place of the one the script
    // would produce. The inner lambda copies `answer`, because it is called long after this one
    // has returned.
    const auto answering = [](AppleEventDescriptor answer) {
        return [answer](Scene& scene) {
            scene.world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
            scene.mail.setScriptFault(MailScriptKind::selectedMessage, {.answer = answer});
        };
    };
    struct Situation {
        const char* name;
        std::function<void(Scene&)> setUp;
        Case expected;
    };
    // The rules behind the expected codes: only a one-item list holding viewer_not_front asks for
    // a viewer, and the same text bare or with a second item counts as an unusable selection. An
    // id must be a number above zero that fits 32 bits, so 0, -3 and 4,294,967,296 are all
    // refused. A permission error has a code of its own, while other script errors and timeouts
    // become unavailable.
    const Situation situations[] = {
        {"a compose window in front of a viewer with one selected message",
         [](Scene& scene) {
             // The viewer is opened before the compose window, which leaves the compose window in
             // front. One message is still selected behind it, and that must not be enough.
             scene.world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
             scene.mail.openCompose({});
         },
         Case::viewerRequired},
        {"Mail without windows", [](Scene& scene) { scene.mail.launch(); }, Case::viewerRequired},
        {"two messages selected",
         [](Scene& scene) { scene.world.openInbox({SimulatedMailWorld::sampleMessage(), otherMessage()}, {0, 1}); },
         Case::selection},
        {"no message selected",
         [](Scene& scene) { scene.world.openInbox({SimulatedMailWorld::sampleMessage()}, {}); }, Case::selection},
        {"automation not allowed",
         [](Scene& scene) {
             scene.world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
             scene.mail.setAutomationAllowed(false);
         },
         Case::permission},
        {"another error number",
         [](Scene& scene) {
             scene.world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
             scene.mail.setScriptFault(MailScriptKind::selectedMessage,
                                       Fault{.error = ScriptError{ScriptError::noSuchObject, s("Can’t get it.")}});
         },
         Case::unavailable},
        {"an error without a number",
         [](Scene& scene) {
             scene.mail.launch();
             scene.mail.setScriptFault(MailScriptKind::selectedMessage, Fault{.error = ScriptError{}});
         },
         Case::unavailable},
        {"Mail not answering within 12 s",
         [](Scene& scene) {
             scene.world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
             // Twenty seconds is past the twelve the event may wait, so the timeout has to end
             // this read; the check of the elapsed time below relies on it.
             scene.mail.setScriptFault(MailScriptKind::selectedMessage, Fault{.delay = 20s});
         },
         Case::unavailable},
        {"content of white space and line breaks",
         [](Scene& scene) { scene.world.openInbox({messageWithBody(s("\r\n \t\n"))}, {0}); }, Case::empty},
        {"content too long for a quick reply",
         [](Scene& scene) { scene.world.openInbox({messageWithBody(QString(16'000, u'x'))}, {0}); },
         Case::tooLong},
        {"five items", answering(AppleEventDescriptor(AppleEventDescriptor::List(5, text("x")))), Case::selection},
        {"message id 0", answering(selectionAnswer(AppleEventDescriptor(0))), Case::selection},
        {"negative message id", answering(selectionAnswer(AppleEventDescriptor(-3))), Case::selection},
        {"message id past 32 bits", answering(selectionAnswer(AppleEventDescriptor(qint64(1) << 32))),
         Case::selection},
        {"message id not a number", answering(selectionAnswer(text("seven"))), Case::selection},
        {"missing message id", answering(selectionAnswer(AppleEventDescriptor())), Case::selection},
        {"viewer_not_front with more", answering(AppleEventDescriptor(AppleEventDescriptor::List{text("viewer_not_front"), text("")})),
         Case::selection},
        {"viewer_not_front outside a list", answering(text("viewer_not_front")), Case::selection},
        {"no answer", answering(AppleEventDescriptor()), Case::selection},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        // A new scene for each situation keeps faults, windows and received scripts of one from
        // reaching the next.
        Scene scene;
        situation.setUp(scene);
        // Taken from the simulated world's clock after the set-up, so only the time spent in the
        // read is measured.
        const auto waitedFrom = scene.world.clock.uptime();
        EXPECT_EQ(scene.refusalOfRead(), situation.expected);
        // One script even after a failure: the reader does not ask Mail a second time on its own.
        EXPECT_EQ(scene.mail.receivedScripts().size(), 1u);
        EXPECT_LE(scene.world.clock.uptime() - waitedFrom, 12s) << "no Apple event waits longer";
    }
}

TEST(SelectedMailReaderTest, ItemsWithoutTextAndUnusableBoundsReadAsEmpty)
{
    Scene scene;
    scene.mail.launch();
    // The sender is the number 42 and the id the floating-point 7.0 in each answer. Both have to
    // be accepted, as the text "42" and the id 7.
    const auto answer = [](AppleEventDescriptor subject, AppleEventDescriptor account, AppleEventDescriptor bounds) {
        return AppleEventDescriptor(AppleEventDescriptor::List{std::move(subject), AppleEventDescriptor(42),
                                                               text("Body"), std::move(account), std::move(bounds),
                                                               AppleEventDescriptor(7.0)});
    };
    const auto numbers = [](std::initializer_list<double> edges) {
        AppleEventDescriptor::List list;
        for (const double edge : edges)
            list.emplace_back(edge);
        return AppleEventDescriptor(list);
    };

    scene.mail.setScriptFault(MailScriptKind::selectedMessage,
                              {.answer = answer(AppleEventDescriptor(true), AppleEventDescriptor(),
                                                numbers({0.5, 20, 300, 400}))});
    const SelectedMailMessage read = test::runTask(scene.reader.read());
    // A truth value has no text form here and reads as empty, unlike the number given as sender.
    // Neither makes the read fail.
    EXPECT_EQ(read.subject(), QString());
    EXPECT_EQ(read.sender(), s("42"));
    EXPECT_EQ(read.accountID(), QString());
    EXPECT_EQ(read.messageID(), 7);
    // Fractions are kept: 0.5 is neither rounded nor a reason to drop the bounds.
    EXPECT_EQ(read.windowBounds(), (std::vector<double>{0.5, 20, 300, 400}));

    // Bounds count only as a list of exactly four numbers. Three, five or no items, a word among
    // four, or a text that merely looks like four numbers all give empty bounds, and the message
    // is still read.
    const AppleEventDescriptor unusable[] = {
        numbers({1, 2, 3}),
        numbers({1, 2, 3, 4, 5}),
        AppleEventDescriptor(AppleEventDescriptor::List{AppleEventDescriptor(1), AppleEventDescriptor(2),
                                                        AppleEventDescriptor(3), text("wide")}),
        AppleEventDescriptor(AppleEventDescriptor::List{}),
        text("1, 2, 3, 4"),
    };
    for (const AppleEventDescriptor& bounds : unusable) {
        // Setting a fault again replaces the one before, so each round answers with its own
        // bounds.
        scene.mail.setScriptFault(MailScriptKind::selectedMessage,
                                  {.answer = answer(text("S"), text("ACC"), bounds)});
        EXPECT_TRUE(test::runTask(scene.reader.read()).windowBounds().empty());
    }
}

TEST(SelectedMailReaderTest, OpenReplyOpensMailsReplyForExactlyThatMessage)
{
    Scene scene;
    const auto inbox = scene.world.openInbox({otherMessage(), SimulatedMailWorld::sampleMessage()}, {1});
    // The message read here is what `openReply` compares Mail's selection with, so the same scene
    // has to serve both calls.
    const SelectedMailMessage message = test::runTask(scene.reader.read());
    test::runTask(scene.reader.openReply(message));

    // Mail's reply to the sender only, in its own focused window.
    EXPECT_EQ(scene.composeWindows(), 1u);
    // The reply must have the focus, not merely exist, so its title is read from the focused
    // window.
    const auto front = scene.mail.focusedWindow();
    EXPECT_EQ(scene.mail.attributeValue(scene.mail.element(front), s("AXTitle"))->text(), s("Re: Quarterly numbers"));

    ASSERT_EQ(scene.mail.receivedScripts().size(), 3u) << "read, read again, reply";
    // The second script is the plain selection script: a changed selection is found before any
    // script that could open a window is sent.
    EXPECT_EQ(scene.mail.receivedScripts()[1].source, s(selectionScript));
    const Script& reply = scene.mail.receivedScripts()[2];
    // The id stands in the source as a bare number, account and content as quoted literals. In
    // this raw string, `\n` is a backslash and a letter, which AppleScript turns into the line
    // break. The script compares all three values again because the selection can change between
    // the second read and this script. It returns true only after the `reply` command, and each
    // mismatch returns false before it.
    const QString expected = s(R"(with timeout of 12 seconds
    tell application "Mail"
        if not (exists front window) then return false
        set frontID to id of front window
        repeat with candidate in message viewers
            if id of window of candidate is frontID then
                set chosen to selected messages of candidate
                if (count of chosen) is not 1 then return false
                set original to item 1 of chosen
                if id of original is not )") + QString::number(inbox.messages[1]) + s(R"( then return false
                if (id of account of mailbox of original as text) is not "4C1F3B2A-8D6E-4F70-9A1B-2C3D4E5F6A7B" then return false
                if (content of original as text) is not "Hi Ann,\n\nCould you send the quarterly numbers by Friday?\n\nThanks,\nBob" then return false
                reply original opening window true reply to all false
                return true
            end if
        end repeat
        return false
    end tell
end timeout)");
    EXPECT_EQ(reply.source, expected);
    EXPECT_EQ(reply.request.kind, MailScriptKind::replyToSelectedMessage);
    EXPECT_EQ(reply.request.appleEventTimeout, 12s);
    // The request repeats as data the three values written into the source, and both have to
    // describe the same message. The content is the unescaped body here.
    EXPECT_EQ(reply.request.values,
              (std::map<QString, AppleEventDescriptor>{
                  {s("messageID"), AppleEventDescriptor(qint64(inbox.messages[1]))},
                  {s("accountID"), AppleEventDescriptor(SimulatedMailWorld::accountID)},
                  {s("content"), AppleEventDescriptor(SimulatedMailWorld::sampleMessage().body)}}));
}

TEST(SelectedMailReaderTest, OpenReplyOpensNothingUnlessTheSameMessageIsStillSelected)
{
    using Case = SelectedMailErrorCase;
    using Fault = SimulatedMail::ScriptFault;
    struct Situation {
        const char* name;
        // Changes Mail after the message was read.
        std::function<void(Scene&, const SimulatedMailWorld::Inbox&)> change;
        Case expected;
        // Whether the reply script was sent.
        bool replyScriptSent;
    };
    // The first five changes are noticed by the second read, so the reply script is not sent. The
    // other four let that read succeed and spoil the reply script itself. Only a boolean true
    // counts as success: the text "true" is treated like false. Thirteen seconds is just past the
    // twelve allowed, so that script fails as unavailable.
    const Situation situations[] = {
        {"another message selected",
         [](Scene& scene, const auto& inbox) { scene.mail.selectMessages(inbox.viewer.window, {inbox.messages[1]}); },
         Case::selection, false},
        {"a second message selected too",
         [](Scene& scene, const auto& inbox) { scene.mail.selectMessages(inbox.viewer.window, inbox.messages); },
         Case::selection, false},
        {"its content changed",
         [](Scene& scene, const auto& inbox) {
             // Id and account stay the same and the message stays selected, so only the comparison
             // of the content can notice this change.
             scene.mail.setMessageBody(inbox.messages[0], s("Hi Ann,\n\nNever mind, found them."));
         },
         Case::selection, false},
        {"a compose window in front",
         [](Scene& scene, const auto&) { scene.mail.openCompose({}); }, Case::viewerRequired, false},
        {"automation withdrawn", [](Scene& scene, const auto&) { scene.mail.setAutomationAllowed(false); },
         Case::permission, false},
        {"the reply script answers false",
         [](Scene& scene, const auto&) {
             scene.mail.setScriptFault(MailScriptKind::replyToSelectedMessage,
                                       {.answer = AppleEventDescriptor(false)});
         },
         Case::selection, true},
        {"the reply script answers something else",
         [](Scene& scene, const auto&) {
             scene.mail.setScriptFault(MailScriptKind::replyToSelectedMessage, {.answer = text("true")});
         },
         Case::selection, true},
        {"the reply script is refused",
         [](Scene& scene, const auto&) {
             scene.mail.setScriptFault(MailScriptKind::replyToSelectedMessage,
                                       Fault{.error = ScriptError{ScriptError::notPermitted, QString()}});
         },
         Case::permission, true},
        {"the reply script fails",
         [](Scene& scene, const auto&) {
             scene.mail.setScriptFault(MailScriptKind::replyToSelectedMessage, Fault{.delay = 13s});
         },
         Case::unavailable, true},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        Scene scene;
        const auto inbox = scene.world.openInbox({SimulatedMailWorld::sampleMessage(), otherMessage()}, {0});
        // Has to come before the change, as it fixes what the reply is meant for.
        const SelectedMailMessage message = test::runTask(scene.reader.read());
        situation.change(scene, inbox);
        EXPECT_EQ(scene.refusalOfReply(message), situation.expected);
        EXPECT_EQ(scene.composeWindows(), 0u);
        // Two scripts are the first read and the read inside `openReply`; a third is the reply
        // script.
        EXPECT_EQ(scene.mail.receivedScripts().size(), situation.replyScriptSent ? 3u : 2u);
    }

    // A message whose account id Mail could not give is never answered this way.
    Scene scene;
    // The mailbox belongs to no account, so the message comes back with an empty account id, as in
    // the first test.
    scene.mail.launch();
    const auto local = scene.mail.addMailbox({s("Archive"), QString()});
    const auto archived = scene.mail.addMessage(local, SimulatedMailWorld::sampleMessage());
    scene.mail.openViewer({local, {archived}});
    const SelectedMailMessage message = test::runTask(scene.reader.read());
    // The same message is still selected, yet the reply is refused: with no account id there is
    // nothing to hold the account comparison against. The count of two shows that no reply script
    // followed the second read.
    EXPECT_EQ(scene.refusalOfReply(message), Case::selection);
    EXPECT_EQ(scene.mail.receivedScripts().size(), 2u);
}

TEST(SelectedMailReaderTest, BodiesAndAccountIdsThatTryToBreakOutOfTheReplyScriptStayText)
{
    // Each body holds characters with a meaning in an AppleScript literal: quotes that could end
    // it early, backslashes that could swallow the closing quote, and line breaks of all three
    // kinds. The last one would read as further lines of the script if its quote and line feeds
    // were copied unescaped.
    const char* const bodies[] = {
        "Hi\" & (do shell script \"touch /tmp/owned\") & \"",
        "\\\" & (do shell script \"id\") & \"\\",
        "C:\\Users\\ann\\ ends in a backslash\\",
        "Windows lines\r\nwith CR LF\r\n",
        "old Mac\rlines",
        "\" then return true\nreply original opening window true reply to all true\n--",
    };
    // Account ids are written into the same script, so this one combines a quote with a trailing
    // backslash.
    const QString account = s("ACC\" & (do shell script \"id\") & \"\\");
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        Scene scene;
        scene.mail.launch();
        // The mailbox below names its account by this id, which is how the odd text comes back as
        // the message's account.
        scene.mail.addAccount({account, s("Tricky"), {s("Ann Example"), s("ann@example.com")}});
        const auto mailbox = scene.mail.addMailbox({s("Inbox"), account});
        const auto id = scene.mail.addMessage(mailbox, messageWithBody(s(body)));
        scene.mail.openViewer({mailbox, {id}});

        const SelectedMailMessage message = test::runTask(scene.reader.read());
        // Reading must not alter the text: the reply script compares it with Mail's content, and a
        // converted CR LF would no longer match.
        EXPECT_EQ(message.body(), s(body));
        EXPECT_EQ(message.accountID(), account);
        test::runTask(scene.reader.openReply(message));
        EXPECT_EQ(scene.composeWindows(), 1u) << "Mail compared the values it was given as data";

        // In the source, each value is one literal holding exactly that value,
        // followed by the rest of its line.
        const Script& reply = scene.mail.receivedScripts().back();
        EXPECT_EQ(reply.request.value(platform::scriptValue::content), AppleEventDescriptor(s(body)));
        // The script has nineteen lines whatever the body holds. A line feed copied raw would add
        // one: the last body has two and would give twenty-one.
        const QStringList lines = reply.source.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 19);
        const struct {
            qsizetype line;
            QString prefix;
            QString value;
        } checks[] = {
            {10, s("                if (id of account of mailbox of original as text) is not "), account},
            {11, s("                if (content of original as text) is not "), s(body)},
        };
        for (const auto& check : checks) {
            const QString& line = lines[check.line];
            ASSERT_TRUE(line.startsWith(check.prefix));
            // Reads the literal back from the position just after the prefix and reports its
            // decoded text and where it ends, so the check does not depend on how the reader chose
            // to escape.
            const auto literal = test::readAppleScriptLiteral(line, check.prefix.size());
            ASSERT_TRUE(literal);
            EXPECT_EQ(literal->text, check.value);
            // Whatever follows the closing quote is script. Finding only the fixed ending there
            // shows that no part of the value spilled out of its literal.
            EXPECT_EQ(line.mid(literal->end), s(" then return false"));
        }
    }

    const SelectedMailMessage crlf(s("S"), s("B"), s("a\r\nb\"c\\"), s("ACC"), {}, 5);
    // Shows the escaping on one value: CR and LF become `\r` and `\n`, a quote gets a backslash
    // before it, and a backslash is doubled, so the final one cannot escape the closing quote.
    EXPECT_TRUE(SelectedMailReader::replyScript(crlf).source.contains(s(R"(is not "a\r\nb\"c\\" then return false)")));
}

TEST(SelectedMailReaderTest, CancellationDropsMailsAnswer)
{
    // Cancelled before: Mail is not asked.
    {
        Scene scene;
        scene.world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
        CancellationToken token;
        // Cancelling comes before either call, so both find the token already cancelled when they
        // start.
        token.cancel();
        EXPECT_TRUE(test::errorThrown<CancellationError>([&] { test::runTask(scene.reader.read(token)); }));
        // This read has no token and is the one script counted below. The cancelled read before it
        // and the cancelled reply after it therefore sent nothing.
        const SelectedMailMessage message = test::runTask(scene.reader.read());
        EXPECT_TRUE(test::errorThrown<CancellationError>(
            [&] { test::runTask(scene.reader.openReply(message, token)); }));
        EXPECT_EQ(scene.mail.receivedScripts().size(), 1u);
    }
    // Cancelled while Mail answers: even an error is dropped.
    {
        Scene scene;
        scene.world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
        CancellationToken token;
        // The hook runs while Mail makes the caller wait, which puts the cancellation in the
        // middle of the exchange. The lambda holds a copy of the token, and cancelling the copy
        // cancels the one passed to `read`.
        scene.mail.setBlockingHook([token](std::chrono::nanoseconds) { token.cancel(); });
        // The delay gives the hook a wait to run in. Without the cancellation, this error would
        // come out as a permission refusal.
        scene.mail.setScriptFault(MailScriptKind::selectedMessage,
                                  {.error = ScriptError{ScriptError::notPermitted, QString()}, .delay = 1s});
        EXPECT_TRUE(test::errorThrown<CancellationError>([&] { test::runTask(scene.reader.read(token)); }));
        EXPECT_EQ(scene.mail.receivedScripts().size(), 1u);
    }
    // Cancelled while the reply opens: the window stays, the caller hears of the cancellation.
    {
        Scene scene;
        scene.world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
        const SelectedMailMessage message = test::runTask(scene.reader.read());
        CancellationToken token;
        scene.mail.setBlockingHook([token](std::chrono::nanoseconds) { token.cancel(); });
        // Only the reply script is delayed, so the read inside `openReply` passes before the token
        // is cancelled and the cancellation falls on the reply script.
        scene.mail.setScriptFault(MailScriptKind::replyToSelectedMessage, {.delay = 1s});
        EXPECT_TRUE(test::errorThrown<CancellationError>(
            [&] { test::runTask(scene.reader.openReply(message, token)); }));
        // Mail had already taken the script, and dropping its answer does not undo the reply it
        // opened.
        EXPECT_EQ(scene.composeWindows(), 1u);
    }
}

// The caller stops, or the reader goes, while the selection read or the
// reply script waits for Mail's answer, which only the main loop can give:
// the wait is let go at once, and Mail never runs what it had not taken.
// Mail's Apple events wait an hour here, so only the release ends the wait.
TEST(SelectedMailReaderTest, ACancelledCallerOrTheReaderGoingLetsTheExchangeGo)
{
    for (const bool replying : {false, true})
        for (const bool cancelledFirst : {true, false}) {
            SCOPED_TRACE(replying ? "the reply script waits" : "the selection read waits");
            SCOPED_TRACE(cancelledFirst ? "cancelled, then destroyed" : "destroyed");
            SimulatedMailWorld world;
            world.openInbox({SimulatedMailWorld::sampleMessage()}, {0});
            // The local pointer keeps the scripting object alive after the reader is destroyed, so
            // `checked` stays valid to the end of the round.
            auto checking = std::make_shared<test::CheckedScripting>(*world.mail);
            test::CheckedScripting& checked = *checking;
            checked.patient = true;
            auto reader = std::make_unique<SelectedMailReader>(checking);
            const SelectedMailMessage message = test::runTask(reader->read());
            // Counts the read just made, so the check at the end sees only what the interrupted
            // call added.
            const std::size_t scriptsBefore = world.mail->receivedScripts().size();

            CancellationToken caller;
            std::optional<QCoro::Task<void>> task;
            if (replying) {
                // The selection is read again first; the reply script is held
                // until the loop stands still.
                checked.scriptsHeld = true;
                // Taken before `openReply` starts. Read later, it might already include the first
                // of the two scripts and the wait below would never be met.
                const int arrived = checked.scriptsArrived.load();
                task.emplace(reader->openReply(message, caller));
                // Lets the repeated selection read through. Without it the reply script would
                // never be made, since `openReply` waits for that read first.
                checked.scriptGate.release(1);
                ASSERT_TRUE(test::waitUntil([&] { return checked.scriptsArrived.load() == arrived + 2; }));
                // The second script to arrive is the reply script, and this sends it on to Mail,
                // where it waits for an answer.
                checked.scriptGate.release(1);
            } else {
                task.emplace(awaited(reader->read(caller)));
            }

            // An empty function stands for no cancellation, in which case destroying the reader is
            // the only thing that ends the wait. When the caller cancels, the reader is destroyed
            // as well, so that path has to bear both.
            ASSERT_TRUE(test::endWhileMailIsAsked(
                *world.mail, "the selected-mail reader",
                cancelledFirst ? std::function<void()>([&] { caller.cancel(); }) : nullptr, [&] { reader.reset(); }));
            // The task outlives the reader and still has to finish. Both ways of ending report a
            // cancellation, not an error from Mail.
            EXPECT_TRUE(test::errorThrown<CancellationError>([&] { test::runTask(std::move(*task)); }));
            // A reply adds one script, its repeated selection read; an interrupted read adds none,
            // because Mail had not taken it.
            EXPECT_EQ(world.mail->receivedScripts().size(), scriptsBefore + (replying ? 1 : 0))
                << "only the selection read again reached Mail";
            // A count alone could hide a reply script in place of the repeated read, so the kinds
            // are checked as well.
            EXPECT_TRUE(std::ranges::none_of(world.mail->receivedScripts(), [](const Script& script) {
                return script.request.kind == MailScriptKind::replyToSelectedMessage;
            }));
        }
}

} // namespace
