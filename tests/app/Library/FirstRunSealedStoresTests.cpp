// The sealed stores of a fresh home, over the in-memory keychain and the
// session's real keyring: with the keychain unlocked every store opens empty
// and saveable without a word about locks; with it locked each says so and no
// dialog appears, and they open as soon as the user's unlock gave the key.

#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Keychain/LibsecretKeychain.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "Scrivla/Account/LearningKeychain.h"
#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Library/LibraryRetentionStore.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftRepository.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/support/LanguageFakes.h"
#include "tests/support/ScriptedToneSource.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/TestKeyring.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString preDraftOwner = QString(64, u'c');

class FirstRunStoresTest : public testing::Test {
protected:
    void TearDown() override
    {
        learning.reset();
        library.reset();
        processEvents();
    }

    // The keychain the program's one key holder reads; set by each suite.
    virtual void lockKeychain() = 0;
    // Unlocks it as the user's answer to the unlock prompt would.
    virtual void letTheUserUnlock() = 0;
    virtual bool keyStored() const = 0;

    // The library and the learning profile of a new run, their quiet loads
    // ended.
    void openStores(const std::shared_ptr<platform::Keychain>& keychain)
    {
        learning.reset();
        library.reset();
        processEvents();
        keys = std::make_unique<LearningKeychain>(std::make_unique<SystemLearningKeychainAccess>(keychain));
        library = std::make_unique<DocumentLibraryStore>(DocumentLibraryStore::Environment{
            .retention = retention,
            .defaults = defaults,
            .clock = clock,
            .keys = *keys,
            .directory = folder.file(u"Documents"_s),
        });
        learning = std::make_unique<MailLearningStore>(MailLearningStore::Environment{
            .source = std::make_shared<ScriptedToneSource>(),
            .defaultWindow = [] { return HistoryWindow::sixMonths; },
            .defaults = defaults,
            .clock = clock,
            .keys = *keys,
            .analyzers = {words, sentences, recognizer},
            .repository = std::make_shared<AccountLearningRepository>(folder.file(u"Learning"_s), *keys),
        });
        ASSERT_TRUE(waitUntil([this] { return !library->isBusy() && learning->profileStartupFinished(); }));
        processEvents();
    }

    // Every store open, the library holding `shown`, and saveable; the
    // library then holds `kept` on disk.
    void expectOpenAndSaveable(const QList<ReferenceDocument>& shown = {}, const QList<ReferenceDocument>& kept = {})
    {
        EXPECT_TRUE(library->canSave());
        EXPECT_FALSE(library->isLocked());
        EXPECT_EQ(library->error(), std::nullopt);
        EXPECT_EQ(library->documents(), shown);
        EXPECT_TRUE(learning->canSave());
        EXPECT_EQ(learning->error(), std::nullopt);
        EXPECT_EQ(learning->saved(), AccountLearningState());

        bool saved = false;
        library->persist(kept, [&saved](bool ok) { saved = ok; });
        ASSERT_TRUE(waitUntil([this] { return !library->isBusy(); }));
        EXPECT_TRUE(saved);
        EXPECT_NO_THROW(runTask(learning->save()));
        InboxPreDraftRepository preDrafts(folder.file(u"InboxPreDrafts"_s), *keys);
        InboxPreDraftState state = runTask(preDrafts.load(preDraftOwner, false));
        EXPECT_NO_THROW(runTask(preDrafts.save(std::move(state))));
    }

    void freshHomeOpensEveryStore(const std::shared_ptr<platform::Keychain>& keychain)
    {
        openStores(keychain);
        expectOpenAndSaveable();
        EXPECT_TRUE(keyStored());
    }

