#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/SideCopies.h"
#include "ScrivlaCore/Support/UnreadableSettingsFile.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PermissionsHold.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WatchedSettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

using namespace scrivla;

namespace {
mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}
} // namespace

TEST(AppPaths, ApplicationSupportIsUnderXdgDataHome)
{
    test::TempFolder home;
    const test::ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", home.path().toUtf8());
    const QString folder = AppPaths::ensureApplicationSupportFolder(QStringLiteral("Documents"));
    EXPECT_EQ(folder, home.path() + QStringLiteral("/Corvane/Documents"));
    EXPECT_EQ(modeOf(home.path() + QStringLiteral("/Corvane")), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
}

// The folder the program keeps its files in is 0700 after a save, whether it
// was there or not and wherever a link points it; a folder above it keeps the
// mode the person gave it and is made 0700 only where it was missing.
TEST(AppPaths, TheProgramsOwnFolderIsPrivateAndTheFoldersAboveItAreLeftAsTheyAre)
{
    const auto folder = [](const QString& path, mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    const auto link = [](const QString& target, const QString& path) { ASSERT_TRUE(QFile::link(target, path)); };
    const struct {
        const char* name;
        // What is there before, under the test's folder.
        std::function<void(const QString& dir)> before;
        // The folder asked for, and as what.
        QString path;
        FolderRole role;
        // The modes after, of the paths under the test's folder.
        std::map<QString, mode_t> after;
    } cases[] = {
        {"missing, with the folder above it", [](const QString&) {}, QStringLiteral("above/own"), FolderRole::ownFiles,
         {{QStringLiteral("above"), 0700}, {QStringLiteral("above/own"), 0700}}},
        {"existed 0755", [&](const QString& dir) { folder(dir + QStringLiteral("/own"), 0755); }, QStringLiteral("own"),
         FolderRole::ownFiles, {{QStringLiteral("own"), 0700}}},
        {"existed 0750 under a folder 0755",
         [&](const QString& dir) {
             folder(dir + QStringLiteral("/above"), 0755);
             folder(dir + QStringLiteral("/above/own"), 0750);
         },
         QStringLiteral("above/own"), FolderRole::ownFiles,
         {{QStringLiteral("above"), 0755}, {QStringLiteral("above/own"), 0700}}},
        {"missing under a folder 0755", [&](const QString& dir) { folder(dir + QStringLiteral("/above"), 0755); },
         QStringLiteral("above/own/inner"), FolderRole::ownFiles,
         {{QStringLiteral("above"), 0755}, {QStringLiteral("above/own"), 0700}, {QStringLiteral("above/own/inner"), 0700}}},
        {"a link to a folder 0755",
         [&](const QString& dir) {
             folder(dir + QStringLiteral("/synced/Corvane"), 0755);
             ::chmod(QFile::encodeName(dir + QStringLiteral("/synced")).constData(), 0755);
             link(dir + QStringLiteral("/synced/Corvane"), dir + QStringLiteral("/linked"));
         },
         QStringLiteral("linked"), FolderRole::ownFiles,
         {{QStringLiteral("synced"), 0755}, {QStringLiteral("synced/Corvane"), 0700}}},
        {"missing through a link above it to a folder 0755",
         [&](const QString& dir) {
             folder(dir + QStringLiteral("/synced"), 0755);
             link(dir + QStringLiteral("/synced"), dir + QStringLiteral("/linked"));
         },
         QStringLiteral("linked/own"), FolderRole::ownFiles,
         {{QStringLiteral("synced"), 0755}, {QStringLiteral("synced/own"), 0700}}},
        {"only on the way, existed 0755", [&](const QString& dir) { folder(dir + QStringLiteral("/above"), 0755); },
         QStringLiteral("above"), FolderRole::onTheWay, {{QStringLiteral("above"), 0755}}},
        {"only on the way, missing", [](const QString&) {}, QStringLiteral("above"), FolderRole::onTheWay,
         {{QStringLiteral("above"), 0700}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir;
        c.before(dir.path());
        ensurePrivateFolder(dir.file(c.path), c.role);
        for (const auto& [path, mode] : c.after)
            EXPECT_EQ(modeOf(dir.file(path)), mode) << path.toStdString();
        EXPECT_EQ(modeOf(dir.path()), 0700u) << "the test's own folder, above everything";
        if (QFileInfo(dir.file(QStringLiteral("linked"))).exists()) {
            EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("linked"))).isSymLink());
        }
    }
}

// A link to nothing is not followed to make its target, and a file is never
// taken for a folder.
TEST(AppPaths, ALinkToNothingOrAFileIsNeverMadeAFolder)
{
    test::TempFolder dir;
    // The drive not mounted, and a drive whose folder is not there yet.
    const QString mounted = dir.file(QStringLiteral("mounted"));
    ASSERT_TRUE(QDir().mkpath(mounted));
    for (const QString& nowhere : {dir.file(QStringLiteral("drive/Corvane")), mounted + QStringLiteral("/Corvane")}) {
        SCOPED_TRACE(nowhere.toStdString());
        const QString link = dir.file(QStringLiteral("to-") + QFileInfo(QFileInfo(nowhere).path()).fileName());
        ASSERT_TRUE(QFile::link(nowhere, link));
        EXPECT_THROW(ensurePrivateFolder(link, FolderRole::ownFiles), FileError);
        EXPECT_THROW(ensurePrivateFolder(link + QStringLiteral("/inner"), FolderRole::ownFiles), FileError);
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("drive"))));

    const QString file = dir.file(QStringLiteral("file"));
    writeFileAtomically(file, "not a folder");
    EXPECT_THROW(ensurePrivateFolder(file, FolderRole::ownFiles), FileError);
    EXPECT_THROW(ensurePrivateFolder(file + QStringLiteral("/inner"), FolderRole::ownFiles), FileError);
    EXPECT_EQ(modeOf(file), 0600u);
}

// The program's folder made by another user (with sudo): its mode cannot be
// changed, and that is a failure to save the caller reports like any other,
// with the system's reason; the folder stays as it is. As root the test gives
// a folder away; a person's account meets one that is another's already.
TEST(AppPaths, AnotherUsersFolderThatCannotBeMadePrivateFailsTheSave)
{
    test::TempFolder dir;
    QString own;
    if (::geteuid() == 0) {
        own = dir.file(QStringLiteral("Corvane"));
        ASSERT_TRUE(QDir().mkpath(own));
        ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    } else {
        for (const QString& system : {QStringLiteral("/tmp"), QStringLiteral("/")}) {
            struct stat status {};
            if (::stat(QFile::encodeName(system).constData(), &status) == 0 && status.st_uid != ::geteuid()) {
                own = system;
                break;
            }
        }
        ASSERT_FALSE(own.isEmpty()) << "no folder of another user";
    }
    const mode_t mode = modeOf(own);
    std::optional<FileError> failure;
    ASSERT_TRUE(test::runWithoutOwnersRights([&] {
        try {
            ensurePrivateFolder(own, FolderRole::ownFiles);
        } catch (const FileError& error) {
            failure = error;
        }
        // Its folders on the way are not the program's to change.
        ensurePrivateFolder(own, FolderRole::onTheWay);
    }));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FileErrorCase::cannotWrite);
    EXPECT_EQ(failure->path(), own);
    EXPECT_EQ(failure->systemError(), EPERM);
    EXPECT_EQ(modeOf(own), mode);
}

TEST(AtomicFile, WritesWithOwnerOnlyPermissionsAndReplacesWhole)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("state.bin"));
    writeFileAtomically(path, "first");
    EXPECT_EQ(modeOf(path), 0600u);
    writeFileAtomically(path, "second version");
    EXPECT_EQ(readFileIfExists(path), QByteArray("second version"));
    EXPECT_EQ(readFileIfExists(dir.file(QStringLiteral("missing"))), std::nullopt);
}

TEST(AtomicFile, FailedWriteLeavesOldFileAndNoPartialFile)
{
    if (!test::permissionsHold())
        return test::rerunWherePermissionsHold();
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("state.bin"));
    writeFileAtomically(path, "intact");
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_THROW(writeFileAtomically(path, "replacement"), FileError);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readFileIfExists(path), QByteArray("intact"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(AtomicFile, WriteIntoMissingFolderFailsWithoutCreatingAnything)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("no/such/state.bin"));
    EXPECT_THROW(writeFileAtomically(path, "data"), FileError);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("no"))));
}

