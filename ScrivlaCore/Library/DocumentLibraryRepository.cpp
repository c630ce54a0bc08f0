/*
 * Stores a list of documents as a plain header followed by a sealed JSON archive, and reads it
 * back. The coroutines load and save take the key through keyForRevision and then hand the worker
 * a lambda holding copies of all it needs. Lists pass through normalised and retained in both
 * directions, so they take the same form whether they come from disk or from a caller. The shared
 * m_revision decides which waiting call may go on: save raises it, and a call that resumes with an
 * older number gives up before its job is queued.
 */
#include "DocumentLibraryRepository.h"

#include "DocumentError.h"
#include "LearningProtection.h"

#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Log.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>

namespace scrivla {

namespace {

const Log log("DocumentLibrary");

// The array also holds a terminating zero, so its uses subtract one; otherwise an eighth byte
// would enter the header and existing files would no longer match it.
constexpr char headerBytes[] = "SCDOC2\n";
static_assert(sizeof(headerBytes) - 1 == 7);

// Bound to every seal and open of the library and never stored; differs from
// the label of the other personal files, so neither opens as the other.
constexpr char authenticatedLabel[] = "com.corvane.mac.document-library";
static_assert(sizeof(authenticatedLabel) - 1 == 32);

// Wraps the bytes without copying them, which holds because the array lives for the whole run.
QByteArray label()
{
    return QByteArray::fromRawData(authenticatedLabel, sizeof(authenticatedLabel) - 1);
}

// Throws libraryFull or tooMuchText, as saving reports them.
void check(const QList<ReferenceDocument>& documents)
{
    if (documents.size() > ReferenceDocument::maximumLibraryCount)
        throw DocumentError(DocumentErrorCase::libraryFull);
    // A repeated id gets the same code as an overlong list, so libraryFull alone does not prove
    // that the count was exceeded.
    QSet<QUuid> ids;
    for (const ReferenceDocument& document : documents) {
        if (ids.contains(document.id))
            throw DocumentError(DocumentErrorCase::libraryFull);
        ids.insert(document.id);
    }
    // Runs after the id test, so a list with both faults reports libraryFull.
    for (const ReferenceDocument& document : documents)
        document.validate();
}

// Captures belong to every account.
QList<ReferenceDocument> normalised(QList<ReferenceDocument> documents)
{
    // The list is taken by value, so these writes detach it from the caller's copy. The comparison
    // in load needs the stored list unchanged.
    for (ReferenceDocument& document : documents) {
        if (document.isCapture()) {
            document.sharedAcrossAccounts = true;
            document.allowedAccountIDs.reset();
        }
    }
    return documents;
}

// An empty supplier and a supplier without a policy both leave the list as it is. The supplier is
// asked when the job runs, while `now` was fixed before the job was queued.
QList<ReferenceDocument> retained(const QList<ReferenceDocument>& documents,
                                  const DocumentLibraryRepository::RetentionSupplier& retention, const QDateTime& now)
{
    const auto policy = retention ? retention() : std::nullopt;
    return policy ? policy->retaining(documents, now) : documents;
}

// Nothing on disk is touched until sealing, the size test and the trial opening have passed, so a
// failure in them leaves the old file in place. The list is not checked here; callers do that.
void write(const QString& directory, const QString& file, const QList<ReferenceDocument>& documents,
           const QByteArray& key)
{
    // One capture among five other documents makes the archive version 3; once it is gone, the
    // next write is version 2 again.
    const bool holdsCapture = std::ranges::any_of(documents, &ReferenceDocument::isCapture);
    const DocumentLibraryRepository::Archive archive{holdsCapture ? 3 : 2, documents};
    const QByteArray box = crypto::seal(json::encodeToBytes(archive), key, label());
    const QByteArray output = DocumentLibraryRepository::header() + box;
    // Measured with header and seal included, because readStored applies the same limit to the
    // whole file and would refuse a larger one.
    if (output.size() > DocumentLibraryRepository::maximumFileSize)
        throw DocumentError(DocumentErrorCase::libraryFull);
    // What is written must open again.
    crypto::open(output.mid(DocumentLibraryRepository::header().size()), key, label());
    ensurePrivateFolder(directory, FolderRole::ownFiles);
    writeFileAtomically(file, output);
}

// stat follows links, so a link to a regular file passes, while a missing file or a dangling link
// gives false.
bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// The stored library as it was decoded, or damagedLibrary.
QList<ReferenceDocument> readStored(const QString& file, const QByteArray& key)
{
    try {
        // A folder, FIFO or device would block or mislead the read.
        if (!isRegularFile(file))
            throw DocumentError(DocumentErrorCase::damagedLibrary);
        QFile handle(file);
        if (!handle.open(QIODevice::ReadOnly))
            throw DocumentError(DocumentErrorCase::damagedLibrary);
        // Asks for one byte beyond the limit: a file of 120,000,000 bytes passes, while a longer
        // one yields 120,000,001 and is refused without the rest being read.
        const QByteArray bytes = handle.read(DocumentLibraryRepository::maximumFileSize + 1);
        if (handle.error() != QFileDevice::NoError || bytes.size() > DocumentLibraryRepository::maximumFileSize)
            throw DocumentError(DocumentErrorCase::damagedLibrary);
        // This build never wrote the unsealed form, so content without the
        // header is not ours; reading it would let whoever can replace the
        // file swap the authenticated library for plain text.
        const QByteArray& header = DocumentLibraryRepository::header();
        if (!bytes.startsWith(header))
            throw DocumentError(DocumentErrorCase::damagedLibrary);
        const QByteArray plaintext = crypto::open(bytes.mid(header.size()), key, label());
        auto archive = json::decodeFromBytes<DocumentLibraryRepository::Archive>(plaintext);
        if (archive.version != 2 && archive.version != 3)
            throw DocumentError(DocumentErrorCase::damagedLibrary);
        check(archive.documents);
        return std::move(archive.documents);
    } catch (const std::exception&) {
        // Replaces the code thrown inside as well, so a stored list with a repeated id is reported
        // as damagedLibrary, not libraryFull.
        throw DocumentError(DocumentErrorCase::damagedLibrary);
    }
}

} // namespace

json::Json DocumentLibraryRepository::Archive::toJson() const
{
    return json::ObjectWriter().set("version", version).set("documents", documents).take();
}

DocumentLibraryRepository::Archive DocumentLibraryRepository::Archive::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // Filled by position, so the order must follow the members of Archive.
    return {reader.required<qint64>("version"), reader.required<QList<ReferenceDocument>>("documents")};
}

