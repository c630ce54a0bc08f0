/*
 * Opens the settings window on its overview page and checks the counts, the setup card, the
 * open-reply card and the timed refresh. The fixture passes the window its data through
 * SettingsSources, a mix of fakes and real stores that run on a test clock. A test changes a
 * source, the account store or the simulated Mail, and reads the page's widgets. The window points
 * to these objects, so it has to go before them. A change of section can replace the page, which
 * is why tests ask view->page() again afterwards.
 */
#include "Scrivla/Settings/OverviewPage.h"

#include "Scrivla/Settings/OpenReplyCard.h"
#include "Scrivla/Settings/OverviewRefreshTask.h"
#include "Scrivla/Settings/PrivateAISettingsView.h"
#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/Settings/SetupLearningSource.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/PreferencesCategory.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/Usage/RecentActivitySection.h"
#include "Scrivla/Usage/RecentActivityStore.h"
#include "Scrivla/Usage/TimeSavingsMetricView.h"
#include "Scrivla/Usage/TimeSavingsStore.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/Shell/MenuBarTestSources.h"
#include "tests/app/support/AccountStoreTestAccess.h"
#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/CheckedScripting.h"
#include "tests/app/support/ViewShot.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/ScriptedReplyEngine.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QLayout>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Style learning as set by hand; turning the style on is recorded.
class FakeLearning final : public SetupLearningSource {
public:
    bool isLoading() const override { return false; }
    bool canSave() const override { return true; }
    bool secretStoreMissing() const override { return false; }
    bool isScanning() const override { return false; }
    bool useStyle() const override { return use; }
    int readyScanCount(const QDateTime&) const override { return ready; }
    void enableLearnedStyle() override
    {
        // The state changes before the signal goes out, so whoever redraws on changed already sees
        // the style as on. The counter shows how often the page asked.
        use = true;
        ++enabled;
        Q_EMIT changed();
    }
    bool use = false;
    // The number behind "2 account styles ready". The date passed to readyScanCount plays no part.
    int ready = 2;
    int enabled = 0;
};

class OverviewPageTest : public test::AuthorizedStoreFixture {
protected:
    // Set in SetUp and released in TearDown. It makes a count read "1,234" on any machine.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override
    {
        AuthorizedStoreFixture::SetUp();
        m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
        // Reports ready whatever it is asked about. Tests that sign in hand this engine to the
        // store as its private engine.
        engine->readinessFor = [](const std::optional<QString>&) { return LocalModelReadiness::ready(); };
    }
    // The window goes first, because it refers to the store and the sources. The base class tears
    // the store down while this class's members are still alive, so waiting for their destructors
    // would be too late.
    void TearDown() override
    {
        view.reset();
        m_locale.reset();
        AuthorizedStoreFixture::TearDown();
    }