TEST(UserDefaults, KeepsStoredTypesAcrossReload)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("config/defaults.json"));
    {
        UserDefaults defaults(path);
        defaults.setBool(QStringLiteral("flag.v1"), true);
        defaults.setInteger(QStringLiteral("count.v1"), std::numeric_limits<qint64>::max());
        defaults.setDouble(QStringLiteral("ratio.v1"), 0.25);
        defaults.setString(QStringLiteral("name.v1"), QStringLiteral("Zoë"));
        defaults.setData(QStringLiteral("blob.v1"), QByteArray("\x00{}", 3));
        defaults.setString(QStringLiteral("gone.v1"), QStringLiteral("x"));
        defaults.remove(QStringLiteral("gone.v1"));
    }
    EXPECT_EQ(modeOf(path), 0600u);
    UserDefaults reloaded(path);
    EXPECT_EQ(reloaded.boolValue(QStringLiteral("flag.v1")), true);
    EXPECT_EQ(reloaded.integerValue(QStringLiteral("count.v1")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(reloaded.doubleValue(QStringLiteral("ratio.v1")), 0.25);
    EXPECT_EQ(reloaded.stringValue(QStringLiteral("name.v1")), QStringLiteral("Zoë"));
    EXPECT_EQ(reloaded.dataValue(QStringLiteral("blob.v1")), QByteArray("\x00{}", 3));
    EXPECT_FALSE(reloaded.contains(QStringLiteral("gone.v1")));

    // Reading another type than the stored one gives no value.
    EXPECT_EQ(reloaded.stringValue(QStringLiteral("blob.v1")), std::nullopt);
    EXPECT_EQ(reloaded.dataValue(QStringLiteral("name.v1")), std::nullopt);
    EXPECT_EQ(reloaded.integerValue(QStringLiteral("flag.v1")), std::nullopt);
    EXPECT_EQ(reloaded.doubleValue(QStringLiteral("count.v1")), std::nullopt);
}

TEST(UserDefaults, DamagedFileLoadsEmptyAndIsKeptAsideWithoutReplacingAnEarlierCopy)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    writeFileAtomically(path, "{not json");
    {
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("anything")));
        EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt")), QByteArray("{not json"));
        defaults.setBool(QStringLiteral("a"), false);
        UserDefaults::TestAccess::waitForFile(defaults);
        EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("a")), false);
    }
    // A second damaged file goes beside the first copy, not over it.
    writeFileAtomically(path, "[second]");
    const UserDefaults again(path);
    EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt")), QByteArray("{not json"));
    EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt.2")), QByteArray("[second]"));
}

// Two ways a file is there but cannot be read: a folder where it belongs (no
// user can read it, root included) and a file without read permission.
TEST(UserDefaults, AFileThatCannotBeReadIsNeverWrittenOver)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    const auto refusesEveryWrite = [&path] {
        const test::LogCapture log("scrivla.Settings");
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.unreadableFile(), path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("kept.v1")));
        // Every write holds for this run only, however often the file is
        // read again, also when the store goes, and the refusal is told once.
        defaults.setBool(QStringLiteral("started.v1"), true);
        UserDefaults::TestAccess::waitForFile(defaults);
        defaults.setString(QStringLiteral("kept.v1"), QStringLiteral("fresh"));
        defaults.remove(QStringLiteral("kept.v1"));
        defaults.keepUnreadable(QStringLiteral("started.v1"));
        UserDefaults::TestAccess::waitForFile(defaults);
        EXPECT_EQ(defaults.boolValue(QStringLiteral("started.v1")), true);
        EXPECT_EQ(defaults.unreadableFile(), path);
        EXPECT_EQ(log.messages(),
                  (QList<QString>{QStringLiteral("Settings file unreadable; starting empty and leaving it unchanged"),
                                  QStringLiteral("Settings not saved: the settings file cannot be read; reading it again")}));
    };

    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    refusesEveryWrite();
    EXPECT_EQ(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("inside")});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("defaults.json")});
    ASSERT_TRUE(QDir(path).removeRecursively());

    // A file without read permission is left exactly as it was, and read
    // again by the next start that can.
    if (!test::permissionsHold())
        return test::rerunWherePermissionsHold();
    UserDefaults(path).setString(QStringLiteral("kept.v1"), QStringLiteral("ledger"));
    const QByteArray original = readFileIfExists(path).value();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    refusesEveryWrite();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readFileIfExists(path), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("defaults.json")});
    UserDefaults readable(path);
    EXPECT_EQ(readable.stringValue(QStringLiteral("kept.v1")), QStringLiteral("ledger"));
    readable.setBool(QStringLiteral("started.v1"), true);
    UserDefaults::TestAccess::waitForFile(readable);
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("started.v1")), true);
}

namespace {
struct Entry {
    uint mode;
    uint owner;
    // A file's bytes, or a link's target.
    QByteArray content;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << std::oct << entry.mode << std::dec << " of " << entry.owner << ": " << entry.content.toStdString();
}

// Every entry below `root`: its path, mode, owner and bytes (or a link's
// target), as far as this user may look.
std::map<QString, Entry> snapshot(const QString& root)
{
    std::map<QString, Entry> entries;
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        const QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            struct stat status {};
            ::lstat(QFile::encodeName(info.filePath()).constData(), &status);
            QByteArray content;
            if (S_ISLNK(status.st_mode))
                content = info.symLinkTarget().toUtf8();
            else if (S_ISREG(status.st_mode)) {
                QFile file(info.filePath());
                if (file.open(QIODevice::ReadOnly))
                    content = file.readAll();
            }
            entries[info.filePath()] = {uint(status.st_mode), uint(status.st_uid), content};
            if (S_ISDIR(status.st_mode))
                walk(info.filePath());
        }
    };
    walk(root);
    return entries;
}

const QByteArray keptFile = R"({"kept":{"type":"bool","value":true}})";

void makeSocket(const QString& path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    EXPECT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
}

// Runs the command a reason gives as the person would in a terminal. There
// is no one to type a password here: `sudo` runs what it is given with this
// process's own rights, which may give a file away (root's).
int runAsThePerson(const QString& command)
{
    return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sudo() { \"$@\"; }; ") + command});
}

// A settings file's place: `root`/config/Corvane/defaults.json.
struct Place {
    QString root;
    QString config = root + QStringLiteral("/config");
    QString folder = config + QStringLiteral("/Corvane");
    QString path = folder + QStringLiteral("/defaults.json");
    QString elsewhere = root + QStringLiteral("/elsewhere");
    // A drive not mounted.
    QString drive = root + QStringLiteral("/drive");
};

using PlaceText = std::function<QString(const Place&)>;

const QString thereButUnreadable = QStringLiteral("This settings file is there, but it cannot be read:");
const QString somethingElseInPlace = QStringLiteral("Something other than a settings file is in this file’s place:");
const QString outOfReach = QStringLiteral("Scrivla cannot reach this settings file:");

struct ReadingCase {
    const char* name;
    std::function<void(const Place&)> make;
    // 0: absent, read as empty.
    int error = 0;
    QString lead = {};
    PlaceText reason = nullptr;
    // No command when none.
    PlaceText command = nullptr;
    // It stops only a user whose file permissions hold.
    bool needsPermissions = false;
};

// Checks what reading `place` gives for `c`, that the reading changed
// nothing, and that the command it gives mends it: the file then reads.
void checkReading(const ReadingCase& c, const Place& place)
{
    c.make(place);
    const auto before = snapshot(place.root);
    const UserDefaults::Reading reading = UserDefaults::readFile(place.path);
    if (c.error == 0) {
        ASSERT_TRUE(reading.has_value());
        EXPECT_FALSE(UserDefaults(place.path, *reading).contains(QStringLiteral("kept")));
        return;
    }
    ASSERT_FALSE(reading.has_value());
    const UnreadableSettingsFile& problem = reading.error();
    EXPECT_EQ(problem.path, place.path);
    EXPECT_EQ(problem.systemError, c.error) << std::strerror(problem.systemError);
    EXPECT_EQ(problem.lead, c.lead);
    EXPECT_EQ(problem.reason, c.reason(place));
    EXPECT_EQ(problem.command, c.command ? c.command(place) : QString());
    EXPECT_EQ(snapshot(place.root), before);
    if (problem.command.isEmpty())
        return;
    EXPECT_EQ(runAsThePerson(problem.command), 0) << problem.command.toStdString();
    const UserDefaults::Reading mended = UserDefaults::readFile(place.path);
    ASSERT_TRUE(mended.has_value()) << mended.error().reason.toStdString();
    EXPECT_EQ(UserDefaults(place.path, *mended).boolValue(QStringLiteral("kept")), true);
}

// Gives everything below `root` back to this user, open to it, so the test's
// folder can go whatever a case left.
void openUp(const QString& root)
{
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QString::number(::geteuid()), root});
    QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+rwX"), root});
}
} // namespace

