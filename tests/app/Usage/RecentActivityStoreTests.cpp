/*
 * Tests the store that keeps recent activity as a sealed JSON file, through its public calls and
 * through the file itself. Recording or changing the subject setting first brings in what the file
 * holds, then saves the merged list; both need a key that may come late or not at all. Tests
 * therefore call processEvents() to let the waiting work finish before they look at the list or
 * the file. The fixture's FakeKeys decides when the key arrives, and a second store on the same
 * path plays the next run. Much of the suite guards one rule: entries already on disk are not lost
 * to a save, except when the user clears them.
 */
#include "Scrivla/Usage/RecentActivityStore.h"

#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/TestHelpers.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPromise>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace scrivla;
using Action = RecentActivity::Action;

namespace {

// The key FakeKeys hands out is also the one the fixture seals and opens files with, so a test can
// prepare a file for the store and read what the store wrote.
const QByteArray deviceKey(32, 'k');

// The device-only key as the keychain would give it without asking: at once,
// locked, or only once the test lets the request through.
class FakeKeys final : public LearningKeyProvider {
public:
    // Holding is checked before locked, so a request that waited at the gate sees the locked flag
    // as it stands when the gate opens.
    QCoro::Task<QByteArray> key(bool allowInteraction) override
    {
        ++requests;
        // Latches on: a single request that allowed interaction stays visible to a check at the
        // end of the test.
        interactive = interactive || allowInteraction;
        if (holding) {
            // The local future keeps this request tied to the gate it met, even if a later hold()
            // puts a new promise into m_gate.
            QFuture<void> gate = m_gate.future();
            co_await gate;
        }
        if (locked)
            throw LearningPrivacyError(LearningPrivacyErrorCase::locked);
        co_return deviceKey;
    }

    void hold()
    {
        holding = true;
        // A finished promise cannot be started again, so each hold() makes a fresh one. The
        // clearing test relies on this by holding twice.
        m_gate = QPromise<void>();
        m_gate.start();
    }
    void release()
    {
        // Cleared before the gate opens, so requests made from then on pass straight through.
        // Tests follow release() with processEvents() to let the waiting work run on.
        holding = false;
        m_gate.finish();
    }

    bool locked = false;
    bool holding = false;
    bool interactive = false;
    int requests = 0;

private:
    QPromise<void> m_gate;
};

class RecentActivityStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<RecentActivityStore> makeStore()
    {
        // Each call acts as a new run of the app over the same file, defaults, keys and clock. A
        // new store has not read the file yet; load() or a first change does that.
        return std::make_unique<RecentActivityStore>(defaults, path, keys, clock);
    }

    // Leaving the subject out gives "Budget"; passing nullopt makes an entry without one.
    static RecentActivity entry(const QDateTime& date, std::optional<QString> subject = QStringLiteral("Budget"))
    {
        return {QUuid::createUuid(), date, Action::copied, true, std::move(subject)};
    }

    // Writes what an earlier run would have left behind. The folder is created first because a
    // fresh temporary folder does not contain it.
    void writeFile(const QList<RecentActivity>& entries, const QByteArray& key = deviceKey)
    {
        ensurePrivateFolder(QFileInfo(path).absolutePath(), FolderRole::ownFiles);
        writeFileAtomically(path, LearningProtection(key).seal(json::encodeToBytes(entries)));
    }

    // Reads the file without help from the store. A missing file gives nullopt, which equals no
    // list, so comparing the result with items() also proves that a file was written.
    std::optional<QList<RecentActivity>> fileEntries() const
    {
        const std::optional<QByteArray> sealed = readFileIfExists(path);
        if (!sealed)
            return std::nullopt;
        return json::decodeFromBytes<QList<RecentActivity>>(LearningProtection(deviceKey).open(*sealed));
    }

    // An entry without a subject shows as "-", so it still takes its place in the compared list.
    static QStringList subjects(const QList<RecentActivity>& entries)
    {
        QStringList result;
        for (const RecentActivity& e : entries)
            result.append(e.subject.value_or(QStringLiteral("-")));
        return result;
    }

    test::TempFolder folder;
    UserDefaults defaults{folder.file(QStringLiteral("defaults.json"))};
    // Two folders deep, neither of which exists at first, so the store has to create them before
    // its first save.
    QString path = folder.file(QStringLiteral("Corvane/Activity/recent.scpw"));
    FakeKeys keys;
    TestClock clock;
};

