/*
 * Runs the quick reply of a composed program against a simulated Mail, workspace and pasteboard,
 * and checks which window ends up shown and what the reply session holds. A typical test puts a
 * reply draft in Mail's front, calls one of the quick reply controller's entry points, lets the
 * waits run out with settle(), and then looks at the panel, its session and the adopted paste
 * target. Time comes from the test clock, so waits of many seconds pass quickly, while answers
 * from worker threads still need real event processing. Checks placed before settle() cover what
 * happens within the call itself; those after it cover what the reading brought. The order of
 * set-up matters, because the coordinator reacts to the draft and the preferences it finds when it
 * starts.
 */
#include "Platform/Accessibility/AXNames.h"
#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplyWindow.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Mail/NativePasteSelfCheck.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/PrivateAI/PrivateAIController.h"

#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/app/support/CoordinatorFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Spelled out in full rather than taken from the controller, so that a change of wording shows up
// as a failure. The comparison is exact, the arrow included.
const QString accessibilityMessage = u"Allow Accessibility for Scrivla in Scrivla Settings → Privacy & Permissions, "
                                     u"then return here and retry. This lets it read and write in your open draft."_s;

// The coordinator, the world and the window are shared by the helpers. A test that runs several
// rounds in one body has to call destroy() and close the draft's window itself, since
// startBesideReply() opens another reply and makes another coordinator in the same world.
class AppCoordinatorQuickReplyTest : public test::CoordinatorFixture {
protected:
    // A started coordinator beside a reply draft in Mail's front; replies
    // do not open the panel by themselves unless `automaticOpening`.
    void startBesideReply(bool automaticOpening = false)
    {
        // The draft is open and the preference written before start(), so the coordinator begins
        // with the answer to whether a fresh reply opens the panel. Written after start(), the
        // preference would come too late for the draft already there. The preference needs make()
        // first, as it is set through the coordinator.
        window = world.openReply();
        recordVerifiedMailBuild();
        make();
        setPreferences([&](ReplyPreferences& value) { value.autoOpenMailReplies = automaticOpening; });
        start();
        returnToMail();
    }

    // Needs a panel to exist: there is none before the first quick reply, nor after a model change
    // until the next one. The reference should not be kept across such a change, because the next
    // quick reply builds another panel.
    MailReplyPanel& panel()
    {
        EXPECT_NE(coordinator->quickReply().mailReply(), nullptr);
        return *coordinator->quickReply().mailReply();
    }
    MailReplySession& session() { return panel().session(); }
    // The pointer is tested first, so this may be called when no panel was built. False therefore
    // means either no panel or a hidden one; tests that care about the difference look at
    // mailReply() as well.
    bool panelShown() { return coordinator->quickReply().mailReply() && panel().window()->isVisible(); }

    // The last argument puts the application in front, which is how the tests take the focus away
    // from Mail. The process identifier passed in is 0; the one returned is read from the launched
    // application.
    qint32 launchFinder()
    {
        return world.workspace
            ->launch(RunningApplication{0, u"com.apple.finder"_s, u"Finder"_s, std::nullopt, QUrl(), std::nullopt},
                     true)
            .processIdentifier;
    }

    // Lets the panel's waits run on the test clock until none is left;
    // Mail's scripts answer from their worker threads meanwhile.
    void settle()
    {
        // Events are processed before the question is asked, so that an answer already queued by a
        // worker counts, along with any task it starts.
        const auto idle = [this] {
            test::processEvents();
            return !coordinator->quickReply().composeReadRunning() && coordinator->runningTaskCount() == 0;
        };
        // Each turn first gives the workers up to 5 ms of real time and moves the clock by 50 ms
        // only if something is still running. With nothing to wait for, the clock does not move at
        // all. 400 turns make 20 s of test time, enough for the 10 s window wait, which takes
        // about 200 turns. Running out of turns is no failure here; the checks that follow have to
        // notice it.
        for (int turn = 0; turn < 400; ++turn) {
            if (idle() || test::waitUntil(idle, 5ms))
                return;
            world.clock.advance(50ms);
        }
    }

    void setPreferences(const std::function<void(ReplyPreferences&)>& change)
    {
        // The whole value is read, changed and written back, so the settings a test does not
        // mention keep what earlier calls gave them.
        ReplyPreferences value = coordinator->preferences().value();
        change(value);
        coordinator->preferences().setValue(value);
    }

    // Set by startBesideReply() or by the test itself; tests that start from Mail's viewer leave
    // it unset. It keeps naming the first draft even after a test opens further ones.
    SimulatedMail::ComposeWindow window;
};

// The two refusals end differently: while paused the popover is shown, and with another
// application in front a new e-mail opens. In both cases no panel is even built, which is why the
// pointer is checked and not just its visibility.
TEST_F(AppCoordinatorQuickReplyTest, WhileNotInMailOrPausedNoPanelOpens)
{
    startBesideReply();
    coordinator->setPaused(true);
    coordinator->quickReply().openQuickReply(true, std::nullopt);
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
    EXPECT_TRUE(coordinator->menu()->popoverShown());
    coordinator->menu()->closePopover();
    coordinator->setPaused(false);

    launchFinder();
    coordinator->quickReply().openQuickReply(true, std::nullopt);
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
    ASSERT_NE(coordinator->composer(), nullptr) << "a new e-mail instead";
    EXPECT_TRUE(coordinator->composer()->window()->isVisible());
}

