/*
 * Drives the privacy page with hand-set sources and a test clock, then checks its rows and what
 * its buttons do. Mail and activity state reach the page through a `changed()` signal, while
 * notification and screen answers are picked up when the page refreshes, after it is shown or when
 * the app is activated. The fixture must hand its fakes to the coordinator before a page is built,
 * and each page then needs some event-loop turns before its first answers can be read.
 */
#include "Scrivla/Settings/PrivacyPermissionsView.h"

#include "Platform/ScreenCapture/InMemoryScreenCapture.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/Settings/PermissionStatusRow.h"
#include "Scrivla/Settings/PrivacyPermissionsSources.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include "tests/app/Settings/PreferencesTestSources.h"
#include "tests/app/Settings/SettingsPageProbes.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/support/ThisComputerTexts.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using test::processEvents;
using MailAccess = MailPermissionsSource::MailAccess;

namespace {

// The getters return public fields, so a test can write a field directly, but the page hears of it
// only once `changed()` is emitted.
class FakeMailPermissions final : public MailPermissionsSource {
public:
    MailAccess mailAccess() const override { return access; }
    bool requesting() const override { return busy; }
    std::optional<QString> error() const override { return failure; }
    QString mailStatus() const override { return status; }
    // Counts the call and leaves the state alone, so a page refresh cannot overwrite what a test
    // has set. A `QCoro::Task` starts running when called, so the count rises even before anyone
    // awaits it.
    QCoro::Task<void> refresh() override
    {
        ++refreshes;
        co_return;
    }
    void requestMailAccess() override { ++requests; }
    // Emits after all three fields are written, so a slot that reads them back never sees a mix of
    // old and new. Leaving out `newBusy` also ends a busy state. `failure` is not touched here; a
    // test sets it first and then calls this to announce it.
    void set(MailAccess newAccess, QString newStatus, bool newBusy = false)
    {
        access = newAccess;
        status = std::move(newStatus);
        busy = newBusy;
        Q_EMIT changed();
    }

    MailAccess access = MailAccess::checking;
    QString status = u"Checking…"_s;
    bool busy = false;
    std::optional<QString> failure;
    int refreshes = 0;
    int requests = 0;
};

class FakeActivity final : public RecentActivitySource {
public:
    const QList<RecentActivity>& items() const override { return entries; }
    void clear() override
    {
        entries.clear();
        Q_EMIT changed();
    }
    // Replaces the list with `count` default entries and stays silent. A test that calls this with
    // a page open has to emit `changed()` itself.
    void setCount(int count)
    {
        entries = QList<RecentActivity>(count, RecentActivity{});
    }
    bool showSubjects() const override { return subjects; }
    // Counts each call, even one that writes the value already held, so a repeated write from the
    // page would show up in `subjectWrites`.
    void setShowSubjects(bool show) override
    {
        subjects = show;
        ++subjectWrites;
        Q_EMIT changed();
    }

    QList<RecentActivity> entries;
    bool subjects = true;
    int subjectWrites = 0;
};

// Answers with `status`, after `delay` on the test clock when one is set.
class FakeNotifications final : public NotificationAuthorizationSource {
public:
    explicit FakeNotifications(Clock& clock) : m_clock(clock) {}

    QCoro::Task<int> authorizationStatus() override
    {
        // Counted before the wait, so a question still pending is already included in `asks`.
        ++asks;
        // With a zero delay the coroutine never suspends and answers within the call. Otherwise it
        // stays suspended until a test advances the clock, and `status` is read only after that
        // wait.
        if (delay > Duration::zero()) {
            auto wait = sleepFor(m_clock, delay, {});
            co_await std::move(wait);
        }
        co_return status;
    }

    int status = 0;
    int asks = 0;
    Duration delay = Duration::zero();

private:
    // Held by reference, so the clock must outlive this object.
    Clock& m_clock;
};

class PrivacyPermissionsViewTest : public ::testing::Test {
protected:
    // The four sources are passed as plain pointers to fixture members, which the fixture keeps
    // owning; the screen capture is shared. All of it has to be in place before `makePage` runs.
    void SetUp() override
    {
        coordinator.sources.permissions = &permissions;
        coordinator.sources.activity = &activity;
        coordinator.sources.notifications = &notifications;
        coordinator.sources.capture = &capture;
        coordinator.services()->screenCapture = screen;
    }

    // Returns a page that is already visible and has had its first refresh answered, provided
    // `notifications.delay` is zero. The width matters to the test of the links row, which changes
    // its layout with it.
    std::unique_ptr<PrivacyPermissionsView> makePage(int width = 720)
    {
        auto page = std::make_unique<PrivacyPermissionsView>(coordinator, typography);
        page->resize(width, 1000);
        page->show();
        settle();
        return page;
    }