// Covers the path of a subject: trimmed, cut to 160 graphemes, dropped if blank, and erased for
// good once the setting goes off.
TEST_F(RecentActivityStoreTest, KeepsSubjectsOnlyAsTheUserAllowsAndWithinTheirLength)
{
    // 160 graphemes: an emoji with a skin tone, "e" with a combining acute.
    const QString unit = QStringLiteral("👍🏽e\u0301x");
    QString longSubject;
    // Each unit is 3 graphemes but 7 UTF-16 code units, so 70 of them make 210 graphemes. The cut
    // at 160 falls after 53 whole units and one emoji; counting code units would cut far earlier.
    for (int i = 0; i < 70; ++i)
        longSubject += unit;
    const QString expected = text::graphemePrefix(longSubject, 160);
    ASSERT_EQ(text::graphemeCount(expected), 160);

    auto store = makeStore();
    store->record(Action::inserted, false, QStringLiteral("  \n\t "));
    // The two leading spaces must go before the cut; otherwise they would use up two of the 160.
    store->record(Action::copied, true, QStringLiteral("  ") + longSubject);
    store->record(Action::preDraft, false, QStringLiteral("  Lunch on Friday \n"));
    store->record(Action::copied, false, std::nullopt);
    test::processEvents();
    // The clock has not moved, so the four entries share one time and the order comes from the
    // recordings, latest first. The blank subject, recorded first, ends up last as "-".
    EXPECT_EQ(subjects(store->items()), (QStringList{QStringLiteral("-"), QStringLiteral("Lunch on Friday"), expected,
                                                    QStringLiteral("-")}));
    EXPECT_EQ(fileEntries(), store->items());

    // Off: every subject goes, in the list and in the file; on again brings none back.
    store->setShowSubjects(false);
    // Recorded while subjects are off, so this fifth entry never gets its subject.
    store->record(Action::inserted, false, QStringLiteral("Invoice"));
    test::processEvents();
    EXPECT_EQ(subjects(store->items()), QStringList(5, QStringLiteral("-")));
    EXPECT_EQ(fileEntries(), store->items());
    EXPECT_EQ(defaults.boolValue(RecentActivityStore::showSubjectsKey), false);
    store->setShowSubjects(true);
    test::processEvents();
    // Had the setting merely hidden the subjects, they would return here.
    EXPECT_EQ(subjects(store->items()), QStringList(5, QStringLiteral("-")));
    // None of the loads and saves above asked for the key in a way that could prompt the user.
    EXPECT_FALSE(keys.interactive);
}

TEST_F(RecentActivityStoreTest, KeepsTheTwentyNewestOfTheLastThirtyDays)
{
    auto store = makeStore();
    store->record(Action::inserted, false, QStringLiteral("oldest"));
    // Exactly thirty days, which puts "oldest" right on the limit.
    clock.advance(std::chrono::hours(24 * 30));
    store->record(Action::inserted, false, QStringLiteral("second"));
    test::processEvents();
    // Exactly thirty days old: kept.
    EXPECT_EQ(subjects(store->items()), (QStringList{QStringLiteral("second"), QStringLiteral("oldest")}));
    // One more second takes "oldest" past the limit. "second" and the 21 new entries make 22, so
    // the cap of twenty drops "second" and "0", leaving "20" down to "1".
    clock.advance(std::chrono::seconds(1));
    for (int i = 0; i < 21; ++i)
        store->record(Action::copied, false, QString::number(i));
    test::processEvents();
    ASSERT_EQ(store->items().size(), 20);
    EXPECT_EQ(store->items().front().subject, QStringLiteral("20"));
    EXPECT_EQ(store->items().back().subject, QStringLiteral("1"));
    EXPECT_EQ(fileEntries(), store->items());
}

TEST_F(RecentActivityStoreTest, StoresItsJsonSealedInAPrivateFile)
{
    // Under this mask new files would normally come out as 0644 and folders as 0755, so the modes
    // checked below show that the store narrows them itself. The mask belongs to the whole process
    // and is put back before the first assertion can end the test.
    const mode_t previous = ::umask(022);
    auto store = makeStore();
    store->record(Action::preDraft, true, std::nullopt);
    test::processEvents();
    ::umask(previous);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QByteArray sealed = *readFileIfExists(path);
    EXPECT_TRUE(sealed.startsWith(LearningProtection::header()));
    const json::Json stored = json::parse(LearningProtection(deviceKey).open(sealed));
    ASSERT_EQ(stored.size(), 1u);
    std::vector<std::string> keysWritten;
    for (const auto& [key, value] : stored[0].items())
        keysWritten.push_back(key);
    // The entry has no subject, and its key is left out rather than written as null. The order is
    // that of writing, not alphabetical.
    EXPECT_EQ(keysWritten, (std::vector<std::string>{"id", "date", "action", "privateAI"}));
    EXPECT_EQ(stored[0]["action"], "preDraft");
    EXPECT_EQ(stored[0]["date"].get<double>(), json::toReferenceSeconds(clock.now()));
    EXPECT_EQ(QString::fromStdString(stored[0]["id"].get<std::string>()), json::uuidText(store->items()[0].id));

    // The next run reads it back.
    auto nextRun = makeStore();
    test::runTask(nextRun->load());
    EXPECT_EQ(nextRun->items(), store->items());
}