// Absent is told from there-but-unreadable by the system's own answer, not an
// existence check a closed folder answers with "no"; a link whose target is
// not there is the person's file out of reach, not a first run. Each way says
// what is known of the file, why it cannot be read and, where a command mends
// it, that command, which works as written; reading writes nothing, moves
// nothing aside and changes no permission.
TEST(UserDefaults, ReadingTellsAnAbsentFileFromOneThatCannotBeRead)
{
    const auto withKeptFile = [](const Place& place) { writeFileAtomically(place.path, keptFile); };
    // The file, or a folder on its way, a link into `into` where its name is
    // not: a drive not mounted, or a folder that is there.
    const auto linkToNothing = [](const char* name, QString Place::*link, QString Place::*into, bool intoIsThere) {
        const auto target = [link, into](const Place& place) {
            return place.*into + u'/' + QFileInfo(place.*link).fileName();
        };
        return ReadingCase{
            .name = name,
            .make =
                [link, into, intoIsThere, target](const Place& place) {
                    QDir(place.*link).removeRecursively();
                    if (intoIsThere)
                        QDir().mkpath(place.*into);
                    QFile::link(target(place), place.*link);
                },
            .error = ENOENT,
            .lead = outOfReach,
            .reason =
                [link, target](const Place& place) {
                    if (place.*link == place.path)
                        return QStringLiteral("It is a link to “%1”, which is not there. Scrivla waits until it is: "
                                              "connect the drive or the network folder that holds it, or point the "
                                              "link where the file is now.")
                            .arg(target(place));
                    return QStringLiteral("The folder “%1” on its way is a link to “%2”, which is not there. Scrivla "
                                          "waits until it is: connect the drive or the network folder that holds it, "
                                          "or point the link where the folder is now.")
                        .arg(place.*link, target(place));
                }};
    };
    // The folder `closed` on the way may not be searched.
    const auto closedFolder = [](const char* name, std::function<void(const Place&)> make, QString Place::*closed) {
        return ReadingCase{
            .name = name,
            .make = std::move(make),
            .error = EACCES,
            .lead = outOfReach,
            .reason =
                [closed](const Place& place) {
                    return QStringLiteral("Your user account may not open the folder “%1” on its way. Give the folder "
                                          "back its permissions with this command in a terminal:")
                        .arg(place.*closed);
                },
            .command = [closed](const Place& place) { return QStringLiteral("chmod u+rwx ") + place.*closed; },
            .needsPermissions = true};
    };
    const ReadingCase cases[] = {
        {.name = "no file", .make = [](const Place&) {}},
        {.name = "no folder", .make = [](const Place& place) { QDir(place.folder).removeRecursively(); }},
        {.name = "no file in the folder a link leads to",
         .make =
             [](const Place& place) {
                 QDir(place.folder).removeRecursively();
                 QDir().mkpath(place.elsewhere);
                 QFile::link(place.elsewhere, place.folder);
             }},
        {.name = "a folder",
         .make = [](const Place& place) { QDir().mkpath(place.path); },
         .error = EISDIR,
         .lead = somethingElseInPlace,
         .reason =
             [](const Place&) {
                 return QStringLiteral("A folder is where the settings file belongs. Move it away and put the settings "
                                       "file back; with no settings file there, Scrivla starts with new settings.");
             }},
        {.name = "a link to a folder",
         .make =
             [](const Place& place) {
                 QDir().mkpath(place.elsewhere);
                 QFile::link(place.elsewhere, place.path);
             },
         .error = EISDIR,
         .lead = somethingElseInPlace,
         .reason =
             [](const Place& place) {
                 return QStringLiteral("It is a link to “%1”, which is a folder, not a settings file. Point the link "
                                       "at your settings file, or put the settings file in place of the link.")
                     .arg(place.elsewhere);
             }},
        {.name = "a file where the folder belongs",
         .make =
             [](const Place& place) {
                 QDir(place.folder).removeRecursively();
                 writeFileAtomically(place.folder, "not a folder");
             },
         .error = ENOTDIR,
         .lead = outOfReach,
         .reason =
             [](const Place& place) {
                 return QStringLiteral("“%1” is a file, where a folder on the way to the settings file belongs. Move "
                                       "the file away and put the folder back; with no folder there, Scrivla starts "
                                       "with new settings.")
                     .arg(place.folder);
             }},
        {.name = "a link to a file where the folder belongs",
         .make =
             [](const Place& place) {
                 QDir(place.folder).removeRecursively();
                 writeFileAtomically(place.elsewhere, "not a folder");
                 QFile::link(place.elsewhere, place.folder);
             },
         .error = ENOTDIR,
         .lead = outOfReach,
         .reason =
             [](const Place& place) {
                 return QStringLiteral("“%1” is a link to “%2”, which is a file, where a folder on the way to the "
                                       "settings file belongs. Point the link at that folder, or put the folder in "
                                       "place of the link.")
                     .arg(place.folder, place.elsewhere);
             }},
        {.name = "a named pipe",
         .make = [](const Place& place) { ::mkfifo(QFile::encodeName(place.path).constData(), 0600); },
         .error = EINVAL,
         .lead = somethingElseInPlace,
         .reason =
             [](const Place&) {
                 return QStringLiteral("A named pipe is where the settings file belongs. Move it away and put the "
                                       "settings file back; with no settings file there, Scrivla starts with new "
                                       "settings.");
             }},
        {.name = "a socket",
         .make = [](const Place& place) { makeSocket(place.path); },
         .error = EINVAL,
         .lead = somethingElseInPlace,
         .reason =
             [](const Place&) {
                 return QStringLiteral("A socket is where the settings file belongs. Move it away and put the settings "
                                       "file back; with no settings file there, Scrivla starts with new settings.");
             }},
        {.name = "a link to a device",
         .make = [](const Place& place) { QFile::link(QStringLiteral("/dev/null"), place.path); },
         .error = EINVAL,
         .lead = somethingElseInPlace,
         .reason =
             [](const Place&) {
                 return QStringLiteral("It is a link to “/dev/null”, which is a device, not a settings file. Point the "
                                       "link at your settings file, or put the settings file in place of the link.");
             }},
        {.name = "a link loop",
         .make = [](const Place& place) { QFile::link(place.path, place.path); },
         .error = ELOOP,
         .lead = outOfReach,
         .reason =
             [](const Place&) {
                 return QStringLiteral("It is a link that leads round a loop of links. Replace the link with the "
                                       "settings file.");
             }},
        {.name = "a link loop where the folder belongs",
         .make =
             [](const Place& place) {
                 QDir(place.folder).removeRecursively();
                 QFile::link(place.folder, place.folder);
             },
         .error = ELOOP,
         .lead = outOfReach,
         .reason =
             [](const Place& place) {
                 return QStringLiteral("The folder “%1” on its way is a link that leads round a loop of links. Point "
                                       "it at the folder that holds the settings file.")
                     .arg(place.folder);
             }},
        linkToNothing("a link to a file on a drive not mounted", &Place::path, &Place::drive, false),
        linkToNothing("a link to a file missing from a folder that is there", &Place::path, &Place::elsewhere, true),
        linkToNothing("the folder a link to a drive not mounted", &Place::folder, &Place::drive, false),
        linkToNothing("a folder further up a link to a drive not mounted", &Place::config, &Place::drive, false),
        {.name = "no read permission",
         .make =
             [withKeptFile](const Place& place) {
                 withKeptFile(place);
                 QFile::setPermissions(place.path, QFileDevice::WriteOwner);
             },
         .error = EACCES,
         .lead = thereButUnreadable,
         .reason =
             [](const Place&) {
                 return QStringLiteral("Your user account may not read it. Give the file back its read permission with "
                                       "this command in a terminal:");
             },
         .command = [](const Place& place) { return QStringLiteral("chmod u+rw ") + place.path; },
         .needsPermissions = true},
        closedFolder("a folder that cannot be searched",
                     [withKeptFile](const Place& place) {
                         withKeptFile(place);
                         QFile::setPermissions(place.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                     },
                     &Place::folder),
        closedFolder("a folder that cannot be searched in a link's target",
                     [](const Place& place) {
                         QDir(place.folder).removeRecursively();
                         QDir().mkpath(place.elsewhere + QStringLiteral("/Corvane"));
                         writeFileAtomically(place.elsewhere + QStringLiteral("/Corvane/defaults.json"), keptFile);
                         QFile::link(place.elsewhere + QStringLiteral("/Corvane"), place.folder);
                         QFile::setPermissions(place.elsewhere, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                     },
                     &Place::elsewhere),
    };
    const bool permissionsHold = test::permissionsHold();
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // These run in the child below.
        if (c.needsPermissions && !permissionsHold)
            continue;
        test::TempFolder dir;
        const Place place{dir.path()};
        ASSERT_TRUE(QDir().mkpath(place.folder));
        checkReading(c, place);
        openUp(dir.path());
    }
    if (!permissionsHold)
        test::rerunWherePermissionsHold();
}

// A file or a folder on the way that another user owns (one made by a
// command run with sudo): the reason says whose it is, and its command gives
// it to the person, with the owner's permissions it lacks.
TEST(UserDefaults, AFileOrFolderAnotherUserOwnsSaysWhoseItIsAndHowToMakeItYours)
{
    if (!test::permissionsHold())
        return test::rerunWherePermissionsHold();
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root's right to do so";
    constexpr uid_t other = 65534;
    const struct passwd* otherEntry = ::getpwuid(other);
    ASSERT_NE(otherEntry, nullptr);
    const QString otherName = QString::fromLocal8Bit(otherEntry->pw_name);
    // The mode while it is still this user's.
    const auto giveAway = [](const QString& path, mode_t mode) {
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), other, other), 0);
    };
    const PlaceText fileReason = [otherName](const Place&) {
        return QStringLiteral("It belongs to the user %1, and your user account may not read it. Make the file yours "
                              "with this command in a terminal:")
            .arg(otherName);
    };
    const PlaceText folderReason = [otherName](const Place& place) {
        return QStringLiteral("The folder “%1” on its way belongs to the user %2, and your user account may not open "
                              "it. Make the folder yours with this command in a terminal:")
            .arg(place.folder, otherName);
    };
    // Its owner may use it, or not even that; the person's commands run
    // as root.
    const auto givenAway = [&](const char* name, bool folder, mode_t mode) {
        return ReadingCase{
            .name = name,
            .make =
                [giveAway, folder, mode](const Place& place) {
                    writeFileAtomically(place.path, keptFile);
                    giveAway(folder ? place.folder : place.path, mode);
                },
            .error = EACCES,
            .lead = folder ? outOfReach : thereButUnreadable,
            .reason = folder ? folderReason : fileReason,
            .command =
                [folder, mode](const Place& place) {
                    const QString& target = folder ? place.folder : place.path;
                    const QString chown = QStringLiteral("sudo chown root ") + target;
                    if (mode != 0)
                        return chown;
                    return chown + QStringLiteral(" && chmod u+%1 %2").arg(folder ? QStringLiteral("rwx") : QStringLiteral("rw"), target);
                }};
    };
    const ReadingCase cases[] = {
        givenAway("a file", false, 0600),
        givenAway("a file its owner may not read either", false, 0),
        givenAway("a folder", true, 0700),
        givenAway("a folder its owner may not open either", true, 0),
    };
    for (const ReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir;
        const Place place{dir.path()};
        ASSERT_TRUE(QDir().mkpath(place.folder));
        checkReading(c, place);
        openUp(dir.path());
    }
}

