#pragma once
// One learning checkpoint kept as a plain JSON file at a given path: load,
// save and clear, one at a time on the repository's own worker.
//
// A checkpoint can hold excerpts of the user's sent mail, and this file is
// not sealed: the program keeps its checkpoints only inside the sealed
// learning state and has no path that stores them here.

#include "LearningCheckpoint.h"

#include "ScrivlaCore/Support/Error.h"
#include "ScrivlaCore/Support/SerialWorker.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace scrivla {

// The file is too large, or holds no valid checkpoint.
class LearningCheckpointCorruptError : public Error {
public:
    QString message() const override;
};

class LearningRepository {
public:
    static constexpr qsizetype maximumFileSize = 40'000'000;

    explicit LearningRepository(QString path);

    // None when there is no file. Throws `LearningCheckpointCorruptError`,
    // the JSON helper's errors unchanged, or `FileError` when it cannot be read.
    QCoro::Task<std::optional<LearningCheckpoint>> load();
    // Makes its folder 0700 (creating it when missing) and writes the file
    // atomically, 0600 before its first byte.
    QCoro::Task<void> save(LearningCheckpoint checkpoint);
    // Removes the file; nothing when there is none.
    QCoro::Task<void> clear();

private:
    const QString m_path;
    SerialWorker m_worker;
};

} // namespace scrivla
