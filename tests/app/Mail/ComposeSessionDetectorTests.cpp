/*
 * Drives a ComposeSessionDetector with a simulated Mail, workspace and clock, and checks what it
 * publishes: the target with its draft snapshot, the diagnostic sentence, the registered
 * observations and the changed and windowClosed signals. Some tests call update() for an immediate
 * reading; others let notifications schedule one, which takes a run of the event loop and then an
 * advance of the clock past the 120 ms debounce. The fixture counts signals in `changes` and
 * `closed`, and tests reset `changes` after their setup so that the numbers describe the step
 * under test.
 */
#include "Platform/Accessibility/AXNames.h"
#include "Scrivla/Mail/ComposeSessionDetector.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace std::chrono_literals;
using Element = SimulatedMail::ElementSetup;
using Fault = SimulatedMail::Fault;
using ID = SimulatedMail::ElementID;
using scrivla::test::processEvents;

namespace {

// Decodes UTF-8 because the expected diagnostics contain a middle dot, which is not ASCII.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

class ComposeSessionDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Connected before a test calls start(), so the reading that start() itself makes is
        // counted too.
        QObject::connect(&detector, &ComposeSessionDetector::changed, [this] { ++changes; });
        QObject::connect(&detector, &ComposeSessionDetector::windowClosed,
                         [this](QUuid identity) { closed.push_back(identity); });
    }

    // Cancelled waits resume on the event loop and still touch the clock.
    void TearDown() override
    {
        detector.stop();
        processEvents();
    }

    // Delivers Mail's and the workspace's queued notifications.
    void deliver()
    {
        // The second pass picks up whatever is still queued after the first, such as events posted
        // by its handlers.
        processEvents();
        processEvents();
    }

    // Moving the clock makes waits due, but their continuations run on the event loop, so the two
    // steps belong together.
    void advance(Duration by)
    {
        world.clock.advance(by);
        deliver();
    }

    // A started detector with a reply in front, read once.
    SimulatedMail::ComposeWindow startWithReply()
    {
        // Opening the window is delivered before start(). The 200 ms afterwards are longer than
        // the debounce, so a refresh left over from the setup has run by the time `changes` is set
        // back to 0.
        const auto reply = world.openReply();
        deliver();
        detector.start();
        detector.update(false);
        advance(200ms);
        changes = 0;
        return reply;
    }

    SimulatedMail::ComposeWindow openCompose(SimulatedMail::ComposeSetup setup = {})
    {
        const auto window = mail.openCompose(setup);
        deliver();
        return window;
    }

    // Writes all three parts of the recorded check. The program build and the system version match
    // the test environment, so the Mail build passed in decides whether the check applies.
    void recordVerifiedBuild(const QString& mailBuild)
    {
        defaults.setString(insertionCheck::appBuildKey, s("1")); // the world's program build
        defaults.setString(insertionCheck::osBuildKey, insertionCheck::operatingSystemVersion());
        defaults.setString(insertionCheck::mailBuildKey, mailBuild);
    }

    AXUIElement handle(ID id) const { return mail.element(id); }

    // Needs a target. A field that has no line gives a null string, which compares equal to
    // QString(); tests use that to check that a field was left out.
    QString envelopeLine(const char* prefix) const
    {
        for (const QString& line : detector.target()->envelope)
            if (line.startsWith(s(prefix)))
                return line;
        return {};
    }

    // The detector is declared after the world and the defaults it is built from, so it is created
    // after them and destroyed before them.
    test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    test::TempFolder folder;
    UserDefaults defaults{folder.file(s("defaults.json"))};
    ComposeSessionDetector detector{*world.mail, *world.workspace, world.clock, defaults};
    int changes = 0;
    std::vector<QUuid> closed;
};

// Ends in "unverified" because the fixture records no insertion check unless a test calls
// recordVerifiedBuild().
const QString recognizedReply
    = QString::fromUtf8("Compose recognized · body focused: true · caret readable: true · selection writable: true · "
                        "preservation: unverified");

