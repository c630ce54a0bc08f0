#include "Platform/Accessibility/AXNames.h"
#include "Scrivla/Mail/InsertionCheck.h"
#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "ScrivlaCore/Compose/ComposeReadiness.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/MailInsertionFixture.h"
#include "ScrivlaCore/Compose/SelectedMailReader.h"

#include "tests/app/support/CoordinatorFixture.h"
#include "tests/support/CheckedScripting.h"
#include "tests/support/MailExchangeEnd.h"

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString reply = u"Thanks, Thursday works for me."_s;

class AppCoordinatorInsertionTest : public test::CoordinatorFixture {
protected:
    // A reply draft in front whose paste target the coordinator saved.
    NativePasteTarget openDraftWithTarget()
    {
        window = world.openReply();
        recordVerifiedMailBuild();
        make();
        coordinator->mail().detector().update(true);
        EXPECT_TRUE(coordinator->mail().detector().target().has_value());
        const NativePasteTarget target = test::runTaskOnClock(
            coordinator->mail().inserter().prepareNativePasteTarget(*coordinator->mail().detector().target(),
                                                                    world.mail->text(window.body),
                                                                    CancellationToken()),
            world.clock);
        coordinator->mail().adoptPasteTarget(target);
        draftBefore = world.mail->text(window.body);
        return target;
    }

    ReplyInsertionOutcome insert(const ComposeSnapshot& snapshot, const QString& text = reply)
    {
        return test::runTaskOnClock(coordinator->mail().insertReply(text, snapshot), world.clock);
    }

    qint32 launchFinder()
    {
        return world.workspace
            ->launch(RunningApplication{0, u"com.apple.finder"_s, u"Finder"_s, std::nullopt, QUrl(), std::nullopt},
                     true)
            .processIdentifier;
    }

    void bringProgramForward()
    {
        world.workspace->activate(world.workspace->currentApplication().processIdentifier);
    }

    // Runs the coordinator's own tasks to their end on the test clock.
    void finishTasks()
    {
        for (int turn = 0; turn < 1000 && coordinator->runningTaskCount() > 0; ++turn) {
            // A script under way answers from the reader's thread without the clock moving.
            if (test::waitUntil([this] { return coordinator->runningTaskCount() == 0; }, 20ms))
                break;
            if (const std::optional<Duration> next = world.clock.nextTimerIn())
                world.clock.advance(*next);
        }
        EXPECT_EQ(coordinator->runningTaskCount(), 0u);
    }

    SimulatedMail::ComposeWindow window;
    QString draftBefore;
};

// Runs `task` to its end on the test clock while Mail's scripts answer from
// the reader's worker thread.
template <typename T>
T runWithScripts(QCoro::Task<T>&& task, TestClock& clock)
{
    test::StartedTask<T> started(std::move(task));
    for (int turn = 0; turn < 10'000 && !started.done(); ++turn) {
        // A script under way answers without the clock moving.
        if (test::waitUntil([&] { return started.done(); }, 5ms))
            break;
        if (const std::optional<Duration> next = clock.nextTimerIn())
            clock.advance(*next);
    }
    return started.get();
}

template <typename E>
std::optional<typename E::Case> caseThrown(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& error) {
        return error.code();
    } catch (const Error& other) {
        ADD_FAILURE() << "another error was thrown: " << other.message().toStdString();
        return std::nullopt;
    } catch (...) {
        ADD_FAILURE() << "another error was thrown";
        return std::nullopt;
    }
    ADD_FAILURE() << "nothing was thrown";
    return std::nullopt;
}