    // Passes plain addresses of fixture members, which stay owned by the fixture. The simulated
    // Mail serves as both accessibility and scripting, so one change to it shows in either.
    SettingsSources sources()
    {
        return {.activity = &activity, .timeSavings = &timeSavings, .clock = &clock, .defaults = &defaults,
                .preDrafts = &preDrafts, .learning = &learning, .accessibility = world.mail.get(),
                .scripting = world.mail.get(), .activation = nullptr};
    }
    // The settings window on its overview, as the program builds it.
    OverviewPage& overview()
    {
        // The sections come from the standard page table. The window is kept in view, so a test
        // can reach its permissions and its current page later.
        view = std::make_unique<SettingsView>(coordinator, *store, *world.workspace, typography,
                                              SettingsPageTable::standard(), sources());
        view->resize(900, 760);
        view->show();
        test::processEvents();
        auto* page = qobject_cast<OverviewPage*>(view->page());
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // The default owner is the one countDrafts records for. The two have to agree, since the
    // figures are counted by owner.
    ServiceAccount account(std::optional<QString> owner = QString(64, u'd'))
    {
        return ServiceAccount{.ownerID = std::move(owner), .email = u"ada@example.com"_s, .preDraftUsage = std::nullopt};
    }
    // Each draft gets a new UUID and the owner of account(), so n drafts raise that owner's figure
    // by n.
    void countDrafts(int drafts)
    {
        for (int i = 0; i < drafts; ++i)
            timeSavings.record(DraftUsageTiming{QUuid::createUuid(), QString(64, u'd'), 0, 0},
                               u"Thanks, the report is attached."_s, QString(64, u'd'));
    }

    test::TestSettingsCoordinator coordinator;
    test::SimulatedMailWorld world;
    AppTypography typography{{}};
    // A UTC calendar keeps the day boundaries independent of the machine's time zone.
    TimeSavingsStore timeSavings{defaults, clock, [] { return UserCalendar{QCalendar(), QTimeZone::utc()}; }};
    test::FakeKeyProvider keys;
    RecentActivityStore activity{defaults, folder.file(u"Activity/recent.scpw"_s), keys, clock};
    test::TestPreDraftSource preDrafts;
    FakeLearning learning;
    std::shared_ptr<test::ScriptedReplyEngine> engine = std::make_shared<test::ScriptedReplyEngine>();
    std::unique_ptr<SettingsView> view;
};

TEST_F(OverviewPageTest, SignedOutTheCountsAreDashesAndStillLeadToTheirPages)
{
    // Three replies are waiting, yet the tile below must show a dash, because signed out the
    // numbers are held back even when they exist.
    preDrafts.set(3, true, {});
    OverviewPage& page = overview();
    EXPECT_EQ(page.repliesDrafted()->tile()->value(), u"\u2014"_s);
    EXPECT_EQ(page.repliesDrafted()->tile()->label(), u"Replies drafted"_s);
    EXPECT_EQ(page.readyToReview()->tile()->value(), u"\u2014"_s);
    EXPECT_EQ(page.timeSaved()->ownerID(), std::nullopt);
    EXPECT_TRUE(page.setupExpanded());
    EXPECT_TRUE(page.setupChecklist()->isVisibleTo(&page));
    // A card without a figure can still be clicked and leads to its page.
    page.readyToReview()->click();
    EXPECT_EQ(coordinator.settingsSection(), u"Pre-drafts"_s);
}

TEST_F(OverviewPageTest, TheFiguresFollowTheAccountAndTheLedger)
{
    signIn(signedInSession(), {.privateEngine = engine});
    // Signed in but without account information, so the owner is unknown. The 1234 recorded drafts
    // cannot be assigned yet and show as a dash, while the waiting replies do not need an owner.
    AccountStoreTestAccess(*store).setAccountInfo(std::nullopt);
    countDrafts(1234);
    preDrafts.set(1234, true, {});
    OverviewPage& page = overview();
    // The account information is still loading.
    EXPECT_EQ(page.repliesDrafted()->tile()->value(), u"\u2014"_s);
    EXPECT_EQ(page.timeSaved()->ownerID(), std::nullopt);
    EXPECT_EQ(page.readyToReview()->tile()->value(), u"1234"_s);

    // No events are processed after this, so the page has to follow the store's change at once.
    AccountStoreTestAccess(*store).setAccountInfo(account());
    // This figure is grouped by the locale. The one for waiting replies is not and stays "1234",
    // also in its accessible name.
    EXPECT_EQ(page.repliesDrafted()->tile()->value(), u"1,234"_s);
    EXPECT_EQ(page.repliesDrafted()->accessibleName(), u"1,234 Replies drafted"_s);
    EXPECT_EQ(page.repliesDrafted()->toolTip(), u"Drafts you inserted or copied, counted on this computer."_s);
    EXPECT_EQ(page.readyToReview()->accessibleName(), u"1234 Ready to review"_s);
    EXPECT_EQ(page.readyToReview()->toolTip(), u"Prepared replies waiting in Pre-Drafts."_s);
    EXPECT_EQ(page.timeSaved()->ownerID(), QString(64, u'd'));

    // A reply used adds one, without anything else.
    countDrafts(1);
    EXPECT_EQ(page.repliesDrafted()->tile()->value(), u"1,235"_s);
    page.repliesDrafted()->click();
    EXPECT_EQ(coordinator.settingsSection(), u"Writing style"_s);
}

// The drafts card's caption is counted with its figure: one reply reads in
// the singular, on the tile and when read out.
TEST_F(OverviewPageTest, OneReplyDraftedReadsInTheSingular)
{
    signIn(signedInSession(), {.privateEngine = engine});
    countDrafts(1);
    OverviewPage& page = overview();
    AccountStoreTestAccess(*store).setAccountInfo(account());
    // The pointer is kept across the second draft, so the same tile has to change both its figure
    // and its caption.
    const OverviewMetricLabel* tile = page.repliesDrafted()->tile();
    EXPECT_EQ(tile->value(), u"1"_s);
    EXPECT_EQ(tile->label(), u"Reply drafted"_s);
    // The caption as it is laid out at the card's width must be in the singular too, not just the
    // label.
    EXPECT_EQ(tile->arrangement(page.repliesDrafted()->width()).caption, u"Reply drafted"_s);
    EXPECT_EQ(page.repliesDrafted()->accessibleName(), u"1 Reply drafted"_s);

    countDrafts(1);
    EXPECT_EQ(tile->value(), u"2"_s);
    EXPECT_EQ(tile->label(), u"Replies drafted"_s);
    EXPECT_EQ(page.repliesDrafted()->accessibleName(), u"2 Replies drafted"_s);
}

TEST_F(OverviewPageTest, ElementsInOrderAndTheNoticeOnlyInPrivateMode)
{
    signIn(signedInSession(), {.privateEngine = engine});
    OverviewPage& page = overview();
    QList<QWidget*> order;
    // widget() returns null for an item that is a nested layout. The row of counts drops out that
    // way, and five widgets remain.
    for (int i = 0; i < page.layout()->count(); ++i)
        if (QWidget* widget = page.layout()->itemAt(i)->widget())
            order << widget;
    // Heading, open reply, notice, activity, setup (the counts are a row).
    ASSERT_EQ(order.size(), 5);
    // The cards sit inside panels, so the layout holds an ancestor and not the card itself.
    EXPECT_TRUE(order[1]->isAncestorOf(page.openReplyCard()));
    EXPECT_EQ(order[2], page.notice());
    EXPECT_TRUE(order[3]->isAncestorOf(page.recentActivity()));
    EXPECT_TRUE(order[4]->isAncestorOf(page.setupChecklist()));
    EXPECT_EQ(page.layout()->spacing(), 12);
    EXPECT_FALSE(page.notice()->isVisibleTo(&page));

    store->usePrivateMode();
    test::processEvents();
    // Confirms the switch itself first, so that a failure below points to the notice and not to
    // the mode.
    ASSERT_EQ(store->privateAI().mode(), AIMode::privateAI);
    EXPECT_TRUE(page.notice()->isVisibleTo(&page));
    store->useCloudAI();
    test::processEvents();
    EXPECT_FALSE(page.notice()->isVisibleTo(&page));

    // The three counts share the row's width.
    const int width = page.repliesDrafted()->width();
    // One pixel of difference is allowed, because a row's width cannot always be split into three
    // equal whole numbers.
    EXPECT_NEAR(page.timeSaved()->width(), width, 1);
    EXPECT_NEAR(page.readyToReview()->width(), width, 1);
}

TEST_F(OverviewPageTest, TheSetupCardOpensByItselfUntilTheUserChooses)
{
    OverviewPage& page = overview();
    test::saveViewShot(*view, u"settings-setup.png"_s);
    // Nothing is ready: open, "2 items need attention".
    EXPECT_TRUE(page.setupExpanded());
    EXPECT_EQ(page.setupHeader()->summary(), u"2 items need attention"_s);
    page.setupHeader()->click();
    // The choice is stored with the window and not with the page, so a page built later finds it
    // again.
    EXPECT_EQ(view->setupExpanded(), false);
    EXPECT_FALSE(page.setupChecklist()->isVisibleTo(&page));
    // The choice holds across pages for as long as the window lives.
    coordinator.setSettingsSection(u"Account"_s);
    // Leaving the section and coming back gives a page that must start from the stored choice,
    // although two items still need attention.
    coordinator.setSettingsSection(u"Setup"_s);
    test::processEvents();
    auto* again = qobject_cast<OverviewPage*>(view->page());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->setupExpanded());
}

