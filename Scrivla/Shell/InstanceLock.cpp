/*
 * Takes a per-user file lock without blocking and hands the open descriptor to the caller, who can
 * wrap it in `Held` so that closing it gives the lock up.
 */
#include "InstanceLock.h"

#include "ScrivlaCore/Support/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace scrivla::InstanceLock {

QString defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(folderName);
}

Attempt acquire(const QString& folder)
{
    try {
        ensurePrivateFolder(folder, FolderRole::ownFiles);
    } catch (const FileError&) {
        return {};
    }
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName));
    // The lock belongs to the open file, so a descriptor inherited by a started program would keep
    // it held; O_CLOEXEC prevents that.
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return {};
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return {Outcome::locked, descriptor};
    ::close(descriptor);
    return {Outcome::heldElsewhere, -1};
}

Held::~Held()
{
    if (!m_keepUntilExit)
        release();
}

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
Held::Held(Held&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_keepUntilExit(other.m_keepUntilExit)
{
}

Held& Held::operator=(Held&& other) noexcept
{
    if (this != &other) {
        if (!m_keepUntilExit)
            release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_keepUntilExit = other.m_keepUntilExit;
    }
    return *this;
}

void Held::release()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    // With -1 stored, a second `release` does nothing instead of closing a number the system may
    // have reused.
    m_descriptor = -1;
}

} // namespace scrivla::InstanceLock