TEST_F(AppCoordinatorQuickReplyTest, AReadableDraftIsAnchoredAndReadIntoThePanel)
{
    // The new e-mail is opened first so that there is a window to step aside; without it the check
    // that it is hidden would have nothing to show. Mail is then brought back, since the quick
    // reply depends on what is in front.
    startBesideReply();
    coordinator->openNewEmail();
    returnToMail();
    coordinator->quickReply().openQuickReply(false, std::nullopt);

    EXPECT_FALSE(coordinator->composer()->window()->isVisible()) << "the new e-mail steps aside";
    EXPECT_FALSE(coordinator->settingsWindow()->isVisible());
    // A copy, so that the checks after settle() compare with the draft as it was detected before
    // the read, even if the detector has taken a newer target by then.
    const ComposeTarget target = *coordinator->mail().detector().target();
    EXPECT_TRUE(coordinator->quickReply().automaticReplyOpening().hasPresented(target.windowIdentity));
    EXPECT_TRUE(panel().draftWindowMonitor().isWatching());
    EXPECT_TRUE(panelShown());
    // The anchor is the pair of Mail's process and the draft's window element. It is already set
    // here, before the body has been read.
    EXPECT_EQ(coordinator->quickReply().replyWindowAnchor(),
              QuickReplyController::ReplyWindowAnchor(world.mail->processIdentifier(), world.mail->element(window.window)));

    settle();
    ASSERT_TRUE(coordinator->mail().pasteTarget().has_value());
    EXPECT_EQ(coordinator->mail().pasteTarget()->target.windowIdentity, target.windowIdentity);
    ASSERT_TRUE(session().source().has_value());
    EXPECT_EQ(session().source()->subject(), target.subject);
    EXPECT_EQ(session().source()->body(), world.mail->text(window.body));
    EXPECT_EQ(session().source()->composeKind(), ComposeKind::reply);
    EXPECT_EQ(session().composeTarget(), coordinator->mail().pasteTarget()->target.snapshot);
    EXPECT_EQ(session().readError(), std::nullopt);
    EXPECT_FALSE(session().isPassivePresentation()) << "asked for: activated once read";
    EXPECT_EQ(coordinator->quickReply().pendingAutomaticReply(), std::nullopt);
}

// The panel's corner goes by the draft's window (the area inside the
// desktop’s title bar): also when Mail tells where the
// body is, the panel does not stand over it, cutting through the typed lines.
TEST_F(AppCoordinatorQuickReplyTest, ThePanelIsAnchoredOnTheDraftsWindow)
{
    // The two sizes differ on purpose: a panel anchored on the body would report 780 by 370
    // instead of the expected 800 by 600. The second round leaves the body without a frame and has
    // to give the same result.
    const AXRect windowFrame{{100, 80}, {800, 600}};
    const AXRect bodyFrame{{110, 300}, {780, 370}}; // below the header fields
    for (const bool bodyPlaced : {true, false}) {
        SCOPED_TRACE(bodyPlaced);
        startBesideReply();
        world.mail->setFrame(window.window, windowFrame);
        if (bodyPlaced)
            world.mail->setFrame(window.body, bodyFrame);
        // The frames were set after the coordinator had already seen the draft, so the detector is
        // made to look again before the panel takes its anchor.
        coordinator->mail().detector().update(true);
        coordinator->quickReply().openQuickReply(false, std::nullopt);
        settle();
        ASSERT_TRUE(panel().mailWindowFrame().has_value());
        EXPECT_EQ(panel().mailWindowFrame()->size(), QSizeF(800, 600));
        // The coordinator goes first, so it does not react to the window closing. Closing the
        // window leaves the next round with just the one reply it opens itself.
        destroy();
        world.mail->closeWindow(window.window);
    }
}

TEST_F(AppCoordinatorQuickReplyTest, ADraftChangedOrLockedWhileItIsReadShowsItsMessage)
{
    startBesideReply();
    coordinator->mail().detector().update(true);
    const ComposeTarget target = *coordinator->mail().detector().target();
    const QString text = world.mail->text(window.body);
    // The headers changed after the draft was first read.
    ComposeTarget firstRead = target;
    // Mail's draft stays as it is; the remembered target is altered instead. One more envelope
    // entry is enough for the two to differ, although the window and the body text are the same,
    // and the read then has to end as stale without adopting a paste target.
    firstRead.envelope.append(u"Mail.subjectField:Re: Something else"_s);
    coordinator->quickReply().presentMailReply();
    coordinator->quickReply().reanchorMailReply(firstRead, std::nullopt, true, text, false);
    settle();
    EXPECT_EQ(session().readError(), userMessage(InsertionRefusalCase::staleSession));
    EXPECT_FALSE(session().accessibilityRequired());
    EXPECT_EQ(coordinator->mail().pasteTarget(), std::nullopt);

    // An automatic opening of the same draft ends without a message.
    returnToMail();
    coordinator->quickReply().presentMailReply();
    // Starts the second half with no message, so that finding none at the end means the read added
    // none.
    session().showReadFailure(std::nullopt, false);
    // The same call as above but for the third argument, which tells an opening the user asked for
    // from an automatic one. The draft is refused in both cases; only the asked-for opening says
    // why.
    coordinator->quickReply().reanchorMailReply(firstRead, std::nullopt, false, text, false);
    settle();
    EXPECT_EQ(session().readError(), std::nullopt);
    EXPECT_EQ(coordinator->mail().pasteTarget(), std::nullopt);
}

TEST_F(AppCoordinatorQuickReplyTest, ABodyTooLongToAnswerIsReportedWithItsTargetAdopted)
{
    startBesideReply();
    // One character past the limit, the shortest body that is too long. The draft itself is still
    // recognised, so its target is adopted for pasting while the session gets no source to answer.
    world.mail->setText(window.body, QString(SelectedMailMessage::contextLimit + 1, u'a'));
    world.mail->setSelection(window.body, {0, 0});
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    EXPECT_EQ(session().readError(), u"Mail could not finish reading its editor. Retry after the draft has loaded."_s);
    EXPECT_TRUE(coordinator->mail().pasteTarget().has_value());
    EXPECT_FALSE(session().source().has_value());
}

