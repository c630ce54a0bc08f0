#pragma once
// The real learning store for tests of what reads and teaches it: over the
// test's settings and clock and a sealed file in its folder under a fake key
// holder, its start-up load done, so its profile is open.
//
//   SealedLearningStore sealed(defaults, clock, folder, tokenizer);
//   model = makeModel(sealed.store.get());
//   ...; sealed.settle(); EXPECT_EQ(sealed.readFile().replyChoicePreferences, …);

#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Settings/PreferencesSources.h"

#include "Platform/Language/IcuWordTokenizer.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/app/support/MailLearningStoreTestAccess.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/ScriptedToneSource.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace scrivla::test {

struct SealedLearningStore {
    SealedLearningStore(UserDefaults& defaults, Clock& clock, const TempFolder& folder,
                        const platform::SentenceTokenizer& tokenizer)
        : folder(folder.file(QStringLiteral("Learning")))
    {
        store = std::make_unique<MailLearningStore>(MailLearningStore::Environment{
            .source = std::make_shared<ScriptedToneSource>(),
            .defaultWindow = [] { return HistoryWindow::sixMonths; },
            .defaults = defaults,
            .clock = clock,
            .keys = keys,
            .analyzers = {words, tokenizer, recognizer},
            .repository = std::make_shared<AccountLearningRepository>(this->folder, keys),
        });
        EXPECT_TRUE(waitUntil([this] { return store->profileStartupFinished(); }));
    }

    MailLearningStoreTestAccess access() { return MailLearningStoreTestAccess(*store); }
    // Lets the store's save tasks finish.
    void settle()
    {
        processEvents();
        EXPECT_TRUE(waitUntil([this] { return access().savesRunning() == 0; }));
        processEvents();
    }
    // The state in the sealed file.
    AccountLearningState readFile()
    {
        AccountLearningRepository repository(folder, keys);
        return runTask(repository.load());
    }

    QString folder;
    FakeKeyProvider keys;
    platform::IcuWordTokenizer words;
    FixedRecognizer recognizer{{QStringLiteral("en"), {{QStringLiteral("en"), 0.9}}}};
    std::unique_ptr<MailLearningStore> store;
};

} // namespace scrivla::test
