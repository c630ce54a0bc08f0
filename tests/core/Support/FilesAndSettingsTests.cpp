#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/SideCopies.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const QString folder = AppPaths::ensureApplicationSupportFolder(QStringLiteral("Documents"));
    EXPECT_EQ(folder, home.path() + QStringLiteral("/Corvane/Documents"));
    EXPECT_EQ(modeOf(home.path() + QStringLiteral("/Corvane")), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    qunsetenv("XDG_DATA_HOME");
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
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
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
        EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("a")), false);
    }
    // A second damaged file goes beside the first copy, not over it.
    writeFileAtomically(path, "[second]");
    const UserDefaults again(path);
    EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt")), QByteArray("{not json"));
    EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt.2")), QByteArray("[second]"));
}

TEST(UserDefaults, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const auto refusesEveryWrite = [](const QString& path) {
        const test::LogCapture log("scrivla.Settings");
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("kept.v1")));
        // Every write holds for this run only, and the refusal is told once.
        defaults.setBool(QStringLiteral("started.v1"), true);
        defaults.setString(QStringLiteral("kept.v1"), QStringLiteral("fresh"));
        defaults.remove(QStringLiteral("kept.v1"));
        EXPECT_EQ(defaults.boolValue(QStringLiteral("started.v1")), true);
        EXPECT_EQ(log.messages(),
                  (QList<QString>{QStringLiteral("Settings file unreadable; starting empty and leaving it unchanged"),
                                  QStringLiteral("Settings not saved: the settings file could not be read at start")}));
    };

    // A folder where the file belongs cannot be read, even by root.
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    refusesEveryWrite(path);
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
    ASSERT_TRUE(QDir(path).removeRecursively());

    // A file without read permission is left exactly as it was, and read
    // again by the next start that can.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files without permission";
    UserDefaults(path).setString(QStringLiteral("kept.v1"), QStringLiteral("ledger"));
    const QByteArray original = readFileIfExists(path).value();
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    refusesEveryWrite(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(readFileIfExists(path), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("defaults.json")});
    UserDefaults readable(path);
    EXPECT_EQ(readable.stringValue(QStringLiteral("kept.v1")), QStringLiteral("ledger"));
    readable.setBool(QStringLiteral("started.v1"), true);
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("started.v1")), true);
}

TEST(UserDefaults, AnEntryThatDoesNotDecodeIsKeptAsItWasRead)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    const std::string bad[] = {
        R"("bad.integer":{"type":"integer","value":"x"})",
        R"("bad.data":{"value":"not base64!","type":"data"})",
        R"("bad.type":{"type":"date","value":12.5,"note":[1,{"a":null}]})",
        R"("bad.shape":[true])",
    };
    std::string file = R"({"good":{"type":"bool","value":true})";
    for (const std::string& entry : bad)
        file += "," + entry;
    file += "}";
    writeFileAtomically(path, QByteArray::fromStdString(file));
    {
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.boolValue(QStringLiteral("good")), true);
        for (const char* key : {"bad.integer", "bad.data", "bad.type", "bad.shape"}) {
            const QString name = QString::fromUtf8(key);
            // Held, so a writer can tell it from nothing, yet no value of any type.
            EXPECT_TRUE(defaults.contains(name)) << key;
            EXPECT_EQ(defaults.integerValue(name), std::nullopt) << key;
            EXPECT_EQ(defaults.dataValue(name), std::nullopt) << key;
            EXPECT_EQ(defaults.stringValue(name), std::nullopt) << key;
            EXPECT_EQ(defaults.doubleValue(name), std::nullopt) << key;
            EXPECT_EQ(defaults.boolValue(name), std::nullopt) << key;
        }
        // An unrelated write, and a side copy of one of them, keep them all.
        defaults.setBool(QStringLiteral("good"), false);
        defaults.keepUnreadable(QStringLiteral("bad.type"));
    }
    const json::Json stored = json::parse(readFileIfExists(path).value());
    for (const std::string& entry : bad) {
        const json::Json expected = json::parse(QByteArray::fromStdString("{" + entry + "}"));
        for (const auto& [key, value] : expected.items())
            EXPECT_EQ(stored.at(key).dump(), value.dump()) << key;
    }
    EXPECT_EQ(stored.at("bad.type.unreadable").dump(), stored.at("bad.type").dump());
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("good")), false);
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
