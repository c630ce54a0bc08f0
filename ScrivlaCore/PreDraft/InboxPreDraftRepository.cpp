/*
 * Loads, saves and deletes each owner's sealed state file. The coroutines run on the main thread
 * and hand the disk work to worker jobs, which hold their own copies of path, key and state and do
 * not use the repository object. Loading and saving share `keyAt`, which also decides whether the
 * call is still current. Validity is checked on both sides: before a save seals the state and
 * after a load decodes it.
 */
#include "InboxPreDraftRepository.h"

#include "InboxPreDraftPolicy.h"

#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>

namespace scrivla {

QString userMessage(InboxPreDraftRepositoryErrorCase code)
{
    // With no default case a compiler can warn about a new code that has no message; the empty
    // text is for values outside the enum.
    switch (code) {
    case InboxPreDraftRepositoryErrorCase::stateTooLarge:
        return QStringLiteral("Prepared replies take up too much space to be saved. Clear some prepared replies "
                              "and try again.");
    }
    return {};
}

namespace {

InboxPreDraftState readState(const QString& path, const QString& owner, const QByteArray& key)
{
    QFile file(path);
    if (!file.exists())
        return InboxPreDraftState(owner);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(FileErrorCase::cannotRead, path);
    // Never more than one byte past the limit, whatever the file's size.
    const QByteArray sealed = file.read(InboxPreDraftRepository::maximumFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(FileErrorCase::cannotRead, path);
    // The extra byte read above shows the excess: a file of exactly 4'000'000 bytes passes, while
    // 4'000'001 bytes read means it is too large.
    if (sealed.size() > InboxPreDraftRepository::maximumFileSize)
        throw LearningPrivacyError(LearningPrivacyErrorCase::damaged);
    const QByteArray plain = LearningProtection(key).open(sealed);
    InboxPreDraftState state = json::decodeFromBytes<InboxPreDraftState>(plain);
    // Decoding proves only the JSON's shape, so the limits are checked here. Comparing the owner
    // refuses a state that was stored under another owner's file name.
    if (!state.valid() || state.ownerID != owner)
        throw LearningPrivacyError(LearningPrivacyErrorCase::damaged);
    return state;
}

void writeState(const QString& directory, const QString& path, const InboxPreDraftState& state, const QByteArray& key)
{
    // The limit applies to the sealed bytes, since those are what `readState` measures.
    const QByteArray sealed = LearningProtection(key).seal(json::encodeToBytes(state));
    // A file no load would open loses the owner's replies and edits; keep
    // the previous one instead.
    if (sealed.size() > InboxPreDraftRepository::maximumFileSize)
        throw InboxPreDraftRepositoryError(InboxPreDraftRepositoryErrorCase::stateTooLarge);
    ensurePrivateFolder(directory, FolderRole::ownFiles);
    writeFileAtomically(path, sealed);
}

} // namespace

InboxPreDraftRepository::InboxPreDraftRepository(QString directory, LearningKeyProvider& keys)
    : m_directory(std::move(directory)), m_keys(keys), m_worker(QStringLiteral("scrivla.preDraftRepository"))
{
}

InboxPreDraftRepository::~InboxPreDraftRepository()
{
    // Calls still waiting for the key hold a token linked to this one and stop at the check in
    // `keyAt`.
    m_lifetime.cancel();
}

QString InboxPreDraftRepository::filePath(const QString& owner) const
{
    if (!InboxPreDraftPolicy::isOwner(owner))
        throw LearningPrivacyError(LearningPrivacyErrorCase::damaged);
    return QDir(m_directory).filePath(owner + QStringLiteral(".encrypted"));
}

QCoro::Task<QByteArray> InboxPreDraftRepository::keyAt(bool allowInteraction, qint64 noted, CancellationToken token)
{
    QCoro::Task<QByteArray> request = m_keys.key(allowInteraction);
    const QByteArray key = co_await std::move(request);
    // Must stay ahead of the counter test: the repository may have been destroyed during the wait,
    // and then `m_generation` no longer exists.
    token.throwIfCancelled();
    // Checks the key's length before the counter, as opening with it would.
    LearningProtection{key};
    if (m_generation != noted)
        throw CancellationError();
    co_return key;
}

QCoro::Task<InboxPreDraftState> InboxPreDraftRepository::load(QString owner, bool allowInteraction,
                                                              CancellationToken token)
{
    assertMainThread();
    const LinkedToken alive(m_lifetime, token);
    const QString path = filePath(owner);
    // A load notes the counter without raising it, so loads do not supersede each other. The
    // counter is shared by all owners, so a save or clear for one of them also ends a load waiting
    // for another.
    const qint64 noted = m_generation;
    QCoro::Task<QByteArray> obtaining = keyAt(allowInteraction, noted, alive);
    const QByteArray key = co_await std::move(obtaining);
    QFuture<InboxPreDraftState> reading
        = m_worker.run([path, owner, key] { return readState(path, owner, key); });
    co_return co_await reading;
}

QCoro::Task<void> InboxPreDraftRepository::save(InboxPreDraftState state, CancellationToken token)
{
    assertMainThread();
    const LinkedToken alive(m_lifetime, token);
    if (!state.valid())
        throw LearningPrivacyError(LearningPrivacyErrorCase::damaged);
    // Raised before the wait so that a later save wins. If save A sets the counter to 5 and save B
    // sets it to 6 while A waits, A finds 6 instead of 5 and ends without writing.
    const qint64 noted = ++m_generation;
    const QString path = filePath(state.ownerID);
    QCoro::Task<QByteArray> obtaining = keyAt(false, noted, alive);
    const QByteArray key = co_await std::move(obtaining);
    QFuture<void> writing = m_worker.run(
        [directory = m_directory, path, state = std::move(state), key] { writeState(directory, path, state, key); });
    co_await writing;
}

QCoro::Task<void> InboxPreDraftRepository::clear(QString owner)
{
    assertMainThread();
    // Clearing needs no key and compares nothing; raising the counter stops loads and saves that
    // still wait for theirs, so none of them can write the file back afterwards.
    ++m_generation;
    const QString path = filePath(owner);
    // On the worker, after any write already queued, so the clear is last.
    QFuture<void> removing = m_worker.run([path] {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw FileError(FileErrorCase::cannotWrite, path);
    });
    co_await removing;
}

} // namespace scrivla