TEST_F(ComposeSessionDetectorTest, ReadsTheFocusedReply)
{
    EXPECT_EQ(detector.diagnostic(), s("Not inspected"));
    const auto reply = startWithReply();

    ASSERT_TRUE(detector.target());
    const auto& target = *detector.target();
    const auto& snapshot = target.snapshot;
    EXPECT_EQ(detector.diagnostic(), recognizedReply);
    EXPECT_TRUE(detector.focusedWindowIsCompose());
    ASSERT_TRUE(detector.focusedComposeWindow());
    EXPECT_EQ(detector.focusedComposeWindow()->identity, target.windowIdentity);
    // The session of a snapshot is the identity of its window, so a snapshot can be tied back to
    // the window it was read from.
    EXPECT_EQ(snapshot.sessionID, target.windowIdentity);
    EXPECT_EQ(snapshot.processID, mail.processIdentifier());
    EXPECT_EQ(target.window, handle(reply.window));
    EXPECT_EQ(target.body, handle(reply.body));
    EXPECT_EQ(target.focusedEditor, handle(reply.body));
    EXPECT_EQ(target.subject, s("Re: Quarterly numbers"));
    EXPECT_TRUE(target.frame);
    EXPECT_TRUE(target.headersReadable);
    EXPECT_EQ(snapshot.kind, ComposeKind::reply);
    EXPECT_EQ(snapshot.account, s("ann@example.com"));
    EXPECT_EQ(snapshot.selection, (TextSelection{0, 0}));
    EXPECT_EQ(snapshot.bodyUTF16Length, mail.text(reply.body).size());
    EXPECT_TRUE(snapshot.bodyFocused);
    EXPECT_TRUE(snapshot.selectedTextWritable);
    EXPECT_FALSE(snapshot.preservationVerified);
    EXPECT_FALSE(snapshot.hasModalSheet);

    // One line per header field, in Unicode scalar order.
    QStringList prefixes;
    // Keeps the part before the first colon, which is the field's name.
    for (const QString& line : target.envelope)
        prefixes.append(line.section(u':', 0, 0));
    // By code point the capital M sorts before the small p, so the Mail fields come ahead of the
    // pop-ups whatever their place in the window.
    EXPECT_EQ(prefixes, (QStringList{s("Mail.ccField"), s("Mail.subjectField"), s("Mail.toField"), s("popup_from"),
                                     s("popup_signature")}));
    // Each text found in the field carries a tag for its source, and the entries are sorted as
    // well: address, title, value.
    EXPECT_EQ(envelopeLine("Mail.toField"), s(R"(Mail.toField:["address:bob@example.org","title:To:","value:Bob Sender"])"));
    // The account's menu is not read into the From field's identity.
    EXPECT_EQ(envelopeLine("popup_from"),
              s(R"(popup_from:["address:ann@example.com","value:Ann Example <ann@example.com>"])"));
    // The revision is the SHA-256 of the envelope lines and the body, separated by NUL characters.
    // The separators keep the boundaries in the hash: the lines "ab", "c" and "a", "bc" would
    // otherwise give the same input.
    EXPECT_EQ(snapshot.revision,
              crypto::sha256Hex(target.envelope.join(QChar(u'\0')) + QChar(u'\0') + mail.text(reply.body)));
}

TEST_F(ComposeSessionDetectorTest, RevisionFollowsTheDraft)
{
    const auto reply = startWithReply();
    const QString first = detector.target()->snapshot.revision;
    // Reading an untouched draft again must give the same revision, or each refresh would look
    // like an edit.
    detector.update(false);
    EXPECT_EQ(detector.target()->snapshot.revision, first);

    // The typed character goes to the focused subject. The body stays the same, but the subject is
    // part of the envelope, so the revision changes; moving the focus also clears focusedEditor.
    mail.focus(reply.subject);
    mail.typeText(s("!"));
    detector.update(false);
    EXPECT_NE(detector.target()->snapshot.revision, first);
    EXPECT_EQ(detector.target()->subject, s("Re: Quarterly numbers!"));
    EXPECT_FALSE(detector.target()->snapshot.bodyFocused);
    EXPECT_FALSE(detector.target()->focusedEditor);
}

