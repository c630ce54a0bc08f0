#pragma once
// A learning store over temporary settings and a temporary learning folder,
// a scripted Mail history source, a fake key holder and the test clock.
//
//   TEST_F(MailLearningStoreTest, …) {
//       MailLearningStore& learning = open();   // made, start-up load done
//       access().setSaved(state);
//   }

#include "Scrivla/Learning/MailLearningStore.h"

#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/support/MailLearningStoreTestAccess.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/ScriptedToneSource.h"
#include "tests/support/TestHelpers.h"

#include <QFile>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>

namespace scrivla::test {

class MailLearningStoreTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        store.reset();
        processEvents();
    }

    QString learningFolder() const { return folder.path() + QStringLiteral("/Learning"); }
    QString stateFile() const { return learningFolder() + QStringLiteral("/accounts.json"); }
    std::optional<QByteArray> fileBytes() const
    {
        QFile file(stateFile());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    // The store over this folder's settings and file, its tasks started;
    // over another Mail source and clock when given.
    MailLearningStore& make(std::shared_ptr<MailHistorySource> mail = nullptr, Clock* time = nullptr)
    {
        store.reset();
        store = std::make_unique<MailLearningStore>(MailLearningStore::Environment{
            .source = mail ? mail : source,
            .defaultWindow = [this] { return defaultWindow; },
            .defaults = defaults,
            .clock = time ? *time : clock,
            .keys = keys,
            .analyzers = {words, sentences, recognizer},
            .repository = std::make_shared<AccountLearningRepository>(learningFolder(), keys, nameTaggers),
            .nameTaggers = nameTaggers,
        });
        return *store;
    }
    // The store once its start-up load has ended.
    MailLearningStore& open(std::shared_ptr<MailHistorySource> mail = nullptr, Clock* time = nullptr)
    {
        make(std::move(mail), time);
        EXPECT_TRUE(waitUntil([this] { return store->profileStartupFinished(); }));
        processEvents();
        return *store;
    }
    MailLearningStoreTestAccess access() { return MailLearningStoreTestAccess(*store); }

    // Writes `state` as the sealed file under the fake key, without asking
    // the store's provider (which then holds no key yet).
    void writeFile(const AccountLearningState& state)
    {
        FakeKeyProvider writer(keys.keyBytes());
        AccountLearningRepository repository(learningFolder(), writer);
        runTask(repository.save(std::make_shared<const AccountLearningState>(state)));
    }
    // The state in the sealed file.
    AccountLearningState readFile()
    {
        FakeKeyProvider reader(keys.keyBytes());
        AccountLearningRepository repository(learningFolder(), reader);
        return runTask(repository.load());
    }
    // Saves the store's state and waits for it.
    void saveNow() { runTask(store->save()); }
    // Lets the store's small save tasks finish.
    void settle()
    {
        processEvents();
        EXPECT_TRUE(waitUntil([this] { return access().savesRunning() == 0; }));
        processEvents();
    }
    // Lets the activity task (refresh, plan save, removal, unlock) finish.
    void finishActivity()
    {
        EXPECT_TRUE(waitUntil([this] { return !access().activityRunning(); }));
        processEvents();
    }

    TempFolder folder;
    UserDefaults defaults{folder.file(QStringLiteral("defaults.json"))};
    TestClock clock;
    FakeKeyProvider keys;
    std::shared_ptr<ScriptedToneSource> source = std::make_shared<ScriptedToneSource>();
    HistoryWindow defaultWindow = HistoryWindow::sixMonths;
    platform::IcuWordTokenizer words;
    platform::IcuSentenceTokenizer sentences;
    FixedRecognizer recognizer{{QStringLiteral("en"), {{QStringLiteral("en"), 0.9}}}};
    // Know no names; serve English, German and Czech.
    std::shared_ptr<FakeNameTaggers> nameTaggers = std::make_shared<FakeNameTaggers>();
    std::unique_ptr<MailLearningStore> store;
};

// A sent mail of the folder's own account that style learning accepts.
inline SentMailSample ownMail(const MailFolder& folder, int id, const QDateTime& date)
{
    const QString n = QString::number(id);
    return {id,
            date,
            folder.addresses.front(),
            QStringLiteral("Hi Bob,\n\nThanks for the notes on plan ") + n
                + QStringLiteral(". I will send the revised draft number ") + n
                + QStringLiteral(" tomorrow morning after the call.\n\nBest,\nAnn"),
            {QStringLiteral("bob@example.org")},
            QStringLiteral("Plans ") + n,
            false,
            QStringLiteral("<m") + n + QStringLiteral("@example.com>")};
}

// Holds each batch's analysis until the test lets it run, on the main
// thread, as the pool would.
struct HeldAnalysis {
    explicit HeldAnalysis(MailLearningStore& store) : analyzers(MailLearningStoreTestAccess(store).analyzers())
    {
        MailLearningStoreTestAccess(store).setAnalysis([this](MailLearningStore::BatchAnalysis analysis) {
            input = std::move(analysis);
            promise = std::make_shared<QPromise<std::shared_ptr<LearningCheckpoint>>>();
            promise->start();
            return promise->future();
        });
    }
    bool held() const { return promise != nullptr; }
    void release()
    {
        const auto held = std::move(promise);
        try {
            held->addResult(MailLearningStore::analyseBatch(analyzers, *std::exchange(input, std::nullopt)));
        } catch (...) {
            held->setException(std::current_exception());
        }
        held->finish();
    }

    const StyleAnalyzers& analyzers;
    std::optional<MailLearningStore::BatchAnalysis> input;
    std::shared_ptr<QPromise<std::shared_ptr<LearningCheckpoint>>> promise;
};

// Records the published values of a store at every `changed()`, and every
// `onChange` and `onPrivacyChange` among them.
struct PublicationLog {
    struct Entry {
        QString what; // "changed", "onChange" or "onPrivacyChange"
        bool scanning = false;
        bool preparing = false;
        bool stopping = false;
        bool loading = false;
        std::optional<QString> error;
        QString phase;
        std::optional<QString> active;
    };

    explicit PublicationLog(MailLearningStore& store) : store(store)
    {
        connection = QObject::connect(&store, &MailLearningStore::changed, &store,
                                      [this] { record(QStringLiteral("changed")); });
        store.setOnChange([this] { record(QStringLiteral("onChange")); });
        store.setOnPrivacyChange([this] { record(QStringLiteral("onPrivacyChange")); });
    }
    ~PublicationLog()
    {
        QObject::disconnect(connection);
        store.setOnChange({});
        store.setOnPrivacyChange({});
    }
    PublicationLog(const PublicationLog&) = delete;
    PublicationLog& operator=(const PublicationLog&) = delete;
    void record(const QString& what)
    {
        entries.push_back({what, store.isScanning(), store.isPreparing(), store.isStopping(), store.isLoading(),
                           store.error(), store.phase(), store.activeAccountID()});
    }
    // The phases published, each once per run of equal texts.
    QStringList phases() const
    {
        QStringList texts;
        for (const Entry& entry : entries)
            if (entry.what == QStringLiteral("changed") && (texts.isEmpty() || texts.last() != entry.phase))
                texts.append(entry.phase);
        return texts;
    }
    QStringList kinds() const
    {
        QStringList list;
        for (const Entry& entry : entries)
            list.append(entry.what);
        return list;
    }

    MailLearningStore& store;
    QMetaObject::Connection connection;
    std::vector<Entry> entries;
};

} // namespace scrivla::test
