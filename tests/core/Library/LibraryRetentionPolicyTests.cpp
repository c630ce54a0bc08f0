/*
 * Checks how long saved items are kept: the storage periods, the expiry worked out from saving and
 * adoption, the filtering of a list, and the policy's stored JSON. Times are plain seconds from a
 * reference date, turned into QDateTime by at(), so the cases at a boundary can be written as
 * sums. The last test puts raw values into a UserDefaults file and reads them through stored(),
 * which must give a complete policy or nothing.
 */
#include "ScrivlaCore/Library/LibraryRetentionPolicy.h"
#include "ScrivlaCore/Support/Json.h"

#include "ScrivlaCore/Support/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {
// The reference date is 1 January 2001 UTC: ReferenceDocumentTests.cpp expects 2 January 2001 to
// be written as 86400.0.
QDateTime at(double referenceSeconds)
{
    return json::fromReferenceSeconds(referenceSeconds);
}

constexpr double day = 86'400;

// The id is random, so two calls with the same arguments give unequal documents; a test has to
// compare against the objects it passed in.
ReferenceDocument savedAt(double referenceSeconds, const QString& name)
{
    return ReferenceDocument(QUuid::createUuid(), name, u"text"_s, at(referenceSeconds), false);
}
} // namespace

TEST(LibraryStorageDuration, RawValuesTitlesAndPeriods)
{
    EXPECT_EQ(fromRawValue<LibraryStorageDuration>(0), LibraryStorageDuration::untilRemoved);
    EXPECT_EQ(fromRawValue<LibraryStorageDuration>(90), LibraryStorageDuration::ninetyDays);
    // Raw values are days, but a number without an enumerator is refused rather than moved to the
    // nearest period.
    EXPECT_EQ(fromRawValue<LibraryStorageDuration>(3), std::nullopt);
    EXPECT_EQ(fromRawValue<LibraryStorageDuration>(14), std::nullopt);
    EXPECT_EQ(title(LibraryStorageDuration::thirtyDays), u"30 days"_s);
    EXPECT_EQ(title(LibraryStorageDuration::untilRemoved), u"Until I delete them"_s);
    EXPECT_EQ(period(LibraryStorageDuration::ninetyDays), std::chrono::seconds(7'776'000));
}

TEST(LibraryRetentionPolicy, ExpiryCountsFromTheLaterOfSavingAndAdoption)
{
    struct Case {
        const char* name;
        LibraryStorageDuration duration;
        double adopted;
        double saved;
        double now;
        bool expired;
    };
    const double adopted = 700'000'000;
    // The boundary belongs to expiry: at start plus period the item has expired, one second
    // earlier it has not. The early item counts from adoption and ends at adopted + 604,800; the
    // late one counts from its own saving and ends at adopted + 5 + 2,592,000.
    const Case cases[] = {
        // Saved ten days before adoption: seven days from adoption.
        {"early item, one second before", LibraryStorageDuration::sevenDays, adopted, adopted - 10 * day, adopted + 7 * day - 1, false},
        {"early item, at expiry", LibraryStorageDuration::sevenDays, adopted, adopted - 10 * day, adopted + 7 * day, true},
        {"late item, one second before", LibraryStorageDuration::thirtyDays, adopted, adopted + 5, adopted + 5 + 2'592'000 - 1, false},
        {"late item, at expiry", LibraryStorageDuration::thirtyDays, adopted, adopted + 5, adopted + 5 + 2'592'000, true},
        {"saved at adoption", LibraryStorageDuration::ninetyDays, adopted, adopted, adopted + 7'776'000, true},
        {"kept until removed", LibraryStorageDuration::untilRemoved, adopted, 0, 1e12, false},
    };
    for (const Case& c : cases) {
        const LibraryRetentionPolicy policy{c.duration, at(c.adopted)};
        EXPECT_EQ(policy.isExpired(at(c.saved), at(c.now)), c.expired) << c.name;
    }
    const LibraryRetentionPolicy sevenDays{LibraryStorageDuration::sevenDays, at(adopted)};
    EXPECT_EQ(sevenDays.expiry(at(adopted - 10 * day)), at(adopted + 7 * day));
    // Without a period there is no expiry date at all, so a caller has to handle nullopt.
    EXPECT_EQ(LibraryRetentionPolicy({LibraryStorageDuration::untilRemoved, at(adopted)}).expiry(at(adopted)), std::nullopt);
}

