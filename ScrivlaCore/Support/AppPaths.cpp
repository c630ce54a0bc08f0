#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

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
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(FileErrorCase::cannotRead, path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(FileErrorCase::cannotRead, path);
    return bytes;
}

} // namespace scrivla
