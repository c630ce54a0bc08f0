/*
 * Counts used drafts into a monthly ledger for one owner and checks that the ledger survives in
 * the settings file. The tests pass record() a draft timing, the reply text and the signed-in
 * owner, then compare the store's ledger with what a separate repository or a second store reads
 * from the same settings. Time moves when a test advances the clock, and the calendar is fixed to
 * UTC. The later tests put damaged or hidden data under the store, to show that old bytes and
 * newly counted drafts are both kept.
 */
#include "Scrivla/Usage/TimeSavingsStore.h"

#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

class TimeSavingsStoreTest : public ::testing::Test {
protected:
    // Each call makes a new UUID, and the store recognises a draft by that identity. To record the
    // same draft twice, keep the returned value and pass it again.
    DraftUsageTiming timing(const QString& ownerID, qint64 instructionWords = 0, double seconds = 0) const
    {
        return {QUuid::createUuid(), ownerID, instructionWords, seconds};
    }
    // A month without an entry gives an empty summary, so "nothing counted" compares equal to
    // Summary{}. This is not a pure read: asking the store for a new owner's ledger also stores
    // one.
    TimeSavingsLedger::Summary thisMonth(const QString& owner)
    {
        const TimeSavingsLedger ledger = store.ledger(owner);
        const auto found = ledger.months().find(calendar.monthKey(clock.now()));
        return found == ledger.months().end() ? TimeSavingsLedger::Summary{} : found->second;
    }

    // Order matters here: the settings live in the folder, and the store uses the settings, clock
    // and calendar. Members are destroyed in reverse order, so the store goes first.
    test::TempFolder folder;
    UserDefaults defaults{folder.file(QStringLiteral("defaults.json"))};
    TestClock clock;
    UserCalendar calendar{QCalendar(), QTimeZone::utc()};
    TimeSavingsStore store{defaults, clock, [this] { return calendar; }};
    const QString owner = QString(64, u'a');
    const QString otherOwner = QString(64, u'b');
    // Eleven words. The estimates below are built with that number, so a change to this sentence
    // must change them too.
    const QString reply = QStringLiteral("Thanks for the update, I will send the report on Friday.");
};

TEST_F(TimeSavingsStoreTest, CountsAUsedDraftOnceForTheAccountItWasMadeUnder)
{
    int changes = 0;
    QObject::connect(&store, &TimeSavingsStore::changed, [&] { ++changes; });

    // Inserted, then copied: one draft.
    const DraftUsageTiming drafted = timing(owner, 3, 2.5);
    store.record(drafted, reply, owner);
    store.record(drafted, reply, owner);
    EXPECT_EQ(store.revision(), 1);
    EXPECT_EQ(changes, 1);
    const WritingTimeEstimate estimate(11, 3, 2.5);
    EXPECT_EQ(thisMonth(owner), (TimeSavingsLedger::Summary{estimate.savedSeconds, 1, 11}));
    // Stored as counted.
    EXPECT_EQ(TimeSavingsRepository(defaults).load(owner, clock.now()), store.ledger(owner));

    // A pre-draft copied twice: its own identity, no instructions, no wait.
    const DraftUsageTiming preDraft = timing(owner);
    store.record(preDraft, reply, owner);
    // Time passes between the two copies, which shows that identity, not closeness in time, makes
    // the second a duplicate.
    clock.advance(std::chrono::minutes(5));
    store.record(preDraft, reply, owner);
    EXPECT_EQ(store.revision(), 2);
    // The month adds up both drafts: one with 3 instruction words and a 2.5 second wait, one with
    // neither.
    EXPECT_DOUBLE_EQ(thisMonth(owner).seconds, estimate.savedSeconds + WritingTimeEstimate(11, 0, 0).savedSeconds);

    // Nothing for another account, signed out, no timing or no words.
    store.record(timing(owner), reply, otherOwner);
    store.record(timing(owner), reply, std::nullopt);
    store.record(std::nullopt, reply, owner);
    // The text is not empty, but an ellipsis between spaces holds no words.
    store.record(timing(owner), QStringLiteral(" … "), owner);
    EXPECT_EQ(store.revision(), 2);
    EXPECT_EQ(thisMonth(otherOwner), TimeSavingsLedger::Summary{});
}

TEST_F(TimeSavingsStoreTest, StoresANewOwnersLedgerAtOnce)
{
    const QDateTime firstAsked = clock.now();
    EXPECT_EQ(store.ledger(owner).trackingSince(), firstAsked);
    // The repository is given a time one day later as its fallback start. Had nothing been stored,
    // that later time would come back instead of firstAsked.
    EXPECT_EQ(TimeSavingsRepository(defaults).load(owner, firstAsked.addDays(1)).trackingSince(), firstAsked);

    // A later store (the next run) keeps tracking from that moment.
    clock.advance(std::chrono::hours(24));
    TimeSavingsStore nextRun(defaults, clock, [this] { return calendar; });
    EXPECT_EQ(nextRun.ledger(owner).trackingSince(), firstAsked);
    // Loading an existing ledger is not a change, so a new store still starts at revision 0.
    EXPECT_EQ(nextRun.revision(), 0);
}