const QByteArray& DocumentLibraryRepository::header()
{
    static const QByteArray bytes(headerBytes, sizeof(headerBytes) - 1);
    return bytes;
}

// Cleaning folds doubled slashes: "/a/b/" becomes "/a/b//documents.json" when joined and ends as
// "/a/b/documents.json".
DocumentLibraryRepository::DocumentLibraryRepository(const QString& directory, LearningKeyProvider& keys,
                                                     RetentionSupplier retention, Clock& clock)
    : m_directory(QDir::cleanPath(directory)),
      m_file(QDir::cleanPath(directory + u'/' + fileName)),
      m_keys(keys),
      m_retention(std::move(retention)),
      m_clock(clock),
      m_worker(QStringLiteral("scrivla.documentLibrary"))
{
}

DocumentLibraryRepository::~DocumentLibraryRepository()
{
    // Comes before any member is destroyed, so a coroutine resumed later finds its linked token
    // cancelled.
    m_lifetime.cancel();
}

QCoro::Task<QByteArray> DocumentLibraryRepository::keyForRevision(bool allowInteraction, qint64 noted,
                                                                  CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    QCoro::Task<QByteArray> request = m_keys.key(allowInteraction);
    QByteArray key;
    try {
        key = co_await std::move(request);
    } catch (const LearningPrivacyError& error) {
        // The provider's own error is not passed on, only that nothing can
        // be unlocked without a secret store.
        if (error.code() == LearningPrivacyErrorCase::noSecretStore)
            throw DocumentError(DocumentErrorCase::noSecretStore);
        throw DocumentError(DocumentErrorCase::libraryLocked);
    } catch (...) {
        throw DocumentError(DocumentErrorCase::libraryLocked);
    }
    // A key of the wrong length, an empty one included, counts as locked and never reaches the
    // cipher.
    if (key.size() != crypto::keySize)
        throw DocumentError(DocumentErrorCase::libraryLocked);
    // A save begun while this call waited for the key supersedes it.
    alive.token().throwIfCancelled();
    // Read only after the token test, since the repository may be gone by now. If a load noted 4
    // and a save has since raised the number to 5, the load ends here; that save noted 5 itself
    // and goes on.
    if (m_revision != noted)
        throw CancellationError();
    co_return key;
}

