/*
 * Runs a coordinator against simulated Mail, hot keys, settings, clock and HTTP replies, and
 * checks which state it publishes and what it stores. Settings are seeded before make(), because
 * construction reads them and writes them back. After that, start() registers the reply hot key
 * and creates the tray item. Later changes in the simulated world reach the coordinator through a
 * detector update or an announced activation, usually followed by a turn of the event loop before
 * the checks.
 */
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"

#include "tests/app/support/CoordinatorFixture.h"

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// This page name and the pause flag below live in the fixture's defaults, so a test can seed them
// before make() and read back what the coordinator wrote.
const QString sectionKey = u"workspace.selectedSection.v1"_s;
const QString pausedKey = u"workspace.assistantPaused.v1"_s;
// The two shortcuts differ in key and in modifier, so a refusal set for one cannot hit the other
// while one is stored and the other is tried.
const KeyboardShortcut commandF5{96, ShortcutModifiers::command(), u"F5"_s};
const KeyboardShortcut optionF6{97, ShortcutModifiers::option(), u"F6"_s};

// Refusals are matched by key code and Carbon mask, so the modifiers go through the
// ShortcutPlatform conversion instead of being written out as bits.
quint32 maskOf(const KeyboardShortcut& shortcut)
{
    return ShortcutPlatform::carbonModifiers(shortcut.modifiers);
}

class AppCoordinatorStateTest : public test::CoordinatorFixture {
protected:
    // Re-reads Mail as a change there would, and so the state.
    void rereadMail()
    {
        // Asks the detector directly, without waiting for Mail or the clock. The event loop then
        // runs so that work the update queued is done before a caller compares states.
        coordinator->mail().detector().update(true);
        test::processEvents();
    }

    // Checks the coordinator and the tray item's own copy of the state. It needs start() first, as
    // there is no menu before that. A failed ASSERT leaves only this helper, so the calling test
    // goes on.
    void expectState(const AssistantState& expected, const char* situation)
    {
        EXPECT_EQ(coordinator->state(), expected) << situation;
        ASSERT_NE(coordinator->menu(), nullptr);
        EXPECT_EQ(coordinator->menu()->state(), expected) << situation << ": the tray item follows";
    }

    // Counts every account request since the script began, sign-in included, so a caller has to
    // take a count beforehand and compare the difference.
    int accountRequests() const
    {
        return int(std::ranges::count_if(script->requests, [](const HTTPRequest& request) {
            return request.url.path().endsWith(u"/v1/account"_s);
        }));
    }

};

} // namespace

// Walks through the order in which conditions win: a hot-key error hides the pause, and the pause
// hides whatever Mail would show. Only once both are gone does the state follow the draft.
TEST_F(AppCoordinatorStateTest, TheStateFollowsTheHotKeyPauseTrustAndMail)
{
    // A reply hot key the system refuses masks everything, pause included.
    const KeyboardShortcut reply = KeyboardShortcut::alternative();
    // Set before start(), since that is where the registration is tried; a refusal set afterwards
    // would find the key already registered and leave no error to show.
    hotKeys->refuse(reply.keyCode, maskOf(reply), -9878);
    const auto compose = world.openReply();
    recordVerifiedMailBuild();
    make();
    start();
    returnToMail();
    ASSERT_TRUE(coordinator->shortcuts().error().has_value());
    const AssistantState failure = AssistantState::Failure{*coordinator->shortcuts().error()};
    expectState(failure, "hot-key error");
    coordinator->setPaused(true);
    expectState(failure, "hot-key error while paused");

    // Applying the same shortcut again registers it now that the refusal is lifted. That clears
    // the error and uncovers the pause set above.
    hotKeys->stopRefusing(reply.keyCode, maskOf(reply));
    ASSERT_TRUE(coordinator->updateShortcut(reply));
    expectState(AssistantState::Paused{}, "paused");
    coordinator->setPaused(false);
    ASSERT_TRUE(coordinator->state().is<AssistantState::Ready>());
    // Passing the coordinator's own state makes the tray item's copy the part under test here. The
    // next line then ties the snapshot inside Ready to the detector's target.
    expectState(coordinator->state(), "a readable reply draft");
    EXPECT_EQ(coordinator->state().get<AssistantState::Ready>()->snapshot, coordinator->mail().detector().target()->snapshot);

    world.mail->addSheet(compose.window);
    rereadMail();
    expectState(AssistantState::Attention{rawValue(InsertionRefusalCase::modalSheet)}, "a draft the policy refuses");

    // The conditions pile up from here instead of being undone: the sheet is still on the draft
    // when Finder comes forward, so Idle has to win over the refusal.
    world.workspace->launch(RunningApplication{0, u"com.apple.finder"_s, u"Finder"_s, std::nullopt, QUrl(),
                                               std::nullopt},
                            true);
    rereadMail();
    expectState(AssistantState::Idle{}, "Mail behind another application");

    world.mail->quit();
    rereadMail();
    expectState(AssistantState::MailClosed{}, "Mail not running");

    // Mail has already quit at this point, so the result also shows that missing trust outranks
    // MailClosed.
    world.mail->setTrusted(false);
    rereadMail();
    expectState(AssistantState::PermissionRequired{}, "no trust");
}