TEST_F(AppCoordinatorInsertionTest, MailComesForwardWithinThirtyChecks)
{
    world.openReply();
    make();
    // Already in front: at once, without asking Mail.
    const Duration before = world.clock.uptime();
    EXPECT_TRUE(test::runTaskOnClock(coordinator->mail().bringMailForward(), world.clock));
    EXPECT_EQ(world.clock.uptime(), before);
    EXPECT_TRUE(world.workspace->yieldedActivations().empty());

    // Behind Finder: asked to come, and it does.
    launchFinder();
    EXPECT_TRUE(test::runTaskOnClock(coordinator->mail().bringMailForward(), world.clock));
    EXPECT_TRUE(world.mail->isFrontmost());
    EXPECT_EQ(world.workspace->yieldedActivations(), std::vector<qint32>{world.mail->processIdentifier()});

    // Refusing: false after thirty sleeps of 50 ms.
    launchFinder();
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), true);
    const Duration refusedFrom = world.clock.uptime();
    EXPECT_FALSE(test::runTaskOnClock(coordinator->mail().bringMailForward(), world.clock));
    EXPECT_EQ(world.clock.uptime() - refusedFrom, Duration(1500ms));

    // Mail quitting or the assistant pausing during the wait: false at the next check.
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "paused" : "Mail quits");
        if (!world.mail->isRunning())
            world.mail->launch(false);
        launchFinder();
        world.workspace->setRefusesActivation(world.mail->processIdentifier(), true);
        test::StartedTask<bool> waiting(coordinator->mail().bringMailForward());
        world.clock.advance(100ms);
        test::processEvents();
        ASSERT_FALSE(waiting.done());
        const Duration stoppedAt = world.clock.uptime();
        if (pause)
            coordinator->setPaused(true);
        else
            world.mail->quit();
        world.clock.advance(50ms);
        test::processEvents();
        ASSERT_TRUE(waiting.done());
        EXPECT_FALSE(waiting.get());
        EXPECT_EQ(world.clock.uptime(), stoppedAt + Duration(50ms));
        coordinator->setPaused(false);
    }

    // No Mail at all.
    world.mail->quit();
    EXPECT_FALSE(test::runTaskOnClock(coordinator->mail().bringMailForward(), world.clock));
}

TEST_F(AppCoordinatorInsertionTest, TheGuardsRefuseBeforeAnythingIsPastedAndKeepTheSavedTarget)
{
    const NativePasteTarget saved = openDraftWithTarget();
    const ComposeSnapshot snapshot = saved.target.snapshot;
    ComposeSnapshot otherSession = snapshot;
    otherSession.sessionID = QUuid::createUuid();
    struct Case {
        const char* name;
        std::function<void()> setUp;
        ComposeSnapshot snapshot;
        QString message;
        std::function<void()> tearDown;
    };
    const std::vector<Case> cases{
        {"paused", [this] { coordinator->setPaused(true); }, snapshot,
         u"Assistant paused. Resume before inserting."_s, [this] { coordinator->setPaused(false); }},
        {"another application in front", [this] { launchFinder(); }, snapshot,
         u"Return to your Mail draft before inserting this reply."_s, [this] { world.mail->activate(); }},
        {"a snapshot of another session", {}, otherSession,
         u"Open the shortcut again with the cursor in your Mail reply."_s, {}},
        {"Mail does not come forward",
         [this] {
             bringProgramForward();
             world.workspace->setRefusesActivation(world.mail->processIdentifier(), true);
         },
         snapshot, u"Mail could not take focus. Use Copy reply or bring the intended draft forward and recheck it."_s,
         [this] {
             world.workspace->setRefusesActivation(world.mail->processIdentifier(), false);
             world.mail->activate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setUp)
            c.setUp();
        EXPECT_EQ(insert(c.snapshot), ReplyInsertionOutcome::notInserted(c.message));
        EXPECT_EQ(coordinator->mail().pasteTarget(), saved);
        EXPECT_EQ(world.mail->pasteCommandCount(), 0);
        if (c.tearDown)
            c.tearDown();
    }

    // Pausing while Mail is brought forward.
    bringProgramForward();
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), true);
    test::StartedTask<ReplyInsertionOutcome> inserting(coordinator->mail().insertReply(reply, snapshot));
    world.clock.advance(100ms);
    test::processEvents();
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), false);
    world.mail->activate();
    coordinator->setPaused(true);
    world.clock.advance(50ms);
    test::processEvents();
    ASSERT_TRUE(inserting.done());
    EXPECT_EQ(inserting.get(), ReplyInsertionOutcome::notInserted(u"Insertion cancelled before Paste."_s));
    EXPECT_EQ(world.mail->pasteCommandCount(), 0);
    coordinator->setPaused(false);

    // No saved target at all.
    make();
    EXPECT_EQ(insert(snapshot),
              ReplyInsertionOutcome::notInserted(u"Open the shortcut again with the cursor in your Mail reply."_s));
}