TEST_F(AppCoordinatorQuickReplyTest, WithoutTrustTheAccessibilityMessageShowsActively)
{
    world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
    make();
    start();
    returnToMail();
    // Trust is withdrawn only after the start, with Mail already in front. The checks follow
    // without settle(), so the message has to be there as soon as the call returns.
    world.mail->setTrusted(false);
    coordinator->quickReply().openQuickReply(true, std::nullopt);
    EXPECT_EQ(session().readError(), accessibilityMessage);
    EXPECT_TRUE(session().accessibilityRequired());
    EXPECT_TRUE(panelShown());
    EXPECT_FALSE(session().isPassivePresentation());
}

TEST_F(AppCoordinatorQuickReplyTest, MailsViewerStartsFromTheSelectedMessage)
{
    struct Case {
        const char* name;
        bool fromShortcut;
        bool autoDraftOnShortcut;
        bool passive;
    };
    // The panel stays passive only when the shortcut was used and drafting by itself is on. The
    // first row shows that the preference alone is not enough: it is on, but the request came from
    // the popover. All rows use the same coordinator, so each one also starts from the panel the
    // row before left behind.
    const Case cases[] = {
        {"from the popover", false, true, false},
        {"from the shortcut", true, false, false},
        {"from the shortcut, drafting by itself", true, true, true},
    };
    world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
    make();
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        returnToMail();
        setPreferences([&](ReplyPreferences& value) { value.autoDraftOnShortcut = c.autoDraftOnShortcut; });
        MailReplySession::Edits edits;
        edits.answer = u"Say yes"_s;
        coordinator->quickReply().openQuickReply(c.fromShortcut, edits);
        // Checked before any event runs: the panel is up and loading at once, and the message and
        // the edits arrive later.
        EXPECT_TRUE(session().loading());
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(session().isPassivePresentation(), c.passive);
        // Mail's scripts answer from the reader's worker.
        EXPECT_TRUE(test::waitUntil([this] { return !session().loading(); }, 10s));
        settle();
        ASSERT_TRUE(session().source().has_value());
        EXPECT_EQ(session().source()->subject(), test::SimulatedMailWorld::sampleMessage().subject);
        EXPECT_EQ(session().shortAnswer(), u"Say yes"_s) << "the edits are applied once read";
    }
}

TEST_F(AppCoordinatorQuickReplyTest, ADraftUnderASheetGoesToTheWindowWait)
{
    startBesideReply();
    // The sheet is added after the first look at the draft, so the detector has to look again to
    // find the draft covered. The quick reply then keeps waiting for the window instead of
    // adopting a target.
    world.mail->addSheet(window.window);
    coordinator->mail().detector().update(true);
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    EXPECT_TRUE(session().waitingForMail());
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(session().isPassivePresentation()) << "shown without taking Mail's focus while it waits";
    EXPECT_TRUE(coordinator->quickReply().composeReadRunning());
    EXPECT_EQ(coordinator->mail().pasteTarget(), std::nullopt);
    settle();
    // The sheet is not taken away, so the wait can only run out. settle() carries the test clock
    // past its limit, and the panel has to change from waiting to a message.
    ASSERT_TRUE(session().readError().has_value());
    EXPECT_FALSE(session().waitingForMail());
}

TEST_F(AppCoordinatorQuickReplyTest, TheFirstReadTellsWhetherMailEverShowedAComposeWindow)
{
    startBesideReply();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    // The window can no longer be told focused: 10 s of polling.
    returnToMail();
    coordinator->quickReply().presentMailReply();
    world.mail->setMailWideFault(SimulatedMail::Fault{.error = AXError::cannotComplete});
    // One record of the first draft's window serves the three waits below, each of which ends for
    // a different reason: time runs out, another window has the focus, or the panel is closed.
    const ComposeWindow composeWindow{QUuid::createUuid(), world.mail->processIdentifier(),
                                      world.mail->element(window.window)};
    const Duration from = world.clock.uptime();
    coordinator->quickReply().reanchorMailReplyToWindow(std::nullopt, false, composeWindow);
    settle();
    // The time is compared from below because the clock moves in steps of 50 ms and may pass the
    // limit a little. A shorter time would mean that the wait gave up before its 10 s of polling.
    EXPECT_GE(world.clock.uptime() - from, Duration(10s));
    EXPECT_EQ(session().readError(),
              u"Open a reply or compose window in Mail, then retry. Your instructions have been kept."_s);
    // Lifted before the next part; otherwise Mail would go on failing, and the message about a
    // changed draft could not be told from a wait that ran out.
    world.mail->setMailWideFault(std::nullopt);

    // Another window takes the focus.
    returnToMail();
    coordinator->quickReply().presentMailReply();
    const auto other = world.mail->openCompose(SimulatedMail::ComposeSetup::reply(
        test::SimulatedMailWorld::sampleMessage(), {u"Ann Example"_s, u"ann@example.com"_s}));
    coordinator->quickReply().reanchorMailReplyToWindow(std::nullopt, false, composeWindow);
    settle();
    EXPECT_EQ(session().readError(),
              u"The active draft changed. Use your shortcut in the Mail draft you want to answer."_s);

    // The panel closed meanwhile: the wait ends quietly.
    world.mail->focusWindow(window.window);
    // The first draft has the focus again and Mail answers, so neither of the two reasons above
    // applies and the closing of the panel is what ends the wait. The closed panel still exists,
    // so its session can be asked for an error afterwards.
    returnToMail();
    coordinator->quickReply().presentMailReply();
    coordinator->quickReply().reanchorMailReplyToWindow(std::nullopt, false, composeWindow);
    panel().window()->close();
    settle();
    EXPECT_EQ(session().readError(), std::nullopt);
    (void)other;
}