TEST_F(AppCoordinatorStateTest, ConstructionRestoresThePauseAndThePageAndWritesThemBack)
{
    defaults.setBool(pausedKey, true);
    defaults.setString(sectionKey, u"Knowledge"_s);
    world.openReply();
    make();
    EXPECT_TRUE(coordinator->paused());
    // An open reply is waiting and start() has not run, so Paused comes from the restored flag
    // alone.
    EXPECT_EQ(coordinator->state(), AssistantState(AssistantState::Paused{}));
    // "Knowledge" was stored and "Library" comes back: the constructor translates the name instead
    // of falling back to "Setup", as it does for the unknown name below.
    EXPECT_EQ(coordinator->settingsSection(), u"Library"_s);
    EXPECT_FALSE(coordinator->fitsOverviewWindow());
    // An older page name reads: nothing is kept aside.
    EXPECT_FALSE(defaults.contains(UserDefaults::unreadableKey(sectionKey)));

    // Both are written back, normalized, by every construction.
    defaults.remove(pausedKey);
    defaults.setString(sectionKey, u"Unknown page"_s);
    make();
    EXPECT_FALSE(coordinator->paused());
    // The key was removed before this construction, so the false found here was written by the
    // constructor and is not a leftover.
    EXPECT_EQ(defaults.boolValue(pausedKey), false);
    EXPECT_EQ(coordinator->settingsSection(), u"Setup"_s);
    EXPECT_EQ(defaults.stringValue(sectionKey), u"Setup"_s);
    EXPECT_FALSE(coordinator->fitsOverviewWindow()) << "restoring \"Setup\" over \"Setup\" changes nothing";
    // Computed at construction, before any start.
    EXPECT_EQ(coordinator->diagnostic(), coordinator->mail().detector().diagnostic());
}

// Writing back would destroy a value that cannot be read, so the original is first copied to the
// unreadable key, and only then does the default take its place.
TEST_F(AppCoordinatorStateTest, ConstructionKeepsAStoredPageAndPauseItCannotReadBeforeWritingBack)
{
    defaults.setString(sectionKey, u"Unknown page"_s);
    // An integer does not count as a stored pause, although 1 could pass for true. It is kept
    // aside as the integer 1, and false is stored.
    defaults.setInteger(pausedKey, 1);
    make();
    EXPECT_EQ(defaults.stringValue(UserDefaults::unreadableKey(sectionKey)), u"Unknown page"_s);
    EXPECT_EQ(defaults.integerValue(UserDefaults::unreadableKey(pausedKey)), 1);
    EXPECT_EQ(defaults.stringValue(sectionKey), u"Setup"_s);
    EXPECT_EQ(defaults.boolValue(pausedKey), false);
}

