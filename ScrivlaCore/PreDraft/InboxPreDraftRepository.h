#pragma once
// One owner's pre-draft state, kept as one sealed file "<owner>.encrypted" in
// the repository's folder, readable only with this machine's device key. The
// only code that reads or writes those files.
//
// `load`, `save` and `clear` are called on the main thread, where the
// `generation` counter lives: every save and clear raises it at its start;
// load and save note it, wait for the key and compare it, and only then queue
// their file work (read, open, decode, check; or encode, seal, write) as one
// job on the repository's worker, so the last call started wins. A call that
// a later save or clear superseded ends with `CancellationError`. Other
// failures are `LearningPrivacyError` (`locked`, `damaged`),
// `InboxPreDraftRepositoryError` or file and JSON errors, unchanged.

#include "InboxPreDraftState.h"

#include "ScrivlaCore/Support/Error.h"
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QString>

namespace scrivla {

class LearningKeyProvider;

enum class InboxPreDraftRepositoryErrorCase {
    // The sealed state would be larger than any load accepts.
    stateTooLarge,
};
QString userMessage(InboxPreDraftRepositoryErrorCase code);
class InboxPreDraftRepositoryError : public CaseError<InboxPreDraftRepositoryErrorCase> {
public:
    using CaseError::CaseError;
};

class InboxPreDraftRepository {
public:
    // The largest file a load opens; a save never writes a larger one.
    static constexpr qint64 maximumFileSize = 4'000'000;

    // Touches nothing on disk. `keys` outlives the repository.
    InboxPreDraftRepository(QString directory, LearningKeyProvider& keys);
    ~InboxPreDraftRepository();
    InboxPreDraftRepository(const InboxPreDraftRepository&) = delete;
    InboxPreDraftRepository& operator=(const InboxPreDraftRepository&) = delete;

    // The owner's file; throws LearningPrivacyError(damaged) for an owner
    // that is not 64 lower-case hexadecimal digits.
    QString filePath(const QString& owner) const;

    // The stored state, or a new one when the owner has no file (after the
    // key was obtained all the same). A file that fails any check stays as
    // it is.
    QCoro::Task<InboxPreDraftState> load(QString owner, bool allowInteraction, CancellationToken token = {});
    // Seals and writes the state, asking for the key without interaction.
    // An invalid state is refused before the counter moves.
    QCoro::Task<void> save(InboxPreDraftState state, CancellationToken token = {});
    // Deletes the owner's file if there is one; the counter moves even then.
    QCoro::Task<void> clear(QString owner);

private:
    // The key, then CancellationError when the counter moved past `noted`.
    QCoro::Task<QByteArray> keyAt(bool allowInteraction, qint64 noted, CancellationToken token);

    const QString m_directory;
    LearningKeyProvider& m_keys;
    // Saves and clears begun; only touched on the main thread.
    qint64 m_generation = 0;
    CancellationToken m_lifetime;
    // Declared last, so a running job ends before the rest goes.
    SerialWorker m_worker;
};

} // namespace scrivla
