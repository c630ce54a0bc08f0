#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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

TEST(UserDefaults, DamagedFileLoadsEmptyAndIsKeptAside)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    writeFileAtomically(path, "{not json");
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains(QStringLiteral("anything")));
    EXPECT_EQ(readFileIfExists(path + QStringLiteral(".corrupt")), QByteArray("{not json"));
    defaults.setBool(QStringLiteral("a"), false);
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("a")), false);
}

TEST(UserDefaults, OneDamagedEntryCostsOnlyThatEntry)
{
    test::TempFolder dir;
    const QString path = dir.file(QStringLiteral("defaults.json"));
    writeFileAtomically(path, R"({"good":{"type":"bool","value":true},"bad":{"type":"integer","value":"x"}})");
    UserDefaults defaults(path);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("good")), true);
    EXPECT_FALSE(defaults.contains(QStringLiteral("bad")));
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
