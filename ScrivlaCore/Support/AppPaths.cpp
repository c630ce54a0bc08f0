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
    if (relative.isEmpty()) {
        ensurePrivateFolder(root, FolderRole::ownFiles);
        return root;
    }
    const QString path = QDir::cleanPath(root + u'/' + relative);
    ensurePrivateFolder(path, FolderRole::ownFiles);
    return path;
}

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Corvane");
}

} // namespace AppPaths

namespace {
// Through a link, its target: the person pointed the program's folder there.
void makePrivate(const QString& path, const QByteArray& native, const struct stat& info)
{
    if ((info.st_mode & 07777) == 0700)
        return;
    if (::chmod(native.constData(), 0700) != 0)
        throw FileError(FileErrorCase::cannotWrite, path, errno);
}
} // namespace

void ensurePrivateFolder(const QString& path, FolderRole role)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            throw FileError(FileErrorCase::cannotCreateFolder, path, ENOTDIR);
        if (role == FolderRole::ownFiles)
            makePrivate(path, native, info);
        return;
    }
    const QFileInfo place(path);
    const QString parent = place.absolutePath();
    if (parent != place.absoluteFilePath())
        ensurePrivateFolder(parent, FolderRole::onTheWay);
    // A link to nothing stands here: mkdir does not follow it.
    if (::mkdir(native.constData(), 0700) != 0) {
        const int error = errno;
        if (error == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            if (role == FolderRole::ownFiles)
                makePrivate(path, native, info);
            return;
        }
        throw FileError(FileErrorCase::cannotCreateFolder, path, error);
    }
    // Made just now: the umask may have taken bits the owner needs. Never
    // through a link put in its place meanwhile.
    ::fchmodat(AT_FDCWD, native.constData(), 0700, AT_SYMLINK_NOFOLLOW);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    // The system's reason goes with the error where it gave one, so the
    // person can be told why.
    errno = 0;
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(FileErrorCase::cannotWrite, path, errno);
    // Restrict the temporary file before any data reaches it.
    if (::fchmod(file.handle(), 0600) != 0 || file.write(bytes) != bytes.size() || !file.flush())
        throw FileError(FileErrorCase::cannotWrite, path, errno);
    // A short write (a full disk, a file-size limit) can pass unreported
    // through the buffered device; never let a truncated file replace the old.
    struct stat written {};
    if (::fstat(file.handle(), &written) != 0 || written.st_size != bytes.size() || !file.commit())
        throw FileError(FileErrorCase::cannotWrite, path, errno);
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
        if (error == ENOENT) {
            // The person's file on a drive or in a folder not there yet.
            if (linkLeadingNowhereOn(path))
                throw FileError(FileErrorCase::cannotRead, path, ENOENT);
            return std::nullopt;
        }
        // What a socket in the file's place answers.
        struct stat info {};
        if (error == ENXIO && ::stat(native.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
            throw FileError(FileErrorCase::cannotRead, path, EINVAL);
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

std::optional<QString> linkLeadingNowhereOn(const QString& path)
{
    const QString whole = QFileInfo(path).absoluteFilePath();
    QString place;
    for (const QString& part : whole.split(u'/', Qt::SkipEmptyParts)) {
        place += u'/' + part;
        const QByteArray native = QFile::encodeName(place);
        struct stat info {};
        // A name truly missing, or a way the system refuses for another
        // reason: no link leads nowhere before it.
        if (::lstat(native.constData(), &info) != 0)
            return std::nullopt;
        if (S_ISLNK(info.st_mode) && ::stat(native.constData(), &info) != 0 && errno == ENOENT)
            return place;
    }
    return std::nullopt;
}

} // namespace scrivla