TEST_F(AppCoordinatorQuickReplyTest, ThePanelIsBuiltOnceAndResetForEveryQuickReply)
{
    startBesideReply();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    MailReplyPanel* first = coordinator->quickReply().mailReply();
    MailReplySession* firstSession = &session();
    settle();
    ASSERT_TRUE(panelShown());

    // Each preparation gets a new presentation ID although the panel and its session stay the same
    // objects. Pointers therefore cannot tell one quick reply from the next; the ID can.
    const QUuid before = coordinator->quickReply().composePresentationID();
    coordinator->quickReply().presentMailReply();
    EXPECT_EQ(coordinator->quickReply().mailReply(), first);
    EXPECT_EQ(&session(), firstSession);
    EXPECT_NE(coordinator->quickReply().composePresentationID(), before);
    EXPECT_FALSE(panel().visibility().isPresented());
    EXPECT_FALSE(panel().draftWindowMonitor().isWatching());
    EXPECT_TRUE(panelShown()) << "preparing does not hide the window";

    // Closing renews the presentation and drops the anchor.
    const QUuid prepared = coordinator->quickReply().composePresentationID();
    panel().window()->close();
    EXPECT_NE(coordinator->quickReply().composePresentationID(), prepared);
    EXPECT_EQ(coordinator->quickReply().replyWindowAnchor(), std::nullopt);

    // Prepared with Mail behind: no anchor.
    launchFinder();
    coordinator->quickReply().presentMailReply();
    EXPECT_EQ(coordinator->quickReply().replyWindowAnchor(), std::nullopt);
}

TEST_F(AppCoordinatorQuickReplyTest, AutomaticDraftingNeedsTheSettingASignedInAccountAndTheService)
{
    startBesideReply();
    // The four optional values stand for preferences, where empty means that the user has not
    // chosen. Unset does not mean the same for all of them: drafting by itself has to be switched
    // on, while opening and insertion stand in the way only when switched off, as the second and
    // fifth rows show.
    struct Case {
        const char* name;
        bool fromShortcut;
        std::optional<bool> onShortcut, onReply, openReplies, insertion;
        bool paused, signedIn;
        AccountStore::AIServiceStatus service;
        bool allowed;
    };
    using Status = AccountStore::AIServiceStatus;
    // Each refusing row differs from an allowed one in the value it is named for. The last two
    // rows belong together: a service known to be disabled refuses, but one whose status is
    // unknown does not, so drafting need not wait for the status.
    const Case cases[] = {
        {"reply, unset", false, {}, std::nullopt, {}, {}, false, true, Status::enabled, false},
        {"reply, on, opening unset", false, {}, true, std::nullopt, {}, false, true, Status::enabled, true},
        {"reply, on, opening off", false, {}, true, false, {}, false, true, Status::enabled, false},
        {"shortcut, unset", true, std::nullopt, {}, {}, {}, false, true, Status::enabled, false},
        {"shortcut, on", true, true, {}, {}, std::nullopt, false, true, Status::enabled, true},
        {"shortcut, on, no insertion", true, true, {}, {}, false, false, true, Status::enabled, false},
        {"paused", true, true, {}, {}, {}, true, true, Status::enabled, false},
        {"signed out", true, true, {}, {}, {}, false, false, Status::enabled, false},
        {"service disabled", true, true, {}, {}, {}, false, true, Status::disabled, false},
        {"service unknown", true, true, {}, {}, {}, false, true, Status::unknown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All four preferences are written in each round, the empty ones too, so that no choice is
        // carried over from the row before.
        setPreferences([&](ReplyPreferences& value) {
            value.autoDraftOnShortcut = c.onShortcut;
            value.autoDraftOnReply = c.onReply;
            value.autoOpenMailReplies = c.openReplies;
            value.automaticMailInsertion = c.insertion;
        });
        coordinator->setPaused(c.paused);
        AccountStoreTestAccess(coordinator->ai()).setIsSignedIn(c.signedIn);
        AccountStoreTestAccess(coordinator->ai()).setAIServiceStatus(c.service);
        EXPECT_EQ(coordinator->quickReply().automaticReplyAllowed(c.fromShortcut), c.allowed);
    }
    coordinator->setPaused(false);
}

TEST_F(AppCoordinatorQuickReplyTest, CopyAndReturnRaisesOnlyTheSameDraft)
{
    startBesideReply();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    // A copy that differs from the panel's draft in its session ID alone, so that ID is what makes
    // the controller refuse. The refusal leaves the panel open.
    ComposeSnapshot other = *session().composeTarget();
    other.sessionID = QUuid::createUuid();
    EXPECT_FALSE(coordinator->quickReply().copyAndReturn(other));
    EXPECT_TRUE(panelShown());

    // The program itself is put in front, so that finding Mail in front afterwards shows that the
    // call brought it there. The number of actions is taken beforehand, because otherwise an
    // earlier raise could pass for the new one.
    world.workspace->activate(world.workspace->currentApplication().processIdentifier);
    const std::size_t actions = world.mail->performedActions().size();
    EXPECT_TRUE(coordinator->quickReply().copyAndReturn(*session().composeTarget()));
    ASSERT_GT(world.mail->performedActions().size(), actions);
    EXPECT_EQ(world.mail->performedActions().back(), std::pair(window.window, u"AXRaise"_s));
    EXPECT_TRUE(world.mail->isFrontmost());
    EXPECT_FALSE(panelShown());
}

TEST_F(AppCoordinatorQuickReplyTest, StoreChangesReachThePanel)
{
    startBesideReply();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    // Kept to tell hiding from rebuilding: after a pause the pointer has to be the same, whereas a
    // change of model leaves no panel at all.
    MailReplyPanel* built = coordinator->quickReply().mailReply();

    // Pausing closes the panel and cancels its session; the panel stays.
    coordinator->setPaused(true);
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(coordinator->quickReply().mailReply(), built);
    coordinator->setPaused(false);

    // A drafting preference reaches the hidden panel.
    setPreferences([](ReplyPreferences& value) {
        value.tone = ReplyTone::formal;
        value.quickReplyActions = QList<QuickReplyAction>{
            QuickReplyAction{QuickReplyIntent::confirm, u"Sure"_s, u"Agree warmly."_s}};
    });
    // The panel has been hidden since the pause and is not opened again before these checks, so
    // the new tone and actions have to reach its session while nobody sees it.
    EXPECT_EQ(session().composer().tone(), ReplyTone::formal);
    EXPECT_EQ(session().quickActions(), coordinator->preferences().value().quickActions());
    EXPECT_TRUE(std::ranges::any_of(session().quickActions(),
                                    [](const QuickReplyAction& action) { return action.title() == u"Sure"_s; }));

    // The automatic settings reach it too.
    setPreferences([](ReplyPreferences& value) { value.automaticMailInsertion = false; });
    EXPECT_FALSE(session().insertRepliesAutomatically());

    // A model change closes it for good: the next quick reply builds another.
    coordinator->ai().setModel(coordinator->ai().model() == DraftingModel::automatic ? DraftingModel::sol
                                                                                      : DraftingModel::automatic);
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
    // Lets whatever the retired panel left in the event queue run before another one is asked for.
    test::processEvents();
    returnToMail();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    EXPECT_NE(coordinator->quickReply().mailReply(), nullptr);
}

// The panel that parents the use confirmation is retired by a configuration
// change while the alert waits: the alert goes with it, and the reply is
// neither copied nor pasted, even when the alert is answered.
TEST_F(AppCoordinatorQuickReplyTest, AConfigurationChangeWhileTheUseIsConfirmedUsesNothing)
{
    startBesideReply();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    // The reply states an amount and a date to be checked against the draft. The assertion secures
    // the starting point: only a reply that is not ready brings up the confirmation, and without
    // that alert the test would show nothing.
    session().setReply(u"The invoice of 4,800 EUR was paid on 14 March."_s);
    ASSERT_NE(session().composer().recheckEditedReply(session().reply()).state(),
              ReplyVerificationReport::State::ready);
    // Taken before the alert opens. An unchanged count shows that nothing was copied, and an
    // unchanged body that nothing was pasted.
    const qint64 copies = world.pasteboard->changeCount();
    const QString body = world.mail->text(window.body);

    bool shown = false;
    bool outlived = false;
    // copyReply() below does not return while its alert is open, so the configuration change has
    // to be queued before the call. The alert's own event loop then runs this timer. The locals
    // captured by reference are still alive, since the test function is waiting in that call.
    QTimer::singleShot(0, [&] {
        // The guarded pointer becomes null once the alert is deleted, which is how the code below
        // learns whether the alert went with its panel. If there is no alert, `shown` stays false
        // and the check after the call fails.
        const QPointer<QMessageBox> alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert)
            return;
        shown = true;
        // Another model: the coordinator retires the panel.
        coordinator->ai().setModel(coordinator->ai().model() == DraftingModel::automatic ? DraftingModel::sol
                                                                                          : DraftingModel::automatic);
        test::processEvents();
        if (!alert)
            return;
        outlived = true;
        // Reached only if the alert is still there. Accepting it ends the modal loop, so the test
        // fails instead of hanging, and it gives the reply its best chance to be used, which the
        // checks on pasteboard and body would reveal.
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == u"Use after review"_s)
                button->click();
    });
    session().copyReply();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(outlived);
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
    settle();
    EXPECT_EQ(world.pasteboard->changeCount(), copies);
    EXPECT_EQ(world.mail->text(window.body), body);

    // The next quick reply builds a new panel.
    returnToMail();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    EXPECT_TRUE(panelShown());
}

