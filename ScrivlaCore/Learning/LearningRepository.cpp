/*
 * Reads, writes and removes one checkpoint file, handing the blocking file work to a worker while
 * the caller awaits the result. Each job owns a copy of the path, so it does not reach back into
 * the repository's members.
 */
#include "LearningRepository.h"

#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Json.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>

namespace scrivla {

QString LearningCheckpointCorruptError::message() const
{
    return QStringLiteral("The saved learning progress is damaged and can’t be read.");
}

LearningRepository::LearningRepository(QString path)
    : m_path(std::move(path)), m_worker(QStringLiteral("scrivla.learningCheckpoint"))
{
}

QCoro::Task<std::optional<LearningCheckpoint>> LearningRepository::load()
{
    auto job = m_worker.run([path = m_path]() -> std::optional<LearningCheckpoint> {
        QFile file(path);
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly))
            throw FileError(FileErrorCase::cannotRead, path);
        // Asking for one byte over the limit reveals a file that is too large without reading all
        // of it: exactly 40,000,000 bytes pass, one more is refused.
        const QByteArray bytes = file.read(maximumFileSize + 1);
        if (file.error() != QFileDevice::NoError)
            throw FileError(FileErrorCase::cannotRead, path);
        file.close();
        if (bytes.size() > maximumFileSize)
            throw LearningCheckpointCorruptError();
        LearningCheckpoint checkpoint = json::decodeFromBytes<LearningCheckpoint>(bytes);
        // Well-formed JSON can still break the checkpoint's rules, such as distinct ids, so
        // decoding alone is not enough.
        if (!checkpoint.valid())
            throw LearningCheckpointCorruptError();
        return checkpoint;
    });
    co_return co_await std::move(job);
}

QCoro::Task<void> LearningRepository::save(LearningCheckpoint checkpoint)
{
    // The job owns the checkpoint, so the caller may go on changing its own copy during the write.
    auto job = m_worker.run([path = m_path, checkpoint = std::move(checkpoint)] {
        ensurePrivateFolder(QFileInfo(path).absolutePath(), FolderRole::ownFiles);
        writeFileAtomically(path, json::encodeToBytes(checkpoint));
    });
    co_await std::move(job);
}

QCoro::Task<void> LearningRepository::clear()
{
    auto job = m_worker.run([path = m_path] {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw FileError(FileErrorCase::cannotWrite, path);
    });
    co_await std::move(job);
}

} // namespace scrivla
