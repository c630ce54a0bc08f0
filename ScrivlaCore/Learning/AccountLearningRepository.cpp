#include "AccountLearningRepository.h"

#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace scrivla {

QString userMessage(LearningFileErrorCase code)
{
    switch (code) {
    case LearningFileErrorCase::readCorrupt:
        return QStringLiteral("Your saved writing profile is damaged and can’t be read.");
    case LearningFileErrorCase::writeInvalidState:
        return QStringLiteral("Your writing profile couldn’t be saved because it holds more than Scrivla can keep.");
    case LearningFileErrorCase::writeTooLarge:
        return QStringLiteral("Your writing profile is too large to save. Choose a shorter period or fewer accounts.");
    }
    return {};
}

struct AccountLearningRepository::Shared {
    // Saves and clears started, in call order.
    qint64 saveRevision = 0;
};

namespace {

const Log log("LearningState");

bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// What a load read, and the save revision then.
struct Read {
    qint64 revision = 0;
    QByteArray bytes;
};

void writeSealed(const LearningProtection& keys, const QByteArray& json, const QString& folder, const QString& file,
                 qsizetype limit)
{
    const QByteArray bytes = keys.seal(json);
    if (bytes.size() > limit)
        throw LearningFileError(LearningFileErrorCase::writeTooLarge);
    ensurePrivateFolder(folder, FolderRole::ownFiles);
    writeFileAtomically(file, bytes);
}

// What a save has made ready on the worker before it waits for the key.
struct Encoded {
    qint64 revision = 0;
    QByteArray json;
};

} // namespace

AccountLearningRepository::AccountLearningRepository(const QString& folder, LearningKeyProvider& keys,
                                                     std::shared_ptr<const platform::NameTaggerFactory> nameTaggers,
                                                     qsizetype sizeLimit)
    : m_folder(QDir::cleanPath(folder)),
      m_file(QDir::cleanPath(folder + u'/' + fileName)),
      m_keys(keys),
      m_nameTaggers(std::move(nameTaggers)),
      m_sizeLimit(sizeLimit),
      m_shared(std::make_shared<Shared>()),
      m_worker(QStringLiteral("scrivla.learningState"))
{
}

AccountLearningRepository::~AccountLearningRepository()
{
    m_lifetime.cancel();
}

QCoro::Task<LearningProtection> AccountLearningRepository::protection(bool allowInteraction)
{
    const LinkedToken alive(m_lifetime, {});
    QCoro::Task<QByteArray> request = m_keys.key(allowInteraction);
    const QByteArray key = co_await std::move(request);
    co_return LearningProtection(key);
}

QCoro::Task<AccountLearningState> AccountLearningRepository::load()
{
    const LinkedToken alive(m_lifetime, {});
    auto reading = m_worker.run([shared = m_shared, file = m_file, limit = m_sizeLimit]() -> std::optional<Read> {
        if (!exists(file))
            return std::nullopt;
        // A folder, FIFO or device would block or mislead the read.
        if (!isRegularFile(file))
            throw LearningFileError(LearningFileErrorCase::readCorrupt);
        QFile handle(file);
        if (!handle.open(QIODevice::ReadOnly))
            throw FileError(FileErrorCase::cannotRead, file);
        const QByteArray bytes = handle.read(limit + 1);
        if (handle.error() != QFileDevice::NoError)
            throw FileError(FileErrorCase::cannotRead, file);
        if (bytes.size() > limit)
            throw LearningFileError(LearningFileErrorCase::readCorrupt);
        // This build never wrote the plain form: content without the header
        // would let whoever can write the file plant a state.
        if (!bytes.startsWith(LearningProtection::header()))
            throw LearningPrivacyError(LearningPrivacyErrorCase::damaged);
        return Read{shared->saveRevision, bytes};
    });
    const std::optional<Read> read = co_await std::move(reading);
    if (!read)
        co_return AccountLearningState();

    QCoro::Task<LearningProtection> obtaining = protection(false);
    const LearningProtection keys = co_await std::move(obtaining);
    alive.token().throwIfCancelled();
    auto decoding = m_worker.run([keys, read = *read, shared = m_shared, nameTaggers = m_nameTaggers,
                                  folder = m_folder, file = m_file, limit = m_sizeLimit] {
        AccountLearningState state = json::decodeFromBytes<AccountLearningState>(keys.open(read.bytes));
        if (!state.valid())
            throw LearningFileError(LearningFileErrorCase::readCorrupt);
        if (state.needsExcerptCleaning()) {
            // The dictionaries are given back once the cleaning is done.
            const std::shared_ptr<platform::NameTaggerSession> session
                = nameTaggers ? nameTaggers->beginSession() : nullptr;
            state.cleanExcerpts(session.get());
            if (shared->saveRevision == read.revision) {
                // A folder that cannot be written, a full disk or a sealed
                // size the longer placeholders push over the limit must not
                // keep the profile closed: the cleaned state is what opens,
                // and the next save writes it, with its mark.
                try {
                    writeSealed(keys, json::encodeToBytes(state), folder, file, limit);
                } catch (const Error&) {
                    log.warning(QStringLiteral("The cleaned learning state could not be written back after loading."));
                }
            }
        }
        return state;
    });
    co_return co_await std::move(decoding);
}

QCoro::Task<void> AccountLearningRepository::save(std::shared_ptr<const AccountLearningState> state)
{
    const LinkedToken alive(m_lifetime, {});
    auto encoding = m_worker.run([shared = m_shared, state = std::move(state)] {
        if (!state->valid())
            throw LearningFileError(LearningFileErrorCase::writeInvalidState);
        const qint64 revision = ++shared->saveRevision;
        return Encoded{revision, json::encodeToBytes(*state)};
    });
    co_await qCoro(encoding).waitForFinished();
    // Taken out of the future and moved into the write, so that the encoded
    // state, as large as the file, is released on the worker: freeing it
    // here would hold up the interface.
    Encoded encoded = encoding.takeResult();

    QCoro::Task<LearningProtection> obtaining = protection(false);
    const LearningProtection keys = co_await std::move(obtaining);
    alive.token().throwIfCancelled();
    auto writing = m_worker.run([shared = m_shared, keys, revision = encoded.revision, json = std::move(encoded.json),
                                 folder = m_folder, file = m_file, limit = m_sizeLimit] {
        // A later save or a clear started while this one waited for its key.
        if (shared->saveRevision != revision)
            return;
        writeSealed(keys, json, folder, file, limit);
    });
    co_await std::move(writing);
}

QCoro::Task<void> AccountLearningRepository::clear()
{
    auto removing = m_worker.run([shared = m_shared, file = m_file] {
        ++shared->saveRevision;
        if (exists(file) && !QFile::remove(file))
            throw FileError(FileErrorCase::cannotWrite, file);
    });
    co_await std::move(removing);
}

} // namespace scrivla