TEST_F(AppCoordinatorStateTest, EveryPageAssignmentIsSavedAndTheFitFollowsOnlyAChangedName)
{
    make();
    coordinator->setSettingsSection(u"Library"_s);
    EXPECT_EQ(defaults.stringValue(sectionKey), u"Library"_s);
    EXPECT_FALSE(coordinator->fitsOverviewWindow());
    // The name changes from "Library" to "Setup", and that change raises the flag; the earlier
    // change to "Library" left it down.
    coordinator->setSettingsSection(u"Setup"_s);
    EXPECT_TRUE(coordinator->fitsOverviewWindow());

    // The same name again: saved again, the flag left as it is.
    coordinator->setFitsOverviewWindow(false);
    // Changes the stored page behind the coordinator's back. Without this, "Setup" would still be
    // there from the earlier call and the check could not tell a second save from none.
    defaults.setString(sectionKey, u"Preferences"_s);
    coordinator->setSettingsSection(u"Setup"_s);
    EXPECT_EQ(defaults.stringValue(sectionKey), u"Setup"_s);
    EXPECT_FALSE(coordinator->fitsOverviewWindow());

    // Saved normalized; the published name stays as given.
    coordinator->setSettingsSection(u"Reply knowledge"_s);
    EXPECT_EQ(defaults.stringValue(sectionKey), u"Library"_s);
    EXPECT_EQ(coordinator->settingsSection(), u"Reply knowledge"_s);
    EXPECT_FALSE(coordinator->fitsOverviewWindow());
}

TEST_F(AppCoordinatorStateTest, AnAppliedShortcutIsStoredPublishedAndRegistered)
{
    world.openReply();
    recordVerifiedMailBuild();
    make();
    start();
    returnToMail();
    ASSERT_TRUE(coordinator->updateShortcut(commandF5));
    EXPECT_EQ(coordinator->shortcut(), commandF5);
    // A fresh ShortcutPreferences reads the defaults, so this checks the stored value apart from
    // the one the coordinator publishes.
    EXPECT_EQ(ShortcutPreferences(defaults).load(), commandF5);
    // Exactly one registration means the previous hot key was given up and not left beside the new
    // one.
    ASSERT_EQ(replyRegistrations().size(), 1u);
    EXPECT_EQ(replyRegistrations().front().macKeyCode, commandF5.keyCode);
    EXPECT_TRUE(coordinator->state().is<AssistantState::Ready>());

    // None switches the hot key off and is stored so.
    ASSERT_TRUE(coordinator->updateShortcut(std::nullopt));
    EXPECT_EQ(coordinator->shortcut(), std::nullopt);
    // With nothing stored a coordinator publishes a default shortcut, so the empty value read here
    // is a saved choice and not a missing setting.
    EXPECT_EQ(ShortcutPreferences(defaults).load(), std::nullopt);
    EXPECT_TRUE(replyRegistrations().empty());
}

// The three cases are refused for different reasons but must end alike: published, stored and
// registered shortcuts stay as they were, and the manager's message becomes the Failure state.
TEST_F(AppCoordinatorStateTest, ARefusedShortcutKeepsTheOldOneAndShowsTheManagersMessage)
{
    enum class Arrange { recording, nothing, refusal };
    struct Case {
        const char* name;
        KeyboardShortcut shortcut;
        Arrange arrange;
    };
    const Case cases[] = {
        {"recording in progress", optionF6, Arrange::recording},
        {"unsupported keys", KeyboardShortcut{60, ShortcutModifiers::command(), u"⇧"_s}, Arrange::nothing},
        {"registration refused", optionF6, Arrange::refusal},
    };
    for (const Case& c : cases) {
        // Saved anew for each case, so every coordinator starts from the same old shortcut
        // whatever the case before it did.
        ShortcutPreferences(defaults).save(commandF5);
        make();
        start();
        if (c.arrange == Arrange::recording)
            coordinator->shortcuts().suspend();
        if (c.arrange == Arrange::refusal)
            hotKeys->refuse(optionF6.keyCode, maskOf(optionF6), -9878);
        // Taken after the arrangement, because suspending may itself change what is registered.
        // From here on the refused update must change nothing.
        const auto registered = replyRegistrations();

        EXPECT_FALSE(coordinator->updateShortcut(c.shortcut)) << c.name;
        EXPECT_EQ(coordinator->shortcut(), commandF5) << c.name;
        EXPECT_EQ(ShortcutPreferences(defaults).load(), commandF5) << c.name;
        EXPECT_EQ(replyRegistrations(), registered) << c.name;
        ASSERT_TRUE(coordinator->shortcuts().error().has_value()) << c.name;
        EXPECT_EQ(coordinator->state(), AssistantState(AssistantState::Failure{*coordinator->shortcuts().error()}))
            << c.name;
        // Lifted after each case, so a refusal cannot carry over into the next one, whatever the
        // order of the table.
        hotKeys->stopRefusing(optionF6.keyCode, maskOf(optionF6));
    }
}

