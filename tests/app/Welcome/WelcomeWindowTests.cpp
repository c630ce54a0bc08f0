/*
 * Checks how the coordinator opens, reuses, restarts, finishes and stops the first-run welcome,
 * and when its background animation runs. Tests set stored state first, then call `make()` and
 * `start()`, because the choice between the welcome and the settings window is made from that
 * state at start. The step and the completion flag live in the preferences, which link the
 * coordinator, the view and a relaunch. `destroy()` followed by another `make()` stands for
 * quitting and launching again.
 */
#include "Scrivla/Welcome/OnboardingAnimationState.h"
#include "Scrivla/Welcome/WelcomeAllSetStep.h"
#include "Scrivla/Welcome/WelcomeView.h"
#include "Scrivla/Welcome/WelcomeWindow.h"

#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/Shortcut/ShortcutSettingsView.h"
#include "Scrivla/UI/VelmButtonStyles.h"

#include "tests/app/support/CoordinatorFixture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Starts every test with the welcome not completed; a test that needs a returning user sets the
// flag to true before `make()`.
class WelcomeWindowTest : public test::CoordinatorFixture {
protected:
    WelcomeWindowTest() { setWelcomeCompleted(false); }

    // Compares process identifiers, and answers false when the workspace reports no frontmost
    // application.
    bool programIsFrontmost() const
    {
        const auto front = world.workspace->frontmostApplication();
        return front && front->processIdentifier == world.workspace->currentApplication().processIdentifier;
    }

    // Needs `make()` first, as it goes through the coordinator. The whole value is read, changed
    // and written back, so the other preferences keep their values. An open welcome follows the
    // new step.
    void setStep(qint64 step)
    {
        ReplyPreferences value = coordinator->preferences().value();
        value.welcomeStep = step;
        coordinator->preferences().setValue(value);
    }
};

TEST_F(WelcomeWindowTest, StartOpensTheWelcomeUntilItIsCompleted)
{
    // An empty `checkPending` means the key is absent, which differs from a stored false. `page`
    // is compared only when `welcome` is false, so the first two cases leave it empty.
    struct Case {
        const char* name;
        bool completed;
        std::optional<bool> checkPending;
        bool welcome;
        QString page;
    };
    const Case cases[] = {
        {"fresh", false, std::nullopt, true, {}},
        {"fresh with a pending check", false, true, true, {}},
        {"completed", true, std::nullopt, false, u"Library"_s},
        {"completed with a pending check", true, true, false, u"Preferences"_s},
    };
    for (const Case& c : cases) {
        // Stored again on each pass so that every case begins from the same page. The last case
        // still expects Preferences, which shows that a pending check outranks the remembered
        // section once the welcome is completed.
        defaults.setString(u"workspace.selectedSection.v1"_s, u"Library"_s);
        if (c.checkPending)
            defaults.setBool(insertionCheck::pendingKey, *c.checkPending);
        else
            defaults.remove(insertionCheck::pendingKey);
        setWelcomeCompleted(c.completed);
        make();
        start();
        EXPECT_EQ(coordinator->welcome() != nullptr, c.welcome) << c.name;
        EXPECT_EQ(coordinator->settingsWindow() != nullptr, !c.welcome) << c.name;
        if (c.welcome) {
            WelcomeWindow& window = *coordinator->welcome();
            EXPECT_TRUE(window.isVisible()) << c.name;
            EXPECT_EQ(window.windowTitle(), u"Welcome to Scrivla"_s) << c.name;
            EXPECT_EQ(window.size(), QSize(880, 650)) << c.name;
            // Equal minimum and maximum sizes are what make the window impossible to resize.
            EXPECT_EQ(window.minimumSize(), window.maximumSize()) << c.name;
            EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint) << c.name;
            EXPECT_TRUE(programIsFrontmost()) << c.name;
            const auto tracked = dockPresence.windows();
            EXPECT_NE(std::ranges::find(tracked, &window), tracked.end()) << c.name;
        } else {
            EXPECT_EQ(coordinator->settingsSection(), c.page) << c.name;
        }
        // Without this the next case would run beside the coordinator and windows of the previous
        // one.
        destroy();
    }
}