// A path or a name the shell would read otherwise is quoted in a command,
// and reads back as itself.
TEST(UnreadableSettingsFile, CommandsQuoteWhatTheShellWouldReadOtherwise)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/home/ada/.config/Corvane"), QStringLiteral("/home/ada/.config/Corvane")},
        {QStringLiteral("/home/ada/My Settings"), QStringLiteral("'/home/ada/My Settings'")},
        {QStringLiteral("/home/ada/it's $HOME `x` \"y\"; *"), QStringLiteral("'/home/ada/it'\\''s $HOME `x` \"y\"; *'")},
        {QString(), QStringLiteral("''")},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(shellQuoted(text), quoted);
        QProcess echo;
        echo.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + shellQuoted(text)});
        ASSERT_TRUE(echo.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(echo.readAllStandardOutput()), text);
    }
}

namespace {
using Record = std::map<QString, qint64>;

QByteArray fileWith(const std::vector<std::pair<QString, QString>>& entries)
{
    QByteArray text = "{";
    for (const auto& [key, value] : entries) {
        if (text.size() > 1)
            text += ',';
        text += json::serialize(json::encode(key)) + ':' + value.toUtf8();
    }
    return text + '}';
}

QString dataEntry(const QByteArray& bytes)
{
    return QStringLiteral(R"({"type":"data","value":"%1"})").arg(QString::fromLatin1(bytes.toBase64()));
}
} // namespace

// The file stops being readable during the run (here a link to a folder takes
// its place): a write finds it so, writes nothing over it, and once it is back
// only this run's changes go over what it holds, of a record only the members
// changed; a value written while it was unread counts as a change like any.
TEST(UserDefaults, OnlyTheRunsChangesGoOverAFileThatStoppedBeingReadable)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    writeFileAtomically(path, fileWith({{QStringLiteral("tone.v1"), QStringLiteral(R"({"type":"string","value":"formal"})")},
                                        {QStringLiteral("record.v1"), dataEntry(R"({"x":1,"y":2,"z":3})")},
                                        {QStringLiteral("gone.v1"), QStringLiteral(R"({"type":"bool","value":true})")},
                                        {QStringLiteral("ledger.v1"), QStringLiteral(R"({"type":"integer","value":3})")}}));
    UserDefaults defaults(path);
    ASSERT_EQ(defaults.unreadableFile(), std::nullopt);
    QObject receiver;
    int told = 0;
    QObject::connect(&defaults, &SettingsFileSource::changed, &receiver, [&told] { ++told; });

    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".waiting")));
    const test::HiddenFile hidden(path);
    const Record before = defaults.decoded<Record>(QStringLiteral("record.v1")).value();
    Record changed = before;
    changed[QStringLiteral("y")] = 5;
    changed.erase(QStringLiteral("z"));
    defaults.setEncodedChanges(QStringLiteral("record.v1"), before, changed);
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    EXPECT_EQ(defaults.unreadableFile(), path);
    EXPECT_EQ(told, 1) << "Preferences says the changes are not saved";
    defaults.remove(QStringLiteral("gone.v1"));
    defaults.setInteger(QStringLiteral("ledger.v1"), 4);
    UserDefaults::TestAccess::waitForFile(defaults);
    EXPECT_TRUE(QFileInfo(path).isSymLink()) << "nothing is written over the link";
    // Meanwhile the file gained a member of the record and a value of its own.
    writeFileAtomically(hidden.waiting(),
                        fileWith({{QStringLiteral("tone.v1"), QStringLiteral(R"({"type":"string","value":"formal"})")},
                                  {QStringLiteral("record.v1"), dataEntry(R"({"x":1,"y":2,"z":3,"later":9})")},
                                  {QStringLiteral("gone.v1"), QStringLiteral(R"({"type":"bool","value":true})")},
                                  {QStringLiteral("ledger.v1"), QStringLiteral(R"({"type":"integer","value":3})")},
                                  {QStringLiteral("theirs.v1"), QStringLiteral(R"({"type":"bool","value":true})")}}));

    hidden.comeBack();
    defaults.setBool(QStringLiteral("person.v1"), true);
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(defaults.unreadableFile(), std::nullopt);
    const Record merged{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 5}, {QStringLiteral("later"), 9}};
    const UserDefaults next(path);
    for (const UserDefaults* store : {static_cast<const UserDefaults*>(&defaults), &next}) {
        EXPECT_EQ(store->stringValue(QStringLiteral("tone.v1")), QStringLiteral("formal"));
        EXPECT_EQ(store->integerValue(QStringLiteral("ledger.v1")), 4);
        EXPECT_EQ(store->decoded<Record>(QStringLiteral("record.v1")), merged);
        EXPECT_FALSE(store->contains(QStringLiteral("gone.v1")));
        EXPECT_EQ(store->boolValue(QStringLiteral("person.v1")), true);
        EXPECT_EQ(store->boolValue(QStringLiteral("theirs.v1")), true);
    }
}

// A file that comes back without a later change is read again on the
// interval, or at the latest when the store goes at the program's end.
TEST(UserDefaults, AFileThatComesBackIsReadAgainWithoutALaterChange)
{
    enum class End { interval, storeGoes };
    for (const End end : {End::interval, End::storeGoes}) {
        SCOPED_TRACE(end == End::interval ? "interval" : "store goes");
        test::TempFolder dir;
        const QString path = dir.file(QStringLiteral("defaults.json"));
        const test::HiddenFile hidden(path);
        writeFileAtomically(hidden.waiting(), fileWith({{QStringLiteral("kept.v1"),
                                                         QStringLiteral(R"({"type":"integer","value":7})")}}));
        TestClock clock;
        {
            UserDefaults defaults(path);
            if (end == End::interval)
                defaults.readAgainEvery(clock, std::chrono::seconds(30));
            QObject receiver;
            int told = 0;
            QObject::connect(&defaults, &SettingsFileSource::changed, &receiver, [&told] { ++told; });
            defaults.setString(QStringLiteral("tone.v1"), QStringLiteral("friendly"));
            UserDefaults::TestAccess::waitForFile(defaults);
            clock.advance(std::chrono::seconds(30));
            UserDefaults::TestAccess::waitForFile(defaults);
            ASSERT_EQ(defaults.unreadableFile(), path);

            hidden.comeBack();
            if (end == End::interval) {
                clock.advance(std::chrono::seconds(29));
                UserDefaults::TestAccess::waitForFile(defaults);
                EXPECT_EQ(defaults.unreadableFile(), path);
                clock.advance(std::chrono::seconds(1));
                UserDefaults::TestAccess::waitForFile(defaults);
                test::processEvents();
                // Preferences stops saying the settings are not saved.
                EXPECT_EQ(defaults.unreadableFile(), std::nullopt);
                EXPECT_EQ(told, 1);
                clock.advance(std::chrono::seconds(30));
                EXPECT_EQ(clock.pendingTimers(), 0U) << "nothing is read once the file is";
            }
        }
        const UserDefaults next(path);
        EXPECT_EQ(next.stringValue(QStringLiteral("tone.v1")), QStringLiteral("friendly"));
        EXPECT_EQ(next.integerValue(QStringLiteral("kept.v1")), 7);
    }
}