TEST_F(AppCoordinatorInsertionTest, AReadingIsPastedOnceAndTheProgramInFrontDoesNotStopIt)
{
    const NativePasteTarget saved = openDraftWithTarget();
    // The panel (this program) is in front: Mail is brought forward and the reply goes in.
    bringProgramForward();
    EXPECT_EQ(insert(saved.target.snapshot), ReplyInsertionOutcome::inserted());
    EXPECT_EQ(world.mail->text(window.body), reply + draftBefore);
    EXPECT_EQ(coordinator->mail().pasteTarget(), std::nullopt);

    EXPECT_EQ(insert(saved.target.snapshot),
              ReplyInsertionOutcome::notInserted(u"Open the shortcut again with the cursor in your Mail reply."_s));
    EXPECT_EQ(world.mail->pasteCommandCount(), 1);
}

TEST_F(AppCoordinatorInsertionTest, WhatTheDetectorAnswersBecomesTheOutcome)
{
    // Paste pressed, the reply never arrives.
    {
        const NativePasteTarget saved = openDraftWithTarget();
        world.mail->setPasteFault(SimulatedMail::PasteFault::dropped);
        EXPECT_EQ(insert(saved.target.snapshot),
                  ReplyInsertionOutcome::needsInspection(QString::fromUtf8(
                      "Paste requested. Inspect your Mail draft before trying again; use Ctrl+Z in Mail if needed.")));
        EXPECT_EQ(coordinator->mail().pasteTarget(), std::nullopt);
    }
    // Refused before Paste: too large, or the user typed meanwhile.
    {
        world.mail->setPasteFault(SimulatedMail::PasteFault::none);
        const NativePasteTarget saved = openDraftWithTarget();
        const int pastes = world.mail->pasteCommandCount();
        EXPECT_EQ(insert(saved.target.snapshot, QString(NativePasteInserter::largestReply + 1, u'a')),
                  ReplyInsertionOutcome::notInserted(
                      u"This response is too large to insert safely. No reply was pasted. Retry your choice, or use Copy reply."_s));
        EXPECT_EQ(coordinator->mail().pasteTarget(), saved);
        world.mail->typeText(u"Hello there, "_s);
        EXPECT_EQ(insert(saved.target.snapshot),
                  ReplyInsertionOutcome::notInserted(
                      u"Mail changed or lost its insertion point. Nothing was pasted. Check the draft and retry, or copy this reply."_s));
        EXPECT_EQ(world.mail->pasteCommandCount(), pastes);
    }

    // The mapping of thrown errors, Paste requested or not.
    const auto outcome = [](auto error, bool requested) {
        return MailDraftAccess::insertionFailure(std::make_exception_ptr(error), requested);
    };
    const QString stale = userMessage(InsertionRefusalCase::staleSession);
    const QString sheet = userMessage(InsertionRefusalCase::modalSheet);
    EXPECT_EQ(outcome(InsertionRefusal(InsertionRefusalCase::modalSheet), true),
              ReplyInsertionOutcome::needsInspection(sheet + u" Inspect Mail before trying again."_s));
    EXPECT_EQ(outcome(InsertionRefusal(InsertionRefusalCase::staleSession), true),
              ReplyInsertionOutcome::needsInspection(stale + u" Inspect Mail before trying again."_s));
    EXPECT_EQ(outcome(GenericError(u"lost"_s), true),
              ReplyInsertionOutcome::needsInspection(
                  u"Mail could not confirm the insertion point. Inspect Mail before trying again."_s));
    EXPECT_EQ(outcome(GenericError(u"lost"_s), false),
              ReplyInsertionOutcome::notInserted(
                  u"Mail could not confirm the insertion point. No reply was pasted. Retry your choice, or use Copy reply."_s));
    EXPECT_EQ(outcome(InsertionRefusal(InsertionRefusalCase::modalSheet), false),
              ReplyInsertionOutcome::notInserted(sheet + u" No reply was pasted. Retry your choice, or use Copy reply."_s));
}

