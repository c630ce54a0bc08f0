/*
 * Checks how the coordinator drives the settings window: which page it opens on, when it is built,
 * raised or hidden, how its height tracks the "Setup" page's content, and what is saved at
 * shutdown. Tests put saved values and services in place, call make() to build a coordinator from
 * them, and then use start() or showSettings() to bring the window up. From there they feed in
 * heights, resizes and page changes and read the results back from the coordinator and the real
 * window. The fit flag is the state most of the sizing checks turn on. The last test checks that
 * the pages' sources lead back to the coordinator's own stores.
 */
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/Shell/MenuBarController.h"

#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/Settings/PreferencesSources.h"
#include "Scrivla/Settings/PrivacyPermissionsSources.h"
#include "Scrivla/Welcome/WelcomeView.h"
#include "Scrivla/Welcome/WelcomeWindow.h"
#include "Platform/Notifications/InMemoryNotifications.h"
#include "tests/app/support/CoordinatorFixture.h"
#include "tests/support/FakeKeyProvider.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include <cmath>
#include <limits>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class AppCoordinatorSettingsTest : public test::CoordinatorFixture {
protected:
    // Call this only after start() or showSettings() has created the window. EXPECT_NE records a
    // failure but does not leave the function, so the dereference below still runs.
    SettingsWindow& window()
    {
        SettingsWindow* settings = coordinator->settingsWindow();
        EXPECT_NE(settings, nullptr);
        return *settings;
    }

    // The area the window is fitted into.
    static QRect fitArea() { return QGuiApplication::primaryScreen()->availableGeometry().adjusted(16, 16, -16, -16); }

    // The test reports the overview's heights instead of the view.
    void takeOverHeightReports() { window().view()->setOverviewHeightReport(nullptr); }

    // The user drags the window to another size.
    void userResize(int extraWidth)
    {
        // Only the width changes, so a later change of height must come from the fitting. The
        // events are processed before returning, so that callers can check the fit flag straight
        // away.
        SettingsWindow& settings = window();
        settings.resize(settings.width() + extraWidth, settings.height());
        test::processEvents();
    }

    bool programIsFrontmost() const
    {
        // No frontmost application counts as false. The match is by process identifier, comparing
        // the fake workspace's front application with its current one.
        const auto front = world.workspace->frontmostApplication();
        return front && front->processIdentifier == world.workspace->currentApplication().processIdentifier;
    }
};

TEST_F(AppCoordinatorSettingsTest, StartOpensTheWindowOnItsSavedPageOrOnPreferencesWhileACheckIsPending)
{
    struct Case {
        const char* name;
        // Three states: nullopt means the key is absent from the defaults, which is a different
        // case from a stored false.
        std::optional<bool> pending;
        QString expected;
    };
    const Case cases[] = {
        {"no check", std::nullopt, u"Library"_s},
        {"check pending", true, u"Preferences"_s},
        {"check not pending", false, u"Library"_s},
    };
    for (const Case& c : cases) {
        // Written again on each round, so that a page saved by the previous run cannot decide the
        // next case.
        defaults.setString(u"workspace.selectedSection.v1"_s, u"Library"_s);
        // This tests whether a value is given, not whether it is true. The "check not pending"
        // case therefore takes this branch and stores false, and still expects "Library".
        if (c.pending)
            defaults.setBool(insertionCheck::pendingKey, *c.pending);
        else
            defaults.remove(insertionCheck::pendingKey);
        make();
        // After the welcome, start opens the settings window.
        ASSERT_TRUE(coordinator->preferences().value().welcomeCompleted);
        start();
        ASSERT_NE(coordinator->settingsWindow(), nullptr) << c.name;
        EXPECT_TRUE(window().isVisible()) << c.name;
        EXPECT_EQ(coordinator->settingsSection(), c.expected) << c.name;
        EXPECT_EQ(window().view()->currentPage(), window().view()->pages().pageFor(c.expected)) << c.name;
        EXPECT_TRUE(programIsFrontmost()) << c.name;
        // Kept in a local so that the search and the end iterator it is compared with belong to
        // the same range.
        const auto tracked = dockPresence.windows();
        EXPECT_NE(std::ranges::find(tracked, &window()), tracked.end()) << c.name;
        destroy();
    }
}