// Changes made while the file is being read again, the read held as on a
// slow disk, are neither held up nor lost: they go over the file with the
// run's earlier ones.
TEST(UserDefaults, ChangesMadeWhileTheFileIsReadAgainAreKept)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    writeFileAtomically(path, fileWith({{QStringLiteral("theirs.v1"), QStringLiteral(R"({"type":"bool","value":true})")}}));
    auto file = std::make_shared<test::WatchedSettingsFile>();
    UserDefaults defaults(path, UserDefaults::readFile(path, *file).value(), file);
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".waiting")));
    const test::HiddenFile hidden(path);
    defaults.setString(QStringLiteral("start.v1"), QStringLiteral("start"));
    UserDefaults::TestAccess::waitForFile(defaults);
    ASSERT_EQ(defaults.unreadableFile(), path);

    hidden.comeBack();
    file->hold(test::WatchedSettingsFile::Call::read);
    defaults.setString(QStringLiteral("first.v1"), QStringLiteral("before the read"));
    ASSERT_TRUE(file->waitUntilHeld());
    defaults.setString(QStringLiteral("second.v1"), QStringLiteral("during the read"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("second.v1")), QStringLiteral("during the read"));
    file->release();
    UserDefaults::TestAccess::waitForFile(defaults);
    EXPECT_EQ(defaults.unreadableFile(), std::nullopt);
    const UserDefaults next(path);
    for (const UserDefaults* store : {static_cast<const UserDefaults*>(&defaults), &next}) {
        EXPECT_EQ(store->stringValue(QStringLiteral("start.v1")), QStringLiteral("start"));
        EXPECT_EQ(store->stringValue(QStringLiteral("first.v1")), QStringLiteral("before the read"));
        EXPECT_EQ(store->stringValue(QStringLiteral("second.v1")), QStringLiteral("during the read"));
        EXPECT_EQ(store->boolValue(QStringLiteral("theirs.v1")), true);
    }
}

namespace {
// The system's way to the settings file, where another writer (a sync tool, a
// second copy of the program) acts at chosen moments: after the first read
// of the file, and after the first rename.
class AnotherWriter final : public SettingsFileAccess {
public:
    std::function<void()> afterRead;
    std::function<void()> afterRename;

    std::optional<QByteArray> read(const QString& path) override
    {
        std::optional<QByteArray> bytes = SettingsFileAccess::read(path);
        if (const auto act = std::exchange(afterRead, {}))
            act();
        return bytes;
    }
    int rename(const QString& from, const QString& to) override
    {
        const int error = SettingsFileAccess::rename(from, to);
        if (const auto act = std::exchange(afterRename, {}); act && error == 0)
            act();
        return error;
    }
};
} // namespace

// A damaged file is set aside only as it was read: a file another writer puts
// in its place between the read and the set-aside is read, never set aside,
// and one it removes meanwhile is a first run.
TEST(UserDefaults, AFileAnotherWriterPutsInPlaceWhileTheDamagedOneIsReadIsNeverSetAside)
{
    const QByteArray damaged = "{\"tone.v1\":";
    const QByteArray good = fileWith({{QStringLiteral("tone.v1"), QStringLiteral(R"({"type":"string","value":"formal"})")}});
    const QByteArray newer = fileWith({{QStringLiteral("tone.v1"), QStringLiteral(R"({"type":"string","value":"brief"})")}});
    const QByteArray alsoDamaged = "[second]";
    const struct {
        const char* name;
        // What the other writer does, given the file's path.
        std::function<void(const QString&)> afterRead;
        std::function<void(const QString&)> afterRename;
        std::optional<QString> tone;
        // What is left at the path and beside it.
        std::optional<QByteArray> file;
        std::optional<QByteArray> aside;
        std::optional<QByteArray> secondAside;
    } cases[] = {
        {"nobody else writes", {}, {}, std::nullopt, std::nullopt, damaged, std::nullopt},
        {"a good file put in place after the read", [&](const QString& path) { writeFileAtomically(path, good); }, {},
         QStringLiteral("formal"), good, std::nullopt, std::nullopt},
        {"the file removed after the read", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, {},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"another damaged file put in place", [&](const QString& path) { writeFileAtomically(path, alsoDamaged); }, {},
         std::nullopt, std::nullopt, alsoDamaged, std::nullopt},
        // The good file is set aside by mistake and a newer one comes before
        // it can go back: the good one stays beside, the newer one is read.
        {"a good file, then a newer one while it is set aside",
         [&](const QString& path) { writeFileAtomically(path, good); },
         [&](const QString& path) { writeFileAtomically(path, newer); }, QStringLiteral("brief"), newer, good,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir;
        const QString path = dir.file(QStringLiteral("defaults.json"));
        writeFileAtomically(path, damaged);
        AnotherWriter access;
        if (c.afterRead)
            access.afterRead = [&] { c.afterRead(path); };
        if (c.afterRename)
            access.afterRename = [&] { c.afterRename(path); };
        UserDefaults::Reading reading = UserDefaults::readFile(path, access);
        ASSERT_TRUE(reading.has_value());
        const UserDefaults defaults(path, std::move(*reading));
        EXPECT_EQ(defaults.stringValue(QStringLiteral("tone.v1")), c.tone);
        EXPECT_EQ(readFileIfExists(path), c.file);
        EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt")), c.aside);
        EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt.2")), c.secondAside);
    }
}

// A file another writer keeps replacing with damaged ones is not chased for
// ever: the program waits, the last file where it was, and reads it again.
TEST(UserDefaults, ADamagedFileReplacedAtEveryReadMakesTheProgramWait)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    writeFileAtomically(path, "[0]");
    class Churning final : public SettingsFileAccess {
    public:
        explicit Churning(QString path) : m_path(std::move(path)) {}
        std::optional<QByteArray> read(const QString& path) override
        {
            std::optional<QByteArray> bytes = SettingsFileAccess::read(path);
            if (path == m_path)
                writeFileAtomically(m_path, '[' + QByteArray::number(++m_writes) + ']');
            return bytes;
        }
        int writes() const { return m_writes; }

    private:
        QString m_path;
        int m_writes = 0;
    } access(path);
    const UserDefaults::Reading reading = UserDefaults::readFile(path, access);
    ASSERT_FALSE(reading.has_value());
    EXPECT_EQ(reading.error().systemError, EAGAIN);
    EXPECT_EQ(access.writes(), 3);
    EXPECT_EQ(readFileIfExists(path), QByteArray("[3]"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("defaults.json")});
}

// A remove of a key this run never held, made while the file cannot be read
// or while it is being read again, removes the value the file holds by then
// (another writer's) once the run's changes go over it.
TEST(UserDefaults, ARemoveOfAKeyNeverHeldRemovesTheFilesValueAtTheMerge)
{
    enum class Moment { whileUnreadable, whileTheReadIsUnderWay };
    for (const Moment moment : {Moment::whileUnreadable, Moment::whileTheReadIsUnderWay}) {
        SCOPED_TRACE(moment == Moment::whileUnreadable ? "while unreadable" : "while the read is under way");
        test::TempFolder dir;
        const QString path = dir.file(QStringLiteral("defaults.json"));
        writeFileAtomically(path, fileWith({{QStringLiteral("tone.v1"), QStringLiteral(R"({"type":"string","value":"formal"})")}}));
        auto file = std::make_shared<test::WatchedSettingsFile>();
        UserDefaults defaults(path, UserDefaults::readFile(path, *file).value(), file);
        ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".waiting")));
        const test::HiddenFile hidden(path);
        defaults.setString(QStringLiteral("tone.v1"), QStringLiteral("brief"));
        UserDefaults::TestAccess::waitForFile(defaults);
        ASSERT_EQ(defaults.unreadableFile(), path);
        ASSERT_FALSE(defaults.contains(QStringLiteral("theirs.v1")));
        // Another writer gives the file a value this run never held.
        writeFileAtomically(hidden.waiting(),
                            fileWith({{QStringLiteral("tone.v1"), QStringLiteral(R"({"type":"string","value":"formal"})")},
                                      {QStringLiteral("theirs.v1"), QStringLiteral(R"({"type":"bool","value":true})")}}));
        if (moment == Moment::whileUnreadable) {
            defaults.remove(QStringLiteral("theirs.v1"));
            UserDefaults::TestAccess::waitForFile(defaults);
            hidden.comeBack();
            defaults.setBool(QStringLiteral("done.v1"), true);
        } else {
            hidden.comeBack();
            file->hold(test::WatchedSettingsFile::Call::read);
            defaults.setBool(QStringLiteral("done.v1"), true);
            ASSERT_TRUE(file->waitUntilHeld());
            defaults.remove(QStringLiteral("theirs.v1"));
            file->release();
        }
        UserDefaults::TestAccess::waitForFile(defaults);
        ASSERT_EQ(defaults.unreadableFile(), std::nullopt);
        const UserDefaults next(path);
        for (const UserDefaults* store : {static_cast<const UserDefaults*>(&defaults), &next}) {
            EXPECT_FALSE(store->contains(QStringLiteral("theirs.v1")));
            EXPECT_EQ(store->stringValue(QStringLiteral("tone.v1")), QStringLiteral("brief"));
            EXPECT_EQ(store->boolValue(QStringLiteral("done.v1")), true);
        }
    }
}