TEST_F(AppCoordinatorQuickReplyTest, RetryWithNothingLoadedBringsMailForwardOrSaysWhyNot)
{
    startBesideReply();
    coordinator->quickReply().presentMailReply();
    // Leaves a panel that has a message but no source, the state in which a retry has to start
    // from Mail again.
    session().showReadFailure(u"Mail was busy."_s, false);
    MailReplySession::Edits edits;
    edits.answer = u"Keep it short"_s;
    session().apply(edits);

    // Mail does not come forward.
    world.workspace->activate(world.workspace->currentApplication().processIdentifier);
    // With the program in front and Mail refusing the focus, the retry cannot get to a draft. It
    // has to say so in an active panel and must not read anything.
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), true);
    coordinator->quickReply().retryOpenCompose();
    settle();
    EXPECT_EQ(session().readError(),
              u"Bring Apple Mail to the front, then try again. Mail could not take focus; no draft was changed."_s);
    EXPECT_FALSE(session().isPassivePresentation());

    // Mail comes forward: a quick reply on its draft, with the choices.
    session().apply(edits);
    // The choices were applied again just before, so this half does not depend on their surviving
    // the failed attempt. What it does show is that they pass through the new quick reply into the
    // session once the draft is read.
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), false);
    coordinator->quickReply().retryOpenCompose();
    settle();
    EXPECT_TRUE(session().source().has_value());
    EXPECT_EQ(session().shortAnswer(), u"Keep it short"_s);
}

TEST_F(AppCoordinatorQuickReplyTest, ThePendingSelfCheckRunsInItsDraftOnly)
{
    startBesideReply();
    // Opens a disposable draft of its own and marks the check as pending in the defaults. From
    // here on Mail's front draft is no longer the one in `window`.
    coordinator->prepareInsertionCheck();
    settle();
    ASSERT_EQ(defaults.boolValue(insertionCheck::pendingKey), true);
    coordinator->mail().detector().update(true);
    // The body is looked up through the detector, because `window` still names the ordinary reply.
    // The text goes in through Mail's own Paste command, which acts on the focused element, so the
    // focus has to be set first; the caret then goes back to the start.
    const auto body = world.mail->elementID(coordinator->mail().detector().target()->body);
    world.mail->focus(body);
    ASSERT_EQ(world.mail->performAction(world.mail->element(world.mail->menuItem(u"Paste"_s)), AXAction::press),
              AXError::success);
    world.mail->setSelection(body, {0, 0});

    coordinator->quickReply().openQuickReply(true, std::nullopt);
    settle();
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr) << "no panel for the disposable draft";
    EXPECT_EQ(coordinator->insertionCheckStatus(), selfCheckVerdict::passed);
    EXPECT_EQ(coordinator->settingsSection(), u"Preferences"_s);

    // Pending again: the shortcut in another draft opens the panel.
    defaults.setBool(insertionCheck::pendingKey, true);
    // The mark is set once more, but the ordinary reply has the focus now. A pending check must
    // not swallow the shortcut there, so a panel is expected this time.
    world.mail->focusWindow(window.window);
    returnToMail();
    coordinator->quickReply().openQuickReply(true, std::nullopt);
    EXPECT_NE(coordinator->quickReply().mailReply(), nullptr);
}

