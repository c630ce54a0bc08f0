/*
 * Follows one coordinator through its life: construction, start, stop and destruction.
 * Construction settles the shortcut and sets up the account store, whose saved login arrives later
 * through the event loop. Starting registers the hot key, shows the tray item and observes Mail,
 * and stopping takes these down again while the objects stay readable. Keychain contents, bundle
 * values and stored settings are prepared before make().
 */
#include "Platform/Keychain/SecretStoreWatch.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "ScrivlaCore/Model/WorkspaceStateRepository.h"
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/app/support/CoordinatorFixture.h"

#include <QSignalSpy>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

const KeyboardShortcut commandF5{96, ShortcutModifiers::command(), u"F5"_s};

// Builds the whole record the fake keeps, signature and id included, so a comparison also proves
// that the registration carries the reply signature and the manager's current id.
InMemoryHotKeys::Registration registrationOf(const KeyboardShortcut& shortcut, quint32 id)
{
    return {shortcut.keyCode, ShortcutPlatform::carbonModifiers(shortcut.modifiers), HotKeyID{replyHotKeySignature, id}};
}

class AppCoordinatorTest : public test::CoordinatorFixture {
protected:
    // Writes the record straight into the keychain in the session keeper's own form, under the
    // service and account name the restore looks up. The session expires 3600 s after the test
    // clock's time, not the real one, so it is still valid when read.
    void putSavedLogin(const QString& email)
    {
        const ServiceSession session{
            .accessToken = u"access"_s,
            .expiresAt = double(world.clock.now().toSecsSinceEpoch() + 3600),
            .refreshToken = u"refresh"_s,
            .email = email,
        };
        const AccountSessionKeeper::StoredSession record{.origin = baseURL, .session = session};
        keychain->put({KeychainCredentialStore::accountService(), u"api-key"_s},
                      {.data = json::serialize(record.toJson()), .label = u"Scrivla account"_s});
    }

    void waitForStartupRestore()
    {
        ASSERT_TRUE(test::waitUntil([this] { return coordinator->ai().startupRestoreFinished(); }));
    }
};

} // namespace

// Covers what holds after construction alone: settings are published and stored, but there is no
// tray item before start(). The account store has its client at once, while the login needs the
// wait further down.
TEST_F(AppCoordinatorTest, EmptySettingsPublishTheMigratedShortcutAndTheAccountStoreReadsItsSavedLogin)
{
    putSavedLogin(u"ada@example.com"_s);
    make();
    // The reply shortcut moved off the capture shortcut's combination.
    EXPECT_EQ(coordinator->shortcut(), KeyboardShortcut::alternative());
    EXPECT_EQ(ShortcutPreferences(defaults).load(), KeyboardShortcut::alternative());
    // The constructor records that the two shortcuts were separated, along with the moved shortcut
    // itself.
    EXPECT_EQ(defaults.boolValue(ShortcutPreferences::separatedKey), true);
    EXPECT_EQ(coordinator->settingsSection(), u"Setup"_s);
    EXPECT_FALSE(coordinator->paused());
    EXPECT_FALSE(coordinator->menuMailActive());
    EXPECT_EQ(coordinator->insertionCheckStatus(), std::nullopt);
    EXPECT_EQ(coordinator->menu(), nullptr);
    EXPECT_TRUE(coordinator->ai().client().has_value());

    waitForStartupRestore();
    EXPECT_TRUE(coordinator->ai().isSignedIn());
    ASSERT_TRUE(coordinator->ai().sessionKeeper().session().has_value());
    EXPECT_EQ(coordinator->ai().sessionKeeper().session()->email, u"ada@example.com"_s);
}

// A restore without a secret store finishes with an error instead of waiting. The watch's signal
// later sets off a second read, which signs in and clears that error.
TEST_F(AppCoordinatorTest, ASavedLoginUnreadForWantOfASecretStoreIsReadWhenOneStarts)
{
    auto watch = std::make_shared<SecretStoreWatch>();
    services->secretStoreWatch = watch;
    // The login goes in before the keychain is made unavailable, so it is there all along and only
    // reading it fails.
    putSavedLogin(u"ada@example.com"_s);
    keychain->setAvailable(false);
    make();
    waitForStartupRestore();
    ASSERT_FALSE(coordinator->ai().isSignedIn());
    ASSERT_EQ(coordinator->ai().error(), noSecretStoreMessage());

    // The keychain must be back before the signal, because the signal is what prompts the read.
    keychain->setAvailable(true);
    Q_EMIT watch->appeared();
    ASSERT_TRUE(test::waitUntil([this] { return coordinator->ai().isSignedIn(); }));
    EXPECT_EQ(coordinator->ai().error(), std::nullopt);
}

