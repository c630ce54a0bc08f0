/*
 * Checks how the retention store reads its policy from the defaults, what it writes when none is
 * usable, and how changing a policy differs from saving it. Each test gets its own defaults file
 * in a temporary folder and a clock it can move, so adoption times can be compared exactly.
 */
#include "Scrivla/Library/LibraryRetentionStore.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/support/TestHelpers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

class LibraryRetentionStoreTest : public ::testing::Test {
protected:
    // The raw bytes under the policy's key, or an empty array when nothing is stored.
    QByteArray stored() const { return defaults.dataValue(LibraryRetentionPolicy::defaultsKey).value_or(QByteArray()); }

    // Must stay ahead of `defaults`, whose initializer asks it for the file path.
    TempFolder temp;
    TestClock clock;
    UserDefaults defaults{temp.file(u"defaults.json"_s)};
};

TEST_F(LibraryRetentionStoreTest, AFirstStartStoresSevenDaysFromNow)
{
    const LibraryRetentionStore store(defaults, clock.now());
    // A missing value is not an unreadable one, so nothing may be set aside.
    EXPECT_FALSE(defaults.contains(LibraryRetentionPolicy::defaultsKey + u".unreadable"_s));
    EXPECT_EQ(store.policy(), (LibraryRetentionPolicy{LibraryStorageDuration::sevenDays, clock.now()}));
    const json::Json value = json::parse(stored());
    ASSERT_TRUE(value.is_object());
    std::vector<std::string> keys;
    for (const auto& [key, member] : value.items())
        keys.push_back(key);
    // Compared in order: duration comes first, although sorting the keys would put adoptedAt
    // ahead.
    EXPECT_EQ(keys, (std::vector<std::string>{"duration", "adoptedAt"}));
    EXPECT_EQ(value["duration"], 7);
    EXPECT_EQ(value["adoptedAt"].get<double>(), json::toReferenceSeconds(clock.now()));
}

TEST_F(LibraryRetentionStoreTest, AStoredPolicyIsKeptAndAnUnreadableOneReplaced)
{
    const LibraryRetentionPolicy ninety{LibraryStorageDuration::ninetyDays, clock.now().addSecs(-86'400)};
    defaults.setEncoded(LibraryRetentionPolicy::defaultsKey, ninety);
    // With the clock moved on, a store that stamped a new adoption time would no longer equal
    // `ninety`.
    clock.advance(std::chrono::hours(1));
    EXPECT_EQ(LibraryRetentionStore(defaults, clock.now()).policy(), ninety);

    // Each episode's bytes go beside the earlier ones, never over them.
    const QString asides[] = {u".unreadable"_s, u".unreadable.2"_s, u".unreadable.3"_s};
    // Three ways to fail: a number beyond the range of a double, a well-formed object with a
    // duration of 12, and text that is not JSON.
    const QByteArray unreadables[] = {QByteArray(R"({"duration":30,"adoptedAt":1e400})"),
                                      QByteArray(R"({"duration":12,"adoptedAt":0})"), QByteArray("not json")};
    for (std::size_t episode = 0; episode < std::size(unreadables); ++episode) {
        const QByteArray& unreadable = unreadables[episode];
        SCOPED_TRACE(unreadable.toStdString());
        // Overwrites the fallback the previous round stored. The defaults are shared by all
        // rounds, so the earlier asides are still there and the suffix moves on to .2 and .3.
        defaults.setData(LibraryRetentionPolicy::defaultsKey, unreadable);
        const LibraryRetentionStore store(defaults, clock.now());
        const LibraryRetentionPolicy fallback{LibraryStorageDuration::sevenDays, clock.now()};
        EXPECT_EQ(store.policy(), fallback);
        EXPECT_EQ(LibraryRetentionPolicy::stored(defaults), fallback);
        // Replaced, not lost.
        EXPECT_EQ(defaults.dataValue(LibraryRetentionPolicy::defaultsKey + asides[episode]), unreadable);
    }
    // Checked again after the last round, since a later episode could have overwritten the first
    // aside.
    EXPECT_EQ(defaults.dataValue(LibraryRetentionPolicy::defaultsKey + asides[0]), unreadables[0]);
}

TEST_F(LibraryRetentionStoreTest, AssigningPublishesAndOnlySavingStores)
{
    LibraryRetentionStore store(defaults, clock.now());
    const LibraryRetentionPolicy first = store.policy();
    QSignalSpy changed(&store, &LibraryRetentionStore::changed);
    const LibraryRetentionPolicy untilRemoved{LibraryStorageDuration::untilRemoved, first.adoptedAt};
    // Changes the policy in memory and emits the signal, but leaves the defaults as they were.
    store.setPolicy(untilRemoved);
    EXPECT_EQ(store.policy(), untilRemoved);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(LibraryRetentionPolicy::stored(defaults), first) << "what the library's repository applies";

    // Writes to the defaults without a second signal, so a caller that wants both effects has to
    // make both calls.
    store.save(untilRemoved);
    EXPECT_EQ(LibraryRetentionPolicy::stored(defaults), untilRemoved);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