// Each check builds a new store, so the setting is read afresh from the defaults.
TEST_F(RecentActivityStoreTest, ShowsSubjectsUnlessTheStoredSettingIsFalse)
{
    EXPECT_TRUE(makeStore()->showSubjects());
    // A string is not a stored boolean, so this leaves the default of true in place.
    defaults.setString(RecentActivityStore::showSubjectsKey, QStringLiteral("false"));
    EXPECT_TRUE(makeStore()->showSubjects());
    defaults.setBool(RecentActivityStore::showSubjectsKey, false);
    EXPECT_FALSE(makeStore()->showSubjects());
}

TEST_F(RecentActivityStoreTest, FailsSilently)
{
    // Locked: the list works, nothing is written.
    keys.locked = true;
    auto store = makeStore();
    store->record(Action::copied, false, QStringLiteral("Budget"));
    test::processEvents();
    // The error thrown for the locked key stays inside the store: the entry is listed, just not
    // saved.
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(path));

    // No file to clear.
    store->clear();
    EXPECT_TRUE(store->items().isEmpty());

    // A file under another key, or damaged, reads as nothing.
    keys.locked = false;
    const QString aside = path + QStringLiteral(".unreadable");
    // The first is properly sealed but under another key; the second is not sealed at all. Both
    // should end the same way.
    for (const QByteArray& contents : {LearningProtection(QByteArray(32, 'o')).seal(QByteArrayLiteral("[]")),
                                       QByteArrayLiteral("not sealed")}) {
        ensurePrivateFolder(QFileInfo(path).absolutePath(), FolderRole::ownFiles);
        writeFileAtomically(path, contents);
        auto other = makeStore();
        test::runTask(other->load());
        // Contents that cannot be opened count as read. A locked key is different: there loaded()
        // stays false and the file is tried again later.
        EXPECT_TRUE(other->loaded());
        EXPECT_TRUE(other->items().isEmpty());
        EXPECT_EQ(readFileIfExists(aside), std::nullopt) << "nothing kept aside before a save";
        // And is replaced by the next save, its bytes kept beside it.
        other->record(Action::inserted, false, std::nullopt);
        test::processEvents();
        EXPECT_EQ(fileEntries(), other->items());
        EXPECT_EQ(readFileIfExists(aside), contents);
        // Removing the copy lets the next save show that it makes no second one, and frees the
        // name for the next round.
        QFile::remove(aside);
        // Kept once: later saves leave the side file alone.
        other->record(Action::copied, false, std::nullopt);
        test::processEvents();
        EXPECT_EQ(fileEntries(), other->items());
        EXPECT_FALSE(QFileInfo::exists(aside));
    }
}

TEST_F(RecentActivityStoreTest, EachUnreadableFileIsKeptBesideTheEarlierOnesUntilTheHistoryIsCleared)
{
    const QByteArray episodes[] = {QByteArrayLiteral("first damaged"), QByteArrayLiteral("second damaged")};
    const QString copies[] = {path + QStringLiteral(".unreadable"), path + QStringLiteral(".unreadable.2")};
    for (const QByteArray& contents : episodes) {
        ensurePrivateFolder(QFileInfo(path).absolutePath(), FolderRole::ownFiles);
        writeFileAtomically(path, contents);
        auto run = makeStore();
        // No load() beforehand: the recording itself has to read the damaged file and set it aside
        // before saving over it.
        run->record(Action::copied, false, std::nullopt);
        test::processEvents();
        EXPECT_EQ(fileEntries(), run->items());
    }
    EXPECT_EQ(readFileIfExists(copies[0]), episodes[0]);
    // In the second round the plain name is taken, so the copy gets ".2" and the first one
    // survives.
    EXPECT_EQ(readFileIfExists(copies[1]), episodes[1]);

    // Clearing takes the copies with the history, and nothing else beside it.
    const QString unrelated = path + QStringLiteral(".unreadable.bak");
    writeFileAtomically(unrelated, "mine");
    // This store has not loaded anything, yet clearing still removes the file and both copies.
    makeStore()->clear();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(copies[0]));
    EXPECT_FALSE(QFileInfo::exists(copies[1]));
    EXPECT_EQ(readFileIfExists(unrelated), QByteArrayLiteral("mine"));
}