TEST_F(OverviewPageTest, EverythingReadyFoldsTheCardWithATealDot)
{
    signIn(signedInSession(), {.privateEngine = engine});
    AccountStoreTestAccess(*store).setAccountInfo(account());
    // The Mail row needs three things together: Mail is running, access is trusted and automation
    // is allowed.
    world.mail->launch(false);
    world.mail->setTrusted(true);
    world.mail->setAutomationAllowed(true);
    learning.use = true;
    OverviewPage& page = overview();
    // Reads the permissions again, since the window may have looked at them before this point. The
    // card is judged only once checking has ended.
    test::runTask(view->permissions()->refresh());
    // That refresh returns at once while the page's own one still runs.
    ASSERT_TRUE(test::waitUntil([this] { return !view->permissions()->checking(); }));
    AccountStoreTestAccess(*store).setAIServiceStatus(AccountStore::AIServiceStatus::enabled);
    EXPECT_EQ(page.setupHeader()->summary(), u"Mail and AI ready"_s);
    EXPECT_EQ(page.setupHeader()->dotColor(), VelmTheme::teal());
    EXPECT_FALSE(page.setupExpanded());
    EXPECT_FALSE(page.setupChecklist()->isVisibleTo(&page));
    EXPECT_EQ(page.setupChecklist()->row(2).detail, u"2 account styles ready"_s);
    // Gives the checklist its preferred height at a fixed width, for the picture.
    page.setupChecklist()->resize(560, page.setupChecklist()->sizeHint().height());
    test::saveViewShot(*page.setupChecklist(), u"setup-ready.png"_s);

    // One stops being ready: it opens by itself.
    world.mail->setTrusted(false);
    // A lost permission does not announce itself, so the page is told to read again. As the user
    // has made no choice yet, the card unfolds without a click.
    page.redraw();
    EXPECT_TRUE(page.setupExpanded());
    EXPECT_EQ(page.setupHeader()->summary(), u"1 item needs attention"_s);
}