TEST_F(AppCoordinatorQuickReplyTest, DraftReplyFromThePopoverBringsMailForwardOrOpensANewEmail)
{
    startBesideReply();
    // The popover opened over another application.
    launchFinder();
    // The popover's command goes by this remembered value and not by what is in front when it is
    // chosen. With false a new e-mail opens and Mail stays behind, although it is running and has
    // a draft open.
    coordinator->setMenuMailActive(false);
    coordinator->quickReply().draftReplyFromPopover(coordinator->menuMailActive());
    settle();
    ASSERT_NE(coordinator->composer(), nullptr);
    EXPECT_TRUE(coordinator->composer()->window()->isVisible());
    EXPECT_FALSE(world.mail->isFrontmost());
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);

    // Opened over Mail: Mail comes forward and the reply is read.
    coordinator->setMenuMailActive(true);
    // Mail is not in front at this point either, so the remembered value is what makes the
    // difference. Now Mail has to come forward, and the new e-mail from the first part gives way
    // to the panel.
    coordinator->quickReply().draftReplyFromPopover(coordinator->menuMailActive());
    settle();
    ASSERT_NE(coordinator->quickReply().mailReply(), nullptr);
    EXPECT_TRUE(session().source().has_value());
    EXPECT_FALSE(coordinator->composer()->window()->isVisible());

    // Mail will not come: the settings window steps aside and the panel says so.
    coordinator->showSettings();
    // The refusal is set after the settings window was opened, so that both effects can be seen in
    // one call: the window steps aside, and the panel explains why no draft was read.
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), true);
    coordinator->quickReply().draftReplyFromPopover(coordinator->menuMailActive());
    settle();
    EXPECT_FALSE(coordinator->settingsWindow()->isVisible());
    EXPECT_EQ(session().readError(), QuickReplyController::mailNotForwardMessage);
    EXPECT_TRUE(panelShown());
}

TEST_F(AppCoordinatorQuickReplyTest, TheSettingsCommandTestsPauseAndMailItself)
{
    startBesideReply();
    coordinator->setPaused(true);
    // While paused this command does nothing: there is no panel and no new e-mail.
    coordinator->quickReply().openReplyAssistantFromSettings();
    settle();
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
    EXPECT_EQ(coordinator->composer(), nullptr);
    coordinator->setPaused(false);

    coordinator->quickReply().openReplyAssistantFromSettings();
    settle();
    ASSERT_NE(coordinator->quickReply().mailReply(), nullptr);
    EXPECT_TRUE(session().source().has_value());

    // Unlike the popover's command, it leaves the popover alone.
    launchFinder();
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), true);
    coordinator->menu()->showPopover();
    coordinator->quickReply().openReplyAssistantFromSettings();
    settle();
    EXPECT_TRUE(coordinator->menu()->popoverShown());
    EXPECT_EQ(session().readError(), QuickReplyController::mailNotForwardMessage);
    // Lifted before Mail quits, so that the new e-mail below comes from Mail not running and not
    // from a refused focus.
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), false);

    world.mail->quit();
    coordinator->quickReply().openReplyAssistantFromSettings();
    ASSERT_NE(coordinator->composer(), nullptr);
    EXPECT_TRUE(coordinator->composer()->window()->isVisible());
}

TEST_F(AppCoordinatorQuickReplyTest, ReplyToOpenMailDraftAnchorsToTheDraftOrSaysWhy)
{
    startBesideReply();
    coordinator->setPaused(true);
    coordinator->quickReply().openMailDraftFromMenu(false);
    settle();
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
    coordinator->setPaused(false);

    // A readable draft: anchored and read, asked for, not drafting by itself.
    launchFinder();
    coordinator->quickReply().openMailDraftFromMenu(false);
    settle();
    ASSERT_NE(coordinator->quickReply().mailReply(), nullptr);
    EXPECT_TRUE(session().source().has_value());
    EXPECT_FALSE(session().isAutomaticallyDrafting());
    EXPECT_TRUE(coordinator->mail().pasteTarget().has_value());

    // The panel's choices go along only when asked to keep them.
    MailReplySession::Edits edits;
    edits.answer = u"Decline politely"_s;
    session().apply(edits);
    // The argument decides what happens to the panel's choices: true carries "Decline politely"
    // over to the new reading, and false, just below, starts with an empty answer.
    coordinator->quickReply().openMailDraftFromMenu(true);
    settle();
    EXPECT_EQ(session().shortAnswer(), u"Decline politely"_s);
    coordinator->quickReply().openMailDraftFromMenu(false);
    settle();
    EXPECT_EQ(session().shortAnswer(), QString());

    // No trust: the Accessibility message with its request.
    world.mail->setTrusted(false);
    coordinator->quickReply().openMailDraftFromMenu(false);
    settle();
    EXPECT_EQ(session().readError(), QuickReplyController::accessibilityRequiredMessage);
    EXPECT_TRUE(session().accessibilityRequired());
    // Given back at once, or the parts below would end in the Accessibility message instead of
    // their own.
    world.mail->setTrusted(true);

    // Mail will not come.
    launchFinder();
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), true);
    coordinator->quickReply().openMailDraftFromMenu(false);
    settle();
    EXPECT_EQ(session().readError(), QuickReplyController::mailNotForwardMessage);
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), false);

    // Mail's viewer in front: told at once, no window wait.
    world.mail->closeWindow(window.window);
    // A viewer on an empty mailbox with nothing selected. The text expected below differs from the
    // one given when a window wait runs out: it names the command to choose again.
    world.mail->openViewer({world.mail->addMailbox({u"Inbox"_s, QString()}), {}});
    returnToMail();
    coordinator->quickReply().openMailDraftFromMenu(false);
    settle();
    EXPECT_EQ(session().readError(),
              u"Open a reply or compose window in Mail, then choose Reply to open Mail draft again."_s);
    EXPECT_FALSE(coordinator->quickReply().composeReadRunning());

    // Mail not running: a new e-mail.
    world.mail->quit();
    coordinator->quickReply().openMailDraftFromMenu(false);
    settle();
    ASSERT_NE(coordinator->composer(), nullptr);
    EXPECT_TRUE(coordinator->composer()->window()->isVisible());
}

