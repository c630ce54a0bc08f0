// The saved login and the local key over the session's real keyring.
#include "Platform/Keychain/LibsecretKeychain.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "Scrivla/Account/LearningKeychain.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestKeyring.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

const LearningPrivacyError keyLocked(LearningPrivacyErrorCase::locked);
const CredentialError keychainLocked(qint32(platform::KeychainStatus::interactionNotAllowed));

class SecretServiceAccountTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_keyring.isDefaultCollectionLocked());
        // The local key's item has a fixed name: start without one.
        m_keychain->remove(SystemLearningKeychainAccess::item());
    }
    void TearDown() override
    {
        if (m_keyring.isDefaultCollectionLocked())
            m_keyring.unlockDefaultCollection();
        m_keychain->remove(SystemLearningKeychainAccess::item());
    }

    LearningKeychain makeHolder() { return LearningKeychain(std::make_unique<SystemLearningKeychainAccess>(m_keychain)); }
    static QByteArray keyOf(LearningKeychain& holder, bool allowInteraction)
    {
        return test::runTask(holder.key(allowInteraction));
    }
    QList<test::TestKeyring::Item> keyItems() const
    {
        const platform::KeychainItemID item = SystemLearningKeychainAccess::item();
        return m_keyring.items(item.service, item.account);
    }

    test::TestKeyring m_keyring;
    std::shared_ptr<platform::Keychain> m_keychain = std::make_shared<platform::LibsecretKeychain>();
};

TEST_F(SecretServiceAccountTest, LocalKeyIsCreatedQuietlyInAnUnlockedKeyringAndThenStays)
{
    // Storing in an unlocked collection shows no dialog: a background
    // request makes the key.
    LearningKeychain holder = makeHolder();
    const QByteArray key = keyOf(holder, false);
    EXPECT_EQ(key.size(), 32);
    const auto items = keyItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front().label, QStringLiteral("Scrivla encrypted writing profile"));

    // The next run reads the same key without asking.
    LearningKeychain nextRun = makeHolder();
    EXPECT_EQ(keyOf(nextRun, false), key);
}

TEST_F(SecretServiceAccountTest, LockedKeyringNeverLeadsToANewKey)
{
    // Locked before any key exists: nothing is created, even when asking is
    // allowed, because the unlock prompt is not answered.
    m_keyring.lockDefaultCollection();
    LearningKeychain first = makeHolder();
    EXPECT_EQ(test::errorThrown<LearningPrivacyError>([&] { keyOf(first, false); }), keyLocked);
    EXPECT_EQ(test::errorThrown<LearningPrivacyError>([&] { keyOf(first, true); }), keyLocked);
    m_keyring.unlockDefaultCollection();
    EXPECT_TRUE(keyItems().isEmpty());

    const QByteArray key = keyOf(first, true);

    // Locked with the key stored: a new run cannot read it and makes no other.
    m_keyring.lockDefaultCollection();
    LearningKeychain nextRun = makeHolder();
    EXPECT_EQ(test::errorThrown<LearningPrivacyError>([&] { keyOf(nextRun, false); }), keyLocked);
    EXPECT_EQ(test::errorThrown<LearningPrivacyError>([&] { keyOf(nextRun, true); }), keyLocked);
    m_keyring.unlockDefaultCollection();
    EXPECT_EQ(keyItems().size(), 1);
    EXPECT_EQ(keyOf(nextRun, false), key);
}

TEST_F(SecretServiceAccountTest, SavedLoginRoundTrip)
{
    // A service of its own, so the session's real saved login is never touched.
    const QString service = KeychainCredentialStore::accountService() + QStringLiteral(".test-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainCredentialStore store(service, m_keychain);

    EXPECT_EQ(store.read(false), std::nullopt);
    store.save(QStringLiteral("first"), true);
    store.save(QStringLiteral("second"), false);
    const auto items = m_keyring.items(service, QStringLiteral("api-key"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front().label, QStringLiteral("Scrivla account"));
    EXPECT_EQ(store.read(false), QStringLiteral("second"));

    m_keyring.lockDefaultCollection();
    EXPECT_EQ(test::errorThrown<CredentialError>([&] { store.read(false); }), keychainLocked);
    EXPECT_EQ(test::errorThrown<CredentialError>([&] { store.save(QStringLiteral("third"), false); }), keychainLocked);
    m_keyring.unlockDefaultCollection();
    EXPECT_EQ(store.read(false), QStringLiteral("second"));

    store.remove();
    EXPECT_NO_THROW(store.remove());
    EXPECT_EQ(store.read(false), std::nullopt);
}

} // namespace