// A side copy made while the file cannot be read takes a name free among
// the file's values too: an earlier run's copy stays.
TEST(UserDefaults, ASideCopyMadeWhileTheFileCannotBeReadNeverReplacesTheFilesCopy)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    const test::HiddenFile hidden(path);
    const QString key = QStringLiteral("section.v1");
    writeFileAtomically(hidden.waiting(),
                        fileWith({{key, QStringLiteral(R"({"type":"string","value":"Library"})")},
                                  {UserDefaults::unreadableKey(key), QStringLiteral(R"({"type":"integer","value":1})")}}));
    UserDefaults defaults(path);
    defaults.setInteger(key, 2);
    defaults.keepUnreadable(key);
    defaults.setString(key, QStringLiteral("Overview"));
    EXPECT_EQ(defaults.integerValue(UserDefaults::unreadableKey(key)), 2);
    UserDefaults::TestAccess::waitForFile(defaults);
    hidden.comeBack();
    defaults.setBool(QStringLiteral("done.v1"), true);
    UserDefaults::TestAccess::waitForFile(defaults);
    const UserDefaults next(path);
    for (const UserDefaults* store : {static_cast<const UserDefaults*>(&defaults), &next}) {
        EXPECT_EQ(store->stringValue(key), QStringLiteral("Overview"));
        EXPECT_EQ(store->integerValue(UserDefaults::unreadableKey(key)), 1);
        EXPECT_EQ(store->integerValue(key + QStringLiteral(".unreadable.2")), 2);
    }
}

// A damaged or hostile file with many entries must not slow every start:
// eight times the entries cost about eight times the work, not sixty-four.
TEST(UserDefaults, LoadingCostGrowsInStepWithTheNumberOfEntries)
{
    test::TempFolder dir;
    const auto cpuToLoad = [&dir](int entries) {
        const QString path = dir.file(QStringLiteral("defaults-%1.json").arg(entries));
        QByteArray text = "{";
        for (int i = 0; i < entries; ++i)
            text += (i ? "," : "") + QByteArray(R"("entry.)") + QByteArray::number(i) + R"(":{"type":"integer","value":1})";
        writeFileAtomically(path, text + '}');
        double best = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            const double start = test::cpuMilliseconds();
            const UserDefaults defaults(path);
            best = std::min(best, test::cpuMilliseconds() - start);
            EXPECT_EQ(defaults.integerValue(QStringLiteral("entry.%1").arg(entries - 1)), 1);
        }
        return best;
    };
    const double small = cpuToLoad(4'000);
    const double large = cpuToLoad(32'000);
    EXPECT_LT(large / small, 16.0) << small << " ms for 4,000 entries, " << large << " ms for 32,000";
}

// One level down too: an entry with a great many members, or whose value is
// an object of a great many members, costs in step with its size. CPU times
// at 4,000 to 64,000 members, the largest against the smallest.
TEST(UserDefaults, LoadingCostOfOneLargeEntryGrowsInStepWithItsMembers)
{
    test::TempFolder dir;
    enum class Shape { membersOfTheEntry, membersOfItsValue };
    const auto cpuToLoad = [&dir](Shape shape, int members) {
        QByteArray object = "{";
        for (int i = 0; i < members; ++i)
            object += (i ? "," : "") + QByteArray(R"("member.)") + QByteArray::number(i) + R"(":1)";
        object += '}';
        const QByteArray entry = shape == Shape::membersOfTheEntry
                                     ? R"({"type":"bool","value":true,)" + object.sliced(1)
                                     : R"({"type":"data","value":)" + object + '}';
        const QString path = dir.file(QStringLiteral("defaults-%1-%2.json").arg(int(shape)).arg(members));
        writeFileAtomically(path, R"({"good":{"type":"integer","value":1},"large":)" + entry + '}');
        double best = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 3; ++run) {
            const double start = test::cpuMilliseconds();
            const UserDefaults defaults(path);
            best = std::min(best, test::cpuMilliseconds() - start);
            EXPECT_EQ(defaults.integerValue(QStringLiteral("good")), 1);
            EXPECT_EQ(defaults.boolValue(QStringLiteral("large")),
                      shape == Shape::membersOfTheEntry ? std::optional(true) : std::nullopt);
        }
        return best;
    };
    for (const Shape shape : {Shape::membersOfTheEntry, Shape::membersOfItsValue}) {
        std::map<int, double> table;
        for (const int members : {4'000, 8'000, 16'000, 32'000, 64'000})
            table[members] = cpuToLoad(shape, members);
        std::string shown;
        for (const auto& [members, ms] : table)
            shown += std::to_string(members) + " members: " + std::to_string(ms) + " ms\n";
        // Sixteen times the members: about sixteen times the work, not 256.
        EXPECT_LT(table[64'000] / table[4'000], 48.0)
            << (shape == Shape::membersOfTheEntry ? "members of the entry\n" : "members of its value\n") << shown;
    }
}

TEST(UserDefaults, ChangesMadeWhileTheFileCannotBeReadAreSavedOverItOnceItCanBe)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    UserDefaults defaults(path);
    // Told on the main thread, though the file is read on another.
    QObject receiver;
    int told = 0;
    QObject::connect(&defaults, &SettingsFileSource::changed, &receiver, [&told] { ++told; });

    defaults.setString(QStringLiteral("tone.v1"), QStringLiteral("friendly"));
    defaults.remove(QStringLiteral("welcome.v1"));
    UserDefaults::TestAccess::waitForFile(defaults);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0);
    EXPECT_EQ(defaults.unreadableFile(), path);

    // The file can be read again, with values of its own.
    ASSERT_TRUE(QDir(path).removeRecursively());
    const QByteArray file = R"({"tone.v1":{"type":"string","value":"formal"},"welcome.v1":{"type":"bool","value":true},)"
                            R"("learned.v1":{"type":"integer","value":7},"later.v1":{"type":"date","value":1234567890123456789012345}})";
    writeFileAtomically(path, file);
    defaults.setBool(QStringLiteral("finished.v1"), true);
    UserDefaults::TestAccess::waitForFile(defaults);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(defaults.unreadableFile(), std::nullopt);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("learned.v1")), 7);

    const UserDefaults next(path);
    EXPECT_EQ(next.stringValue(QStringLiteral("tone.v1")), QStringLiteral("friendly"));
    EXPECT_FALSE(next.contains(QStringLiteral("welcome.v1")));
    EXPECT_EQ(next.boolValue(QStringLiteral("finished.v1")), true);
    EXPECT_EQ(next.integerValue(QStringLiteral("learned.v1")), 7);
    EXPECT_TRUE(next.contains(QStringLiteral("later.v1")));
    // From then on each change is saved at once.
    defaults.setInteger(QStringLiteral("learned.v1"), 8);
    UserDefaults::TestAccess::waitForFile(defaults);
    EXPECT_EQ(UserDefaults(path).integerValue(QStringLiteral("learned.v1")), 8);
    EXPECT_TRUE(readFileIfExists(path).value().contains(R"("later.v1":{"type":"date","value":1234567890123456789012345})"));
}

// The file stops being readable during a run and comes back with nothing
// the run can take: the values the run read from it stay, with its changes.
TEST(UserDefaults, AFileThatComesBackGoneDamagedOrEmptyKeepsWhatTheRunRead)
{
    const struct {
        const char* name;
        std::optional<QByteArray> back;
    } ways[] = {{"gone", std::nullopt}, {"damaged", QByteArray("{\"tone.v1\":")}, {"empty", QByteArray("{}")}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        test::TempFolder dir;
        const QString path = dir.file(QStringLiteral("defaults.json"));
        writeFileAtomically(path, R"({"tone.v1":{"type":"string","value":"formal"},"learned.v1":{"type":"integer","value":7}})");
        UserDefaults defaults(path);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkpath(path));
        defaults.setString(QStringLiteral("tone.v1"), QStringLiteral("friendly"));
        UserDefaults::TestAccess::waitForFile(defaults);
        ASSERT_EQ(defaults.unreadableFile(), path);

        ASSERT_TRUE(QDir(path).removeRecursively());
        if (way.back)
            writeFileAtomically(path, *way.back);
        defaults.setBool(QStringLiteral("finished.v1"), true);
        UserDefaults::TestAccess::waitForFile(defaults);
        QCoreApplication::processEvents();
        EXPECT_EQ(defaults.unreadableFile(), std::nullopt);

        const UserDefaults next(path);
        EXPECT_EQ(next.stringValue(QStringLiteral("tone.v1")), QStringLiteral("friendly"));
        EXPECT_EQ(next.integerValue(QStringLiteral("learned.v1")), 7);
        EXPECT_EQ(next.boolValue(QStringLiteral("finished.v1")), true);
    }
}