TEST_F(RecentActivityStoreTest, AFileThatCannotBeReadIsNeverSavedOver)
{
    // A folder where the file belongs cannot be read, even by root.
    ASSERT_TRUE(QDir().mkpath(path));
    // The inner folder serves as a marker: if it is still there afterwards, nothing was removed or
    // replaced at the path.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    auto store = makeStore();
    store->record(Action::copied, false, QStringLiteral("Lunch"));
    test::processEvents();
    // A failed read is not the same as unreadable contents. The store stays unloaded, writes
    // nothing, sets nothing aside and keeps the entry in memory.
    EXPECT_FALSE(store->loaded());
    EXPECT_EQ(subjects(store->items()), QStringList{QStringLiteral("Lunch")});
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".unreadable")));

    // Readable again: the next recording reads it first and keeps its entries.
    ASSERT_TRUE(QDir(path).removeRecursively());
    writeFile({entry(clock.now().addDays(-1))});
    // Puts Invoice a minute after Lunch, so their order is certain.
    clock.advance(std::chrono::minutes(1));
    store->record(Action::inserted, false, QStringLiteral("Invoice"));
    test::processEvents();
    EXPECT_TRUE(store->loaded());
    // Three sources merge by date: the new recording, the entry held in memory since the failed
    // read, and the day-old one from the file.
    EXPECT_EQ(subjects(store->items()),
              (QStringList{QStringLiteral("Invoice"), QStringLiteral("Lunch"), QStringLiteral("Budget")}));
    EXPECT_EQ(fileEntries(), store->items());
}

TEST_F(RecentActivityStoreTest, ASaveKeepsTheFilesEntriesWhenTheKeyCameLate)
{
    const QDateTime earlier = clock.now().addDays(-2);
    writeFile({entry(earlier)});

    // The settings window reads while the keychain is locked.
    keys.locked = true;
    auto store = makeStore();
    test::runTask(store->load());
    // Staying unloaded is what makes the next recording read the file again. Otherwise the save
    // would write Lunch alone and lose Budget.
    EXPECT_FALSE(store->loaded());

    keys.locked = false;
    store->record(Action::inserted, false, QStringLiteral("Lunch"));
    test::processEvents();
    EXPECT_EQ(subjects(store->items()), (QStringList{QStringLiteral("Lunch"), QStringLiteral("Budget")}));
    EXPECT_EQ(fileEntries(), store->items());
}

// Changing the setting also saves, and a save from a store that has read nothing would empty the
// file. The entry without a subject has to survive along with the other.
TEST_F(RecentActivityStoreTest, SubjectsSwitchedOffBeforeAnyLoadRewriteTheFileWithItsEntries)
{
    writeFile({entry(clock.now().addDays(-1)), entry(clock.now().addDays(-3), std::nullopt)});
    auto store = makeStore();
    store->setShowSubjects(false);
    test::processEvents();
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(subjects(store->items()), QStringList(2, QStringLiteral("-")));
    EXPECT_EQ(fileEntries(), store->items());
}

TEST_F(RecentActivityStoreTest, ClearingWinsOverALoadAndASaveWaitingForTheKey)
{
    writeFile({entry(clock.now().addDays(-1))});
    keys.hold();
    auto store = makeStore();
    // A recording waits for the load, which waits for the key.
    store->record(Action::copied, false, QStringLiteral("Waiting"));
    test::processEvents();
    // Clears while the load is still held at the gate. The file goes at once, without waiting for
    // the key.
    store->clear();
    EXPECT_FALSE(QFileInfo::exists(path));
    keys.release();
    test::processEvents();
    // The released load must bring back neither the stored entry nor the waiting recording.
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));

    // Loaded already: a save waits for the key when the list is cleared.
    store->record(Action::copied, false, QStringLiteral("Saved"));
    test::processEvents();
    ASSERT_TRUE(QFileInfo::exists(path));
    keys.hold();
    // Starts a save that stops at the key. After the clear and the release it must not write the
    // file again.
    store->setShowSubjects(false);
    test::processEvents();
    store->clear();
    keys.release();
    test::processEvents();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    // Cleared counts as read: later recordings start from nothing.
    store->record(Action::inserted, false, std::nullopt);
    test::processEvents();
    EXPECT_EQ(fileEntries(), store->items());
    EXPECT_EQ(store->items().size(), 1);
}

TEST_F(RecentActivityStoreTest, WorkWaitingForTheKeyEndsWhenTheStoreGoes)
{
    // Kept for the final comparison, subject included: if the waiting save had run, the subject
    // would be gone and Waiting added.
    const QList<RecentActivity> stored{entry(clock.now().addDays(-1))};
    writeFile(stored);
    keys.hold();
    auto store = makeStore();
    // A load, a recording and a save wait for the key.
    store->record(Action::copied, false, QStringLiteral("Waiting"));
    store->setShowSubjects(false);
    test::processEvents();
    // Destroys the store while its work is suspended inside FakeKeys, which belongs to the fixture
    // and lives on. Once released, that work must neither touch the store nor write the file.
    store.reset();
    keys.release();
    test::processEvents();
    EXPECT_EQ(fileEntries(), stored);
}

} // namespace
