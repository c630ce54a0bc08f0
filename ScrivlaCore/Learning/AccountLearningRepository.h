#pragma once
// The learning state file: "accounts.json" in the learning folder, sealed
// under the device-only key, written atomically and owner-only (folder 0700,
// file 0600 before its first byte). The only code that reads or writes it.
//
// Every step that touches the state or the file runs on the repository's
// own worker, in call order; only the wait for the key happens off it. The
// last save started wins: a save still waiting for its key when a later save
// or a clear starts writes nothing and succeeds. A file without the sealed
// header is not this program's and is never read as a state.
//
// A state whose excerpts have not been through the current redaction is
// cleaned when it is opened: every excerpt goes through it again with the
// name taggers given (without them, or without one for its language, it is
// dropped), and the cleaned state is written back before it is returned,
// unless a save or a clear started meanwhile. A write-back that fails does
// not fail the load: the cleaned state opens all the same, and the file
// holds the older one, unmarked, until the next save.

#include "AccountLearningState.h"

#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/Error.h"
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include "Platform/Language/NameTagger.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace scrivla {

enum class LearningFileErrorCase {
    readCorrupt,       // too large, not a regular file, or no valid state
    writeInvalidState, // the state breaks a limit of the file
    writeTooLarge,     // the sealed state would exceed the size limit
};
QString userMessage(LearningFileErrorCase code);

class LearningFileError : public CaseError<LearningFileErrorCase> {
public:
    using CaseError::CaseError;
};

class AccountLearningRepository {
public:
    static constexpr qsizetype defaultSizeLimit = 40'000'000;
    static inline const QString fileName = QStringLiteral("accounts.json");

    // `folder` is the learning folder, created on the first save. `keys`
    // outlives the repository. `nameTaggers` clean the excerpts of an older
    // state. Touches no file.
    AccountLearningRepository(const QString& folder, LearningKeyProvider& keys,
                              std::shared_ptr<const platform::NameTaggerFactory> nameTaggers = nullptr,
                              qsizetype sizeLimit = defaultSizeLimit);
    ~AccountLearningRepository();
    AccountLearningRepository(const AccountLearningRepository&) = delete;
    AccountLearningRepository& operator=(const AccountLearningRepository&) = delete;

    const QString& filePath() const { return m_file; }

    // The key material for pseudonymous keys; `allowInteraction` only in
    // answer to a user action. Throws the provider's error, or
    // LearningPrivacyError(locked) for a key of the wrong size.
    QCoro::Task<LearningProtection> protection(bool allowInteraction);
    // The stored state; the fresh state, without asking for the key, when
    // there is no file. Throws LearningFileError(readCorrupt),
    // LearningPrivacyError (damaged: not sealed by this key; locked), the
    // JSON helper's errors, and file errors.
    QCoro::Task<AccountLearningState> load();
    // Throws LearningFileError(writeInvalidState) before anything else,
    // LearningFileError(writeTooLarge), the key provider's errors and file
    // errors. The state is shared, not copied: the caller's thread only hands
    // it over.
    QCoro::Task<void> save(std::shared_ptr<const AccountLearningState> state);
    // Removes the file; saves still waiting for their key write nothing.
    QCoro::Task<void> clear();

private:
    struct Shared;

    const QString m_folder;
    const QString m_file;
    LearningKeyProvider& m_keys;
    const std::shared_ptr<const platform::NameTaggerFactory> m_nameTaggers;
    const qsizetype m_sizeLimit;
    // Touched only on the worker.
    const std::shared_ptr<Shared> m_shared;
    CancellationToken m_lifetime;
    SerialWorker m_worker;
};

} // namespace scrivla