TEST_F(AppCoordinatorInsertionTest, TheRecheckRereadsTheSameDraftOfTheSameMail)
{
    const NativePasteTarget saved = openDraftWithTarget();
    ComposeSnapshot otherProcess = saved.target.snapshot;
    otherProcess.processID += 1;
    EXPECT_EQ(caseThrown<InsertionRefusal>([&] {
                  test::runTaskOnClock(coordinator->mail().recheckMailTarget(otherProcess, true), world.clock);
              }),
              InsertionRefusalCase::noCompose);

    launchFinder();
    EXPECT_EQ(caseThrown<InsertionRefusal>([&] {
                  test::runTaskOnClock(coordinator->mail().recheckMailTarget(saved.target.snapshot, true), world.clock);
              }),
              InsertionRefusalCase::bodyNotFocused);

    // From the panel: the draft is brought forward and read again.
    bringProgramForward();
    world.mail->setSelection(window.body, {0, 0});
    const ComposeSnapshot fresh
        = test::runTaskOnClock(coordinator->mail().recheckMailTarget(saved.target.snapshot, true), world.clock);
    EXPECT_EQ(fresh.sessionID, saved.target.snapshot.sessionID);
    ASSERT_TRUE(coordinator->mail().pasteTarget().has_value());
    EXPECT_EQ(coordinator->mail().pasteTarget()->target.snapshot, fresh);
    EXPECT_EQ(coordinator->quickReply().replyWindowAnchor(),
              QuickReplyController::ReplyWindowAnchor(world.mail->processIdentifier(), saved.target.window));
}

TEST_F(AppCoordinatorInsertionTest, AReplyOpenedForTheSelectedMessageBecomesThePasteTarget)
{
    const auto inbox = world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
    recordVerifiedMailBuild();
    make();
    SelectedMailReader reader(world.mail);
    const SelectedMailMessage message = test::runTask(reader.read());

    const ComposeSnapshot snapshot = runWithScripts(coordinator->quickReply().openReplyInMail(message), world.clock);
    const std::optional<SimulatedMail::ComposeWindow> opened
        = world.mail->composeWindow(world.mail->focusedWindow());
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(coordinator->mail().pasteTarget().has_value());
    EXPECT_EQ(coordinator->mail().pasteTarget()->target.snapshot, snapshot);
    EXPECT_EQ(coordinator->quickReply().replyWindowAnchor()->second, world.mail->element(opened->window));
    EXPECT_TRUE(coordinator->quickReply().automaticReplyOpening().hasPresented(snapshot.sessionID));

    // Mail reads nothing within 8 s.
    world.mail->focusWindow(inbox.viewer.window);
    world.mail->setMailWideFault(SimulatedMail::Fault{.error = AXError::cannotComplete});
    const Duration from = world.clock.uptime();
    EXPECT_EQ(caseThrown<ComposeReadiness::Failure>([&] {
                  runWithScripts(coordinator->quickReply().openReplyInMail(message), world.clock);
              }),
              ComposeReadiness::FailureCase::timedOut);
    EXPECT_GE(world.clock.uptime() - from, Duration(8s));
}

