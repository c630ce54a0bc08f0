#pragma once
// The library of saved documents and captures, kept as one sealed file
// ("documents.json") in its owner's folder. The only code that reads or
// writes that file.
//
// `load` and `save` are called on the main thread. Each notes (load) or raises
// (save) `revision`, then waits for the key; that is the only wait. After it,
// work that a newer save has superseded stops with `CancellationError`, and
// the rest (reading, opening, checks, sealing, writing) runs as one job on the
// repository's own worker, so no two of them interleave and none touches the
// file from the main thread.

#include "LibraryRetentionPolicy.h"
#include "ReferenceDocument.h"

#include "ScrivlaCore/Support/JsonFwd.h"
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace scrivla {

class Clock;
class LearningKeyProvider;

class DocumentLibraryRepository {
public:
    // The JSON content of the file.
    struct Archive {
        qint64 version = 2;
        QList<ReferenceDocument> documents;

        bool operator==(const Archive&) const = default;

        json::Json toJson() const;
        static Archive fromJson(const json::Json& value);
    };

    // The policy in force at the moment of the call, if any. Called on the
    // repository's worker.
    using RetentionSupplier = std::function<std::optional<LibraryRetentionPolicy>()>;

    // "SCDOC2" and a line feed.
    static const QByteArray& header();
    static constexpr qint64 maximumFileSize = 120'000'000;
    static inline const QString fileName = QStringLiteral("documents.json");

    // Touches nothing on disk. `keys` and `clock` outlive the repository.
    DocumentLibraryRepository(const QString& directory, LearningKeyProvider& keys, RetentionSupplier retention,
                              Clock& clock);
    ~DocumentLibraryRepository();
    DocumentLibraryRepository(const DocumentLibraryRepository&) = delete;
    DocumentLibraryRepository& operator=(const DocumentLibraryRepository&) = delete;

    const QString& filePath() const { return m_file; }

    // The library as it is valid now (checked, normalised, retention applied).
    // A missing file is an empty library, without asking for the key. Throws
    // DocumentError(libraryLocked) when the key cannot be had (noSecretStore
    // when no secret store runs),
    // DocumentError(damagedLibrary) when the file cannot be read (it is left as
    // it is), and CancellationError when a save began meanwhile.
    QCoro::Task<QList<ReferenceDocument>> load(bool allowInteraction, std::optional<QDateTime> now = std::nullopt,
                                               CancellationToken token = {});

    // Replaces the stored library. Refuses an invalid list (libraryFull,
    // tooMuchText) before asking for the key; throws libraryLocked,
    // CancellationError when cancelled or superseded by a newer save, and file
    // errors unchanged.
    QCoro::Task<void> save(QList<ReferenceDocument> documents, bool allowInteraction,
                           std::optional<QDateTime> now = std::nullopt, CancellationToken token = {});

private:
    // The 32-byte key, or libraryLocked (noSecretStore); then CancellationError when the token
    // was cancelled or `revision` moved past `noted` meanwhile.
    QCoro::Task<QByteArray> keyForRevision(bool allowInteraction, qint64 noted, CancellationToken token);

    const QString m_directory;
    const QString m_file;
    LearningKeyProvider& m_keys;
    const RetentionSupplier m_retention;
    Clock& m_clock;
    // Saves begun; only touched on the main thread.
    qint64 m_revision = 0;
    // Cancelled by the destructor; work waiting for the key or the worker
    // then ends without touching the repository.
    CancellationToken m_lifetime;
    // Declared last, so a running job ends before the rest goes.
    SerialWorker m_worker;
};

} // namespace scrivla