TEST_F(OverviewPageTest, RowActions)
{
    OverviewPage& page = overview();
    // Mail closed: "Open Mail" starts it.
    ASSERT_EQ(page.setupChecklist()->row(0).actionLabel, u"Open Mail"_s);
    // Mail starts with a delay, so the test waits for it and does not look right after the click.
    page.setupChecklist()->rowButton(0)->click();
    ASSERT_TRUE(test::waitUntil([&] { return world.mail->isRunning(); }));

    // Running, trusted, automation allowed: "Check" re-reads the compose window only.
    world.mail->setTrusted(true);
    world.mail->setAutomationAllowed(true);
    // Brings the permissions up to date, which changes the label of the first row from "Open Mail"
    // to "Check".
    test::runTask(view->permissions()->refresh());
    auto* current = qobject_cast<OverviewPage*>(view->page());
    ASSERT_EQ(current->setupChecklist()->row(0).actionLabel, u"Check"_s);
    // Noted before the press, so that the comparison afterwards shows whether "Check" did more
    // than re-read the compose window.
    const int assignments = coordinator.assignments;
    current->setupChecklist()->rowButton(0)->click();
    EXPECT_EQ(coordinator.composeRechecks, 1);
    EXPECT_EQ(coordinator.assignments, assignments);

    // Trust revoked after the row was drawn: the press decides afresh.
    world.mail->setTrusted(false);
    ASSERT_EQ(current->setupChecklist()->row(0).actionLabel, u"Check"_s) << "as last drawn";
    // Acting on the drawn label would raise the count to 2. The press reads the permission at that
    // moment and leads to the privacy page instead.
    current->setupChecklist()->rowButton(0)->click();
    EXPECT_EQ(coordinator.composeRechecks, 1) << "no re-read without trust";
    EXPECT_EQ(coordinator.settingsSection(), u"Privacy & Permissions"_s);
    coordinator.setSettingsSection(u"Setup"_s);
    test::processEvents();
    current = qobject_cast<OverviewPage*>(view->page());

    // Trust missing: "Set up" shows the privacy page.
    current->redraw();
    ASSERT_EQ(current->setupChecklist()->row(0).actionLabel, u"Set up"_s);
    current->setupChecklist()->rowButton(0)->click();
    EXPECT_EQ(coordinator.settingsSection(), u"Privacy & Permissions"_s);

    // The style: "Enable" turns it on; then the row offers "Review".
    coordinator.setSettingsSection(u"Setup"_s);
    test::processEvents();
    current = qobject_cast<OverviewPage*>(view->page());
    ASSERT_EQ(current->setupChecklist()->row(2).actionLabel, u"Enable"_s);
    // The click turns the style on, and the changed signal redraws the row before the click
    // returns. The same button then leads to the style page.
    current->setupChecklist()->rowButton(2)->click();
    EXPECT_EQ(learning.enabled, 1);
    EXPECT_EQ(current->setupChecklist()->row(2).detail, u"2 account styles ready"_s);
    EXPECT_TRUE(current->setupChecklist()->row(2).ready);
    current->setupChecklist()->rowButton(2)->click();
    EXPECT_EQ(coordinator.settingsSection(), u"Writing style"_s);
}

