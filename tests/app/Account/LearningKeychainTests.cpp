#include "Platform/Keychain/DBusSecretStoreWatch.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Keychain/SecretStoreWatch.h"
#include "Scrivla/Account/LearningKeychain.h"
#include "tests/support/HungSecretService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestHelpers.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

using namespace scrivla;
using platform::InMemoryKeychain;

namespace {

const QString keyLabel = QStringLiteral("Scrivla encrypted writing profile");

const LearningPrivacyError locked(LearningPrivacyErrorCase::locked);
const LearningPrivacyError damaged(LearningPrivacyErrorCase::damaged);
const LearningPrivacyError noSecretStore(LearningPrivacyErrorCase::noSecretStore);

std::optional<LearningPrivacyError> failure(const std::function<void()>& action)
{
    return test::errorThrown<LearningPrivacyError>(action);
}

class LearningKeychainTest : public testing::Test {
protected:
    static QByteArray keyOf(LearningKeychain& holder, bool allowInteraction)
    {
        return test::runTask(holder.key(allowInteraction));
    }
    std::optional<InMemoryKeychain::StoredItem> stored() const
    {
        return m_keychain->item(SystemLearningKeychainAccess::item());
    }
    void store(const QByteArray& key) { m_keychain->put(SystemLearningKeychainAccess::item(), {key, keyLabel}); }
    LearningKeychain makeHolder() { return LearningKeychain(std::make_unique<SystemLearningKeychainAccess>(m_keychain)); }

    std::shared_ptr<InMemoryKeychain> m_keychain = std::make_shared<InMemoryKeychain>();
};

TEST_F(LearningKeychainTest, BackgroundRequestCreatesTheKeyOnlyWhereNoDialogIsNeeded)
{
    // Locked: refused without a prompt, and nothing is stored.
    m_keychain->setLocked(true);
    LearningKeychain lockedHolder = makeHolder();
    EXPECT_EQ(failure([&] { keyOf(lockedHolder, false); }), locked);
    SystemLearningKeychainAccess access(m_keychain);
    EXPECT_EQ(failure([&] { access.saveKey(QByteArray(32, 'k'), false); }), locked);
    EXPECT_FALSE(lockedHolder.holdsKey());
    EXPECT_EQ(m_keychain->promptCount(), 0);
    EXPECT_EQ(stored(), std::nullopt);

    // Unlocked: made and stored quietly, and announced once.
    m_keychain->setLocked(false);
    LearningKeychain holder = makeHolder();
    int announced = 0;
    QObject::connect(&holder, &LearningKeyProvider::keyAvailable, [&announced] { ++announced; });
    const QByteArray key = keyOf(holder, false);
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{key, keyLabel}));
    EXPECT_EQ(m_keychain->promptCount(), 0);
    EXPECT_TRUE(holder.holdsKey());
    EXPECT_EQ(keyOf(holder, true), key);
    test::processEvents();
    EXPECT_EQ(announced, 1);
}

TEST_F(LearningKeychainTest, InteractiveRequestCreatesTheKeyOnceAndKeepsIt)
{
    LearningKeychain holder = makeHolder();
    const QByteArray key = keyOf(holder, true);
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{key, keyLabel}));

    // Held for the run: later requests do not go to the keychain.
    store(QByteArray(32, 'x'));
    m_keychain->setAvailable(false);
    EXPECT_EQ(keyOf(holder, false), key);
    EXPECT_EQ(keyOf(holder, true), key);
}

TEST_F(LearningKeychainTest, ConcurrentFirstRequestsShareOneKey)
{
    LearningKeychain holder = makeHolder();
    QCoro::Task<QByteArray> first = holder.key(true);
    QCoro::Task<QByteArray> second = holder.key(true);
    const QByteArray firstKey = test::runTask(std::move(first));
    EXPECT_EQ(test::runTask(std::move(second)), firstKey);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{firstKey, keyLabel}));
}

TEST_F(LearningKeychainTest, StoredKeyIsUsedAndNeverReplaced)
{
    const QByteArray existing(32, 'e');
    store(existing);
    LearningKeychain holder = makeHolder();
    EXPECT_EQ(keyOf(holder, false), existing);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{existing, keyLabel}));
}

TEST_F(LearningKeychainTest, LockedKeychainNeverLeadsToANewKey)
{
    const QByteArray existing(32, 'e');
    store(existing);
    m_keychain->setLocked(true);
    LearningKeychain holder = makeHolder();

    EXPECT_EQ(failure([&] { keyOf(holder, false); }), locked);
    EXPECT_EQ(m_keychain->promptCount(), 0);
    // The user is asked and refuses.
    EXPECT_EQ(failure([&] { keyOf(holder, true); }), locked);
    EXPECT_EQ(m_keychain->promptCount(), 1);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{existing, keyLabel}));

    // Once unlocked, the stored key is the one answered.
    m_keychain->setLocked(false);
    EXPECT_EQ(keyOf(holder, false), existing);
}

