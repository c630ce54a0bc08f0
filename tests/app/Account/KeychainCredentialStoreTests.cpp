/*
 * Checks that the account credential is kept as UTF-8 text in one labelled keychain item, and that
 * keychain failures surface as CredentialError. The store tests share an in-memory keychain, whose
 * lock, prompt count and raw item they reach directly, past the store. The vault test puts a
 * recorder around the same kind of store and checks that the calls run on one other thread, while
 * results and errors come back through futures.
 */
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Scrivla/Account/CredentialVault.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "tests/support/TestHelpers.h"

#include <QCoroFuture>
#include <QThread>

#include <gtest/gtest.h>

using namespace scrivla;
using platform::InMemoryKeychain;

namespace {

std::optional<CredentialError> failure(const std::function<void()>& action)
{
    return test::errorThrown<CredentialError>(action);
}

// The keychain's status number becomes the error's code, so a comparison checks the exact status
// and not just that something failed.
CredentialError statusError(platform::KeychainStatus status)
{
    return CredentialError(qint32(status));
}

class KeychainCredentialStoreTest : public testing::Test {
protected:
    std::optional<InMemoryKeychain::StoredItem> stored() const { return m_keychain->item(m_item); }

    // Has to name the item that accountService() leads the store to, or stored() would look in the
    // wrong place.
    const platform::KeychainItemID m_item{QStringLiteral("com.corvane.mac.account"), QStringLiteral("api-key")};
    // Declared before m_store, which is built from it: members are initialised in the order of
    // their declaration.
    const std::shared_ptr<InMemoryKeychain> m_keychain = std::make_shared<InMemoryKeychain>();
    KeychainCredentialStore m_store{KeychainCredentialStore::accountService(), m_keychain};
};

TEST_F(KeychainCredentialStoreTest, SavesOneLabelledItemAndDeletesIt)
{
    EXPECT_EQ(m_store.read(false), std::nullopt);
    EXPECT_NO_THROW(m_store.remove()); // nothing saved yet

    m_store.save(QStringLiteral("{\"origin\":\"first\"}"), true);
    // A second save replaces the text and keeps the label. The non-ASCII characters show that the
    // bytes are UTF-8 both ways.
    m_store.save(QStringLiteral("{\"origin\":\"zweite \u2713\"}"), false);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{QStringLiteral("{\"origin\":\"zweite \u2713\"}").toUtf8(),
                                                      QStringLiteral("Scrivla account")}));
    EXPECT_EQ(m_store.read(false), QStringLiteral("{\"origin\":\"zweite \u2713\"}"));

    m_store.remove();
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(m_store.read(true), std::nullopt);
}

TEST_F(KeychainCredentialStoreTest, DataThatIsNotUtf8IsADecodeError)
{
    // The first value begins with bytes that UTF-8 never uses; the second breaks off after \xc3,
    // which needs one more byte to form a character.
    for (const QByteArray& data : {QByteArray("\xff\xfe{}"), QByteArray("{\"a\":\"\xc3")}) {
        // Put in directly, as save() takes a QString and writes it as valid UTF-8.
        m_keychain->put(m_item, {data, QStringLiteral("Scrivla account")});
        EXPECT_EQ(failure([&] { m_store.read(false); }), CredentialError(-26275));
    }
    EXPECT_EQ(CredentialError(CredentialError::decodeStatus).message(),
              QStringLiteral("Your keyring couldn\u2019t complete this change. Unlock your keyring and try again."));
}

TEST_F(KeychainCredentialStoreTest, LockedKeychainFailsAtOnceUnlessTheUserMayBeAsked)
{
    m_store.save(QStringLiteral("saved"), true);
    m_keychain->setLocked(true);

    EXPECT_EQ(failure([&] { m_store.read(false); }), statusError(platform::KeychainStatus::interactionNotAllowed));
    EXPECT_EQ(failure([&] { m_store.save(QStringLiteral("renewed"), false); }), statusError(platform::KeychainStatus::interactionNotAllowed));
    EXPECT_EQ(m_keychain->promptCount(), 0);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{"saved", QStringLiteral("Scrivla account")}));

    // The user dismisses the prompt, then accepts it.
    EXPECT_EQ(failure([&] { m_store.read(true); }), statusError(platform::KeychainStatus::userCanceled));
    m_keychain->setGrantsUnlock(true);
    EXPECT_EQ(m_store.read(true), QStringLiteral("saved"));
    // One prompt was dismissed and one accepted; the calls that were not allowed to ask added
    // none.
    EXPECT_EQ(m_keychain->promptCount(), 2);
}

// Records the thread each call runs on.
class ThreadRecordingStore : public CredentialStore {
public:
    explicit ThreadRecordingStore(std::unique_ptr<CredentialStore> inner, std::vector<QThread*>& threads)
        : m_inner(std::move(inner)), m_threads(threads)
    {
    }
    std::optional<QString> read(bool allowInteraction) override
    {
        // Noted before the call is passed on, so a call that throws is recorded too.
        m_threads.push_back(QThread::currentThread());
        return m_inner->read(allowInteraction);
    }
    void save(const QString& text, bool allowInteraction) override
    {
        m_threads.push_back(QThread::currentThread());
        m_inner->save(text, allowInteraction);
    }
    void remove() override
    {
        m_threads.push_back(QThread::currentThread());
        m_inner->remove();
    }

private:
    std::unique_ptr<CredentialStore> m_inner;
    // Only a reference, written from the thread that makes the call: the vector must outlive this
    // store.
    std::vector<QThread*>& m_threads;
};

// The future is passed as a parameter and not captured, because a coroutine keeps its parameters
// in its own frame, while captures stay in the lambda object and would tie the coroutine to its
// lifetime.
template <typename T>
T await(QFuture<T> future)
{
    return test::runTask([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(std::move(future)));
}

// Preferred over the template for QFuture<void>, as a non-template overload wins when both match
// equally.
void await(QFuture<void> future)
{
    test::runTask([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(std::move(future)));
}

TEST(CredentialVault, RunsEveryCallOffTheMainThreadAndHandsBackResultsAndErrors)
{
    const auto keychain = std::make_shared<InMemoryKeychain>();
    // Declared before the vault, so that it is destroyed after the recorder that writes to it.
    std::vector<QThread*> threads;
    CredentialVault vault(std::make_unique<ThreadRecordingStore>(
        std::make_unique<KeychainCredentialStore>(KeychainCredentialStore::accountService(), keychain), threads));

    EXPECT_EQ(await(vault.read(false)), std::nullopt);
    await(vault.save(QStringLiteral("session"), true));
    EXPECT_EQ(await(vault.read(false)), QStringLiteral("session"));

    keychain->setLocked(true);
    EXPECT_EQ(failure([&] { await(vault.save(QStringLiteral("renewed"), false)); }), statusError(platform::KeychainStatus::interactionNotAllowed));
    keychain->setLocked(false);
    await(vault.remove());
    EXPECT_EQ(await(vault.read(false)), std::nullopt);

    // Three reads, two saves and one remove, the refused save included. Each future was awaited,
    // so no call is still adding to the vector here.
    ASSERT_EQ(threads.size(), 6u);
    for (QThread* thread : threads) {
        EXPECT_NE(thread, QThread::currentThread());
        EXPECT_EQ(thread, threads.front());
    }
}

} // namespace