TEST_F(OverviewPageTest, OpenMailDoesNothingWithoutMail)
{
    // With Mail not installed, the press has nothing to start.
    world.mail->setInstalled(false);
    OverviewPage& page = overview();
    page.setupChecklist()->rowButton(0)->click();
    // Gives a launch that might have been started the chance to show before the check.
    test::processEvents();
    EXPECT_FALSE(world.mail->isRunning());
}

TEST_F(OverviewPageTest, TheOpenReplyCard)
{
    OverviewPage& page = overview();
    OpenReplyCard* card = page.openReplyCard();
    ASSERT_NE(card, nullptr);
    // Off: the label says so, and it still opens a reply.
    EXPECT_EQ(card->shortcutLabels(), QStringList{u"Shortcut is off"_s});
    // The button still opens a reply when no shortcut is set.
    card->shortcutButton()->click();
    EXPECT_EQ(coordinator.replyOpenings, 1);
    EXPECT_EQ(card->shortcutButton()->toolTip(), u"Open the reply assistant in Mail"_s);
    EXPECT_EQ(card->shortcutButton()->accessibleName(), u"Open reply assistant in Mail"_s);

    // The layout names the key; the stored shortcut keeps "R".
    const KeyboardShortcut stored = KeyboardShortcut::standard();
    // Only the displayed name comes from the layout. Were "Ř" stored as the key, the shortcut
    // would differ from the standard one.
    coordinator.keyNames[stored.keyCode] = u"Ř"_s;
    coordinator.setShortcut(stored);
    // Fetched again, because the change to the coordinator may have given the page a new card.
    card = qobject_cast<OverviewPage*>(view->page())->openReplyCard();
    EXPECT_EQ(card->shortcutLabels().last(), u"Ř"_s);
    EXPECT_EQ(coordinator.shortcut()->key, stored.key);

    // Paused: both reply buttons off, the link still works, the category first.
    coordinator.setPaused(true);
    EXPECT_FALSE(card->shortcutButton()->isEnabled());
    EXPECT_FALSE(card->openButton()->isEnabled());
    // Starts from another category, so that "Shortcuts" can only come from the click.
    defaults.setString(preferencesCategoryKey, u"Advanced"_s);
    std::optional<QString> categoryAtChange;
    // Records the category at the first moment the Preferences section is selected. It has to be
    // written by then, because a page that opens on that change would otherwise read the old one.
    coordinator.observeChanges(&coordinator.probe, [&] {
        if (coordinator.settingsSection() == u"Preferences"_s && !categoryAtChange)
            categoryAtChange = defaults.stringValue(preferencesCategoryKey);
    });
    card->customizeButton()->click();
    EXPECT_EQ(categoryAtChange, u"Shortcuts"_s);
    coordinator.setPaused(false);
}

