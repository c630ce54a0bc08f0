#pragma once
// The program's one holder of the document library: the imported documents
// and saved screen captures, sealed in "documents.json" under the device-only
// key. The coordinator makes it once and hands the same store to every view,
// drafting model and store that uses library items.
//
// It loads the library at once without asking for the key (after 5 s of
// continuous time it says that it waits for the Keychain), publishes the list
// and its busy, locked, importing, error and notice state, and runs the
// library's write paths: a whole list, one edited item behind the stale-edit
// guard, one imported file and one screen capture. No write starts while the
// library is not loaded (`canSave`) or busy, except `persist`, whose callers
// check. It marks items that share a text and removes the items the storage
// period expires: every minute, after each change of the period and when the
// coordinator asks. `onChange` runs after every change of the stored list and
// of the expired set.
//
// Main thread only. Every task it starts holds it through its lifetime and
// does nothing once it is gone.

#include "Scrivla/Drafting/DocumentLibrarySource.h"

#include "ScrivlaCore/Library/DocumentImporter.h"
#include "ScrivlaCore/Library/DocumentLibraryRepository.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/TaskSet.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace scrivla {

class Clock;
class DocumentError;
class LearningKeyProvider;
class LibraryRetentionStore;
class UserDefaults;
struct DocumentLibraryStoreTestAccess;

class DocumentLibraryStore final : public DocumentLibrarySource {
    Q_OBJECT

public:
    // What the store runs on. Everything referenced outlives the store.
    struct Environment {
        LibraryRetentionStore& retention;
        // Where the repository reads the stored storage period, at each load
        // and save, on its own worker.
        UserDefaults& defaults;
        Clock& clock;
        // The device-only key of the sealed file.
        LearningKeyProvider& keys;
        // The folder of "documents.json" (`standardDirectory()` in the program).
        QString directory;
        // The readers of imported files; none: every import fails as unreadable.
        std::optional<DocumentImporter::Readers> readers = std::nullopt;
    };

    // Asks the user for one file under `title`; answers it, or none when the
    // user cancelled. May answer later, from the event loop.
    using FileChooser = std::function<void(const QString& title, std::function<void(std::optional<QUrl>)> answer)>;
    using Completion = std::function<void(bool saved)>;
    using ImportCompletion = std::function<void(const ReferenceDocument& item)>;

    static inline const QString watchdogMessage = QStringLiteral(
        "Your keyring is still waiting. Unlock the local library to continue; saved references have not been replaced.");
    static inline const QString staleEditMessage
        = QStringLiteral("This saved item changed while it was open. Reopen it before saving.");
    static inline const QString importTitle = QStringLiteral("Add a reference document");
    static constexpr std::chrono::seconds watchdogDelay{5};
    static constexpr std::chrono::seconds cleanupInterval{60};

    // "<Application Support>/Documents".
    static QString standardDirectory();
    // A non-modal open dialog for one existing file of the importable types,
    // titled `title`; the caller shows it and deletes it.
    static QFileDialog* chooseFiles(const QString& title, QWidget* parent = nullptr);
    // "This text is already saved as <name>. No duplicate was added."
    static QString duplicateNotice(const QString& name);

    // Starts the clean-up loop and the first load (without interaction).
    explicit DocumentLibraryStore(Environment environment, QObject* parent = nullptr);
    ~DocumentLibraryStore() override;