TEST_F(AppCoordinatorStateTest, ComingBackRefreshesTheAccountAtMostEveryThirtySeconds)
{
    saveLogin();
    make();
    // The restore sends an account request of its own, so it must be over before the requests are
    // counted.
    ASSERT_TRUE(test::waitUntil([this] { return coordinator->ai().startupRestoreFinished(); }));
    ASSERT_TRUE(coordinator->ai().isSignedIn());
    start();
    test::processEvents();
    // The restore refreshed the account just now; past that, two
    // activations within 30 s ask once.
    world.clock.advance(31s);
    const int before = accountRequests();

    services->activation->announceActivation();
    ASSERT_TRUE(test::waitUntil([this] { return !coordinator->ai().isRefreshingUsage(); }));
    test::processEvents();
    world.clock.advance(10s);
    services->activation->announceActivation();
    test::processEvents();
    ASSERT_TRUE(test::waitUntil([this] { return !coordinator->ai().isRefreshingUsage(); }));
    EXPECT_EQ(accountRequests(), before + 1);

    // Now 10 s + 25 s = 35 s have passed since the last refresh but only 25 s since the ignored
    // activation. The new request shows that an ignored activation does not restart the 30 s wait.
    world.clock.advance(25s);
    services->activation->announceActivation();
    test::processEvents();
    ASSERT_TRUE(test::waitUntil([this] { return !coordinator->ai().isRefreshingUsage(); }));
    EXPECT_EQ(accountRequests(), before + 2);
}

// An activation retries a reply hot key that is wanted but not registered, so the error clears
// without the shortcut being applied again.
TEST_F(AppCoordinatorStateTest, ComingBackRegistersAWantedReplyHotKeyAgain)
{
    const KeyboardShortcut reply = KeyboardShortcut::alternative();
    hotKeys->refuse(reply.keyCode, maskOf(reply), -9878);
    world.openReply();
    recordVerifiedMailBuild();
    make();
    start();
    returnToMail();
    ASSERT_TRUE(coordinator->state().is<AssistantState::Failure>());

    // Still refused: nothing changes.
    services->activation->announceActivation();
    test::processEvents();
    EXPECT_TRUE(replyRegistrations().empty());

    hotKeys->stopRefusing(reply.keyCode, maskOf(reply));
    services->activation->announceActivation();
    test::processEvents();
    ASSERT_EQ(replyRegistrations().size(), 1u);
    EXPECT_EQ(coordinator->shortcuts().error(), std::nullopt);
    EXPECT_TRUE(coordinator->state().is<AssistantState::Ready>());
}

TEST_F(AppCoordinatorStateTest, ComingBackLeavesASuspendedManagerAlone)
{
    const KeyboardShortcut reply = KeyboardShortcut::alternative();
    hotKeys->refuse(reply.keyCode, maskOf(reply), -9878);
    make();
    start();
    // With the refusal lifted a retry would succeed, so only the suspension can explain why none
    // is made.
    hotKeys->stopRefusing(reply.keyCode, maskOf(reply));
    coordinator->shortcuts().suspend();
    // Attempts are counted, not just registrations, so a try that failed would show up too.
    const int attempts = hotKeys->registrationAttempts();

    services->activation->announceActivation();
    test::processEvents();
    EXPECT_EQ(hotKeys->registrationAttempts(), attempts);
    EXPECT_TRUE(replyRegistrations().empty());
}

TEST_F(AppCoordinatorStateTest, ACoordinatorGoneBeforeTheActivationTaskRunsLeavesEverythingAlone)
{
    const KeyboardShortcut reply = KeyboardShortcut::alternative();
    hotKeys->refuse(reply.keyCode, maskOf(reply), -9878);
    make();
    start();
    hotKeys->stopRefusing(reply.keyCode, maskOf(reply));
    const int attempts = hotKeys->registrationAttempts();

    services->activation->announceActivation();
    // The announcement has only queued its task, as the event loop has not turned since.
    // Destroying the coordinator must come before processEvents(), or the task would run and try
    // the hot key.
    EXPECT_EQ(coordinator->runningTaskCount(), 1u);
    coordinator.reset();
    started = false;
    test::processEvents();
    EXPECT_EQ(hotKeys->registrationAttempts(), attempts);
}