QCoro::Task<QList<ReferenceDocument>> DocumentLibraryRepository::load(bool allowInteraction,
                                                                      std::optional<QDateTime> now,
                                                                      CancellationToken token)
{
    assertMainThread();
    const LinkedToken alive(m_lifetime, token);
    const qint64 noted = m_revision;
    // A dangling link does not count as existing, yet it must not pass for an empty library; it
    // goes on and fails in readStored as damagedLibrary.
    if (!QFileInfo::exists(m_file) && !QFileInfo(m_file).isSymLink())
        co_return {};
    QCoro::Task<QByteArray> obtaining = keyForRevision(allowInteraction, noted, alive);
    const QByteArray key = co_await std::move(obtaining);
    // The lines below read members, so a vanished owner has to be noticed first.
    if (alive.ownerGone())
        throw CancellationError();

    const QDateTime moment = now.value_or(m_clock.now());
    // The job captures copies and not `this`, so it never reaches into the repository.
    QFuture<QList<ReferenceDocument>> tail =
        m_worker.run([directory = m_directory, file = m_file, key, retention = m_retention, moment] {
            const QList<ReferenceDocument> stored = readStored(file, key);
            QList<ReferenceDocument> documents = retained(normalised(stored), retention, moment);
            // Writes back only if normalising or retention changed something; otherwise loading
            // leaves the file alone.
            if (documents != stored) {
                try {
                    write(directory, file, documents, key);
                } catch (const std::exception&) {
                    // The atomic write left the file as it was; the next save
                    // writes the current list.
                    log.warning(QStringLiteral("The library could not be written back after loading."));
                }
            }
            return documents;
        });
    // No member is used from here on, so the repository may go while this waits.
    co_return co_await tail;
}

QCoro::Task<void> DocumentLibraryRepository::save(QList<ReferenceDocument> documents, bool allowInteraction,
                                                  std::optional<QDateTime> now, CancellationToken token)
{
    assertMainThread();
    const LinkedToken alive(m_lifetime, token);
    // The cancellation and list tests come before the number is raised, so a save refused by
    // either does not supersede a load or save still waiting for its key.
    alive.token().throwIfCancelled();
    check(documents);
    const qint64 noted = ++m_revision;
    QCoro::Task<QByteArray> obtaining = keyForRevision(allowInteraction, noted, alive);
    const QByteArray key = co_await std::move(obtaining);
    if (alive.ownerGone())
        throw CancellationError();

    const QDateTime moment = now.value_or(m_clock.now());
    QFuture<void> tail = m_worker.run(
        [directory = m_directory, file = m_file, key, retention = m_retention, moment, documents = std::move(documents)] {
            // Retention applies here too, so the stored list can be shorter than the one passed
            // in.
            write(directory, file, retained(normalised(documents), retention, moment), key);
        });
    co_await tail;
}

} // namespace scrivla
