#include "SettingsFileAccess.h"

#include "AppPaths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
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
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

} // namespace scrivla