TEST(UserDefaults, AnEntryThatDoesNotDecodeIsWrittenBackExactlyAsItWasRead)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    const struct {
        QString name;
        QByteArray key;
        QByteArray value;
    } bad[] = {
        {QStringLiteral("bad.integer"), R"("bad.integer")", R"({"type":"integer","value":"x"})"},
        {QStringLiteral("bad.data"), R"("bad.data")", R"({"value":"not base64!","type":"data"})"},
        {QStringLiteral("bad.type"), R"("bad.type")", R"({"type":"date","value":12.5,"note":[1,{"a":null}]})"},
        {QStringLiteral("bad.shape"), R"("bad.shape")", R"([true])"},
        // Beyond a double's precision, escaped, and spaced oddly.
        {QStringLiteral("bad.big"), R"("bad.big")", "{ \"type\" :\"integer\",\n\t\"value\":1234567890123456789012345 }"},
        {QStringLiteral("bad.text"), R"("bad.\u0074ext")",
         R"({"type":"text","value":"caf\u00e9 \"quoted\" \/ [{ \ud83d\ude00","n":[ 1.50 , -0.0e+00 ]})"},
        {QChar(0xFEFF) + QStringLiteral("bad.marked"), "\"\xEF\xBB\xBF" "bad.marked\"", R"({"type":"bool","value":"yes"})"},
        {QChar(0xFEFF) + QStringLiteral("bad.escaped"), R"("\ufeffbad.escaped")", R"({"type":"bool"})"},
    };
    QByteArray file = "\xEF\xBB\xBF{ \"good\" : {\"type\":\"bool\",\"value\":true}";
    for (const auto& entry : bad)
        file += ",\n  " + entry.key + " :\t" + entry.value;
    file += "\n}\n";
    writeFileAtomically(path, file);
    {
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.boolValue(QStringLiteral("good")), true);
        for (const auto& entry : bad) {
            // Held, so a writer can tell it from nothing, yet no value of any type.
            EXPECT_TRUE(defaults.contains(entry.name)) << entry.key.toStdString();
            EXPECT_EQ(defaults.integerValue(entry.name), std::nullopt) << entry.key.toStdString();
            EXPECT_EQ(defaults.dataValue(entry.name), std::nullopt) << entry.key.toStdString();
            EXPECT_EQ(defaults.stringValue(entry.name), std::nullopt) << entry.key.toStdString();
            EXPECT_EQ(defaults.doubleValue(entry.name), std::nullopt) << entry.key.toStdString();
            EXPECT_EQ(defaults.boolValue(entry.name), std::nullopt) << entry.key.toStdString();
        }
        // An unrelated write, and a side copy of one of them, keep them all.
        defaults.setBool(QStringLiteral("good"), false);
        defaults.keepUnreadable(QStringLiteral("bad.type"));
    }
    const QByteArray written = readFileIfExists(path).value();
    for (const auto& entry : bad)
        EXPECT_TRUE(written.contains(entry.key + ':' + entry.value)) << entry.key.toStdString();
    EXPECT_TRUE(written.contains(R"("bad.type.unreadable":)" + bad[2].value));
    const UserDefaults again(path);
    EXPECT_EQ(again.boolValue(QStringLiteral("good")), false);
    for (const auto& entry : bad)
        EXPECT_TRUE(again.contains(entry.name)) << entry.key.toStdString();
}

// Brackets count only outside strings; a file nested too deep to handle
// safely is set aside like any damaged file, at every start.
TEST(UserDefaults, AFileNestedTooDeepIsKeptAsideAsDamaged)
{
    constexpr int deep = 100'000;
    const auto entry = [](const QByteArray& value) {
        return R"({"good":{"type":"bool","value":true},"deep":{"type":"tree","value":)" + value + "}}";
    };
    const struct {
        const char* name;
        QByteArray file;
        bool damaged;
    } cases[] = {
        {"nested", entry(QByteArray(deep, '[') + QByteArray(deep, ']')), true},
        {"nested objects", entry(QByteArray("{\"a\":").repeated(deep) + '1' + QByteArray(deep, '}')), true},
        {"brackets in a string", entry('"' + QByteArray(deep, '[') + "\\\"" + QByteArray(deep, '{') + '"'), false},
        {"a little nesting", entry(QByteArray(20, '[') + QByteArray(20, ']')), false},
    };
    for (const auto& [name, file, damaged] : cases) {
        test::TempFolder dir;
        const QString path = dir.file(QStringLiteral("defaults.json"));
        writeFileAtomically(path, file);
        {
            UserDefaults defaults(path);
            EXPECT_EQ(defaults.unreadableFile(), std::nullopt) << name;
            EXPECT_EQ(defaults.contains(QStringLiteral("good")), !damaged) << name;
            EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt")).has_value(), damaged) << name;
            defaults.setBool(QStringLiteral("after"), true);
        }
        const UserDefaults next(path);
        EXPECT_EQ(next.boolValue(QStringLiteral("after")), true) << name;
        EXPECT_EQ(next.contains(QStringLiteral("deep")), !damaged) << name;
        if (damaged)
            EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt")), file) << name;
        else
            EXPECT_TRUE(readFileIfExists(path).value().contains(file.sliced(file.indexOf("\"deep\"")).chopped(1))) << name;
    }
}

TEST(UserDefaults, SideCopiesOfUnreadableValuesNeverReplaceEachOther)
{
    test::TempFolder dir;
    UserDefaults defaults(dir.file(QStringLiteral("defaults.json")));
    const QString key = QStringLiteral("prefs.v1");
    defaults.keepUnreadable(key);
    EXPECT_FALSE(defaults.contains(UserDefaults::unreadableKey(key))) << "nothing to keep";
    for (const char* episode : {"first", "second", "third"}) {
        defaults.setString(key, QString::fromUtf8(episode));
        defaults.keepUnreadable(key);
    }
    EXPECT_EQ(defaults.stringValue(UserDefaults::unreadableKey(key)), QStringLiteral("first"));
    EXPECT_EQ(defaults.stringValue(key + QStringLiteral(".unreadable.2")), QStringLiteral("second"));
    EXPECT_EQ(defaults.stringValue(key + QStringLiteral(".unreadable.3")), QStringLiteral("third"));
}

TEST(SideCopies, NamesAreNumberedAndRecognisedOnlyAsMade)
{
    QSet<QString> taken;
    const auto isTaken = [&taken](const QString& name) { return taken.contains(name); };
    const QString base = QStringLiteral("recent.scpw");
    const QString suffix = QStringLiteral(".unreadable");
    EXPECT_EQ(SideCopies::freeName(base, suffix, isTaken), QStringLiteral("recent.scpw.unreadable"));
    taken = {QStringLiteral("recent.scpw.unreadable"), QStringLiteral("recent.scpw.unreadable.2")};
    EXPECT_EQ(SideCopies::freeName(base, suffix, isTaken), QStringLiteral("recent.scpw.unreadable.3"));

    const struct {
        const char* name;
        bool copy;
    } names[] = {
        {"recent.scpw.unreadable", true},     {"recent.scpw.unreadable.2", true},  {"recent.scpw.unreadable.17", true},
        {"recent.scpw", false},               {"recent.scpw.unreadable.1", false}, {"recent.scpw.unreadable.02", false},
        {"recent.scpw.unreadable.+3", false}, {"recent.scpw.unreadable.x", false}, {"recent.scpw.unreadable.", false},
        {"other.scpw.unreadable", false},     {"recent.scpw.unreadablex", false},
    };
    for (const auto& [name, copy] : names)
        EXPECT_EQ(SideCopies::isName(QString::fromUtf8(name), base, suffix), copy) << name;
}

TEST(UserDefaults, EncodedValuesRoundTripAndUndecodableIsAbsent)
{
    test::TempFolder dir;
    UserDefaults defaults(dir.file(QStringLiteral("defaults.json")));
    defaults.setEncoded(QStringLiteral("list.v1"), std::vector<qint64>{1, 2, 3});
    EXPECT_EQ(defaults.decoded<std::vector<qint64>>(QStringLiteral("list.v1")), (std::vector<qint64>{1, 2, 3}));
    defaults.setData(QStringLiteral("list.v1"), "[1,");
    EXPECT_EQ(defaults.decoded<std::vector<qint64>>(QStringLiteral("list.v1")), std::nullopt);
}

// A writer killed in the middle of a write never leaves a partial file: the
// file holds one whole version. The writer is this test executable itself,
// started as a child that rewrites the file until it is killed.
TEST(AtomicFile, KilledWriterNeverLeavesAPartialFile)
{
    const QByteArray childPath = qgetenv("SCRIVLA_ATOMIC_WRITER_PATH");
    constexpr qsizetype payloadSize = 8 << 20;
    if (!childPath.isEmpty()) {
        for (int round = 0;; ++round)
            writeFileAtomically(QString::fromUtf8(childPath), QByteArray(payloadSize, char('a' + round % 26)));
    }

    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("big.bin"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SCRIVLA_ATOMIC_WRITER_PATH"), path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AtomicFile.KilledWriterNeverLeavesAPartialFile")});
    ASSERT_TRUE(child.waitForStarted());
    // Let it finish a few versions, then kill it wherever it is. A loaded machine may take long to
    // start an instrumented child, so its first version gets a generous wait.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(path).size() == payloadSize; }, std::chrono::seconds(60)));
    const qint64 firstVersion = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    test::waitUntil([&] { return QFileInfo(path).lastModified().toMSecsSinceEpoch() != firstVersion; },
                    std::chrono::milliseconds(2000));
    child.kill();
    child.waitForFinished();

    const QByteArray content = readFileIfExists(path).value_or(QByteArray());
    ASSERT_EQ(content.size(), payloadSize);
    EXPECT_EQ(content.count(content.front()), payloadSize);
}

TEST(UserDefaults, StandardFileIsInTheMakersConfigFolder)
{
    EXPECT_TRUE(UserDefaults::standardFilePath().endsWith(QStringLiteral("/Corvane/defaults.json")));
}