TEST_F(ComposeSessionDetectorTest, RecognisesComposeWindowsByTheirSubjectAndToFields)
{
    struct Case {
        const char* name;
        int extraGroupLevels;
        bool removeSubject;
        bool recognised;
    };
    // Mail's own layout puts the fields two groups down, so one extra level makes three and is
    // still found, while two extra levels make four and are beyond the search. The last row shows
    // that a To field alone does not identify a compose window.
    const Case cases[] = {
        {"Mail's own layout", 0, false, true},
        {"fields three levels of groups down", 1, false, true},
        {"fields one level deeper", 2, false, false},
        {"To without a subject", 0, true, false},
    };
    mail.launch(true);
    detector.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedMail::ComposeSetup setup;
        setup.extraGroupLevels = c.extraGroupLevels;
        const auto window = openCompose(setup);
        if (c.removeSubject)
            mail.removeElement(window.subject);
        detector.update(false);
        EXPECT_EQ(detector.focusedWindowIsCompose(), c.recognised);
        EXPECT_EQ(detector.target().has_value(), c.recognised);
        EXPECT_EQ(detector.focusedComposeWindow().has_value(), c.recognised);
        if (!c.recognised) {
            EXPECT_EQ(detector.diagnostic(), s("The focused window is not a recognized compose window"));
        }
        // The window is closed so that the next row does not start with it still open.
        mail.closeWindow(window.window);
        deliver();
    }
}

TEST_F(ComposeSessionDetectorTest, BodyEditorMustBeOneWebAreaWithinTheWalk)
{
    struct Case {
        const char* name;
        std::function<void(const SimulatedMail::ComposeWindow&)> change;
    };
    // The subject and To fields stay in place in these rows, so the window is still recognised as
    // a compose window. What is missing is one unambiguous body, and without it no target is
    // published.
    const Case cases[] = {
        {"no web area", [&](const auto& window) { mail.removeElement(window.body); }},
        {"two web areas",
         [&](const auto& window) {
             // Placed beside the real body. With two candidates the detector reports neither, as
             // picking one could mean the wrong editor.
             mail.addElement(mail.parent(window.body), Element(AXRole::webArea).withText(s("x")));
         }},
        {"more than 160 elements outside the body",
         [&](const auto& window) {
             const ID toolbar = mail.children(window.window).front();
             // Together with the elements that the window already has, 160 more push the walk over
             // its limit.
             for (int i = 0; i < 160; ++i)
                 mail.addElement(toolbar, Element(AXRole::staticText).withValue(AXValue(s("x"))));
         }},
    };
    mail.launch(true);
    detector.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = openCompose();
        c.change(window);
        detector.update(false);
        EXPECT_FALSE(detector.target());
        // focusedWindowIsCompose() and focusedComposeWindow() work without a body, so a window
        // that is still loading can be told apart from one that is no compose window.
        EXPECT_TRUE(detector.focusedWindowIsCompose());
        ASSERT_TRUE(detector.focusedComposeWindow());
        EXPECT_EQ(detector.focusedComposeWindow()->window, handle(window.window));
        EXPECT_EQ(detector.diagnostic(), s("The body editor is loading or ambiguous"));
        mail.closeWindow(window.window);
        deliver();
    }
}

