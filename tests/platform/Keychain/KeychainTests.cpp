#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Keychain/LibsecretKeychain.h"
#include "tests/support/DesktopKeyring.h"
#include "tests/support/HungSecretService.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestKeyring.h"

#include <QUuid>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace scrivla::platform;

namespace {

// One kind of keychain with the means to lock it as a user would.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::shared_ptr<Keychain> keychain() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class InMemoryBackend : public Backend {
public:
    std::shared_ptr<Keychain> keychain() override { return m_keychain; }
    void lock() override { m_keychain->setLocked(true); }
    void unlock() override { m_keychain->setLocked(false); }

private:
    std::shared_ptr<InMemoryKeychain> m_keychain = std::make_shared<InMemoryKeychain>();
};

// The session's real keyring. An unlock prompt cannot appear in the test
// session, so an interactive call on a locked keyring is a refused prompt.
class SecretServiceBackend : public Backend {
public:
    SecretServiceBackend()
    {
        if (m_keyring.isDefaultCollectionLocked())
            throw std::runtime_error("The test keyring is locked before the test");
    }
    ~SecretServiceBackend() override
    {
        // Leave the keyring unlocked for the next test.
        try {
            if (m_keyring.isDefaultCollectionLocked())
                m_keyring.unlockDefaultCollection();
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }
    std::shared_ptr<Keychain> keychain() override { return m_keychain; }
    void lock() override { m_keyring.lockDefaultCollection(); }
    void unlock() override { m_keyring.unlockDefaultCollection(); }

private:
    scrivla::test::TestKeyring m_keyring;
    std::shared_ptr<Keychain> m_keychain = std::make_shared<LibsecretKeychain>();
};

struct BackendKind {
    const char* name;
    std::function<std::unique_ptr<Backend>()> make;
};

void PrintTo(const BackendKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class KeychainContractTest : public testing::TestWithParam<BackendKind> {
protected:
    void SetUp() override
    {
        m_backend = GetParam().make();
        m_keychain = m_backend->keychain();
    }

    // Each test uses items of its own, so runs never see each other's.
    const QString m_service = QStringLiteral("org.scrivla.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const KeychainItemID m_first{m_service, QStringLiteral("first")};
    const KeychainItemID m_second{m_service, QStringLiteral("second")};
    std::unique_ptr<Backend> m_backend;
    std::shared_ptr<Keychain> m_keychain;
};

KeychainStatus statusOf(const std::expected<QByteArray, KeychainStatus>& result)
{
    return result ? KeychainStatus::success : result.error();
}

const QByteArray binary("\x00\xff key \xc3(", 9);

TEST_P(KeychainContractTest, ItemsRoundTrip)
{
    EXPECT_EQ(statusOf(m_keychain->read(m_first, false)), KeychainStatus::itemNotFound);
    EXPECT_EQ(m_keychain->update(m_first, "x", QStringLiteral("label"), false), KeychainStatus::itemNotFound);
    EXPECT_EQ(m_keychain->remove(m_first), KeychainStatus::itemNotFound);

    ASSERT_EQ(m_keychain->add(m_first, binary, QStringLiteral("label"), false), KeychainStatus::success);
    EXPECT_EQ(m_keychain->read(m_first, false).value_or("none"), binary);
    // Adding again changes nothing.
    EXPECT_EQ(m_keychain->add(m_first, "other", QStringLiteral("label"), true), KeychainStatus::duplicateItem);
    EXPECT_EQ(m_keychain->read(m_first, false).value_or("none"), binary);

    // The account tells items of one service apart.
    ASSERT_EQ(m_keychain->add(m_second, "second", QStringLiteral("label"), false), KeychainStatus::success);
    EXPECT_EQ(m_keychain->update(m_first, "changed", QStringLiteral("new label"), false), KeychainStatus::success);
    EXPECT_EQ(m_keychain->read(m_first, false).value_or("none"), QByteArray("changed"));
    EXPECT_EQ(m_keychain->read(m_second, false).value_or("none"), QByteArray("second"));

    EXPECT_EQ(m_keychain->remove(m_first), KeychainStatus::success);
    EXPECT_EQ(statusOf(m_keychain->read(m_first, true)), KeychainStatus::itemNotFound);
    EXPECT_EQ(m_keychain->read(m_second, false).value_or("none"), QByteArray("second"));
    EXPECT_EQ(m_keychain->remove(m_second), KeychainStatus::success);
}

// Let go, a keychain ends every later call at once, whatever the store.
TEST_P(KeychainContractTest, LetGoEndsEveryLaterCall)
{
    ASSERT_EQ(m_keychain->add(m_first, "secret", QStringLiteral("label"), false), KeychainStatus::success);
    m_keychain->letGo();
    EXPECT_EQ(statusOf(m_keychain->read(m_first, true)), KeychainStatus::userCanceled);
    EXPECT_EQ(m_keychain->add(m_second, "new", QStringLiteral("label"), true), KeychainStatus::userCanceled);
    EXPECT_EQ(m_keychain->update(m_first, "changed", QStringLiteral("label"), true), KeychainStatus::userCanceled);
    EXPECT_EQ(m_keychain->remove(m_first), KeychainStatus::userCanceled);
    // What was there stays whole (read by a keychain not let go).
    if (auto* inMemory = dynamic_cast<InMemoryKeychain*>(m_keychain.get())) {
        EXPECT_EQ(inMemory->item(m_first), (InMemoryKeychain::StoredItem{"secret", QStringLiteral("label")}));
        EXPECT_EQ(inMemory->item(m_second), std::nullopt);
    } else {
        LibsecretKeychain fresh;
        EXPECT_EQ(fresh.read(m_first, false).value_or("none"), QByteArray("secret"));
        EXPECT_EQ(statusOf(fresh.read(m_second, false)), KeychainStatus::itemNotFound);
        EXPECT_EQ(fresh.remove(m_first), KeychainStatus::success);
    }
}

TEST_P(KeychainContractTest, LockedStoreIsNeverOpenedWithoutAsking)
{
    ASSERT_EQ(m_keychain->add(m_first, "secret", QStringLiteral("label"), false), KeychainStatus::success);
    m_backend->lock();

    EXPECT_EQ(statusOf(m_keychain->read(m_first, false)), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(m_keychain->update(m_first, "changed", QStringLiteral("label"), false), KeychainStatus::interactionNotAllowed);
    EXPECT_EQ(m_keychain->add(m_second, "new", QStringLiteral("label"), false), KeychainStatus::interactionNotAllowed);
    // Asking is allowed here, but the user refuses.
    EXPECT_EQ(statusOf(m_keychain->read(m_first, true)), KeychainStatus::userCanceled);
    EXPECT_EQ(m_keychain->add(m_second, "new", QStringLiteral("label"), true), KeychainStatus::userCanceled);

    m_backend->unlock();
    EXPECT_EQ(m_keychain->read(m_first, false).value_or("none"), QByteArray("secret"));
    EXPECT_EQ(statusOf(m_keychain->read(m_second, false)), KeychainStatus::itemNotFound);
    EXPECT_EQ(m_keychain->remove(m_first), KeychainStatus::success);
}

INSTANTIATE_TEST_SUITE_P(InMemory, KeychainContractTest,
                         testing::Values(BackendKind{"InMemory", [] { return std::make_unique<InMemoryBackend>(); }}));
INSTANTIATE_TEST_SUITE_P(SecretService, KeychainContractTest,
                         testing::Values(BackendKind{"SecretService",
                                                     [] { return std::make_unique<SecretServiceBackend>(); }}));

class SecretServiceKeychainTest : public testing::Test {
protected:
    scrivla::test::TestKeyring m_keyring;
    LibsecretKeychain m_keychain;
    const QString m_service = QStringLiteral("org.scrivla.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const KeychainItemID m_item{m_service, QStringLiteral("account")};
};

TEST_F(SecretServiceKeychainTest, KeepsOneLabelledItemPerServiceAndAccount)
{
    ASSERT_EQ(m_keychain.add(m_item, "first", QStringLiteral("First label"), false), KeychainStatus::success);
    ASSERT_EQ(m_keychain.update(m_item, "second", QStringLiteral("Second label"), false), KeychainStatus::success);
    const auto items = m_keyring.items(m_item.service, m_item.account);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front().label, QStringLiteral("Second label"));
    EXPECT_EQ(m_keychain.remove(m_item), KeychainStatus::success);
    EXPECT_TRUE(m_keyring.items(m_item.service, m_item.account).isEmpty());
}

TEST_F(SecretServiceKeychainTest, DuplicatesWrittenByOthersResolveToTheEarliest)
{
    // Another program has written the item twice.
    m_keyring.addItem(m_item.service, m_item.account, "earliest", QStringLiteral("label"));
    m_keyring.addItem(m_item.service, m_item.account, "later", QStringLiteral("label"));

    EXPECT_EQ(m_keychain.read(m_item, false).value_or("none"), QByteArray("earliest"));
    EXPECT_EQ(m_keychain.add(m_item, "mine", QStringLiteral("label"), true), KeychainStatus::duplicateItem);
    EXPECT_EQ(m_keyring.items(m_item.service, m_item.account).size(), 2);
    EXPECT_EQ(m_keychain.remove(m_item), KeychainStatus::success);
    EXPECT_TRUE(m_keyring.items(m_item.service, m_item.account).isEmpty());
}

// The program calls the keychain on a worker thread with a main context of
// its own, which ends with the thread, perhaps at once (a quit soon after
// start-up). A call leaves nothing of the library's waiting there: work
// dropped unrun with the context would leak gio's blocks.
TEST_F(SecretServiceKeychainTest, ACallLeavesNoPendingWorkOnItsThread)
{
    bool pendingAfterAdd = true;
    bool pendingAfterRead = true;
    bool pendingAfterRemove = true;
    std::thread worker([&] {
        GMainContext* own = g_main_context_new();
        g_main_context_push_thread_default(own);
        EXPECT_EQ(m_keychain.add(m_item, "secret", QStringLiteral("label"), false), KeychainStatus::success);
        pendingAfterAdd = g_main_context_pending(own);
        EXPECT_EQ(m_keychain.read(m_item, false).value_or("none"), QByteArray("secret"));
        pendingAfterRead = g_main_context_pending(own);
        EXPECT_EQ(m_keychain.remove(m_item), KeychainStatus::success);
        pendingAfterRemove = g_main_context_pending(own);
        g_main_context_pop_thread_default(own);
        g_main_context_unref(own);
    });
    worker.join();
    EXPECT_FALSE(pendingAfterAdd);
    EXPECT_FALSE(pendingAfterRead);
    EXPECT_FALSE(pendingAfterRemove);
}

// A service that holds its name and never answers (a keyring daemon that
// hangs) holds a call until D-Bus gives up on it, 25 s later; let go, the call
// ends at once as cancelled, and so does every later one. Checked in a child process: the library reads the service's
// name once per process.
int callsOfAHungServiceEndWhenLetGo()
{
    scrivla::test::HungSecretService hung;
    if (!hung.connected() || !hung.takeName())
        return 2;
    qputenv("SECRET_SERVICE_BUS_NAME", hung.name().toUtf8());
    const KeychainItemID item{QStringLiteral("org.scrivla.test.hung"), QStringLiteral("account")};
    LibsecretKeychain keychain;
    // Both wait: one in the call, one for its turn.
    std::future<KeychainStatus> reading
        = std::async(std::launch::async, [&] { return statusOf(keychain.read(item, true)); });
    std::future<KeychainStatus> adding
        = std::async(std::launch::async, [&] { return keychain.add(item, "x", QStringLiteral("label"), true); });
    if (!scrivla::test::waitUntil([&] { return hung.calls() > 0; }))
        return 3;
    {
        const scrivla::test::HangGuard guard("keychain calls let go");
        keychain.letGo();
        if (reading.get() != KeychainStatus::userCanceled || adding.get() != KeychainStatus::userCanceled)
            return 4;
    }
    if (keychain.update(item, "x", QStringLiteral("label"), true) != KeychainStatus::userCanceled
        || keychain.remove(item) != KeychainStatus::userCanceled)
        return 5;
    return 0;
}

TEST_F(SecretServiceKeychainTest, CallsOfAServiceThatNeverAnswersEndWhenLetGo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(callsOfAHungServiceEndWhenLetGo()), testing::ExitedWithCode(0), "");
}

// A service that stops with its unlock prompt open: the library's own end
// of a cancelled prompt asks the service to dismiss it and waits for the
// answer, which never comes (D-Bus gives up 25 s later). Let go, the call
// ends at once, and nothing is asked of the service: the prompt stays.
int anUnlockPromptOfAStoppedServiceEndsWhenLetGo()
{
    scrivla::test::HungSecretService hung(scrivla::test::HungSecretService::Stops::inUnlockPrompt);
    if (!hung.connected() || !hung.takeName())
        return 2;
    qputenv("SECRET_SERVICE_BUS_NAME", hung.name().toUtf8());
    const KeychainItemID item{QStringLiteral("org.scrivla.test.prompt"), QStringLiteral("account")};
    LibsecretKeychain keychain;
    std::future<KeychainStatus> reading
        = std::async(std::launch::async, [&] { return statusOf(keychain.read(item, true)); });
    if (!scrivla::test::waitUntil([&] { return hung.prompts() > 0; }))
        return 3;
    keychain.letGo();
    // Far below D-Bus's own 25 s, and ample for a cancelled call. A call
    // still waiting may never end: the child ends here, not in its join.
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        std::_Exit(4);
    if (reading.get() != KeychainStatus::userCanceled)
        return 5;
    // The service's connection reads a sender's messages in their order and
    // hands each on to this thread: once it has answered one sent after the
    // let-go, the earlier ones wait here.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* pong = g_dbus_connection_call_sync(bus, hung.name().toUtf8().constData(), "/",
                                                 "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    g_object_unref(bus);
    if (!pong)
        return 6;
    g_variant_unref(pong);
    scrivla::test::processEvents();
    return hung.dismissals() == 0 ? 0 : 7;
}

TEST_F(SecretServiceKeychainTest, AnUnlockPromptOfAServiceThatStoppedEndsWhenLetGo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(anUnlockPromptOfAStoppedServiceEndsWhenLetGo()), testing::ExitedWithCode(0), "");
}

int failed(int code, const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return code;
}

// GNOME Keyring showing its own unlock prompt, which a quit lets go of: the
// call ends at once, and the daemon (which aborts on a dismissed unlock
// prompt and starts again with the keyring locked) runs on with the keyring
// as it was and the prompt open. The person answers it once the program has
// gone, and the same daemon unlocks the keyring.
int aLetGoUnlockPromptStaysWithThePerson(scrivla::test::DesktopKeyring& desktop)
{
    if (!desktop.error().isEmpty())
        return failed(2, desktop.error());
    // Before the library's first call, which takes the session bus for good.
    qputenv("DBUS_SESSION_BUS_ADDRESS", desktop.busAddress().toUtf8());
    const qint64 daemon = desktop.daemonPid();
    const KeychainItemID item{QStringLiteral("org.scrivla.test.desktop"), QStringLiteral("account")};
    LibsecretKeychain keychain;
    if (keychain.add(item, "secret", QStringLiteral("label"), false) != KeychainStatus::success)
        return failed(3, QStringLiteral("the unlocked keyring took no item"));
    desktop.keyring().lockDefaultCollection();
    if (!desktop.keyring().isDefaultCollectionLocked())
        return failed(4, QStringLiteral("the keyring did not lock"));

    std::future<KeychainStatus> reading
        = std::async(std::launch::async, [&] { return statusOf(keychain.read(item, true)); });
    if (!scrivla::test::waitUntil([&] { return desktop.shownPrompt().has_value(); }, std::chrono::seconds(60)))
        return failed(5, QStringLiteral("no unlock prompt was shown: ") + desktop.messages());
    const QString prompt = *desktop.shownPrompt();
    keychain.letGo();
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        std::_Exit(failed(6, QStringLiteral("the call let go did not end")));
    if (const KeychainStatus status = reading.get(); status != KeychainStatus::userCanceled)
        return failed(7, QStringLiteral("the call let go ended with %1").arg(int(status)));
    // The program ends: its connection goes, after what it has sent.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);

    // A call to the service would start another daemon: only the name's
    // owner is asked before each call.
    const auto sameDaemon = [&] { return desktop.daemonRuns() && desktop.serviceOwnerPid() == daemon; };
    if (!sameDaemon() || !desktop.keyring().isDefaultCollectionLocked() || !sameDaemon())
        return failed(8, QStringLiteral("the keyring daemon did not run on: ") + desktop.messages());
    if (desktop.shownPrompt() != prompt)
        return failed(9, QStringLiteral("the prompt \"%1\" was closed").arg(prompt));

    desktop.answerPromptWithPassword();
    if (!scrivla::test::waitUntil([&] { return !sameDaemon() || !desktop.keyring().isDefaultCollectionLocked(); },
                                  std::chrono::seconds(60)))
        return failed(10, QStringLiteral("the password typed into the prompt did not unlock the keyring"));
    if (!sameDaemon())
        return failed(11, QStringLiteral("the keyring daemon did not run on: ") + desktop.messages());
    return 0;
}

TEST(DesktopKeyringPrompt, ALetGoUnlockPromptStaysWithThePersonAndTheDaemonRunsOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        scrivla::test::DesktopKeyring desktop;
        try {
            return aLetGoUnlockPromptStaysWithThePerson(desktop);
        } catch (const std::exception& error) {
            return failed(12, QString::fromUtf8(error.what()) + QStringLiteral(": ") + desktop.messages());
        }
    };
    EXPECT_EXIT(std::_Exit(run()), testing::ExitedWithCode(0), "");
}

TEST_F(SecretServiceKeychainTest, ReportsItselfUnavailableWithoutAService)
{
    // The session bus connection is process-wide, so the check runs in a
    // fresh child process whose bus address leads nowhere.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const KeychainItemID item = m_item;
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/scrivla-test-bus");
            LibsecretKeychain keychain;
            const bool unavailable = statusOf(keychain.read(item, true)) == KeychainStatus::notAvailable
                && keychain.add(item, "x", QStringLiteral("label"), true) == KeychainStatus::notAvailable
                && keychain.update(item, "x", QStringLiteral("label"), true) == KeychainStatus::notAvailable
                && keychain.remove(item) == KeychainStatus::notAvailable;
            std::_Exit(unavailable ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