    // One turn may finish a step that queues the next, so several are run. The test clock does not
    // move here, so anything waiting on it stays pending.
    void settle()
    {
        for (int turn = 0; turn < 5; ++turn)
            processEvents();
    }

    void activate()
    {
        coordinator.services()->activation->announceActivation();
        settle();
    }

    // Declared before the fakes because `notifications` and `capture` take its clock in their
    // initializers, and members are initialized in order of declaration.
    test::TestSettingsCoordinator coordinator;
    FakeMailPermissions permissions;
    FakeActivity activity;
    FakeNotifications notifications{coordinator.world.clock};
    test::FakeCaptureSource capture{coordinator.world.clock};
    std::shared_ptr<platform::InMemoryScreenCapture> screen = std::make_shared<platform::InMemoryScreenCapture>();
    AppTypography typography{{}};
};

// The row is read straight after each `set` with no `settle`, so the page has to update inside the
// `changed()` signal.
TEST_F(PrivacyPermissionsViewTest, TheMailRowFollowsTheAutomationState)
{
    auto page = makePage();
    struct Case {
        MailAccess access;
        bool busy;
        QString action;
    };
    // The busy case keeps its "Allow access…" title and only loses the enabled button. Of the six
    // states, `allowed` alone marks the row as allowed, although `denied` shares its "Change
    // access…" title.
    for (const Case& c : {Case{MailAccess::checking, false, u"Allow access…"_s},
                          Case{MailAccess::notRequested, true, u"Allow access…"_s},
                          Case{MailAccess::allowed, false, u"Change access…"_s},
                          Case{MailAccess::denied, false, u"Change access…"_s},
                          Case{MailAccess::mailClosed, false, u"Open Mail"_s},
                          Case{MailAccess::unavailable, false, u"Allow access…"_s}}) {
        permissions.set(c.access, u"some status"_s, c.busy);
        const PermissionStatusRow::State& state = page->mailRow()->state();
        EXPECT_EQ(state.actionTitle, c.action);
        EXPECT_EQ(state.allowed, c.access == MailAccess::allowed);
        EXPECT_EQ(page->mailRow()->actionButton()->isEnabled(), !c.busy);
        EXPECT_EQ(page->mailRow()->accessibleName(), u"Apple Mail Automation: some status"_s);
    }

    // Denied: Mail's Automation permission window opens and no request
    // starts.
    permissions.set(MailAccess::denied, u"Denied"_s);
    page->mailRow()->actionButton()->click();
    EXPECT_EQ(coordinator.world.workspace->openedURLs().back(),
              QUrl(u"x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"_s));
    EXPECT_EQ(permissions.requests, 0);
    // The same button now starts a request. The count going from 0 to 1 also confirms that the
    // click in the denied state added none.
    permissions.set(MailAccess::notRequested, u"Not requested"_s);
    page->mailRow()->actionButton()->click();
    EXPECT_EQ(permissions.requests, 1);

    // Closed: a missing Mail stays missing; an installed one is launched.
    permissions.set(MailAccess::mailClosed, u"Mail is closed"_s);
    // Mail is removed before the click, so the button has nothing to launch. The `settle`
    // afterwards gives a launch started by the click time to show.
    coordinator.world.workspace->uninstall(mailBundleIdentifier);
    page->mailRow()->actionButton()->click();
    settle();
    EXPECT_FALSE(runningMailApplication(*coordinator.world.workspace));

    // Writing `failure` announces nothing, so `set` repeats the current access and status just to
    // emit `changed()`. Clearing the error below works the same way.
    permissions.failure = u"Mail did not answer."_s;
    permissions.set(MailAccess::mailClosed, u"Mail is closed"_s);
    EXPECT_TRUE(page->errorLine()->isVisible());
    EXPECT_EQ(page->errorLine()->text(), u"Mail did not answer."_s);
    permissions.failure.reset();
    permissions.set(MailAccess::mailClosed, u"Mail is closed"_s);
    EXPECT_FALSE(page->errorLine()->isVisible());
}

TEST_F(PrivacyPermissionsViewTest, TheAccessibilityRowAsksFirstThenOpensThePane)
{
    // Set before the page exists, so that its first reading is already "Not granted".
    coordinator.world.mail->setTrusted(false);
    auto page = makePage();
    EXPECT_EQ(page->accessibilityRow()->state().status, u"Not granted"_s);
    EXPECT_EQ(page->accessibilityRow()->state().actionTitle, u"Allow access…"_s);
    // The first click raises the system prompt once and turns the title into "Change access…";
    // from then on the same button opens the settings pane.
    page->accessibilityRow()->actionButton()->click();
    EXPECT_EQ(coordinator.world.mail->trustPromptCount(), 1);
    EXPECT_EQ(page->accessibilityRow()->state().status, u"Awaiting approval"_s);
    EXPECT_EQ(page->accessibilityRow()->state().actionTitle, u"Change access…"_s);
    page->accessibilityRow()->actionButton()->click();
    EXPECT_EQ(coordinator.world.workspace->openedURLs().back(),
              QUrl(u"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"_s));

    // Granted during the wait: allowed at the next poll, with no activation.
    coordinator.world.mail->setTrusted(true);
    // Advances by the poller's own constant, so the test still fits if the interval changes.
    coordinator.world.clock.advance(AccessibilityAccess::interval);
    settle();
    EXPECT_EQ(page->accessibilityRow()->state().status, u"Allowed"_s);
    EXPECT_TRUE(page->accessibilityRow()->state().allowed);
}

// What the page says of this computer, where it says it, and nothing that
// names a Mac, its Keychain or macOS.
TEST_F(PrivacyPermissionsViewTest, ItsTextsAreTrueOnThisComputer)
{
    auto page = makePage();
    // The stored-data text starts folded, and `labelWithText` skips hidden labels, so it has to be
    // opened before the lookups below.
    page->storedDisclosure()->click();
    // Comparing with an empty list makes a failure print the offending texts.
    EXPECT_EQ(test::textsCallingThisComputerAMac(page.get()), QStringList());
    struct Case {
        const char* where;
        QString shown;
        QString expected;
    };
    const Case cases[] = {
        {"heading", page->findChild<VelmPageHeading*>()->subtitleLabel()->text(),
         u"Choose what Scrivla can access on this computer."_s},
        {"Mail information", page->mailRow()->infoButton()->detail(),
         u"Needed to read selected messages. Writing Style reads only chosen Sent folders and dates; opt-in Pre-Drafts "
         u"check selected inboxes. Sign-in is separate from access on this computer."_s},
        {"Accessibility information", page->accessibilityRow()->infoButton()->detail(),
         u"Needed for Mail draft detection and insertion. It does not send emails. This computer does not tell "
         u"Scrivla whether ungranted access was denied or has never been requested; Mail’s permission window shows "
         u"the current entry."_s},
        {"screen information", page->screenRow()->infoButton()->detail(),
         u"OCR runs on this computer; recognized text is saved encrypted in Library. Screenshot images are not saved "
         u"or uploaded. The desktop does not distinguish an unrequested permission from a denied one here."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected) << c.where;
    // `labelWithText` compares the whole string, so a label that merely contains one of these
    // texts does not count.
    for (const QString& stored : {u"Subjects are encrypted on this computer. Turning this off removes saved subjects."_s,
                                  u"Local OCR and writing-style learning use no AI calls. Saved reference text and "
                                  u"writing profiles are encrypted on this computer with a keyring-protected key. "
                                  u"Library retention controls apply to captures and documents; cleanup runs while the "
                                  u"app is open and storage is unlocked. Prepared suggestions expire after 24 hours; "
                                  u"writing styles stay until you remove them."_s})
        EXPECT_NE(test::labelWithText(page.get(), stored), nullptr) << stored.toStdString();
}

TEST_F(PrivacyPermissionsViewTest, NotificationsAndScreenRecordingAreReadAtEachRefresh)
{
    struct Case {
        int status;
        QString text;
        bool allowed;
        QString action;
    };
    // Status 3 still counts as allowed although delivery is quiet, and 7, which lies outside 0 to
    // 3, falls back to "Unavailable". Only 0 offers an action.
    for (const Case& c : {Case{0, u"Not requested"_s, false, u"Set up alerts…"_s},
                          Case{1, u"Denied"_s, false, QString()},
                          Case{2, u"Allowed"_s, true, QString()},
                          Case{3, u"Quiet delivery"_s, true, QString()},
                          Case{7, u"Unavailable"_s, false, QString()}}) {
        // This fake has no signal to emit here, so each case sets the status first and then builds
        // a new page to read it.
        notifications.status = c.status;
        auto page = makePage();
        EXPECT_EQ(page->notificationsRow()->state(),
                  (PermissionStatusRow::State{c.text, c.allowed, c.action, false}));
        // The desktop's notification settings have no place to open.
        EXPECT_EQ(page->notificationsRow()->actionButton()->isVisibleTo(page.get()), !c.action.isEmpty());
    }
    // "Set up alerts…" only selects the Pre-drafts page.
    notifications.status = 0;
    auto page = makePage();
    // Taken just before the click, so the comparison below holds whatever was opened earlier and
    // shows that the click opened nothing.
    const std::size_t opened = coordinator.world.workspace->openedURLs().size();
    page->notificationsRow()->actionButton()->click();
    EXPECT_EQ(coordinator.settingsSection(), u"Pre-drafts"_s);
    EXPECT_EQ(coordinator.world.workspace->openedURLs().size(), opened);

    // Screen recording: read at the next activation; no settings place
    // grants it here, so no button sends the user to one.
    screen->readable = false;
    activate();
    EXPECT_EQ(page->screenRow()->state().status, u"Not granted"_s);
    EXPECT_FALSE(page->screenRow()->actionButton()->isVisibleTo(page.get()));
    screen->readable = true;
    activate();
    EXPECT_EQ(page->screenRow()->state().status, u"Allowed"_s);
    EXPECT_FALSE(page->screenRow()->actionButton()->isVisibleTo(page.get()));
}

TEST_F(PrivacyPermissionsViewTest, BeforeTheFirstRefreshNothingIsGranted)
{
    // Built without `show()` and without event turns, so these are the values the constructor
    // leaves: no answer counts as granted before it has been read.
    PrivacyPermissionsView page(coordinator, typography);
    EXPECT_EQ(page.notificationsRow()->state().status, u"Checking…"_s);
    EXPECT_FALSE(page.notificationsRow()->state().allowed);
    EXPECT_EQ(page.screenRow()->state().status, u"Not granted"_s);
}

TEST_F(PrivacyPermissionsViewTest, ActivationsRefreshAndAGonePageIsLeftAlone)
{
    auto page = makePage();
    // `makePage` has already caused refreshes, so the baseline is taken after it and one
    // activation must add exactly one.
    const int before = permissions.refreshes;
    activate();
    EXPECT_EQ(permissions.refreshes, before + 1);

    // A refresh still waiting for the system's answer when the page goes
    // touches nothing of it.
    notifications.delay = std::chrono::seconds(1);
    notifications.status = 2;
    activate();
    const int asked = notifications.asks;
    // Destroys the page while its question is suspended. Advancing the clock by the same second
    // then resumes the answer with no page left to receive it.
    page.reset();
    coordinator.world.clock.advance(std::chrono::seconds(1));
    settle();
    EXPECT_EQ(notifications.asks, asked);
    activate();
    EXPECT_EQ(notifications.asks, asked) << "no page, no refresh";
}

TEST_F(PrivacyPermissionsViewTest, TheActivityControls)
{
    activity.setCount(0);
    auto page = makePage();
    EXPECT_FALSE(page->clearActivityButton()->isEnabled());
    activity.setCount(3);
    // `setCount` is silent, so the signal is sent by hand. The button follows the count: 0
    // disables it, 3 enables it, and the click empties the list and disables it again.
    Q_EMIT activity.changed();
    EXPECT_TRUE(page->clearActivityButton()->isEnabled());
    page->clearActivityButton()->click();
    EXPECT_FALSE(page->clearActivityButton()->isEnabled());

    EXPECT_TRUE(page->subjectsSwitch()->isChecked());
    page->subjectsSwitch()->click();
    EXPECT_FALSE(activity.subjects);
    // Exactly one write: the `changed()` sent by the setter updates the switch without making it
    // write back.
    EXPECT_EQ(activity.subjectWrites, 1);
}

TEST_F(PrivacyPermissionsViewTest, TheLinksStackWhenNarrowAndOpenTheirPages)
{
    // Set before the page is built, and the only link address this test supplies, which is why the
    // first link opens and the fourth is disabled.
    coordinator.sources.permissionsGuidePage = QUrl(u"https://scrivla.example/permissions/"_s);
    auto wide = makePage(900);
    EXPECT_FALSE(wide->linksRow()->stacked());
    test::saveShot(wide.get(), u"settings-privacy"_s);
    wide->storedDisclosure()->click();
    EXPECT_TRUE(wide->storedText()->isVisible());
    test::saveShot(wide.get(), u"settings-privacy-stored"_s);

    const auto& links = wide->linksRow()->links();
    // An assertion that stops the test, because the indexes 0 and 3 below would be out of range on
    // a shorter list.
    ASSERT_EQ(links.size(), 4);
    links.at(0)->click();
    EXPECT_EQ(coordinator.world.workspace->openedURLs().back(), QUrl(u"https://scrivla.example/permissions/"_s));
    EXPECT_FALSE(links.at(3)->isEnabled()) << "no page configured";

    // The first page is still alive with its text unfolded, so this also shows that the folding is
    // kept per page and not shared.
    auto narrow = makePage(260);
    EXPECT_TRUE(narrow->linksRow()->stacked());
    EXPECT_FALSE(narrow->storedText()->isVisible()) << "folded on each showing";
}

} // namespace