TEST_F(AppCoordinatorTest, TheAccountStoreHasAClientOnlyForAnAddressTheClientAccepts)
{
    struct Case {
        std::map<QString, QString> values;
        bool client;
    };
    // Either bundle key may supply the address, and a trailing slash is accepted. Without an
    // address, or with plain http, a path or an explicit port, the store gets no client.
    const Case cases[] = {
        {{{BundleInfo::scrivlaServiceURLKey, u"https://service.example"_s}}, true},
        {{{BundleInfo::corvaneServiceURLKey, u"https://service.example/"_s}}, true},
        {{}, false},
        {{{BundleInfo::scrivlaServiceURLKey, u"http://service.example"_s}}, false},
        {{{BundleInfo::scrivlaServiceURLKey, u"https://service.example/api"_s}}, false},
        {{{BundleInfo::scrivlaServiceURLKey, u"https://service.example:8443"_s}}, false},
    };
    for (const Case& c : cases) {
        bundle = BundleInfo(c.values);
        make();
        EXPECT_EQ(coordinator->ai().client().has_value(), c.client)
            << (c.values.empty() ? QString() : c.values.begin()->second).toStdString();
    }
}

TEST_F(AppCoordinatorTest, StartRegistersTheStoredReplyShortcutCreatesTheTrayItemAndWatchesMail)
{
    // This is not the shortcut that empty settings lead to, so finding it registered shows that
    // start() used the stored one.
    ShortcutPreferences(defaults).save(commandF5);
    world.openReply();
    make();
    start();

    EXPECT_EQ(coordinator->shortcut(), commandF5);
    ASSERT_EQ(replyRegistrations().size(), 1u);
    EXPECT_EQ(replyRegistrations().front(), registrationOf(commandF5, coordinator->shortcuts().activeID()));
    ASSERT_NE(coordinator->menu(), nullptr);
    EXPECT_TRUE(coordinator->menu()->itemVisible());
    // The detector observes the running Mail and reads its reply window.
    EXPECT_GT(world.mail->observerRegistrationCount(), 0u);
    EXPECT_TRUE(coordinator->mail().detector().target().has_value());
}

// A refusal does not cut start() short: the tray item is still created, and the wanted shortcut
// stays published although nothing is registered for it.
TEST_F(AppCoordinatorTest, ARefusedReplyHotKeyLetsStartFinishWithTheManagersError)
{
    const KeyboardShortcut standard = KeyboardShortcut::alternative();
    hotKeys->refuse(standard.keyCode, ShortcutPlatform::carbonModifiers(standard.modifiers), -9878);
    make();
    start();

    EXPECT_TRUE(replyRegistrations().empty());
    ASSERT_TRUE(coordinator->shortcuts().error().has_value());
    ASSERT_NE(coordinator->menu(), nullptr);
    EXPECT_EQ(coordinator->shortcut(), standard);
}

TEST_F(AppCoordinatorTest, StopTakesDownTheHotKeyTheDetectorTheAccountStoreAndTheTrayItem)
{
    world.openReply();
    make();
    start();
    // Kept for comparison, since stopping the account store shows only as a new revision.
    const QUuid revision = coordinator->ai().revision();
    ASSERT_FALSE(replyRegistrations().empty());

    coordinator->stop();
    EXPECT_TRUE(replyRegistrations().empty());
    EXPECT_EQ(hotKeys->installedHandlerCount(), 0);
    EXPECT_NE(coordinator->ai().revision(), revision);
    // Stopping hides the tray item but keeps the menu object, so it can still be asked.
    ASSERT_NE(coordinator->menu(), nullptr);
    EXPECT_FALSE(coordinator->menu()->itemVisible());
    EXPECT_EQ(world.mail->observerRegistrationCount(), 0u);

    // Mail changes no longer reach the coordinator.
    QSignalSpy detectorChanges(&coordinator->mail().detector(), &ComposeSessionDetector::changed);
    world.mail->quit();
    // Moves the test clock on, so that a detector still running on it would have had time to
    // notice that Mail quit.
    world.clock.advance(std::chrono::seconds(2));
    test::processEvents();
    EXPECT_EQ(detectorChanges.count(), 0);
    // Nor does the permission watcher.
    world.mail->setTrusted(false);
    accessibility->refresh();
    test::processEvents();
    EXPECT_EQ(detectorChanges.count(), 0);
}

TEST_F(AppCoordinatorTest, AGrantedPermissionReReadsMail)
{
    world.openReply();
    world.mail->setTrusted(false);
    make();
    start();
    returnToMail();
    EXPECT_FALSE(coordinator->mail().detector().target().has_value());

    QSignalSpy detectorChanges(&coordinator->mail().detector(), &ComposeSessionDetector::changed);
    world.mail->setTrusted(true);
    // The checks follow without a turn of the event loop, so the detector has to re-read Mail
    // within this call.
    accessibility->refresh();
    EXPECT_GE(detectorChanges.count(), 1);
    EXPECT_TRUE(coordinator->mail().detector().target().has_value());
}

// The fakes outlive the coordinator and still hold the callbacks it gave them. Each source is
// fired once it is gone: permission, activation, Mail and the clock.
TEST_F(AppCoordinatorTest, CallbacksOfADestroyedCoordinatorDoNothing)
{
    world.openReply();
    make();
    start();
    // Destroyed without stop: what it handed out must find it gone.
    coordinator.reset();
    started = false;

    // Trust goes away and comes back, so each refresh() has a change to report. It ends granted,
    // which the last check reads to show that the watcher itself still works.
    world.mail->setTrusted(false);
    accessibility->refresh();
    world.mail->setTrusted(true);
    accessibility->refresh();
    services->activation->announceActivation();
    world.mail->quit();
    world.clock.advance(std::chrono::seconds(2));
    test::processEvents();
    EXPECT_TRUE(accessibility->allowed());
}