TEST_F(TimeSavingsStoreTest, AValueThatCannotBeReadIsKeptUntilADraftCountsAndThenSetAside)
{
    const QString key = QStringLiteral("timeSavings.v1.") + owner;
    const QString aside = key + QStringLiteral(".unreadable");
    const std::pair<const char*, QByteArray> unreadable[] = {
        {"a negative draft count",
         QByteArrayLiteral(R"({"trackingSince":700000000,"months":{"2026-3":{"seconds":1,"draftsUsed":-1,)"
                           R"("replyWords":9}},"recentDrafts":[]})")},
        {"not JSON", QByteArrayLiteral("{trackingSince")},
    };
    for (const auto& [name, bytes] : unreadable) {
        SCOPED_TRACE(name);
        // Both cases share the same settings, so the bytes set aside by the first must go, or the
        // second would find them before its own draft counts.
        defaults.remove(aside);
        defaults.setData(key, bytes);
        TimeSavingsStore run(defaults, clock, [this] { return calendar; });

        // Opening the overview reads, and writes nothing.
        EXPECT_EQ(run.ledger(owner), TimeSavingsLedger(clock.now()));
        EXPECT_EQ(defaults.dataValue(key), bytes);
        EXPECT_FALSE(defaults.contains(aside));

        // A counted draft stores the new ledger, the old bytes beside it.
        run.record(timing(owner, 3, 2.5), reply, owner);
        EXPECT_EQ(run.revision(), 1);
        EXPECT_EQ(TimeSavingsRepository(defaults).load(owner, clock.now()), run.ledger(owner));
        EXPECT_EQ(defaults.dataValue(aside), bytes);

        // Later drafts leave the kept bytes alone.
        defaults.setData(aside, QByteArrayLiteral("kept"));
        run.record(timing(owner, 1, 1), reply, owner);
        EXPECT_EQ(run.revision(), 2);
        // The marker differs from the original bytes, so setting them aside a second time would
        // show here.
        EXPECT_EQ(defaults.dataValue(aside), QByteArrayLiteral("kept"));
    }
}

TEST_F(TimeSavingsStoreTest, ALedgerEntryTheSettingsFileCannotDecodeIsSetAsideNotLost)
{
    // The entry itself is damaged (its data is not Base64), one level below
    // the ledger's own JSON.
    const QString path = folder.file(QStringLiteral("damaged.json"));
    const std::string key = "timeSavings.v1." + owner.toStdString();
    const QByteArray entry = QByteArrayLiteral(R"({"type":"data","value":"not base64!"})");
    // The file is written by hand, going round UserDefaults, because the entry has to be broken in
    // its own encoding and not just in the ledger it carries.
    writeFileAtomically(path, "{\"" + QByteArray::fromStdString(key) + "\":" + entry + "}");
    UserDefaults damaged(path);
    TimeSavingsStore run(damaged, clock, [this] { return calendar; });
    EXPECT_EQ(run.ledger(owner), TimeSavingsLedger(clock.now()));

    run.record(timing(owner, 3, 2.5), reply, owner);
    EXPECT_EQ(run.revision(), 1);
    // The next lines read the file from disk, so the pending save has to finish first.
    UserDefaults::TestAccess::waitForFile(damaged);
    const json::Json stored = json::parse(readFileIfExists(path).value());
    // The whole entry is kept, type and value together. Comparing parsed JSON leaves spacing and
    // key order out of it.
    EXPECT_EQ(stored.at(key + ".unreadable"), json::parse(entry));
    EXPECT_EQ(TimeSavingsRepository(damaged).load(owner, clock.now()), run.ledger(owner));
}

// The settings file stops being readable during the run: the drafts counted
// meanwhile go into the ledger read from it, saved once it can be read again.
TEST_F(TimeSavingsStoreTest, DraftsCountedWhileTheSettingsFileCannotBeReadAreSavedOnceItCanBe)
{
    const QString path = folder.file(QStringLiteral("hidden.json"));
    {
        UserDefaults earlier(path);
        TimeSavingsStore earlierRun(earlier, clock, [this] { return calendar; });
        earlierRun.record(timing(owner), reply, owner);
        earlierRun.record(timing(owner), reply, owner);
    }
    // The clock has not moved since the earlier run began, so this is the moment its ledger
    // started. The hour added next would make a ledger started afresh differ from it.
    const QDateTime trackingSince = clock.now();
    clock.advance(std::chrono::hours(1));

    UserDefaults run(path);
    TimeSavingsStore store(run, clock, [this] { return calendar; });
    const auto draftsUsed = [&](TimeSavingsStore& in) {
        const TimeSavingsLedger ledger = in.ledger(owner);
        const auto found = ledger.months().find(calendar.monthKey(clock.now()));
        return found == ledger.months().end() ? 0 : found->second.draftsUsed;
    };
    // Reads the ledger while the file is still there: two drafts from the earlier run.
    EXPECT_EQ(draftsUsed(store), 2);
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".waiting")));
    const test::HiddenFile hidden(path);
    store.record(timing(owner), reply, owner);
    UserDefaults::TestAccess::waitForFile(run);
    // The checks that follow mean nothing unless the settings have noticed that the file cannot be
    // read.
    ASSERT_EQ(run.unreadableFile(), path);
    EXPECT_EQ(draftsUsed(store), 3);

    hidden.comeBack();
    // This draft also brings the save that carries the one counted while the file was hidden: 2 +
    // 1 + 1 = 4.
    store.record(timing(owner), reply, owner);
    UserDefaults::TestAccess::waitForFile(run);
    ASSERT_EQ(run.unreadableFile(), std::nullopt);
    EXPECT_EQ(draftsUsed(store), 4);

    // New settings on the same path know just what is on disk, so 4 here proves the save and not
    // the memory of the running store.
    UserDefaults nextStart(path);
    TimeSavingsStore next(nextStart, clock, [this] { return calendar; });
    EXPECT_EQ(draftsUsed(next), 4);
    EXPECT_EQ(next.ledger(owner).trackingSince(), trackingSince);
}

} // namespace