TEST_F(ComposeSessionDetectorTest, UnreadableHeaderFieldsAreListedAndBlockPreservation)
{
    // With a matching check on record, preservation would be verified, so the unreadable field is
    // what turns it off.
    recordVerifiedBuild(s("3826.500.181"));
    struct Case {
        const char* name;
        std::function<void(const SimulatedMail::ComposeWindow&)> change;
    };
    const Case cases[] = {
        {"more than 24 elements in the field",
         [&](const auto& window) {
             // The field element and its existing content count as well, so 24 additions exceed
             // the limit of 24.
             for (int i = 0; i < 24; ++i)
                 mail.addElement(window.to, Element(AXRole::staticText).withValue(AXValue(s("x"))));
         }},
        {"a read fails unexpectedly",
         [&](const auto& window) {
             mail.setFault(window.to, AXAttribute::help, Fault{.error = AXError::cannotComplete});
         }},
        {"its children cannot be read",
         [&](const auto& window) {
             mail.setFault(window.to, AXAttribute::children, Fault{.error = AXError::illegalArgument});
         }},
    };
    mail.launch(true);
    detector.start();
    detector.update(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto window = openCompose();
        detector.update(false);
        ASSERT_TRUE(detector.target());
        // Confirms the verified state before the change; without this, the later false could have
        // another cause.
        EXPECT_TRUE(detector.target()->snapshot.preservationVerified);
        c.change(window);
        detector.update(false);
        ASSERT_TRUE(detector.target());
        EXPECT_FALSE(detector.target()->headersReadable);
        EXPECT_FALSE(detector.target()->snapshot.preservationVerified);
        // A field that could not be read completely is left out of the envelope instead of being
        // entered in part, and the diagnostic names it.
        EXPECT_EQ(envelopeLine("Mail.toField"), QString());
        EXPECT_TRUE(detector.diagnostic().endsWith(s(" · preservation: unverified · unreadable fields: Mail.toField")))
            << detector.diagnostic().toStdString();
        mail.clearFaults();
        mail.closeWindow(window.window);
        deliver();
    }
}

TEST_F(ComposeSessionDetectorTest, FieldWithoutTextIsReadableAndNamedByItsDescription)
{
    mail.launch(true);
    detector.start();
    const auto window = openCompose();
    // The field's identifier is passed over and its description supplies the name in the envelope.
    mail.addElement(window.header,
                    Element(AXRole::textField).withIdentifier(s("_NS:42")).withDescription(s("Mail.bccField")));
    detector.update(false);
    ASSERT_TRUE(detector.target());
    // A field that was read and holds no text gets an empty list. That differs from an unreadable
    // field, which gets no line and sets headersReadable to false.
    EXPECT_EQ(envelopeLine("Mail.bccField"), s("Mail.bccField:[]"));
    EXPECT_TRUE(detector.target()->headersReadable);
}

TEST_F(ComposeSessionDetectorTest, UnreadableBodyTextLeavesTheKindUnknown)
{
    const auto reply = startWithReply();
    // Both faults are needed: with AXValue unreadable, the whole text can still be fetched by way
    // of the character count.
    mail.setFault(reply.body, AXAttribute::value, Fault{.error = AXError::cannotComplete});
    mail.setFault(reply.body, AXAttribute::numberOfCharacters, Fault{.error = AXError::cannotComplete});
    detector.update(false);
    ASSERT_TRUE(detector.target());
    const auto& snapshot = detector.target()->snapshot;
    EXPECT_EQ(snapshot.kind, ComposeKind::unknown);
    EXPECT_EQ(snapshot.bodyUTF16Length, 0);
    // The caret itself was readable, as the diagnostic says, but without a body text to place it
    // in, the snapshot carries no selection.
    EXPECT_FALSE(snapshot.selection);
    EXPECT_TRUE(detector.diagnostic().contains(s("caret readable: true")));
    // An unreadable body enters the hash as an empty text, so the input ends with the separator.
    EXPECT_EQ(snapshot.revision, crypto::sha256Hex(detector.target()->envelope.join(QChar(u'\0')) + QChar(u'\0')));
}

TEST_F(ComposeSessionDetectorTest, FocusIsFoundWithinEightElements)
{
    for (const int depth : {7, 8}) {
        SCOPED_TRACE(depth);
        const auto reply = world.openReply();
        ID parent = reply.body;
        // The loop adds depth - 1 groups. At depth 7 the chain is the field, six groups and the
        // body, eight elements in all; at depth 8 it is nine, and the body is no longer reached.
        for (int level = 1; level < depth; ++level)
            parent = mail.addElement(parent, Element(AXRole::group));
        const ID field = mail.addElement(parent, Element(AXRole::textField).withText(s("inner")));
        mail.focus(field);
        detector.update(false);
        ASSERT_TRUE(detector.target());
        const bool found = depth < 8;
        EXPECT_EQ(detector.target()->snapshot.bodyFocused, found);
        // When the search succeeds, the focused editor is the inner field and not the body around
        // it.
        EXPECT_EQ(detector.target()->focusedEditor, found ? std::optional(handle(field)) : std::nullopt);
        mail.closeWindow(reply.window);
    }
}

