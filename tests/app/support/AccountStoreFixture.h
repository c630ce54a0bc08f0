#pragma once
// A test fixture around one AccountStore with fakes for all it uses: an
// in-memory keychain (behind gates that hold the vault's reads or saves
// open), a service client over a scripted transport, a test clock, an
// in-memory workspace and a hand-fired application activation.
//
//   class MyTest : public test::AccountStoreFixture {};
//   TEST_F(MyTest, …) {
//       putSavedLogin(signedInSession());
//       make();                      // the store restores it at construction
//       waitForStartupRestore();
//       EXPECT_TRUE(store->isSignedIn());
//   }
//
// A store is made by SetUp (with nothing saved) and again by each `make`.

#include "Scrivla/Account/AccountStore.h"

#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/support/FakeServiceTransport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace scrivla::test {

// Holds calls made on another thread while it is closed. Thread-safe.
class CallGate {
public:
    void close();
    // Lets every waiting and later call through.
    void open();
    // Lets exactly one call through (a waiting one, or the next to come).
    void letOnePass();
    bool isClosed() const;
    // Calls waiting at the gate now.
    int waiting() const;
    // Calls that went through so far.
    int passed() const;
    // Called where the held call would run: returns once it may go on.
    void pass();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    int m_permits = 0;
    int m_waiting = 0;
    int m_passed = 0;
};

// The credential store of the fixture: a keychain credential store whose
// reads and saves first pass their gate.
class GatedCredentialStore final : public CredentialStore {
public:
    GatedCredentialStore(std::unique_ptr<CredentialStore> inner, std::shared_ptr<CallGate> reads,
                         std::shared_ptr<CallGate> saves);
    std::optional<QString> read(bool allowInteraction) override;
    void save(const QString& text, bool allowInteraction) override;
    void remove() override;

private:
    std::unique_ptr<CredentialStore> m_inner;
    std::shared_ptr<CallGate> m_reads;
    std::shared_ptr<CallGate> m_saves;
};

class AccountStoreFixture : public ::testing::Test {
protected:
    static inline const QString baseURL = QStringLiteral("https://service.example");

    struct Options {
        bool withClient = true;
        QString baseURL = AccountStoreFixture::baseURL;
        std::shared_ptr<ReplyEngine> privateEngine = nullptr;
        // The browser sign-in's host; none: sign-ins cannot show their page.
        std::shared_ptr<platform::WebAuthentication> webAuthentication = nullptr;
        // The client's transport; a FakeTransport over `script` when none.
        std::shared_ptr<HTTPTransport> transport = nullptr;
    };

    void SetUp() override;
    void TearDown() override;

    // Replaces the store by a new one (which starts its silent restore).
    void make(Options options);
    void make() { make(Options{}); }
    // Stops and destroys the store, letting held vault calls finish first
    // (closed gates are closed again afterwards).
    void destroy();

    // A session valid for an hour with a refresh token.
    ServiceSession signedInSession(const QString& email = QStringLiteral("ada@example.com")) const;
    // Saves the login as the program does: for `origin` (the fixture's base
    // address by default), as JSON text.
    void putSavedLogin(const ServiceSession& session, const QString& origin = baseURL);
    // Puts raw bytes in the saved login's item.
    void putSavedBytes(const QByteArray& bytes);
    // The saved login, decoded; none when there is no item.
    std::optional<AccountSessionKeeper::StoredSession> savedLogin() const;

    // Waits until the store's start-up restore has finished.
    void waitForStartupRestore();
    // Waits until the vault has done every call given to it so far and their
    // results have reached the main thread. Needs the read gate open.
    void drainVault();

    TempFolder folder;
    UserDefaults defaults{folder.file(QStringLiteral("defaults.json"))};
    TestClock clock;
    AIContentPolicy gate{AIMode::cloud};
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    std::shared_ptr<CallGate> vaultReads = std::make_shared<CallGate>();
    std::shared_ptr<CallGate> vaultSaves = std::make_shared<CallGate>();
    platform::InMemoryWorkspace workspace{platform::RunningApplication{
        .processIdentifier = 4242, .bundleIdentifier = QStringLiteral("com.corvane.mac"),
        .localizedName = QStringLiteral("Scrivla"), .bundleVersion = std::nullopt, .bundleURL = {},
        .launchDate = std::nullopt}};
    platform::ApplicationActivation activation;
    platform::Cld2LanguageRecognizer languageRecognizer;
    int configurationChanges = 0;
    std::unique_ptr<AccountStore> store;
};

} // namespace scrivla::test
