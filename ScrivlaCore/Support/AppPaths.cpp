#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scrivla {

QString userMessage(FileErrorCase code)
{
    switch (code) {
    case FileErrorCase::cannotCreateFolder: return QStringLiteral("A folder for the program’s data could not be created.");
    case FileErrorCase::cannotWrite: return QStringLiteral("The file could not be saved. Nothing was changed.");
    case FileErrorCase::cannotRead: return QStringLiteral("The file could not be read.");
    }
    return {};
}

namespace AppPaths {

QString applicationSupport()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvane");
}

QString ensureApplicationSupportFolder(const QString& relative)
{
    const QString root = applicationSupport();
    ensurePrivateFolder(root);
    if (relative.isEmpty())
        return root;
    const QString path = QDir::cleanPath(root + u'/' + relative);
    ensurePrivateFolder(path);
    return path;
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Corvane");
}

} // namespace AppPaths

void ensurePrivateFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent != info.absoluteFilePath() && !QFileInfo::exists(parent))
            ensurePrivateFolder(parent);
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw FileError(FileErrorCase::cannotCreateFolder, path);
    }
    if (!QFileInfo(path).isDir())
        throw FileError(FileErrorCase::cannotCreateFolder, path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(FileErrorCase::cannotWrite, path);
    // Restrict the temporary file before any data reaches it.
    if (::fchmod(file.handle(), 0600) != 0 || file.write(bytes) != bytes.size() || !file.flush())
        throw FileError(FileErrorCase::cannotWrite, path);
    // A short write (a full disk, a file-size limit) can pass unreported
    // through the buffered device; never let a truncated file replace the old.
    struct stat written {};
    if (::fstat(file.handle(), &written) != 0 || written.st_size != bytes.size() || !file.commit())
        throw FileError(FileErrorCase::cannotWrite, path);
}

std::optional<QByteArray> readFileIfExists(const QString& path)
{
    // Asked of the system itself: a folder that cannot be searched makes a
    // file look absent to an existence check, and a missing file is read as
    // an empty one by callers that then write over it.
    const QByteArray native = QFile::encodeName(path);
    // Not blocked by a named pipe put in the file's place.
    const int descriptor = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        throw FileError(FileErrorCase::cannotRead, path, error);
    }
    const auto closeFile = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        throw FileError(FileErrorCase::cannotRead, path, errno);
    if (S_ISDIR(info.st_mode))
        throw FileError(FileErrorCase::cannotRead, path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw FileError(FileErrorCase::cannotRead, path, EINVAL);
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(FileErrorCase::cannotRead, path, errno);
        }
        bytes.append(buffer, qsizetype(got));
    }
    return bytes;
}

} // namespace scrivla