TEST_F(OverviewPageTest, ShownAgainBeforeTheStoppedRefreshHasEndedTheRefreshRunsOn)
{
    OverviewPage& page = overview();
    ASSERT_TRUE(page.refreshing());
    // Hiding ends the refresh as far as the page reports it. The window is shown again without any
    // events in between, so the stopped task has had no chance to finish, and the refresh must run
    // all the same.
    view->hide();
    EXPECT_FALSE(page.refreshing());
    view->show();
    test::processEvents();
    EXPECT_TRUE(page.refreshing());
}

TEST_F(OverviewPageTest, TheRefreshTaskKeepsItsRhythm)
{
    // Sets the flag directly, without the requests of a real sign-in among those counted below.
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    int refreshes = 0;
    bool refreshing = false;
    // Ends the connection with the test: stopping the store at tear-down
    // announces changes after these counters are gone.
    const QObject counting;
    // The store announces other changes too, so a refresh is counted only when isRefreshingUsage
    // goes from false to true. Counting every signal would give a number that is too high.
    QObject::connect(store.get(), &AccountStore::changed, &counting, [&] {
        if (store->isRefreshingUsage() && !refreshing)
            ++refreshes;
        refreshing = store->isRefreshingUsage();
    });
    world.mail->launch(false);
    // Wraps the simulated Mail and counts the permission checks that pass through it.
    test::CheckedScripting scripting(*world.mail);
    WelcomePermissions permissions(*world.mail, *world.workspace, scripting);
    const auto permissionReads = [&] { return scripting.checks.load(); };
    // Counts the requests whose path ends in "health" among those the script has recorded.
    const auto serviceChecks = [&] {
        return std::ranges::count_if(script->requests,
                                     [](const HTTPRequest& r) { return r.url.path().endsWith(u"health"_s); });
    };
    OverviewRefreshTask task(*store, clock, &activity, &permissions);
    task.start();
    // The first pass starts at once, without waiting for the clock.
    ASSERT_TRUE(test::waitUntil([&] { return serviceChecks() == 1; }));
    EXPECT_EQ(refreshes, 1) << "the second request of the pass is skipped while the first runs";
    EXPECT_EQ(permissionReads(), 1);
    EXPECT_EQ(serviceChecks(), 1);

    // The rhythm is 60 seconds: after 59 nothing may happen, and one more second starts the second
    // pass.
    clock.advance(std::chrono::seconds(59));
    test::processEvents();
    EXPECT_EQ(serviceChecks(), 1);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return serviceChecks() == 2; }));
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(permissionReads(), 2);

    task.stop();
    test::processEvents();
    EXPECT_FALSE(task.isRunning());
    // Five minutes would be enough for five passes, so an unchanged count shows that the stopped
    // task waits for nothing more.
    clock.advance(std::chrono::minutes(5));
    test::processEvents();
    EXPECT_EQ(serviceChecks(), 2);

    // Back within 30 s of a good refresh: the account is not asked again.
    AccountStoreTestAccess(*store).setUsageUpdatedAt(clock.now());
    AccountStoreTestAccess(*store).setUsageError(std::nullopt);
    clock.advance(std::chrono::seconds(20));
    // The same task can be started again after a stop, and its first pass runs at once here too.
    task.start();
    ASSERT_TRUE(test::waitUntil([&] { return serviceChecks() == 3; }));
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(permissionReads(), 3);
    task.stop();
    test::processEvents();
}

} // namespace
