#include "UnreadableSettingsFile.h"

#include "AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace scrivla {

namespace {

QString systemSays(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<struct stat> statusOf(const QString& path, bool followLink)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if ((followLink ? ::stat(native.constData(), &info) : ::lstat(native.constData(), &info)) != 0)
        return std::nullopt;
    return info;
}

bool isLink(const QString& path)
{
    const std::optional<struct stat> info = statusOf(path, false);
    return info && S_ISLNK(info->st_mode);
}

// The name of the user `uid`, or no value when the system knows none.
std::optional<QString> userName(uid_t uid)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_name);
}

QString ownerOf(uid_t uid)
{
    if (const std::optional<QString> name = userName(uid))
        return QStringLiteral("the user %1").arg(*name);
    return QStringLiteral("the user with ID %1").arg(uid);
}

// Whether a command gives a folder back alone or with all it holds.
enum class Reach { itself, withAllItHolds };

// Gives `path` to the person (a name another user owns needs the
// administrator), then the owner's permissions `bits` ("rw", "rwx") where
// they lack some of `needed`.
QString makeOwnCommand(const QString& path, const struct stat& info, mode_t needed, const QString& bits,
                       Reach reach = Reach::itself)
{
    const uid_t self = ::geteuid();
    const QString quoted = shellQuoted(path);
    const QString chmod = QStringLiteral("chmod u+%1 %2").arg(bits, quoted);
    if (info.st_uid == self)
        return chmod;
    const QString chown = QStringLiteral("sudo chown %1%2 %3")
                              .arg(reach == Reach::withAllItHolds ? QStringLiteral("-R ") : QString(),
                                   shellQuoted(userName(self).value_or(QString::number(self))), quoted);
    return (info.st_mode & needed) == needed ? chown : chown + QStringLiteral(" && ") + chmod;
}

// The program's own settings folder, holding `path`, as it stands: no link
// to a place the person chose. What it holds is the program's, so a command
// may give it back whole; never a folder above it.
bool isProgramsOwnFolder(const QString& folder, const QString& path)
{
    const QString own = QFileInfo(AppPaths::configFolder()).absoluteFilePath();
    if (folder != own || QFileInfo(path).absolutePath() != own)
        return false;
    const std::optional<struct stat> info = statusOf(folder, false);
    return info && S_ISDIR(info->st_mode);
}

// The first of the folders `path` passes through, links followed as the
// system follows them, that this user may not search.
std::optional<QString> closedFolderOn(const QString& path)
{
    QStringList ahead = QFileInfo(path).absoluteFilePath().split(u'/', Qt::SkipEmptyParts);
    QString folder;
    // The system's own bound on links followed in one path.
    int links = 0;
    while (!ahead.isEmpty()) {
        const QString part = ahead.takeFirst();
        if (part == u".")
            continue;
        if (part == u"..") {
            folder.truncate(std::max<qsizetype>(0, folder.lastIndexOf(u'/')));
            continue;
        }
        const QString next = folder + u'/' + part;
        const QByteArray native = QFile::encodeName(next);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0)
            return errno == EACCES ? std::optional(folder.isEmpty() ? QStringLiteral("/") : folder) : std::nullopt;
        if (!S_ISLNK(info.st_mode)) {
            folder = next;
            continue;
        }
        if (++links > 40)
            return std::nullopt;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(native.constData(), target.data(), target.size());
        if (length <= 0)
            return std::nullopt;
        target.truncate(length);
        const QString leadsTo = QFile::decodeName(target);
        if (leadsTo.startsWith(u'/'))
            folder.clear();
        ahead = leadsTo.split(u'/', Qt::SkipEmptyParts) + ahead;
    }
    return std::nullopt;
}