TEST_F(AppCoordinatorInsertionTest, EachPollOfTheNewReplyChecksWhereTheUserIs)
{
    window = world.openReply();
    recordVerifiedMailBuild();
    make();
    const auto poll = [this](const std::shared_ptr<MailDraftAccess::NewReplyTracking>& tracking) {
        return test::runTaskOnClock(coordinator->mail().readNewReplyTarget(tracking), world.clock);
    };
    const auto tracking = [this] {
        auto made = std::make_shared<MailDraftAccess::NewReplyTracking>();
        made->expectedProcess = world.mail->processIdentifier();
        return made;
    };
    const auto failure = [&](const std::shared_ptr<MailDraftAccess::NewReplyTracking>& t) {
        return caseThrown<ComposeReadiness::Failure>([&] { poll(t); });
    };

    // Paused, or a third application in front: cancelled without a message.
    coordinator->setPaused(true);
    EXPECT_THROW(poll(tracking()), CancellationError);
    coordinator->setPaused(false);
    launchFinder();
    EXPECT_THROW(poll(tracking()), CancellationError);
    // The program's own window in front: the draft changed.
    bringProgramForward();
    EXPECT_EQ(failure(tracking()), ComposeReadiness::FailureCase::contextChanged);
    world.mail->activate();
    // Mail was relaunched.
    auto stale = tracking();
    stale->expectedProcess += 1;
    EXPECT_EQ(failure(stale), ComposeReadiness::FailureCase::mailUnavailable);
    world.mail->setTrusted(false);
    EXPECT_EQ(failure(tracking()), ComposeReadiness::FailureCase::permissionRequired);
    world.mail->setTrusted(true);

    // The focused reply is tracked once; a later focus elsewhere is a change.
    auto followed = tracking();
    const std::optional<NativePasteTarget> target = poll(followed);
    ASSERT_TRUE(target.has_value());
    ASSERT_TRUE(followed->trackedWindow.has_value());
    EXPECT_EQ(followed->trackedWindow->window, world.mail->element(window.window));
    EXPECT_EQ(followed->baseline->second, world.mail->text(window.body));
    const auto other = world.mail->openCompose(SimulatedMail::ComposeSetup::reply(
        test::SimulatedMailWorld::sampleMessage(), {u"Ann Example"_s, u"ann@example.com"_s}));
    EXPECT_EQ(failure(followed), ComposeReadiness::FailureCase::contextChanged);
    EXPECT_EQ(followed->trackedWindow->window, world.mail->element(window.window));

    // Typing after the first readable state: the draft is no longer the one read.
    world.mail->focusWindow(window.window);
    world.mail->focus(window.body);
    world.mail->typeText(u"Hi Bob, "_s);
    EXPECT_EQ(caseThrown<InsertionRefusal>([&] { poll(followed); }), InsertionRefusalCase::staleSession);

    // A sheet over the reply.
    world.mail->addSheet(other.window);
    world.mail->focusWindow(other.window);
    EXPECT_EQ(caseThrown<InsertionRefusal>([&] { poll(tracking()); }), InsertionRefusalCase::modalSheet);
}

TEST_F(AppCoordinatorInsertionTest, AnEmptyValueIsReadThroughTheVisibleText)
{
    window = world.openReply();
    recordVerifiedMailBuild();
    make();
    world.mail->presentTextOnlyAsVisibleLines(window.body);
    auto tracking = std::make_shared<MailDraftAccess::NewReplyTracking>();
    tracking->expectedProcess = world.mail->processIdentifier();
    try {
        test::runTaskOnClock(coordinator->mail().readNewReplyTarget(tracking), world.clock);
    } catch (const InsertionRefusal&) {
        // Whether the caret can be placed is the inserter's; the reading is what counts here.
    }
    ASSERT_TRUE(tracking->baseline.has_value());
    EXPECT_FALSE(tracking->baseline->second.isEmpty());
}

TEST_F(AppCoordinatorInsertionTest, AnInsertionUnderWayWhenTheCoordinatorGoesPastesNothing)
{
    const NativePasteTarget saved = openDraftWithTarget();
    bringProgramForward();
    world.workspace->setRefusesActivation(world.mail->processIdentifier(), true);
    test::StartedTask<ReplyInsertionOutcome> inserting(coordinator->mail().insertReply(reply, saved.target.snapshot));
    world.clock.advance(100ms);
    test::processEvents();
    destroy();
    test::processEvents();
    ASSERT_TRUE(inserting.done());
    EXPECT_EQ(inserting.get(), ReplyInsertionOutcome::notInserted(u"Insertion cancelled before Paste."_s));
    EXPECT_EQ(world.mail->pasteCommandCount(), 0);
}

