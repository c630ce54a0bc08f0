/*
 * Carries out the file operations behind the settings file with POSIX, inotify and eventfd calls,
 * next to the project's own read and atomic-write helpers. Reading, probing, writing and renaming
 * stand alone and keep no state between calls. The waiting call sleeps in poll on two descriptors:
 * an inotify watch it makes and closes itself, and the eventfd of a `Wake` the caller owns, so
 * that `Wake` must outlive the wait.
 */
#include "SettingsFileAccess.h"

#include "AppPaths.h"

#include <QFile>
#include <QFileInfo>

#include <QScopeGuard>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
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
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type check below
    // then rejects it.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return errno != ENOENT || linkLeadingNowhereOn(path);
    struct stat info {};
    // A folder opens read-only without an error, so a successful open alone does not prove there
    // is a file to read.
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

SettingsFileAccess::Wake::Wake() : m_descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SettingsFileAccess::Wake::~Wake()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void SettingsFileAccess::Wake::wake()
{
    // Nothing here reads the counter back, so after one wake the descriptor stays readable.
    const std::uint64_t one = 1;
    // A counter that is full is woken already.
    if (m_descriptor >= 0 && ::write(m_descriptor, &one, sizeof one) < 0)
        return;
}

bool SettingsFileAccess::waitForChange(const QString& path, const Wake& wake)
{
    if (wake.descriptor() < 0)
        return false;
    QString folder = QFileInfo(path).absolutePath();
    struct stat info {};
    // inotify needs a folder that exists: for /a/b/c/file with only /a there, this climbs to /a.
    // The root ends the climb.
    while (::stat(QFile::encodeName(folder).constData(), &info) != 0 && folder != u"/")
        folder = QFileInfo(folder).absolutePath();
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return false;
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    if (::inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                            IN_ATTRIB | IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF)
        < 0)
        return false;
    // The file's own name and its temporary copies come and go with the
    // program's own saves, which would wake it for nothing.
    const QByteArray ownName = QFile::encodeName(QFileInfo(path).fileName());
    std::array<pollfd, 2> waits{{{watch, POLLIN, 0}, {wake.descriptor(), POLLIN, 0}}};
    alignas(inotify_event) std::array<char, 4096> events{};
    for (;;) {
        if (::poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Looked at before the folder's events, so a wake wins when both are ready.
        if (waits[1].revents != 0)
            return false;
        const ssize_t got = ::read(watch, events.data(), events.size());
        if (got <= 0)
            continue;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            // Records vary in length, a header plus `len` bytes of padded name. Stepping on before
            // the checks keeps `continue` from reading the same record again.
            at += ssize_t(sizeof(inotify_event) + event->len);
            // An event on the folder itself carries no name and so passes the name check below.
            const QByteArray name = event->len > 0 ? QByteArray(event->name) : QByteArray();
            if (name == ownName || name.startsWith(ownName + '.'))
                continue;
            // The kernel also sends events nobody asked for, such as IN_IGNORED; those do not
            // count as a change.
            if (event->mask & (IN_ATTRIB | IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF))
                return true;
        }
    }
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
    // When the old name cannot go, the new one is taken back, so a failed rename does not leave
    // two names.
    if (::unlink(source.constData()) != 0) {
        // Kept now, because the next unlink may overwrite errno.
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

} // namespace scrivla