TEST(LibraryRetentionPolicy, RetainingKeepsOrderAndDropsExpiredItems)
{
    const QList<ReferenceDocument> documents{savedAt(0, u"old"_s), savedAt(20 * day, u"new"_s), savedAt(1, u"old too"_s),
                                             savedAt(25 * day, u"newer"_s)};
    LibraryRetentionPolicy policy{LibraryStorageDuration::untilRemoved, at(0)};
    EXPECT_EQ(policy.retaining(documents, at(1000 * day)), documents);
    EXPECT_TRUE(policy.retaining({}, at(0)).isEmpty());

    // Moving to a shorter period keeps adoptedAt, so items can expire at once.
    policy.duration = LibraryStorageDuration::sevenDays;
    // With adoption at 0, "old" expires on day 7, "old too" one second later, "new" on day 27 and
    // "newer" on day 32. On day 26 the second and fourth are left, in their first order.
    EXPECT_EQ(policy.retaining(documents, at(26 * day)), (QList{documents[1], documents[3]}));
}

TEST(LibraryRetentionPolicy, StoredFormIsDurationThenAdoption)
{
    const LibraryRetentionPolicy policy{LibraryStorageDuration::thirtyDays, at(700'000'000.5)};
    EXPECT_EQ(json::encodeToBytes(policy), QByteArray(R"({"duration":30,"adoptedAt":700000000.5})"));
}

TEST(LibraryRetentionPolicy, StoredReadsOnlyAValidPolicy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UserDefaults defaults(folder.filePath(u"defaults.json"_s));
    const QString key = LibraryRetentionPolicy::defaultsKey;
    // Pins the key, because under another one a policy saved earlier would no longer be found.
    EXPECT_EQ(key, u"library.retention.v1"_s);
    EXPECT_EQ(LibraryRetentionPolicy::stored(defaults), std::nullopt);

    struct Case {
        const char* name;
        std::function<void()> store;
        std::optional<LibraryRetentionPolicy> expected;
    };
    // The cases share one store and one key, so a write replaces the value before it, and nullopt
    // also shows that a bad value does not fall back to the policy stored earlier. The text case
    // holds well-formed JSON but is stored as a string instead of data, and 1e300 is a number no
    // date can hold.
    const Case cases[] = {
        {"valid", [&] { defaults.setData(key, R"({"adoptedAt":700000000,"duration":30})"); },
         LibraryRetentionPolicy{LibraryStorageDuration::thirtyDays, at(700'000'000)}},
        {"until removed", [&] { defaults.setData(key, R"({"duration":0,"adoptedAt":-5})"); },
         LibraryRetentionPolicy{LibraryStorageDuration::untilRemoved, at(-5)}},
        {"duration 14", [&] { defaults.setData(key, R"({"duration":14,"adoptedAt":700000000})"); }, std::nullopt},
        {"no adoptedAt", [&] { defaults.setData(key, R"({"duration":30})"); }, std::nullopt},
        {"no duration", [&] { defaults.setData(key, R"({"adoptedAt":700000000})"); }, std::nullopt},
        {"duration as text", [&] { defaults.setData(key, R"({"duration":"30","adoptedAt":700000000})"); }, std::nullopt},
        {"text instead of data", [&] { defaults.setString(key, uR"({"duration":30,"adoptedAt":700000000})"_s); }, std::nullopt},
        {"adoptedAt 1e300", [&] { defaults.setData(key, R"({"duration":30,"adoptedAt":1e300})"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        c.store();
        EXPECT_EQ(LibraryRetentionPolicy::stored(defaults), c.expected) << c.name;
    }
}