// --- The panel and Mail's focus ---

TEST_F(AppCoordinatorQuickReplyTest, ThePanelHidesAwayFromMailAndComesBackBesideItsUnchangedDraft)
{
    startBesideReply();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    ASSERT_TRUE(panelShown());
    ASSERT_TRUE(coordinator->mail().pasteTarget().has_value());

    // The program's own window in front changes nothing.
    world.workspace->activate(world.workspace->currentApplication().processIdentifier);
    // The tests call this themselves after each change of the front application; the panel's
    // visibility is brought in line with Mail here.
    coordinator->refreshState();
    EXPECT_TRUE(panelShown());

    // Another application: hidden, the presentation renewed.
    const QUuid presentation = coordinator->quickReply().composePresentationID();
    launchFinder();
    coordinator->refreshState();
    EXPECT_FALSE(panelShown());
    // Hidden and closed are different states. A hidden panel may come back with its draft, while
    // one that is no longer presented, as at the end of this test, does not return by itself.
    EXPECT_TRUE(panel().visibility().isHidden());
    EXPECT_NE(coordinator->quickReply().composePresentationID(), presentation);

    // Back to the unchanged draft: shown again within the wait.
    returnToMail();
    coordinator->refreshState();
    settle();
    EXPECT_TRUE(panelShown());

    // Away again, the body edited meanwhile: closed on return.
    launchFinder();
    coordinator->refreshState();
    // Text is put before the old body while Mail is behind. The window is still the same on
    // return, so the changed body is the reason for the panel not to come back.
    world.mail->setText(window.body, u"Changed while away. "_s + world.mail->text(window.body));
    returnToMail();
    coordinator->refreshState();
    settle();
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(panel().visibility().isPresented());
}

TEST_F(AppCoordinatorQuickReplyTest, ThePanelClosesForAnotherMailWindowOrWhenMailQuits)
{
    startBesideReply();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    launchFinder();
    coordinator->refreshState();
    ASSERT_TRUE(panel().visibility().isHidden());
    // The new reply takes Mail's focus from the panel's draft. The check after the refresh needs
    // no settle(): a different window closes the hidden panel at once.
    world.mail->openCompose(SimulatedMail::ComposeSetup::reply(test::SimulatedMailWorld::sampleMessage(),
                                                               {u"Ann Example"_s, u"ann@example.com"_s}));
    returnToMail();
    coordinator->refreshState();
    EXPECT_FALSE(panel().visibility().isPresented());

    // Shown, then Mail quits.
    world.mail->focusWindow(window.window);
    // The first draft has the focus again and the panel is opened anew, so this part starts from a
    // shown panel and not from the closed one above.
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    ASSERT_TRUE(panelShown());
    world.mail->quit();
    coordinator->refreshState();
    EXPECT_FALSE(panelShown());
}

TEST_F(AppCoordinatorQuickReplyTest, ADemonstrationPanelIgnoresMailsFocus)
{
    startBesideReply();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    // The same steps hide an ordinary panel, as the test of the hidden panel shows; the
    // demonstration flag is the only difference.
    session().setIsDemo(true);
    launchFinder();
    coordinator->refreshState();
    EXPECT_TRUE(panelShown());
}

TEST_F(AppCoordinatorQuickReplyTest, APanelForASelectedMessageFollowsMailsSelection)
{
    // Both messages come from the same sample, and the first is selected. The panel belongs to one
    // selected message, not to a draft window.
    const auto inbox = world.openInbox({test::SimulatedMailWorld::sampleMessage(), test::SimulatedMailWorld::sampleMessage()}, {0});
    make();
    start();
    returnToMail();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    EXPECT_TRUE(test::waitUntil([this] { return !session().loading(); }, 10s));
    ASSERT_TRUE(session().source().has_value());
    const auto waitForResume = [this] {
        // Waits in real time, up to 3 s, because Mail's scripts answer from a worker. Leaving the
        // hidden state may mean shown again or closed, so this only waits; the check after it
        // decides which of the two is right.
        test::waitUntil([this] {
            test::processEvents();
            return !coordinator->quickReply().mailReply() || panel().visibility().state != MailReplyVisibility::State::hidden;
        }, 3s);
    };

    launchFinder();
    coordinator->refreshState();
    ASSERT_TRUE(panel().visibility().isHidden());
    returnToMail();
    coordinator->refreshState();
    waitForResume();
    EXPECT_TRUE(panelShown()) << "the same message is still selected";

    launchFinder();
    coordinator->refreshState();
    world.mail->selectMessages(inbox.viewer.window, {inbox.messages[1]});
    returnToMail();
    coordinator->refreshState();
    waitForResume();
    EXPECT_FALSE(panel().visibility().isPresented()) << "another message is selected";
}