TEST_F(LearningKeychainTest, LockedKeychainWithoutAKeyCreatesNothing)
{
    m_keychain->setLocked(true);
    LearningKeychain holder = makeHolder();
    EXPECT_EQ(failure([&] { keyOf(holder, true); }), locked);
    m_keychain->setLocked(false);
    EXPECT_EQ(stored(), std::nullopt);
}

// A keychain whose reads fail while adding would still work.
class FailingReadKeychain : public InMemoryKeychain {
public:
    explicit FailingReadKeychain(platform::KeychainStatus status) : m_status(status) {}
    std::expected<QByteArray, platform::KeychainStatus> read(const platform::KeychainItemID&, bool) override
    {
        return std::unexpected(m_status);
    }

private:
    platform::KeychainStatus m_status;
};

TEST_F(LearningKeychainTest, OnlyAMissingItemLeadsToANewKey)
{
    using platform::KeychainStatus;
    for (const KeychainStatus status : {KeychainStatus::interactionNotAllowed, KeychainStatus::userCanceled,
                                        KeychainStatus::notAvailable, KeychainStatus::internalComponent}) {
        m_keychain = std::make_shared<FailingReadKeychain>(status);
        LearningKeychain holder = makeHolder();
        EXPECT_EQ(failure([&] { keyOf(holder, true); }),
                  status == KeychainStatus::notAvailable ? noSecretStore : locked)
            << int(status);
        EXPECT_EQ(stored(), std::nullopt) << int(status);
    }
}

// A keychain whose every call fails with one status.
class FailingKeychain final : public InMemoryKeychain {
public:
    explicit FailingKeychain(platform::KeychainStatus status) : m_status(status) {}
    std::expected<QByteArray, platform::KeychainStatus> read(const platform::KeychainItemID&, bool) override
    {
        return std::unexpected(m_status);
    }
    platform::KeychainStatus add(const platform::KeychainItemID&, const QByteArray&, const QString&, bool) override
    {
        return m_status;
    }

private:
    platform::KeychainStatus m_status;
};

// A call that ended cancelled (let go by the quit, or an unlock the person
// declined), and a locked keyring's refusal of a call that was not to ask,
// are told without a warning; every other failure warns.
TEST(SystemLearningKeychainAccess, OnlyAnUnexpectedFailureWarns)
{
    using platform::KeychainStatus;
    struct Case {
        KeychainStatus status;
        bool allowInteraction;
        QtMsgType type;
        QString outcome;
    };
    for (const Case& c :
         {Case{KeychainStatus::userCanceled, true, QtInfoMsg, QStringLiteral("cancelled: status=-128")},
          Case{KeychainStatus::interactionNotAllowed, false, QtInfoMsg,
               QStringLiteral("refused without asking: status=-25308")},
          Case{KeychainStatus::interactionNotAllowed, true, QtWarningMsg, QStringLiteral("failed: status=-25308")},
          Case{KeychainStatus::internalComponent, false, QtWarningMsg, QStringLiteral("failed: status=-2070")}}) {
        SCOPED_TRACE(c.allowInteraction ? "may ask" : "without asking");
        SystemLearningKeychainAccess access(std::make_shared<FailingKeychain>(c.status));
        test::LogCapture log("scrivla.LocalKey");
        EXPECT_EQ(failure([&] { access.readKey(c.allowInteraction); }), locked) << int(c.status);
        EXPECT_EQ(failure([&] { access.saveKey(QByteArray(32, 'k'), c.allowInteraction); }), locked) << int(c.status);
        EXPECT_EQ(log.entries(), (QList<test::LogCapture::Entry>{{c.type, QStringLiteral("Local key read ") + c.outcome},
                                                                 {c.type, QStringLiteral("Local key save ") + c.outcome}}));
    }
}

TEST_F(LearningKeychainTest, ItemOfAnotherLengthIsDamagedAndLeftAlone)
{
    store(QByteArray(16, 's'));
    LearningKeychain holder = makeHolder();
    for (const bool allowInteraction : {false, true})
        EXPECT_EQ(failure([&] { keyOf(holder, allowInteraction); }), damaged);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{QByteArray(16, 's'), keyLabel}));
}

// Without a secret store nothing can be unlocked: said as such, with or
// without interaction, and a store that starts later is announced until a
// key is held.
TEST_F(LearningKeychainTest, WithoutASecretStoreNoKeyAndAStoreThatStartsIsAnnounced)
{
    m_keychain->setAvailable(false);
    platform::SecretStoreWatch watch;
    LearningKeychain holder(std::make_unique<SystemLearningKeychainAccess>(m_keychain), &watch);
    int appeared = 0;
    QObject::connect(&holder, &LearningKeyProvider::secretStoreAppeared, [&appeared] { ++appeared; });
    for (const bool allowInteraction : {false, true})
        EXPECT_EQ(failure([&] { keyOf(holder, allowInteraction); }), noSecretStore);
    EXPECT_EQ(userMessage(LearningPrivacyErrorCase::noSecretStore), platform::noSecretStoreMessage());
    EXPECT_EQ(holder.secretStoreAppearances(), 0);

    m_keychain->setAvailable(true);
    Q_EMIT watch.appeared();
    EXPECT_EQ(appeared, 1);
    EXPECT_EQ(holder.secretStoreAppearances(), 1);
    EXPECT_EQ(keyOf(holder, false).size(), 32);
    // A key held: another store starting changes nothing.
    Q_EMIT watch.appeared();
    EXPECT_EQ(appeared, 1);
}