// The first name on the way to `path`, `path` itself included, for which
// `stops` holds of what the system finds there, links followed.
std::optional<QString> firstOnTheWay(const QString& path, bool withFile,
                                     const std::function<bool(int statError, const struct stat&)>& stops)
{
    const QStringList parts = QFileInfo(path).absoluteFilePath().split(u'/', Qt::SkipEmptyParts);
    QString place;
    for (qsizetype i = 0; i < parts.size() - (withFile ? 0 : 1); ++i) {
        place += u'/' + parts[i];
        struct stat info {};
        const int error = ::stat(QFile::encodeName(place).constData(), &info) == 0 ? 0 : errno;
        if (stops(error, info))
            return place;
    }
    return std::nullopt;
}

// "a folder", "a named pipe", …: what a name leads to.
QString kindOf(const std::optional<struct stat>& info, int error)
{
    if (!info)
        return error == EISDIR ? QStringLiteral("a folder") : QStringLiteral("something that is not a plain file");
    if (S_ISDIR(info->st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(info->st_mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(info->st_mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(info->st_mode) || S_ISBLK(info->st_mode))
        return QStringLiteral("a device");
    return QStringLiteral("something that is not a plain file");
}

UnreadableSettingsFile linkLeadingNowhere(const QString& path, int error)
{
    UnreadableSettingsFile problem{path, error, UnreadableSettingsFile::outOfReach(), {}, {}};
    const std::optional<QString> link = linkLeadingNowhereOn(path);
    if (!link) {
        problem.reason = QStringLiteral("A link on its way leads to a place that is not there. Scrivla waits until "
                                        "it is.");
        return problem;
    }
    const QString target = QFileInfo(*link).symLinkTarget();
    if (*link == QFileInfo(path).absoluteFilePath())
        problem.reason = QStringLiteral("It is a link to “%1”, which is not there. Scrivla waits until it is: connect "
                                        "the drive or the network folder that holds it, or point the link where the "
                                        "file is now.")
                             .arg(target);
    else
        problem.reason = QStringLiteral("The folder “%1” on its way is a link to “%2”, which is not there. Scrivla "
                                        "waits until it is: connect the drive or the network folder that holds it, or "
                                        "point the link where the folder is now.")
                             .arg(*link, target);
    return problem;
}

UnreadableSettingsFile refused(const QString& path, int error)
{
    if (const std::optional<QString> folder = closedFolderOn(path)) {
        UnreadableSettingsFile problem{path, error, UnreadableSettingsFile::outOfReach(), {}, {}};
        const std::optional<struct stat> info = statusOf(*folder, true);
        if (info && info->st_uid != ::geteuid() && isProgramsOwnFolder(*folder, path)) {
            // What it holds was most likely made the same way, and cannot be
            // seen from here: one command gives back all of it.
            problem.reason = QStringLiteral("The folder “%1” on its way belongs to %2, and your user account may not "
                                            "open it. Make the folder and everything in it yours with this command "
                                            "in a terminal:")
                                 .arg(*folder, ownerOf(info->st_uid));
            problem.command = makeOwnCommand(*folder, *info, S_IRWXU, QStringLiteral("rwx"), Reach::withAllItHolds);
        } else if (info && info->st_uid != ::geteuid()) {
            problem.reason = QStringLiteral("The folder “%1” on its way belongs to %2, and your user account may not "
                                            "open it. Make the folder yours with this command in a terminal:")
                                 .arg(*folder, ownerOf(info->st_uid));
            problem.command = makeOwnCommand(*folder, *info, S_IRWXU, QStringLiteral("rwx"));
        } else if (info && (info->st_mode & S_IRWXU) != S_IRWXU) {
            problem.reason = QStringLiteral("Your user account may not open the folder “%1” on its way. Give the "
                                            "folder back its permissions with this command in a terminal:")
                                 .arg(*folder);
            problem.command = makeOwnCommand(*folder, *info, S_IRWXU, QStringLiteral("rwx"));
        } else {
            problem.reason = QStringLiteral("The system does not let your user account open the folder “%1” on its "
                                            "way, though its permissions allow it: a security policy may stand in "
                                            "the way.")
                                 .arg(*folder);
        }
        return problem;
    }
    const std::optional<struct stat> info = statusOf(path, true);
    if (!info)
        return {path, error, UnreadableSettingsFile::cannotBeRead(),
                QStringLiteral("The system says: %1.").arg(systemSays(error)), {}};
    UnreadableSettingsFile problem{path, error, UnreadableSettingsFile::thereButUnreadable(), {}, {}};
    const mode_t readWrite = S_IRUSR | S_IWUSR;
    const QString folder = QFileInfo(path).absolutePath();
    const std::optional<struct stat> folderInfo = statusOf(folder, true);
    if (info->st_uid != ::geteuid() && folderInfo && folderInfo->st_uid != ::geteuid()
        && isProgramsOwnFolder(folder, path)) {
        // Given back alone, the file would still sit in a folder no save
        // can write to.
        problem.reason = QStringLiteral("It belongs to %1, and your user account may not read it; its folder “%2” is "
                                        "not yours either. Make the folder and everything in it yours with this "
                                        "command in a terminal:")
                             .arg(ownerOf(info->st_uid), folder);
        problem.command = makeOwnCommand(folder, *folderInfo, S_IRWXU, QStringLiteral("rwx"), Reach::withAllItHolds);
        if ((info->st_mode & readWrite) != readWrite)
            problem.command += QStringLiteral(" && chmod u+rw ") + shellQuoted(path);
    } else if (info->st_uid != ::geteuid()) {
        problem.reason = QStringLiteral("It belongs to %1, and your user account may not read it. Make the file "
                                        "yours with this command in a terminal:")
                             .arg(ownerOf(info->st_uid));
        problem.command = makeOwnCommand(path, *info, readWrite, QStringLiteral("rw"));
    } else if (!(info->st_mode & S_IRUSR)) {
        problem.reason = QStringLiteral("Your user account may not read it. Give the file back its read permission "
                                        "with this command in a terminal:");
        problem.command = makeOwnCommand(path, *info, readWrite, QStringLiteral("rw"));
    } else {
        problem.reason = QStringLiteral("The system does not let your user account read it, though its permissions "
                                        "allow it: a security policy may stand in the way.");
    }
    return problem;
}

UnreadableSettingsFile fileOnTheWay(const QString& path, int error)
{
    UnreadableSettingsFile problem{path, error, UnreadableSettingsFile::outOfReach(), {}, {}};
    const std::optional<QString> file
        = firstOnTheWay(path, false, [](int statError, const struct stat& info) {
              return statError == 0 && !S_ISDIR(info.st_mode);
          });
    if (!file) {
        problem.reason = QStringLiteral("A file is where one of the folders on its way belongs.");
    } else if (isLink(*file)) {
        problem.reason = QStringLiteral("“%1” is a link to “%2”, which is a file, where a folder on the way to the "
                                        "settings file belongs. Point the link at that folder, or put the folder in "
                                        "place of the link.")
                             .arg(*file, QFileInfo(*file).symLinkTarget());
    } else {
        problem.reason = QStringLiteral("“%1” is a file, where a folder on the way to the settings file belongs. Move "
                                        "the file away and put the folder back; with no folder there, Scrivla starts "
                                        "with new settings.")
                             .arg(*file);
    }
    return problem;
}

UnreadableSettingsFile somethingElse(const QString& path, int error)
{
    UnreadableSettingsFile problem{path, error, UnreadableSettingsFile::somethingElseInPlace(), {}, {}};
    const QString kind = kindOf(statusOf(path, true), error);
    if (isLink(path)) {
        problem.reason = QStringLiteral("It is a link to “%1”, which is %2, not a settings file. Point the link at "
                                        "your settings file, or put the settings file in place of the link.")
                             .arg(QFileInfo(path).symLinkTarget(), kind);
    } else {
        QString what = kind;
        what[0] = what[0].toUpper();
        problem.reason = QStringLiteral("%1 is where the settings file belongs. Move it away and put the settings "
                                        "file back; with no settings file there, Scrivla starts with new settings.")
                             .arg(what);
    }
    return problem;
}

UnreadableSettingsFile loopOfLinks(const QString& path, int error)
{
    UnreadableSettingsFile problem{path, error, UnreadableSettingsFile::outOfReach(), {}, {}};
    const std::optional<QString> link
        = firstOnTheWay(path, true, [](int statError, const struct stat&) { return statError == ELOOP; });
    if (!link)
        problem.reason = QStringLiteral("Its path goes round a loop of links.");
    else if (*link == QFileInfo(path).absoluteFilePath())
        problem.reason = QStringLiteral("It is a link that leads round a loop of links. Replace the link with the "
                                        "settings file.");
    else
        problem.reason = QStringLiteral("The folder “%1” on its way is a link that leads round a loop of links. "
                                        "Point it at the folder that holds the settings file.")
                             .arg(*link);
    return problem;
}

} // namespace

QString UnreadableSettingsFile::thereButUnreadable()
{
    return QStringLiteral("This settings file is there, but it cannot be read:");
}

QString UnreadableSettingsFile::somethingElseInPlace()
{
    return QStringLiteral("Something other than a settings file is in this file’s place:");
}

QString UnreadableSettingsFile::outOfReach()
{
    return QStringLiteral("Scrivla cannot reach this settings file:");
}

QString UnreadableSettingsFile::cannotBeRead()
{
    return QStringLiteral("This settings file cannot be read:");
}

QString UnreadableSettingsFile::cannotBeSaved()
{
    return QStringLiteral("Scrivla cannot save this settings file:");
}

UnreadableSettingsFile UnreadableSettingsFile::describe(const QString& path, int systemError)
{
    switch (systemError) {
    case ENOENT: return linkLeadingNowhere(path, systemError);
    case EACCES:
    case EPERM: return refused(path, systemError);
    case ENOTDIR: return fileOnTheWay(path, systemError);
    case EISDIR:
    case EINVAL: return somethingElse(path, systemError);
    case ELOOP: return loopOfLinks(path, systemError);
    case EIO:
        return {path, systemError, cannotBeRead(),
                QStringLiteral("The disk reported an error while reading it. Check the disk, or put back a copy of the "
                               "file from a backup."),
                {}};
    default:
        return {path, systemError, cannotBeRead(), QStringLiteral("The system says: %1.").arg(systemSays(systemError)),
                {}};
    }
}

UnreadableSettingsFile UnreadableSettingsFile::damaged(const QString& path, const QString& aside, int systemError)
{
    return {path, systemError, thereButUnreadable(),
            QStringLiteral("The file is damaged, and it could not be moved aside to %1 so that the program starts with "
                           "new settings (%2). Move it away yourself, or put back a copy from a backup.")
                .arg(aside, systemSays(systemError)),
            {}};
}

UnreadableSettingsFile UnreadableSettingsFile::unanswered(const QString& path)
{
    return {path, 0, outOfReach(),
            QStringLiteral("Reading it has not finished: the disk or network drive that holds it does not answer. "
                           "Check that the drive is connected and working."),
            {}};
}

UnreadableSettingsFile UnreadableSettingsFile::describeSave(const QString& path, int systemError)
{
    // A folder on the way that cannot be opened stops a save as it stops a
    // read, and the read's words say why.
    if (closedFolderOn(path))
        return refused(path, EACCES);
    UnreadableSettingsFile problem{path, systemError, cannotBeSaved(), {}, {}};
    // Where the save makes its names: the file's folder, or the nearest
    // folder on the way that is there when the save has to make it first.
    QString folder = QFileInfo(path).absolutePath();
    std::optional<struct stat> info = statusOf(folder, true);
    while (!info && folder != u"/") {
        folder = QFileInfo(folder).absolutePath();
        info = statusOf(folder, true);
    }
    struct statvfs disk {};
    const bool diskKnown = ::statvfs(QFile::encodeName(folder).constData(), &disk) == 0;
    const bool mayWrite = ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
    // A file that is there is replaced only where it may be written to.
    const std::optional<struct stat> file = statusOf(path, true);
    const bool fileRefuses = file && S_ISREG(file->st_mode)
                             && ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) != 0;
    const mode_t readWrite = S_IRUSR | S_IWUSR;
    if (systemError == EROFS || (diskKnown && (disk.f_flag & ST_RDONLY))) {
        problem.reason = QStringLiteral("The disk that holds it can only be read, not written to. Scrivla saves your "
                                        "changes once it can write there again.");
    } else if (!mayWrite && info && info->st_uid != ::geteuid()) {
        const Reach reach = isProgramsOwnFolder(folder, path) ? Reach::withAllItHolds : Reach::itself;
        problem.reason = (reach == Reach::withAllItHolds
                              ? QStringLiteral("The folder “%1” belongs to %2, and your user account may not save in "
                                               "it. Make the folder and everything in it yours with this command in a "
                                               "terminal:")
                          : fileRefuses
                              ? QStringLiteral("The folder “%1” belongs to %2, and your user account may not save in "
                                               "it or write to the file. Make both yours with this command in a "
                                               "terminal:")
                              : QStringLiteral("The folder “%1” belongs to %2, and your user account may not save in "
                                               "it. Make the folder yours with this command in a terminal:"))
                             .arg(folder, ownerOf(info->st_uid));
        problem.command = makeOwnCommand(folder, *info, S_IRWXU, QStringLiteral("rwx"), reach);
        if (reach == Reach::itself && fileRefuses)
            problem.command += QStringLiteral(" && ") + makeOwnCommand(path, *file, readWrite, QStringLiteral("rw"));
    } else if (!mayWrite && info && (info->st_mode & S_IRWXU) != S_IRWXU) {
        problem.reason = QStringLiteral("Your user account may not save in the folder “%1”. Give the folder back its "
                                        "permissions with this command in a terminal:")
                             .arg(folder);
        problem.command = makeOwnCommand(folder, *info, S_IRWXU, QStringLiteral("rwx"));
    } else if (!mayWrite) {
        problem.reason = QStringLiteral("The system does not let your user account save in the folder “%1”, though its "
                                        "permissions allow it: a security policy may stand in the way.")
                             .arg(folder);
    } else if (fileRefuses && file->st_uid != ::geteuid()) {
        problem.reason = QStringLiteral("It belongs to %1, and your user account may not write to it. Make the file "
                                        "yours with this command in a terminal:")
                             .arg(ownerOf(file->st_uid));
        problem.command = makeOwnCommand(path, *file, readWrite, QStringLiteral("rw"));
    } else if (fileRefuses && (file->st_mode & readWrite) != readWrite) {
        problem.reason = QStringLiteral("Your user account may not write to it. Give the file back its permissions "
                                        "with this command in a terminal:");
        problem.command = makeOwnCommand(path, *file, readWrite, QStringLiteral("rw"));
    } else if (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG
               || (diskKnown && disk.f_bavail == 0)) {
        problem.reason = QStringLiteral("The disk that holds it is full, or you may store no more on it. Make room "
                                        "on it: Scrivla saves your changes once there is.");
    } else if (systemError == EIO) {
        problem.reason = QStringLiteral("The disk reported an error while saving it. Check the disk.");
    } else if (systemError != 0) {
        problem.reason = QStringLiteral("The system says: %1.").arg(systemSays(systemError));
    } else {
        problem.reason = QStringLiteral("The system did not say why.");
    }
    return problem;
}

QString shellQuoted(const QString& text)
{
    const bool plain = !text.isEmpty() && std::ranges::all_of(text, [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
               || QStringView(u"_-./+,:=@%").contains(c);
    });
    if (plain)
        return text;
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace scrivla