    // --- Published state --------------------------------------------------------------
    // The stored items the storage period keeps now, in stored order.
    QList<ReferenceDocument> documents() const override;
    bool isBusy() const override { return m_isBusy; }
    LibraryRetentionPolicy retention() const override;
    // The list exactly as last loaded or saved, expired items included.
    const QList<ReferenceDocument>& storedDocuments() const { return m_storedDocuments; }
    // Visible items whose text another visible item shares.
    const QSet<QUuid>& duplicateDocumentIDs() const { return m_duplicateDocumentIDs; }
    // The key is not available (the Keychain waits or refused).
    bool isLocked() const { return m_isLocked; }
    // Locked because no secret store runs: unlocking cannot help. The
    // library loads again quietly once one starts.
    bool secretStoreMissing() const { return m_secretStoreMissing; }
    // A chosen file is being read.
    bool isImporting() const { return m_isImporting; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& notice() const { return m_notice; }
    // Loaded, and so may be written.
    bool canSave() const { return m_canSave; }
    // The latest load; results of older ones are dropped.
    const QUuid& loadID() const { return m_loadID; }
    LibraryRetentionStore& retentionStore() const { return m_retention; }

    // Runs after each change of the stored list and of the expired set.
    std::function<void()> onChange;
    // Replaces the file dialog of the import (tests answer it).
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // --- Operations -------------------------------------------------------------------
    // Loads the library again; without interaction no prompt is shown and
    // the Keychain watchdog runs.
    void reload(bool allowInteraction);
    // Saves `documents` as the whole library; `completion` answers whether
    // it was saved.
    void persist(QList<ReferenceDocument> documents, Completion completion = {});
    // Replaces the visible item of `edited`'s id by `edited`; refused with
    // the stale-edit message when that item no longer equals `original`.
    void save(const ReferenceDocument& edited, const std::optional<ReferenceDocument>& original,
              Completion completion = {});
    // Stores a screen capture: a capture of a text already saved as a
    // capture replaces it in place, another is appended. `isCurrent` is
    // asked just before the write; false ends with CancellationError, as
    // does `token`. Throws DocumentError (libraryBusy, libraryLocked, the
    // capture's own check, the repository's) unchanged; returns the item as
    // stored.
    QCoro::Task<ReferenceDocument> saveCapture(ReferenceDocument capture, std::function<bool()> isCurrent,
                                               CancellationToken token = {});
    // The library view's import command: asks for one file and imports it
    // for `accountID` (may be empty). `completion` receives the stored item
    // or the duplicate already stored; it is not called otherwise.
    void importDocument(const QString& accountID, bool replyReferences, ImportCompletion completion = {});
    // Ends a running import silently at its next check.
    void cancelImport();
    // Announces a changed expired set and removes expired items from the file.
    void removeExpiredDocuments();
    // Recomputes `duplicateDocumentIDs`.
    void updateDuplicates();
    // Ends the clean-up loop, the reaction to a new storage period and the
    // loads again once the key or a secret store comes; at termination.
    void stopCleanup();

private:
    friend struct DocumentLibraryStoreTestAccess;

    // A text's duplicate key, as a digest of `contentIdentity()`, kept per
    // item id with the text it was made from, so only changed texts are
    // normalised again.
    struct Identity {
        QString text;
        QByteArray digest;
    };
    QByteArray identityDigest(const ReferenceDocument& document) const;

    void setStoredDocuments(QList<ReferenceDocument> documents);
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    // A write refused for want of the key locks the library.
    void noteWriteRefusal(const DocumentError& error);
    // The key is there now: a library locked for want of it loads again.
    void loadAgainWithKey();
    // A library shown without a secret store loads again, once free, when
    // one appeared since its last load began.
    void loadAgainWithSecretStore();
    void runOnChange();
    // Whether a write may create the key: the library has no file yet.
    bool writeMayCreateKey() const;
    void startCleanup();
    void chooseAndImport(const QString& accountID, bool replyReferences, ImportCompletion completion);
    void startImport(QUrl file, QString accountID, bool replyReferences, ImportCompletion completion);

    QCoro::Task<void> runLoad(QUuid id, bool allowInteraction, CancellationToken token);
    QCoro::Task<void> runWatchdog(QUuid id, CancellationToken token);
    QCoro::Task<void> runPersist(QList<ReferenceDocument> documents, Completion completion, CancellationToken token);
    QCoro::Task<void> runImport(QUrl file, QString accountID, bool replyReferences, ImportCompletion completion,
                                CancellationToken token);
    QCoro::Task<void> runCleanup(CancellationToken token);
    QCoro::Task<void> sleepUntil(std::chrono::nanoseconds deadline, const CancellationToken& token);

    LibraryRetentionStore& m_retention;
    Clock& m_clock;
    LearningKeyProvider& m_keys;
    SecretStoreWait m_secretStores;

    // Fields in the order the store settles them.
    QList<ReferenceDocument> m_storedDocuments;
    QMetaObject::Connection m_retentionSubscription;
    TaskHandle m_cleanupTask;
    QSet<QUuid> m_notifiedExpiredIDs;
    QSet<QUuid> m_duplicateDocumentIDs;
    bool m_isBusy = true;
    bool m_isLocked = false;
    bool m_secretStoreMissing = false;
    bool m_isImporting = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_canSave = false;
    QUuid m_loadID = QUuid::createUuid();
    std::unique_ptr<DocumentImporter> m_importer;
    std::unique_ptr<DocumentLibraryRepository> m_repository;
    TaskHandle m_importTask;
    FileChooser m_chooseFile;
    mutable QHash<QUuid, Identity> m_identities;

    // Load, watchdog, persist and policy tasks, not kept in fields.
    TaskSet m_tasks;
    // Cancelled by the destructor; see Support/Task.h.
    CancellationToken m_lifetime;
};

} // namespace scrivla