// Suites that take a name on the session bus run one at a time.
class DBusNameLearningKeychainTest : public LearningKeychainTest {};

// The keychain reports a store that does not answer as not available, as it
// does where none runs. Only a name nobody holds means no secret store; a
// store that holds it stays locked, with its unlock, as its start was
// announced long ago and none will come.
TEST_F(DBusNameLearningKeychainTest, AStoreThatHoldsItsNameButNeverAnswersIsLockedNotMissing)
{
    using namespace Qt::StringLiterals;
    QDBusConnection watching = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"hung-store-watch"_s);
    test::HungSecretService hung;
    if (!watching.isConnected() || !hung.connected())
        GTEST_SKIP() << "no session bus";
    {
        platform::DBusSecretStoreWatch watch(watching, hung.name());
        m_keychain->setAvailable(false);
        LearningKeychain holder(std::make_unique<SystemLearningKeychainAccess>(m_keychain), &watch);
        EXPECT_EQ(failure([&] { keyOf(holder, false); }), noSecretStore);

        ASSERT_TRUE(hung.takeName());
        for (const bool allowInteraction : {false, true})
            EXPECT_EQ(failure([&] { keyOf(holder, allowInteraction); }), locked) << allowInteraction;

        ASSERT_TRUE(hung.releaseName());
        EXPECT_EQ(failure([&] { keyOf(holder, false); }), noSecretStore);
    }
    QDBusConnection::disconnectFromBus(u"hung-store-watch"_s);
}

// The quit lets go of the keychain while it adds a new key: the item may or
// may not have landed, and is whole either way. No file was sealed with the
// key, as it was never handed out; the next start reads the one that landed
// or makes one.
class LetGoDuringAdd final : public InMemoryKeychain {
public:
    explicit LetGoDuringAdd(bool lands) : m_lands(lands) {}
    platform::KeychainStatus add(const platform::KeychainItemID& item, const QByteArray& data, const QString& label,
                                 bool allowInteraction) override
    {
        if (m_lands)
            InMemoryKeychain::add(item, data, label, allowInteraction);
        letGo();
        return platform::KeychainStatus::userCanceled;
    }

private:
    const bool m_lands;
};

TEST_F(LearningKeychainTest, AKeyWhoseAddWasLetGoIsReadOrMadeAtTheNextStart)
{
    for (const bool lands : {true, false}) {
        SCOPED_TRACE(lands ? "landed" : "not landed");
        const auto quitting = std::make_shared<LetGoDuringAdd>(lands);
        {
            LearningKeychain holder(std::make_unique<SystemLearningKeychainAccess>(quitting));
            EXPECT_EQ(failure([&] { keyOf(holder, false); }), locked);
            EXPECT_FALSE(holder.holdsKey());
        }
        const std::optional<InMemoryKeychain::StoredItem> landed = quitting->item(SystemLearningKeychainAccess::item());
        ASSERT_EQ(landed.has_value(), lands);

        // The next start: the same items, a keychain not let go.
        m_keychain = std::make_shared<InMemoryKeychain>();
        if (landed)
            store(landed->data);
        LearningKeychain next = makeHolder();
        const QByteArray key = keyOf(next, false);
        EXPECT_EQ(key.size(), 32);
        if (landed) {
            EXPECT_EQ(key, landed->data);
        }
        EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{key, keyLabel}));
    }
}

// Another process stores its key between this process's read and add.
class RacingKeychain : public InMemoryKeychain {
public:
    explicit RacingKeychain(QByteArray theirs) : m_theirs(std::move(theirs)) {}
    platform::KeychainStatus add(const platform::KeychainItemID& item, const QByteArray& data, const QString& label,
                                 bool allowInteraction) override
    {
        put(item, {m_theirs, label});
        return InMemoryKeychain::add(item, data, label, allowInteraction);
    }

private:
    QByteArray m_theirs;
};

TEST_F(LearningKeychainTest, KeyStoredByAnotherProcessMeanwhileIsTheOneUsed)
{
    const QByteArray theirs(32, 't');
    m_keychain = std::make_shared<RacingKeychain>(theirs);
    LearningKeychain holder = makeHolder();
    EXPECT_EQ(keyOf(holder, true), theirs);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{theirs, keyLabel}));
}

TEST_F(LearningKeychainTest, AHolderDestroyedWhileRequestsWaitFinishesThemFirst)
{
    auto holder = std::make_unique<LearningKeychain>(std::make_unique<SystemLearningKeychainAccess>(m_keychain));
    test::StartedTask<QByteArray> background(holder->key(false));
    test::StartedTask<QByteArray> interactive(holder->key(true));
    holder.reset();
    background.wait();
    interactive.wait();
    const QByteArray key = background.get();
    EXPECT_EQ(interactive.get(), key);
    EXPECT_EQ(stored(), (InMemoryKeychain::StoredItem{key, keyLabel}));
}


} // namespace