namespace {

// The way to a settings file whose saves fail, as on a full disk, while
// `refuse` holds, and whose folder changes when the test says so.
class RefusingSettingsFile final : public SettingsFileAccess {
public:
    RefusingSettingsFile() : m_changes(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~RefusingSettingsFile() override { ::close(m_changes); }

    std::atomic<bool> refuse = true;
    std::atomic<int> watches = 0;

    void write(const QString& path, const QByteArray& bytes) override
    {
        if (refuse)
            throw FileError(FileErrorCase::cannotWrite, path, ENOSPC);
        SettingsFileAccess::write(path, bytes);
    }
    bool waitForChange(const QString&, const Wake& wake) override
    {
        ++watches;
        std::array<pollfd, 2> waits{{{m_changes, POLLIN, 0}, {wake.descriptor(), POLLIN, 0}}};
        while (::poll(waits.data(), waits.size(), -1) < 0 && errno == EINTR) {
        }
        if (waits[1].revents != 0)
            return false;
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_changes, &count, sizeof count);
        return true;
    }
    void changeFolder()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_changes, &one, sizeof one);
    }

private:
    const int m_changes;
};

} // namespace

// A save that fails is published with its reason, and the change it could
// not write stays in memory as unsaved; another failure for the same reason
// is not news. The save is tried again when the folder changes, without
// another change, and on the interval; once one lands the problem goes and
// the folder is no longer watched.
TEST(UserDefaults, ASaveThatFailsIsPublishedKeptAndTriedAgainWhenTheFolderChangesOrOnTheInterval)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("Corvane/defaults.json"));
    auto access = std::make_shared<RefusingSettingsFile>();
    TestClock clock;
    UserDefaults defaults(path, UserDefaults::Contents(), access);
    defaults.readAgainEvery(clock, std::chrono::seconds(30));
    QObject receiver;
    int told = 0;
    QObject::connect(&defaults, &SettingsFileSource::changed, &receiver, [&told] { ++told; });
    EXPECT_EQ(defaults.saveProblem(), std::nullopt);

    defaults.setBool(QStringLiteral("a"), true);
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    const std::optional<UnreadableSettingsFile> problem = defaults.saveProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->path, path);
    EXPECT_EQ(problem->systemError, ENOSPC);
    EXPECT_EQ(problem->lead, UnreadableSettingsFile::cannotBeSaved());
    EXPECT_EQ(problem->reason, QStringLiteral("The disk that holds it is full, or you may store no more on it. Make "
                                              "room on it: Scrivla saves your changes once there is."));
    EXPECT_EQ(problem->command, QString());
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("a")), true) << "kept in memory";
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(QFileInfo::exists(path));

    defaults.setBool(QStringLiteral("b"), true);
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    EXPECT_EQ(told, 1) << "the same reason again";
    ASSERT_TRUE(test::waitUntil([&] { return access->watches == 1; }));

    // The folder changes: the changes land with no change of the person's.
    access->refuse = false;
    access->changeFolder();
    ASSERT_TRUE(test::waitUntil([&] { return !defaults.hasUnsavedChanges() && !defaults.saveProblem(); }));
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    EXPECT_EQ(told, 2);
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("a")), true);
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("b")), true);
    EXPECT_TRUE(test::waitUntil([] { return !test::threadNames().contains(QStringLiteral("Settings watch")); }));
    const int watched = access->watches;

    // On the interval, where no change of the folder tells (a disk made
    // room on).
    access->refuse = true;
    defaults.setBool(QStringLiteral("c"), true);
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    ASSERT_TRUE(defaults.saveProblem());
    access->refuse = false;
    clock.advance(std::chrono::seconds(30));
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    EXPECT_EQ(defaults.saveProblem(), std::nullopt);
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("c")), true);
    EXPECT_TRUE(test::waitUntil([&] { return access->watches > watched; })) << "watched again";
}

// The program's own settings folder made with sudo, with the file in it:
// one command mends both, giving back the folder with all it holds; a
// folder that is not the program's own, or one a link leads to, is never
// given back whole. A folder of the person's that may not be written to
// gets its permissions back. Each command works when followed (as root,
// without sudo), and the file can then be read and saved.
TEST(UnreadableSettingsFile, OneCommandMendsTheProgramsOwnFolderAndWhatItHoldsAndWorks)
{
    if (!test::permissionsHold())
        return test::rerunWherePermissionsHold();
    const bool root = ::geteuid() == 0;
    constexpr uid_t other = 65534;
    const struct passwd* otherEntry = ::getpwuid(other);
    ASSERT_NE(otherEntry, nullptr);
    const QString otherName = QString::fromLocal8Bit(otherEntry->pw_name);
    const QString self = shellQuoted(QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    // The mode while it is still this user's.
    const auto give = [](const QString& path, uid_t owner, mode_t mode) {
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0) << path.toStdString();
    };
    const auto giveBackWhole = [&](const Place&, const QString& folder) {
        return QStringLiteral("sudo chown -R %1 %2").arg(self, folder);
    };
    struct Case {
        const char* name;
        bool needsRoot;
        // Makes the file's folder `folder`, holding `path`, as a command
        // run with sudo left them.
        std::function<void(const Place&, const QString& folder, const QString& path)> make;
        std::function<QString(const Place&, const QString& folder)> reason;
        std::function<QString(const Place&, const QString& folder)> command;
        // Whether the file's folder is a link from the program's own.
        bool linked = false;
    };
    const Case cases[] = {
        {"the folder and the file, the folder closed", true,
         [&](const Place&, const QString& folder, const QString& path) {
             give(path, other, 0600);
             give(folder, other, 0700);
         },
         [&](const Place&, const QString& folder) {
             return QStringLiteral("The folder “%1” on its way belongs to the user %2, and your user account may not "
                                   "open it. Make the folder and everything in it yours with this command in a "
                                   "terminal:")
                 .arg(folder, otherName);
         },
         giveBackWhole},
        {"the folder and the file, the folder open", true,
         [&](const Place&, const QString& folder, const QString& path) {
             give(path, other, 0600);
             give(folder, other, 0755);
         },
         [&](const Place&, const QString& folder) {
             return QStringLiteral("It belongs to the user %1, and your user account may not read it; its folder "
                                   "“%2” is not yours either. Make the folder and everything in it yours with this "
                                   "command in a terminal:")
                 .arg(otherName, folder);
         },
         giveBackWhole},
        {"the folder, the file readable: only saves fail", true,
         [&](const Place&, const QString& folder, const QString& path) {
             give(path, other, 0644);
             give(folder, other, 0755);
         },
         [&](const Place&, const QString& folder) {
             return QStringLiteral("The folder “%1” belongs to the user %2, and your user account may not save in "
                                   "it. Make the folder and everything in it yours with this command in a terminal:")
                 .arg(folder, otherName);
         },
         giveBackWhole},
        {"a folder the program's own links to", true,
         [&](const Place&, const QString& folder, const QString& path) {
             give(path, other, 0644);
             give(folder, other, 0755);
         },
         // Named by the link the program reaches it through; the file by name.
         [&](const Place& place, const QString&) {
             return QStringLiteral("The folder “%1” belongs to the user %2, and your user account may not save in "
                                   "it or write to the file. Make both yours with this command in a terminal:")
                 .arg(place.folder, otherName);
         },
         [&](const Place& place, const QString&) {
             return QStringLiteral("sudo chown %1 %2 && sudo chown %1 %3").arg(self, place.folder, place.path);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;
        test::TempFolder dir;
        const Place place{dir.path()};
        const test::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", place.config.toUtf8());
        ASSERT_EQ(UserDefaults::standardFilePath(), place.path);
        const QString folder = c.linked ? place.elsewhere : place.folder;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(place.config));
        if (c.linked) {
            ASSERT_TRUE(QFile::link(place.elsewhere, place.folder));
        }
        const QString path = folder + QStringLiteral("/defaults.json");
        writeFileAtomically(path, keptFile);
        c.make(place, folder, path);

        SettingsFileAccess access;
        std::optional<UnreadableSettingsFile> problem;
        if (UserDefaults::Reading reading = UserDefaults::readFile(place.path, access); !reading) {
            problem = reading.error();
        } else {
            try {
                access.write(place.path, keptFile);
            } catch (const FileError& error) {
                problem = UnreadableSettingsFile::describeSave(place.path, error.systemError());
            }
        }
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->reason, c.reason(place, folder));
        EXPECT_EQ(problem->command, c.command(place, folder));

        // Followed: the administrator's part as root is.
        QString command = problem->command;
        command.replace(QStringLiteral("sudo "), QString());
        EXPECT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command}), 0);
        EXPECT_TRUE(UserDefaults::readFile(place.path, access).has_value());
        try {
            access.write(place.path, keptFile);
        } catch (const FileError& error) {
            ADD_FAILURE() << "not saved: " << UnreadableSettingsFile::describeSave(place.path, error.systemError()).reason.toStdString();
        }
        EXPECT_EQ(readFileIfExists(place.path), keptFile);
        openUp(dir.path());
    }
}