TEST_F(AppCoordinatorQuickReplyTest, AFreshReplyOpensThePanelByItselfOncePerWindow)
{
    startBesideReply(true);
    settle();
    ASSERT_NE(coordinator->quickReply().mailReply(), nullptr);
    EXPECT_TRUE(panelShown());
    ASSERT_TRUE(session().source().has_value());
    // Copied before the panel closes, because the session's target is replaced by the second draft
    // further down.
    const QUuid first = session().composeTarget()->sessionID;
    EXPECT_TRUE(coordinator->quickReply().automaticReplyOpening().hasPresented(first));
    EXPECT_FALSE(session().isAutomaticallyDrafting()) << "drafting by itself is off by default";

    // Not again for the same window.
    panel().window()->close();
    // Makes the detector report the same draft once more. The panel has to stay closed, since this
    // window is already marked as presented.
    coordinator->mail().detector().update(true);
    settle();
    EXPECT_FALSE(panelShown());

    // A second fresh reply replaces the idle, empty panel.
    const auto second = world.mail->openCompose(SimulatedMail::ComposeSetup::reply(
        test::SimulatedMailWorld::sampleMessage(), {u"Ann Example"_s, u"ann@example.com"_s}));
    coordinator->mail().detector().update(true);
    settle();
    EXPECT_TRUE(panelShown());
    EXPECT_NE(session().composeTarget()->sessionID, first);

    // Once Mail reports the first window closed, it may open again.
    world.mail->closeWindow(window.window);
    // Delivers Mail's report of the closed window. The mark goes with the window, so the list of
    // presented drafts does not keep those that are gone.
    test::processEvents();
    settle();
    EXPECT_FALSE(coordinator->quickReply().automaticReplyOpening().hasPresented(first));
    (void)second;
}

TEST_F(AppCoordinatorQuickReplyTest, EveryGateOfTheAutomaticOpeningRefusesSilently)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    // Each entry puts one obstacle in place. They are functions rather than values because most
    // need the coordinator, which is made anew in every round.
    const Case cases[] = {
        {"paused", [this] { coordinator->setPaused(true); }},
        {"preference off", [this] { setPreferences([](ReplyPreferences& value) { value.autoOpenMailReplies = false; }); }},
        {"a composer window open",
         [this] {
             coordinator->openNewEmail();
             returnToMail();
         }},
        {"the welcome window shown", [this] { coordinator->showWelcome(false); }},
        {"a sheet over the draft", [this] { world.mail->addSheet(window.window); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // startBesideReply() is not used here, as the obstacle has to be in place between make()
        // and start(). Once started, the coordinator could open the panel before the obstacle was
        // there.
        window = world.openReply();
        recordVerifiedMailBuild();
        make();
        c.setUp();
        start();
        returnToMail();
        coordinator->mail().detector().update(true);
        settle();
        EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
        destroy();
        world.mail->closeWindow(window.window);
    }
}

TEST_F(AppCoordinatorQuickReplyTest, ADraftNotReadyIsExaminedAgainEightTimesAtMost)
{
    startBesideReply();
    setPreferences([](ReplyPreferences& value) { value.autoOpenMailReplies = true; });
    // The caret sits in the To field: the draft is not ready.
    world.mail->focus(window.to);
    // Counts how often the detector reports from here on. It is created after the focus has moved,
    // so that earlier reports do not count.
    QSignalSpy rereads(&coordinator->mail().detector(), &ComposeSessionDetector::changed);
    coordinator->mail().detector().update(true);
    // 20 steps of 200 ms make 4 s. Eight re-checks at that interval need 1.6 s, so they have ended
    // well before the loop does.
    for (int step = 0; step < 20; ++step) {
        world.clock.advance(200ms);
        test::processEvents();
    }
    EXPECT_EQ(coordinator->quickReply().mailReply(), nullptr);
    // At least eight and not exactly eight, because the update asked for above may be counted as
    // well. The upper limit is checked by the second loop: another 4 s must add no report.
    EXPECT_GE(rereads.count(), 8) << "re-read every 0.2 s";
    const qsizetype afterRetries = rereads.count();
    for (int step = 0; step < 20; ++step) {
        world.clock.advance(200ms);
        test::processEvents();
    }
    EXPECT_EQ(rereads.count(), afterRetries) << "eight re-checks, and no more for this window";
}

TEST_F(AppCoordinatorQuickReplyTest, AutomaticWritingStopsWhenTheDraftChangesUnderIt)
{
    startBesideReply();
    coordinator->quickReply().openQuickReply(false, std::nullopt);
    settle();
    // Switched on only after the draft has been read, so that the quick reply above does not begin
    // to write by itself and the test decides when that starts.
    setPreferences([](ReplyPreferences& value) { value.autoDraftOnShortcut = true; });
    AccountStoreTestAccess(coordinator->ai()).setIsSignedIn(true);
    AccountStoreTestAccess(coordinator->ai()).setAIServiceStatus(AccountStore::AIServiceStatus::enabled);
    // Returns whether writing is under way right after the request. The assertion below needs
    // this: if it had not started, the later check that it stopped would pass without meaning
    // anything.
    const auto startDrafting = [this] {
        session().startAutomaticDraft(true);
        return session().isAutomaticallyDrafting();
    };

    ASSERT_TRUE(startDrafting());
    world.workspace->activate(world.workspace->currentApplication().processIdentifier);
    coordinator->refreshState();
    EXPECT_TRUE(session().isAutomaticallyDrafting()) << "the program's own window is no change";

    // Leaving Mail for another application counts as a change of the draft, although its text is
    // untouched. The writing stops and the session tells the user how to go on.
    launchFinder();
    coordinator->refreshState();
    EXPECT_FALSE(session().isAutomaticallyDrafting());
    EXPECT_EQ(session().insertionMessage(),
              u"The Mail draft changed. Automatic writing stopped; choose Draft when you are ready."_s);
}

} // namespace
