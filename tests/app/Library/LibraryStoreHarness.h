#pragma once
// A real document library store for the library views' tests: the sealed
// file in a temporary folder, the device key in an in-memory keychain, the
// test clock, the real readers of text files, and a file chooser that
// answers what the test chose; a key provider that holds a load when told. Also the library items the tests list.

#include "Platform/Documents/LinuxDocumentText.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Pdf/PopplerPdf.h"
#include "Platform/Vision/HeifImageSource.h"
#include "Scrivla/Account/LearningKeychain.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Library/LibraryRetentionStore.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/support/CaptureRecognitionFakes.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace scrivla::test {

class LibraryStoreHarness {
public:
    static constexpr qint64 day = 86'400;

    LibraryStoreHarness(TestClock& clock, UserDefaults& defaults, QString folder)
        : m_clock(clock), m_defaults(defaults), m_folder(std::move(folder))
    {
    }
    ~LibraryStoreHarness()
    {
        store.reset();
        processEvents();
    }

    // A new store, loading from the folder with `keys` (the keychain's by
    // default); the retention store is made once.
    DocumentLibraryStore& make(LearningKeyProvider* keys = nullptr)
    {
        store.reset();
        if (!retention)
            retention = std::make_unique<LibraryRetentionStore>(m_defaults, m_clock.now());
        store = std::make_unique<DocumentLibraryStore>(DocumentLibraryStore::Environment{
            .retention = *retention,
            .defaults = m_defaults,
            .clock = m_clock,
            .keys = keys ? *keys : *learningKeys,
            .directory = m_folder + QStringLiteral("/Corvane/Documents"),
            .readers = DocumentImporter::Readers{documentText, pdf, images, recognizer},
        });
        store->setFileChooser([this](const QString&, std::function<void(std::optional<QUrl>)> answer) {
            ++chooserCalls;
            answer(chosen);
        });
        return *store;
    }
    // Lets a held load have its key and waits until the store is idle.
    void settle()
    {
        heldKeys.release();
        ASSERT_TRUE(waitUntil([this] { return !store->isBusy(); }));
    }
    // A loaded store whose library holds `documents`.
    DocumentLibraryStore& startWith(const QList<ReferenceDocument>& documents, LearningKeyProvider* keys = nullptr)
    {
        make(keys);
        settle();
        store->persist(documents);
        settle();
        EXPECT_EQ(store->documents(), documents);
        return *store;
    }
    // A store loading a library of `documents` that waits for its key (the
    // keychain's) until `settle()`, so a view shows the load however fast
    // the build is.
    DocumentLibraryStore& loading(const QList<ReferenceDocument>& documents)
    {
        heldKeys.setKey(runTask(learningKeys->key(false)));
        startWith(documents);
        heldKeys.hold();
        return make(&heldKeys);
    }
    // A store over the same file whose key the keychain no longer gives.
    DocumentLibraryStore& relock()
    {
        keychain->setLocked(true);
        return reopen();
    }
    // A store over the same file where no secret store runs.
    DocumentLibraryStore& withoutSecretStore()
    {
        keychain->setAvailable(false);
        return reopen();
    }
    // The secret store starts running and says so.
    void startSecretStore()
    {
        keychain->setAvailable(true);
        Q_EMIT secretStores.appeared();
    }

    void usePolicy(LibraryStorageDuration duration, const QDateTime& adoptedAt)
    {
        const LibraryRetentionPolicy policy{duration, adoptedAt};
        retention->save(policy);
        retention->setPolicy(policy);
    }

    // A text file in the folder, chosen for the next import.
    void choose(const QString& name, const QString& text)
    {
        const QString path = m_folder + u'/' + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.toUtf8());
        chosen = QUrl::fromLocalFile(path);
    }

    // A picture in the folder, chosen for the next import, whose reading is
    // held until the import is cancelled.
    void chooseHeldPicture(const QString& name) { chosen = recognizer.heldPictureAt(m_folder + u'/' + name); }

    // Items get ids in the order they are made, so items of the same age
    // list in the same order on every run.
    ReferenceDocument document(const QString& name, const QString& text, qint64 ageDays = 1) const
    {
        const QUuid id(QStringLiteral("00000000-0000-4000-8000-%1").arg(++m_madeItems, 12, 10, QLatin1Char('0')));
        return ReferenceDocument(id, name, text, m_clock.now().addSecs(-ageDays * day), false);
    }
    ReferenceDocument capture(const QString& name, const QString& text, qint64 ageDays = 1) const
    {
        ReferenceDocument item = document(name, text, ageDays);
        item.usedOCR = true;
        item.captureKind = CaptureKind::general;
        item.sharedAcrossAccounts = true;
        return item;
    }
    ReferenceDocument assigned(const QString& name, const QString& text, std::set<QString> accounts) const
    {
        ReferenceDocument item = document(name, text);
        item.allowedAccountIDs = std::move(accounts);
        return item;
    }

    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    platform::SecretStoreWatch secretStores;
    std::unique_ptr<LearningKeychain> learningKeys
        = std::make_unique<LearningKeychain>(std::make_unique<SystemLearningKeychainAccess>(keychain), &secretStores);
    platform::LinuxDocumentText documentText;
    platform::PopplerPdf pdf;
    platform::HeifImageSource images;
    FakeTextRecognizer recognizer;
    FakeKeyProvider heldKeys;
    std::unique_ptr<LibraryRetentionStore> retention;
    std::unique_ptr<DocumentLibraryStore> store;
    std::optional<QUrl> chosen;
    int chooserCalls = 0;

private:
    // A new key holder (none held yet) and a store over the same file.
    DocumentLibraryStore& reopen()
    {
        store.reset();
        learningKeys = std::make_unique<LearningKeychain>(std::make_unique<SystemLearningKeychainAccess>(keychain),
                                                          &secretStores);
        make();
        settle();
        return *store;
    }

    TestClock& m_clock;
    UserDefaults& m_defaults;
    QString m_folder;
    mutable int m_madeItems = 0;
};

} // namespace scrivla::test
