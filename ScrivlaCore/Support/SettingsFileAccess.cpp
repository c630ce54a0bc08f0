#include "SettingsFileAccess.h"

#include "AppPaths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scrivla {

std::shared_ptr<SettingsFileAccess> SettingsFileAccess::system()
{
    return std::make_shared<SettingsFileAccess>();
}

std::optional<QByteArray> SettingsFileAccess::read(const QString& path)
{
    return readFileIfExists(path);
}

bool SettingsFileAccess::unreadable(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return errno != ENOENT || linkLeadingNowhereOn(path);
    struct stat info {};
    const bool plain = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    ::close(descriptor);
    return !plain;
}

void SettingsFileAccess::write(const QString& path, const QByteArray& bytes)
{
    ensurePrivateFolder(QFileInfo(path).absolutePath(), FolderRole::ownFiles);
    writeFileAtomically(path, bytes);
}

bool SettingsFileAccess::exists(const QString& path)
{
    return QFileInfo::exists(path);
}

int SettingsFileAccess::rename(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that rename: a second name, which is never
    // made over another, then the first goes.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

} // namespace scrivla