TEST_F(AppCoordinatorSettingsTest, TheWindowIsBuiltOnceAndOnlyRaisedWhileVisible)
{
    make();
    coordinator->showSettings(u"Library"_s);
    SettingsWindow* first = coordinator->settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(coordinator->fitsOverviewWindow());

    // Visible: the page changes, the flag and the focused control stay.
    auto* field = new QLineEdit(first);
    // The field gives the window a focused control of its own. As a child of the window, it is
    // deleted along with it.
    field->show();
    field->setFocus();
    coordinator->showSettings(u"Account"_s);
    EXPECT_EQ(coordinator->settingsWindow(), first);
    EXPECT_EQ(coordinator->settingsSection(), u"Account"_s);
    // Set by hand to a value that "Account" would not get by itself. If showSettings() decided the
    // flag anew for a visible window, it would fall back to false and the check below would catch
    // it.
    coordinator->setFitsOverviewWindow(true);
    // Without an argument the current page is kept, which is also why "Account" is still selected
    // after the window is closed and reopened below.
    coordinator->showSettings();
    EXPECT_TRUE(coordinator->fitsOverviewWindow()) << "a visible window keeps its fit flag";
    EXPECT_EQ(first->focusWidget(), field);

    // Closed and opened again: the same window, focus cleared, flag decided anew.
    first->close();
    EXPECT_FALSE(first->isVisible());
    coordinator->showSettings();
    EXPECT_EQ(coordinator->settingsWindow(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(coordinator->settingsSection(), u"Account"_s);
    EXPECT_FALSE(coordinator->fitsOverviewWindow());
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(AppCoordinatorSettingsTest, HeightReportsAreRoundedUpAndOnlyValidOnesOnSetupCount)
{
    make();
    coordinator->showSettings(u"Library"_s);
    coordinator->overviewContentHeightChanged(400);
    EXPECT_EQ(coordinator->overviewContentHeight(), std::nullopt) << "another page's height is dropped";

    coordinator->showSettings(u"Setup"_s);
    // The view reports the shown overview's height itself.
    ASSERT_TRUE(coordinator->overviewContentHeight().has_value());
    takeOverHeightReports();
    // The view's own report is the baseline. Each invalid value must leave exactly this height in
    // place, neither clearing nor replacing it.
    const std::optional<double> reported = coordinator->overviewContentHeight();
    // NaN and infinity need their own cases: every ordered comparison with NaN is false, and
    // infinity passes a plain "greater than zero" test.
    for (const double invalid : {0.0, -20.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()}) {
        coordinator->overviewContentHeightChanged(invalid);
        EXPECT_EQ(coordinator->overviewContentHeight(), reported) << invalid;
    }
    // A valid height after the invalid ones shows that reports are still accepted; 540.2 rounds up
    // to 541, so the content is never cut off by a fraction of a pixel.
    coordinator->overviewContentHeightChanged(540.2);
    EXPECT_EQ(coordinator->overviewContentHeight(), 541.0);
}

TEST_F(AppCoordinatorSettingsTest, TheWindowFollowsTheOverviewUntilTheUserResizesIt)
{
    make();
    coordinator->showSettings(u"Setup"_s);
    SettingsWindow& settings = window();
    takeOverHeightReports();
    ASSERT_TRUE(coordinator->fitsOverviewWindow());
    const QRect area = fitArea();
    const int minimum = settings.minimumHeight();
    // The reports below go up to the minimum plus 4. On a screen without that much room they would
    // be capped by the area and the exact heights could not be checked.
    ASSERT_LT(minimum + 4, area.height()) << "the screen leaves room to fit";

    // Taller than the minimum, within the area.
    coordinator->overviewContentHeightChanged(minimum + 2.5);
    // The minimum plus 2.5 is rounded up to plus 3. This is the height inside the frame, while the
    // capped case below compares the frame's height, because the title bar has to fit on the
    // screen too.
    EXPECT_EQ(settings.height(), minimum + 3);
    EXPECT_GE(settings.frameGeometry().top(), area.top());
    // Taller than the area: as tall as the area.
    coordinator->overviewContentHeightChanged(5000);
    EXPECT_EQ(settings.frameGeometry().height(), area.height());
    EXPECT_EQ(settings.frameGeometry().top(), area.top());
    // Shorter than the minimum: the minimum.
    coordinator->overviewContentHeightChanged(100);
    EXPECT_EQ(settings.height(), minimum);

    // The user's resize ends the fitting on this page.
    userResize(30);
    // Changing the width alone is enough to end the fitting, although only the height is ever
    // fitted.
    EXPECT_FALSE(coordinator->fitsOverviewWindow());
    const QSize resized = settings.size();
    // The window ignores this report, but the coordinator still remembers it. Plus 4 differs from
    // the earlier plus 3, so the height found after returning to "Setup" proves that the latest
    // report was used.
    coordinator->overviewContentHeightChanged(minimum + 4);
    EXPECT_EQ(settings.size(), resized);

    // Another page and back: the last known height fits at once.
    coordinator->setSettingsSection(u"Library"_s);
    coordinator->setSettingsSection(u"Setup"_s);
    EXPECT_TRUE(coordinator->fitsOverviewWindow());
    EXPECT_EQ(settings.height(), minimum + 4);

    // Opening the closed window on "Setup" fits again; on another page it does not.
    userResize(-10);
    settings.close();
    coordinator->showSettings(u"Setup"_s);
    EXPECT_TRUE(coordinator->fitsOverviewWindow());
    settings.close();
    coordinator->showSettings(u"Library"_s);
    EXPECT_FALSE(coordinator->fitsOverviewWindow());
}

TEST_F(AppCoordinatorSettingsTest, AFullScreenWindowIsNotFitted)
{
    make();
    coordinator->showSettings(u"Setup"_s);
    SettingsWindow& settings = window();
    settings.setWindowState(Qt::WindowFullScreen);
    test::processEvents();
    // Switched on by hand, so that the full-screen state is what holds the fit back and not a flag
    // that happened to be off.
    coordinator->setFitsOverviewWindow(true);
    // Taken after the state change and the flag, so the comparison covers just the effect of the
    // height report.
    const QRect before = settings.geometry();
    coordinator->overviewContentHeightChanged(settings.minimumHeight() + 3);
    EXPECT_EQ(settings.geometry(), before);
}

TEST_F(AppCoordinatorSettingsTest, TheWindowStepsAsideForMailAndThePopoverUnlessASheetIsOpen)
{
    make();
    start();
    SettingsWindow& settings = window();
    ASSERT_TRUE(settings.isVisible());

    coordinator->hideSettingsForMail();
    EXPECT_FALSE(settings.isVisible());
    // A hidden window must also leave the dock's list, not merely disappear from the screen.
    EXPECT_TRUE(dockPresence.windows().empty());

    coordinator->showSettings();
    ASSERT_NE(coordinator->menu(), nullptr);
    coordinator->menu()->showPopover();
    EXPECT_FALSE(settings.isVisible()) << "the popover opening steps it aside";
    coordinator->menu()->closePopover();

    coordinator->showSettings();
    // A window-modal child dialog plays the sheet. The settings window owns it, so closing it
    // below ends the sheet without the test having to delete it.
    auto* sheet = new QDialog(&settings);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    coordinator->hideSettingsForMail();
    coordinator->hideSettingsForPopover();
    EXPECT_TRUE(settings.isVisible()) << "a window with a sheet stays";
    sheet->close();
    // The same call that was refused a moment ago now works, so the refusal lasts only as long as
    // the sheet is open.
    coordinator->hideSettingsForPopover();
    EXPECT_FALSE(settings.isVisible());
}

TEST_F(AppCoordinatorSettingsTest, StopSavesTheFrameOnlyOfAWindowThatWasEverCreated)
{
    make();
    // No window was opened in this run, so there is no frame to save and the key must stay absent.
    coordinator->stop();
    EXPECT_FALSE(defaults.dataValue(SettingsWindow::frameKey).has_value());

    defaults.setString(u"workspace.selectedSection.v1"_s, u"Library"_s);
    make();
    start();
    window().setProgramGeometry(QRect(40, 30, 770, 565));
    window().close();
    // Removes whatever has been saved up to the close, so the value found after destroy() must
    // have been written during shutdown.
    defaults.remove(SettingsWindow::frameKey);
    destroy();
    ASSERT_TRUE(defaults.dataValue(SettingsWindow::frameKey).has_value()) << "saved although closed";

    // The next run's window comes back with it.
    make();
    coordinator->showSettings();
    EXPECT_EQ(window().size(), QSize(770, 565));
}

} // namespace

// The pages read the program's own stores: the pre-draft switch, the
// desktop's notification answer, the welcome's replay, the updater and the
// maker's pages of the build's website.
TEST_F(AppCoordinatorSettingsTest, ThePagesReadTheProgramsOwnStores)
{
    // The fixture gets a plain pointer to this local, so the coordinator has to be gone before the
    // test returns. The destroy() at the end sees to that.
    test::FakeKeyProvider key;
    keys = &key;
    // The test keeps its own share of the fake, so it can change the answer while the coordinator
    // is using it.
    auto notifications = std::make_shared<platform::InMemoryNotifications>();
    services->notifications = notifications;
    // Set before make(), like the key and the notifications, so the coordinator is built with
    // these values.
    bundle = BundleInfo{{{BundleInfo::scrivlaServiceURLKey, baseURL},
                         {ProductWebPages::websiteURLKey, u"https://scrivla.example"_s}}};
    make();
    start();

    SettingsPageSources sources = coordinator->pageSources();
    ASSERT_NE(sources.predrafts, nullptr);
    EXPECT_FALSE(sources.predrafts->savedEnabled()) << "no saved state";
    int changes = 0;
    QObject::connect(sources.predrafts, &PreferencesPreDraftSource::changed, [&] { ++changes; });
    // Emitted on the coordinator's store but counted on the page's source, so one change must be
    // passed on exactly once.
    Q_EMIT coordinator->predrafts()->changed();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(coordinator->pageSources().predrafts, sources.predrafts) << "one source per run";

    const struct {
        platform::NotificationAuthorization answer;
        int status;
    } answers[] = {{platform::NotificationAuthorization::granted, 2},
                   {platform::NotificationAuthorization::refused, 1},
                   {platform::NotificationAuthorization::failed, -1}};
    for (const auto& answer : answers) {
        // The answer changes while the source stays the same, so a source that kept its first
        // answer would fail on the second round.
        notifications->authorization = answer.answer;
        ASSERT_NE(sources.notifications, nullptr);
        EXPECT_EQ(test::runTask(sources.notifications->authorizationStatus()), answer.status);
    }
    EXPECT_EQ(notifications->authorizationRequests, 0) << "reading the answer asks nobody";

    ASSERT_NE(sources.capture, nullptr);
    EXPECT_EQ(sources.capture->shortcuts(), &coordinator->capture().shortcuts());
    EXPECT_EQ(sources.capture->shortcut(), coordinator->capture().shortcut());
    // An empty shortcut clears the current one. The check below reads the coordinator's store and
    // not the source, to show that both work on the same state.
    EXPECT_TRUE(sources.capture->updateShortcut(std::nullopt));
    EXPECT_EQ(coordinator->capture().shortcut(), std::nullopt) << "the editor's change reaches the capture store";

    EXPECT_EQ(sources.aiTransparencyPage, QUrl(u"https://scrivla.example/ai-transparency/"_s));
    EXPECT_EQ(sources.privacyPolicyPage, QUrl(u"https://scrivla.example/privacy/"_s));
    EXPECT_EQ(sources.updater, nullptr) << "the updater comes after the coordinator";

    ASSERT_TRUE(sources.replayWelcome);
    sources.replayWelcome();
    ASSERT_NE(coordinator->welcome(), nullptr);
    EXPECT_TRUE(coordinator->welcome()->isVisible());
    EXPECT_EQ(coordinator->welcome()->view()->step(), 0);
    EXPECT_TRUE(coordinator->preferences().value().welcomeCompleted) << "a replay keeps every setting";
    destroy();
}