    void expectProfileLocked()
    {
        EXPECT_FALSE(learning->canSave());
        EXPECT_EQ(learning->error(), MailLearningStore::lockedText);
        InboxPreDraftRepository preDrafts(folder.file(u"InboxPreDrafts"_s), *keys);
        const auto refused = errorThrown<LearningPrivacyError>([&] { runTask(preDrafts.load(preDraftOwner, false)); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code(), LearningPrivacyErrorCase::locked);
    }
    // The user unlocks the profile: every store opens without a restart.
    void unlockProfile()
    {
        letTheUserUnlock();
        learning->unlockProfile();
        ASSERT_TRUE(waitUntil([this] { return !learning->isLoading() && library->canSave() && !library->isBusy(); }));
        processEvents();
    }

    void lockedKeychainSaysSoUntilTheUserUnlocks(const std::shared_ptr<platform::Keychain>& keychain)
    {
        // A fresh home: the library has nothing to lock yet.
        lockKeychain();
        openStores(keychain);
        expectProfileLocked();
        EXPECT_TRUE(library->canSave());
        EXPECT_FALSE(keyStored());
        unlockProfile();
        EXPECT_TRUE(keyStored());
        const QList<ReferenceDocument> saved{
            ReferenceDocument(QUuid::createUuid(), u"Notes.txt"_s, u"Order 12 ships Monday."_s, clock.now(), false)};
        expectOpenAndSaveable({}, saved);

        // The next run, locked again: the library too.
        lockKeychain();
        openStores(keychain);
        expectProfileLocked();
        EXPECT_TRUE(library->isLocked());
        EXPECT_FALSE(library->canSave());
        EXPECT_EQ(library->error(), userMessage(DocumentErrorCase::libraryLocked));
        EXPECT_TRUE(library->documents().isEmpty());
        unlockProfile();
        expectOpenAndSaveable(saved, saved);
    }

    TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    TestClock clock;
    LibraryRetentionStore retention{defaults, clock.now()};
    platform::IcuWordTokenizer words;
    platform::IcuSentenceTokenizer sentences;
    FixedRecognizer recognizer{{u"en"_s, {{u"en"_s, 0.9}}}};
    std::unique_ptr<LearningKeychain> keys;
    std::unique_ptr<DocumentLibraryStore> library;
    std::unique_ptr<MailLearningStore> learning;
};

class InMemoryFirstRunStoresTest : public FirstRunStoresTest {
protected:
    void TearDown() override
    {
        FirstRunStoresTest::TearDown();
        // Every prompt shown was the user's own unlock.
        EXPECT_EQ(keychain->promptCount(), prompts);
    }
    void lockKeychain() override { keychain->setLocked(true); }
    void letTheUserUnlock() override
    {
        keychain->setGrantsUnlock(true);
        ++prompts;
    }
    bool keyStored() const override { return keychain->item(SystemLearningKeychainAccess::item()).has_value(); }

    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    int prompts = 0;
};

TEST_F(InMemoryFirstRunStoresTest, AFreshHomeOpensEveryStoreEmptyAndSaveable)
{
    freshHomeOpensEveryStore(keychain);
}

TEST_F(InMemoryFirstRunStoresTest, ALockedKeychainSaysSoWithoutADialogUntilTheUserUnlocks)
{
    lockedKeychainSaysSoUntilTheUserUnlocks(keychain);
}

class SecretServiceFirstRunStoresTest : public FirstRunStoresTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(keyring.isDefaultCollectionLocked());
        keychain->remove(SystemLearningKeychainAccess::item());
    }
    void TearDown() override
    {
        FirstRunStoresTest::TearDown();
        if (keyring.isDefaultCollectionLocked())
            keyring.unlockDefaultCollection();
        keychain->remove(SystemLearningKeychainAccess::item());
    }
    // Quiet calls never reach the keyring's prompt: a locked collection is
    // refused before anything is asked of it.
    void lockKeychain() override { keyring.lockDefaultCollection(); }
    void letTheUserUnlock() override { keyring.unlockDefaultCollection(); }
    bool keyStored() const override
    {
        const platform::KeychainItemID item = SystemLearningKeychainAccess::item();
        return !keyring.items(item.service, item.account).isEmpty();
    }

    TestKeyring keyring;
    std::shared_ptr<platform::Keychain> keychain = std::make_shared<platform::LibsecretKeychain>();
};

TEST_F(SecretServiceFirstRunStoresTest, AFreshHomeOpensEveryStoreEmptyAndSaveable)
{
    freshHomeOpensEveryStore(keychain);
}

TEST_F(SecretServiceFirstRunStoresTest, ALockedKeyringSaysSoUntilTheUserUnlocks)
{
    lockedKeychainSaysSoUntilTheUserUnlocks(keychain);
}

} // namespace