TEST_F(ComposeSessionDetectorTest, PreservationNeedsTheRecordedMailBuild)
{
    struct Case {
        const char* name;
        std::optional<QString> runningMail;
        QString recordedMail;
        bool verified;
    };
    // In the last row the running version cannot be read and is looked up under the name
    // "unknown", so a check recorded under that same name matches.
    const Case cases[] = {
        {"recorded build", s("3826.500.181"), s("3826.500.181"), true},
        {"another build", s("3826.500.182"), s("3826.500.181"), false},
        {"unreadable version looked up as unknown", std::nullopt, s("unknown"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recordVerifiedBuild(c.recordedMail);
        // Mail is quit before its version changes, so the row is read from a newly opened reply
        // and not from the previous row's process.
        mail.quit();
        mail.setBundleVersion(c.runningMail);
        world.openReply();
        // The detector has not been started here: update() makes a reading without any observers.
        detector.update(false);
        ASSERT_TRUE(detector.target());
        EXPECT_EQ(detector.target()->snapshot.preservationVerified, c.verified);
        EXPECT_EQ(detector.diagnostic().endsWith(s("preservation: verified")), c.verified);
    }
}

TEST_F(ComposeSessionDetectorTest, TypingBurstGivesOneUpdateAfterTheDebounce)
{
    startWithReply();
    mail.typeText(s("H"));
    deliver();
    // The second key follows 50 ms after the first and restarts the wait. Had it not, the update
    // would come 70 ms after the "i"; instead nothing has happened at 119 ms and the single update
    // arrives at 120 ms.
    advance(50ms);
    mail.typeText(s("i"));
    deliver();
    advance(119ms);
    EXPECT_EQ(changes, 0);
    advance(1ms);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(detector.target()->snapshot.selection, (TextSelection{2, 0}));
    // No second update is left over from the first key.
    advance(1s);
    EXPECT_EQ(changes, 1);
}

TEST_F(ComposeSessionDetectorTest, MailInTheBackground)
{
    const auto reply = startWithReply();
    const auto kept = detector.target();
    // Brings another application to the front, so Mail is in the background from here on.
    world.workspace->activate(world.workspace->currentApplication().processIdentifier);
    deliver();
    advance(200ms);
    mail.setText(reply.body, s("changed while away"));
    detector.update(false);
    // The body has changed by now, but the target still equals the copy taken earlier: in the
    // background the detector keeps its last reading and does not read again.
    EXPECT_EQ(detector.target(), kept);
    EXPECT_EQ(detector.diagnostic(), s("Accessibility enabled · compose snapshot retained until Mail returns."));

    mail.closeWindow(reply.window);
    deliver();
    // Retention ends with the window. Once the window is closed there is nothing to return to, and
    // the diagnostic asks for a compose window instead.
    detector.update(false);
    EXPECT_FALSE(detector.target());
    EXPECT_EQ(detector.diagnostic(), s("Accessibility enabled · focus a compose window in Mail."));
}

TEST_F(ComposeSessionDetectorTest, TrustAndMailRunning)
{
    detector.start();
    EXPECT_EQ(detector.diagnostic(), s("Mail is not running"));
    // Calls start() a second time on a running detector, which has no further effect.
    startWithReply();
    ASSERT_TRUE(detector.target());

    // Losing the permission drops the target and also the observations. After it is granted again,
    // one update() registers them anew and reads the draft.
    mail.setTrusted(false);
    detector.update(false);
    EXPECT_EQ(detector.diagnostic(), s("Accessibility is not authorized"));
    EXPECT_FALSE(detector.target());
    EXPECT_TRUE(detector.observations().empty());

    mail.setTrusted(true);
    detector.update(false);
    EXPECT_TRUE(detector.target());
    EXPECT_FALSE(detector.observations().empty());

    mail.quit();
    // The end of Mail arrives as a notification, so the new state shows after the debounce without
    // a call to update().
    deliver();
    advance(120ms);
    EXPECT_EQ(detector.diagnostic(), s("Mail is not running"));
    EXPECT_FALSE(detector.target());
}

TEST_F(ComposeSessionDetectorTest, SleepSuspendsUntilWake)
{
    startWithReply();
    world.workspace->postSystemNotification(WorkspaceNotification::willSleep);
    deliver();
    EXPECT_TRUE(detector.isSuspended());
    EXPECT_FALSE(detector.target());
    EXPECT_TRUE(detector.observations().empty());
    // Suspending drops the target at once and reports that as one change.
    EXPECT_EQ(changes, 1);
    // While suspended, neither an explicit update nor typing leads to a reading, so the count
    // stays at 1 even after a full second.
    detector.update(true);
    mail.typeText(s("x"));
    advance(1s);
    EXPECT_EQ(changes, 1);

    world.workspace->postSystemNotification(WorkspaceNotification::didWake);
    deliver();
    EXPECT_FALSE(detector.isSuspended());
    EXPECT_TRUE(detector.target());
    EXPECT_EQ(changes, 2);
    advance(2s);
    EXPECT_EQ(changes, 2); // read at once: no retries
}

TEST_F(ComposeSessionDetectorTest, WakeRetriesEightTimesWhileNoTargetIsRead)
{
    // A viewer window alone offers no compose window, so none of the readings after the wake can
    // find a target.
    mail.launch(true);
    mail.openViewer({});
    deliver();
    detector.start();
    deliver();
    changes = 0;
    // A wake notification starts the readings even though no sleep came before it.
    world.workspace->postSystemNotification(WorkspaceNotification::screensDidWake);
    deliver();
    EXPECT_EQ(changes, 1);
    // The reading made at the wake counts as the first of eight; the other seven follow 250 ms
    // apart, the last one 1.75 s after the wake. Splitting each step into 249 ms and 1 ms pins the
    // interval down exactly.
    for (int attempt = 2; attempt <= 8; ++attempt) {
        advance(249ms);
        EXPECT_EQ(changes, attempt - 1);
        advance(1ms);
        EXPECT_EQ(changes, attempt);
    }
    advance(5s);
    EXPECT_EQ(changes, 8);
}

TEST_F(ComposeSessionDetectorTest, SettleRereadsAWindowMailIsStillBuilding)
{
    mail.launch(true);
    const auto first = mail.openCompose({});
    // Without its body the window is recognised as a compose window but yields no target, which is
    // the state that the settle retries wait on.
    mail.removeElement(first.body);
    deliver();
    detector.start();
    EXPECT_EQ(changes, 1);
    // Here the eight retries come on top of the reading made by start(), so the total is 9. After
    // a wake the first reading is one of the eight.
    for (int retry = 1; retry <= 8; ++retry)
        advance(250ms);
    EXPECT_EQ(changes, 9);
    advance(2s);
    EXPECT_EQ(changes, 9);

    // Another compose window starts its own count; its body arriving ends it.
    const auto second = mail.openCompose({});
    mail.removeElement(second.body);
    deliver();
    advance(120ms); // the refresh the new window's notifications schedule
    EXPECT_EQ(changes, 10);
    advance(250ms);
    EXPECT_EQ(changes, 11);
    // Walks down by position, to the second child of the window's second child, so it depends on
    // the layout that the simulation builds.
    const ID scrollArea = mail.children(mail.children(second.window)[1])[1];
    mail.addElement(scrollArea, Element(AXRole::webArea).withText(s("Hello")));
    deliver();
    advance(250ms);
    ASSERT_TRUE(detector.target());
    // Reading 12 finds the new body. The retries stop there, well short of eight for this window.
    EXPECT_EQ(changes, 12);
    advance(2s);
    EXPECT_EQ(changes, 12);
}

TEST_F(ComposeSessionDetectorTest, DestroyedWindows)
{
    const auto reply = startWithReply();
    const QUuid identity = detector.target()->windowIdentity;

    mail.closeWindow(reply.window);
    deliver();
    EXPECT_EQ(closed, std::vector<QUuid>{identity});
    EXPECT_FALSE(detector.target());
    // The close is reported and the target dropped as soon as the notification is handled, while
    // changed waits for the debounce. A listener to windowClosed therefore cannot count on a
    // changed signal having come first.
    EXPECT_EQ(changes, 0);
    advance(120ms);
    EXPECT_EQ(changes, 1);
}

TEST_F(ComposeSessionDetectorTest, KeepsTheIdentitiesOfTheLatest64Windows)
{
    mail.launch(true);
    detector.start();
    std::vector<SimulatedMail::ComposeWindow> windows;
    std::vector<QUuid> identities;
    // One window more than the detector remembers, so the identity of windows[0] is pushed out
    // when the 65th is read.
    for (int i = 0; i < 65; ++i) {
        windows.push_back(openCompose());
        detector.update(false);
        ASSERT_TRUE(detector.target());
        identities.push_back(detector.target()->windowIdentity);
    }
    EXPECT_EQ(std::set<QUuid>(identities.begin(), identities.end()).size(), 65u);

    mail.closeWindow(windows[0].window);
    deliver();
    // The detector no longer knows this window and has no identity to report, so its closing
    // passes without a signal. windows[1], the oldest one still remembered, is reported.
    EXPECT_TRUE(closed.empty());
    mail.closeWindow(windows[1].window);
    deliver();
    EXPECT_EQ(closed, std::vector<QUuid>{identities[1]});
    mail.focusWindow(windows[2].window);
    detector.update(false);
    // Returning to a remembered window gives back its earlier identity and does not create a new
    // one.
    EXPECT_EQ(detector.target()->windowIdentity, identities[2]);
}

TEST_F(ComposeSessionDetectorTest, RelaunchForgetsTheOldProcess)
{
    startWithReply();
    const QUuid before = detector.target()->windowIdentity;
    // Mail comes back with another process id and no compose window, so the old target must
    // disappear and not be carried over.
    const qint32 newPid = mail.relaunch(true);
    deliver();
    advance(120ms);
    EXPECT_FALSE(detector.target());
    const auto reply = openCompose();
    advance(120ms);
    ASSERT_TRUE(detector.target());
    EXPECT_NE(detector.target()->windowIdentity, before);
    EXPECT_EQ(detector.target()->snapshot.processID, newPid);
    // A single observation left on the old process would show up here.
    for (const auto& observation : detector.observations())
        EXPECT_EQ(observation.element.processIdentifier(), newPid);

    // The new process is observed: typing is noticed.
    changes = 0;
    mail.focus(reply.body);
    mail.typeText(s("x"));
    deliver();
    advance(120ms);
    EXPECT_EQ(changes, 1);
}

TEST_F(ComposeSessionDetectorTest, ObservationsOfAnEarlierDraftArePruned)
{
    const auto reply = startWithReply();
    const auto application = mail.applicationElement(mail.processIdentifier());
    using Observation = ComposeSessionDetector::Observation;
    // The expected list is in order of registration: four notifications on the application, one on
    // the window and two on the body. Comparing whole vectors checks the order and the absence of
    // duplicates as well.
    const std::vector<Observation> first{
        {application, s("AXWindowCreated")},
        {application, s("AXFocusedWindowChanged")},
        {application, s("AXFocusedUIElementChanged")},
        {application, s("AXApplicationActivated")},
        {handle(reply.window), s("AXUIElementDestroyed")},
        {handle(reply.body), s("AXValueChanged")},
        {handle(reply.body), s("AXSelectedTextChanged")},
    };
    EXPECT_EQ(detector.observations(), first);
    detector.update(false); // the same draft: nothing removed, nothing twice
    EXPECT_EQ(detector.observations(), first);

    const auto other = openCompose();
    detector.update(false);
    // Keeps the first five entries. The fifth is the destruction of the earlier window, which is
    // still watched so that its closing can be reported; the two entries of the earlier body are
    // gone.
    std::vector<Observation> second(first.begin(), first.begin() + 5);
    second.insert(second.end(), {{handle(other.window), s("AXUIElementDestroyed")},
                                 {handle(other.body), s("AXValueChanged")},
                                 {handle(other.body), s("AXSelectedTextChanged")}});
    EXPECT_EQ(detector.observations(), second);
}

TEST_F(ComposeSessionDetectorTest, StartOnceStopAndDestroyRemoveTheObserver)
{
    const auto reply = startWithReply();
    // Starting again must not register the workspace notifications twice; otherwise the sleep
    // below would be counted as two changes.
    detector.start();
    EXPECT_EQ(changes, 0);
    world.workspace->postSystemNotification(WorkspaceNotification::willSleep);
    deliver();
    EXPECT_EQ(changes, 1); // one registration per notification

    world.workspace->postSystemNotification(WorkspaceNotification::didWake);
    deliver();
    detector.stop();
    EXPECT_TRUE(detector.observations().empty());
    EXPECT_FALSE(detector.target());
    // Typing in Mail and activating it would each normally lead to a reading. After stop() neither
    // does, even once the debounce time has passed.
    changes = 0;
    mail.typeText(s("x"));
    world.workspace->activate(mail.processIdentifier());
    deliver();
    advance(1s);
    EXPECT_EQ(changes, 0);

    // Held by pointer so that the test can destroy it while it is still running, without a stop()
    // before.
    auto owned = std::make_unique<ComposeSessionDetector>(mail, *world.workspace, world.clock, defaults);
    owned->start();
    ASSERT_FALSE(owned->observations().empty());
    mail.typeText(s("y"));
    owned.reset(); // notifications already queued must not reach it
    deliver();
    advance(1s);
    // The window closes after the detector is gone. There is no expectation at the end: the test
    // passes if delivering these events does not touch the destroyed object.
    mail.closeWindow(reply.window);
    deliver();
}

TEST_F(ComposeSessionDetectorTest, ReadFocusedWindowAndIsFocused)
{
    // Mail is not running yet, so there is no window to read.
    EXPECT_FALSE(detector.readFocusedWindow());
    const auto reply = startWithReply();
    const auto focused = detector.readFocusedWindow();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->identity, detector.target()->windowIdentity);
    EXPECT_EQ(focused->window, handle(reply.window));
    // The answer has three values: true for the focused window, false when another window has the
    // focus or Mail has quit, and nullopt when Mail runs but no focused window can be determined,
    // as after both windows are closed below.
    EXPECT_EQ(focused->isFocused(mail, *world.workspace), true);

    const auto other = openCompose();
    EXPECT_EQ(focused->isFocused(mail, *world.workspace), false);
    EXPECT_NE(detector.readFocusedWindow()->identity, focused->identity);
    mail.closeWindow(other.window);
    mail.closeWindow(reply.window);
    deliver();
    EXPECT_EQ(focused->isFocused(mail, *world.workspace), std::nullopt);
    mail.quit();
    EXPECT_EQ(focused->isFocused(mail, *world.workspace), false);
}

TEST_F(ComposeSessionDetectorTest, ResumeLeavesSuspension)
{
    startWithReply();
    // Leaving the login session suspends the detector in the same way as sleep does.
    world.workspace->postSystemNotification(WorkspaceNotification::sessionDidResignActive);
    deliver();
    ASSERT_TRUE(detector.isSuspended());
    // resume() ends the suspension without a wake notification and reads the draft at once, so the
    // target is there when it returns.
    detector.resume();
    EXPECT_FALSE(detector.isSuspended());
    EXPECT_TRUE(detector.target());
    // The text passed in comes from the focused element, the body itself, so it matches the draft
    // that the target was read from.
    EXPECT_EQ(detector.target()->contextRepresentation(mail, mail.text(mail.focusedElement()), world.clock),
              NativeDraftContextRepresentation::exact);
}

} // namespace