TEST_F(WelcomeWindowTest, OneWindowReusedNotRecentredFocusClearedOnlyWhenNewlyShown)
{
    make();
    start();
    WelcomeWindow* first = coordinator->welcome();
    ASSERT_NE(first, nullptr);
    first->move(first->pos() + QPoint(37, 21));
    // Read back after the move rather than computed, so the later comparison uses the position the
    // window really took.
    const QPoint moved = first->pos();
    // A focused child serves as the probe: it must keep the focus while the window stays open, and
    // lose it once the window is closed and shown again. The window owns it as its parent.
    auto* field = new QLineEdit(first);
    field->show();
    field->setFocus();

    coordinator->showWelcome(false);
    EXPECT_EQ(coordinator->welcome(), first);
    EXPECT_EQ(first->focusWidget(), field);

    first->close();
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(first->animation().isAnimating());
    coordinator->showWelcome(false);
    EXPECT_EQ(coordinator->welcome(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->pos(), moved);
    EXPECT_EQ(first->focusWidget(), nullptr);
}

TEST_F(WelcomeWindowTest, ARestartOpensTheFirstStepAndKeepsCompletion)
{
    setWelcomeCompleted(true);
    make();
    start();
    // A step other than 0, so that the restart has something to reset.
    setStep(6);
    coordinator->showWelcome(true);
    EXPECT_EQ(coordinator->preferences().value().welcomeStep, 0);
    EXPECT_TRUE(coordinator->preferences().value().welcomeCompleted);
    ASSERT_NE(coordinator->welcome(), nullptr);
    EXPECT_EQ(coordinator->welcome()->view()->step(), 0);
}

// The last step as a new user meets it: the program's own shortcut card and
// capture row, signed out, in the window's fixed size.
TEST_F(WelcomeWindowTest, TheLastStepShowsWholeWithItsSignInButton)
{
    make();
    start();
    setStep(6);
    WelcomeView& view = *coordinator->welcome()->view();
    // Lets the step change and its layout take effect before anything is looked up or measured.
    test::processEvents();
    auto* step = view.findChild<WelcomeAllSetStep*>();
    ASSERT_NE(step, nullptr);
    // The optional rows must be present, or a shorter step would pass the fit checks below without
    // proving anything.
    ASSERT_TRUE(step->captureRow()->isVisibleTo(step)) << "the capture shortcut is set on a new machine";
    ASSERT_NE(step->findChild<ShortcutSettingsView*>(), nullptr);
    ASSERT_TRUE(step->signInButton()->isVisibleTo(step));
    // A scroll bar maximum of 0 means the content is no taller than the viewport.
    EXPECT_EQ(view.stepArea()->verticalScrollBar()->maximum(), 0);
    const QWidget* viewport = view.stepArea()->viewport();
    // Mapped into the viewport's coordinates, because the button's own position is relative to its
    // parent.
    const QRect button(step->signInButton()->mapTo(viewport, QPoint(0, 0)), step->signInButton()->size());
    EXPECT_TRUE(viewport->rect().contains(button)) << "the sign-in button shows without scrolling";
}

TEST_F(WelcomeWindowTest, FinishingOpensSetupAndARelaunchResumesTheStoredStep)
{
    make();
    start();
    setStep(3);
    // Closing early must not count as completing, so the relaunch below shows the welcome again.
    coordinator->welcome()->close();
    destroy();

    // A relaunch: the welcome again, on step 3.
    make();
    start();
    ASSERT_NE(coordinator->welcome(), nullptr);
    EXPECT_EQ(coordinator->welcome()->view()->step(), 3);

    setStep(6);
    // Step 6 is the last, so advancing from it finishes: completion is stored, the welcome hides
    // and settings open on Setup.
    coordinator->welcome()->view()->advance();
    EXPECT_TRUE(coordinator->preferences().value().welcomeCompleted);
    EXPECT_FALSE(coordinator->welcome()->isVisible());
    ASSERT_NE(coordinator->settingsWindow(), nullptr);
    EXPECT_TRUE(coordinator->settingsWindow()->isVisible());
    EXPECT_EQ(coordinator->settingsSection(), u"Setup"_s);
}

TEST_F(WelcomeWindowTest, StopClosesTheWindow)
{
    make();
    start();
    WelcomeWindow* window = coordinator->welcome();
    ASSERT_TRUE(window->isVisible());
    coordinator->stop();
    // Reads the pointer taken before `stop()`, so the window must be hidden there and not yet
    // deleted.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WelcomeWindowTest, TheWavesMoveOnlyWhileTheWindowCanBeSeenAndTheProgramIsActive)
{
    make();
    start();
    WelcomeWindow& window = *coordinator->welcome();
    // Exposure arrives through the event loop, and the native handle can be null at first, so both
    // are awaited before the animation is judged.
    ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    services->activation->announceActivation();
    EXPECT_TRUE(window.animation().isAnimating());

    services->activation->announceResignation();
    EXPECT_FALSE(window.animation().isAnimating());
    services->activation->announceActivation();
    EXPECT_TRUE(window.animation().isAnimating());

    window.showMinimized();
    test::processEvents();
    EXPECT_FALSE(window.animation().isAnimating());
    window.showNormal();
    test::processEvents();
    window.updateAnimation();
    // Compared with the actual exposure instead of true, since the restored window may not be
    // exposed again yet.
    EXPECT_EQ(window.animation().isAnimating(), window.windowHandle()->isExposed());

    // Every write tells, also an unchanged value.
    int writes = 0;
    QObject::connect(&window.animation(), &OnboardingAnimationState::changed, &window, [&] { ++writes; });
    window.updateAnimation();
    window.updateAnimation();
    EXPECT_EQ(writes, 2);

    window.close();
    EXPECT_FALSE(window.animation().isAnimating());
    // Activation alone must not restart the waves of a closed window.
    services->activation->announceActivation();
    EXPECT_FALSE(window.animation().isAnimating());
}

} // namespace
