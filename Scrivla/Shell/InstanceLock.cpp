#include "InstanceLock.h"

#include "ScrivlaCore/Support/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace scrivla::InstanceLock {

QString defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(folderName);
}

Attempt acquire(const QString& folder)
{
    try {
        ensurePrivateFolder(folder);
    } catch (const FileError&) {
        return {};
    }
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName));
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return {};
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return {Outcome::locked, descriptor};
    ::close(descriptor);
    return {Outcome::heldElsewhere, -1};
}

} // namespace scrivla::InstanceLock