TEST_F(AppCoordinatorInsertionTest, TheSelfCheckRunsThroughTheCoordinator)
{
    world.mail->setTrusted(false);
    make();
    coordinator->prepareInsertionCheck();
    finishTasks();
    EXPECT_EQ(coordinator->insertionCheckStatus(), insertionCheckStatus::accessibilityRequired);
    EXPECT_EQ(defaults.boolValue(insertionCheck::pendingKey), std::nullopt) << "the flag is left alone";
    EXPECT_EQ(world.mail->trustPromptCount(), 1);

    world.mail->setTrusted(true);
    coordinator->prepareInsertionCheck();
    finishTasks();
    EXPECT_EQ(coordinator->insertionCheckStatus(), insertionCheckStatus::instructions);
    EXPECT_EQ(defaults.boolValue(insertionCheck::pendingKey), true);

    // The user pastes the signature and puts the caret at the start.
    coordinator->mail().detector().update(true);
    ASSERT_TRUE(coordinator->mail().detector().target().has_value());
    EXPECT_EQ(coordinator->mail().detector().target()->subject, MailInsertionFixture::subject);
    const auto body = world.mail->elementID(coordinator->mail().detector().target()->body);
    world.mail->focus(body);
    ASSERT_EQ(world.mail->performAction(world.mail->element(world.mail->menuItem(u"Paste"_s)), AXAction::press),
              AXError::success);
    world.mail->setSelection(body, {0, 0});

    coordinator->runInsertionCheck();
    finishTasks();
    EXPECT_EQ(coordinator->insertionCheckStatus(), selfCheckVerdict::passed);
    EXPECT_EQ(defaults.boolValue(insertionCheck::pendingKey), false);
    ASSERT_NE(coordinator->settingsWindow(), nullptr);
    EXPECT_TRUE(coordinator->settingsWindow()->isVisible());
    EXPECT_EQ(coordinator->settingsSection(), u"Preferences"_s);
}

// The program ends while Mail is asked to open the reply, or to create the
// insertion check's test draft, and Mail's loop stands still: the
// coordinator's end lets each exchange go at once. Mail's Apple events wait
// an hour here, so only the release ends the wait.
class AppCoordinatorEndTest : public AppCoordinatorInsertionTest {
protected:
    void SetUp() override
    {
        world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
        world.mail->setTrusted(true);
        recordVerifiedMailBuild();
        checked->patient = true;
        services->scripting = checked;
        make();
        windowsBefore = world.mail->windows().size();
    }

    // Ends the coordinator once a script waits on Mail's loop, which stands
    // still from here, and checks that the exchange went.
    void endWhileMailIsAsked()
    {
        ASSERT_TRUE(test::endWhileMailIsAsked(*world.mail, "the coordinator", nullptr, [this] { destroy(); }));
        test::processEvents();
        EXPECT_EQ(world.mail->windows().size(), windowsBefore) << "Mail opens nothing after the end";
        for (const Script& script : world.mail->receivedScripts()) {
            EXPECT_NE(script.request.kind, MailScriptKind::replyToSelectedMessage);
            EXPECT_NE(script.request.kind, MailScriptKind::createOutgoingMessage);
        }
    }

    std::shared_ptr<test::CheckedScripting> checked = std::make_shared<test::CheckedScripting>(*world.mail);
    std::size_t windowsBefore = 0;
};

TEST_F(AppCoordinatorEndTest, TheReplyBeingOpenedIsLetGo)
{
    const SelectedMailMessage message = test::runTask(SelectedMailReader(checked).read());
    // The selection is read again first; the reply script is held until the
    // loop stands still.
    checked->scriptsHeld = true;
    const int arrived = checked->scriptsArrived.load();
    test::StartedTask<ComposeSnapshot> opening(coordinator->quickReply().openReplyInMail(message));
    for (int turn = 0; turn < 1000 && checked->scriptsArrived.load() == arrived; ++turn)
        if (!test::waitUntil([&] { return checked->scriptsArrived.load() > arrived; }, 5ms))
            if (const std::optional<Duration> next = world.clock.nextTimerIn())
                world.clock.advance(*next);
    checked->scriptGate.release(1);
    ASSERT_TRUE(test::waitUntil([&] { return checked->scriptsArrived.load() == arrived + 2; }));
    checked->scriptGate.release(1);

    endWhileMailIsAsked();
    opening.wait();
    EXPECT_TRUE(test::errorThrown<CancellationError>([&] { opening.get(); }));
}

TEST_F(AppCoordinatorEndTest, TheTestDraftBeingCreatedIsLetGo)
{
    coordinator->prepareInsertionCheck();
    endWhileMailIsAsked();
}

} // namespace
