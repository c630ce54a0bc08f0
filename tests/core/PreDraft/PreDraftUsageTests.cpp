/*
 * Checks the daily usage record in two separate steps: whether its values are acceptable, and
 * whether it survives JSON. Validity is a question the caller asks, and decoding does not ask it,
 * so a record that was read must still be checked before its limits are relied on. Both tests
 * start from one valid record and change a single part at a time.
 */
#include "ScrivlaCore/PreDraft/PreDraftUsage.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {
const PreDraftUsage typical{u"2025-03-14"_s, 3, 2, 1, 0, 50};
}

TEST(PreDraftUsage, ValidNeedsTheDayPatternTheMaximumOf50AndCountsUpTo10000)
{
    EXPECT_TRUE(typical.valid());

    // The day is matched by its shape and not against a calendar, so month 13 passes.
    for (const QString& day : {u"2025-13-45"_s, u"0000-00-00"_s})
        EXPECT_TRUE((PreDraftUsage{day, 0, 0, 0, 0, 50}.valid())) << day.toStdString();
    // The newline case needs a match to the very end, since a regular expression's "$" can also
    // match before a final newline.
    for (const QString& day : {u"2025-3-14"_s, u"2025-03-14T10:00:00Z"_s, u"2025-03-14\n"_s, u" 2025-03-14"_s,
                              u"2025/03/14"_s, u"20250314"_s, QString()})
        EXPECT_FALSE((PreDraftUsage{day, 0, 0, 0, 0, 50}.valid())) << day.toStdString();

    for (const qint64 maxDaily : {0, 49, 51})
        EXPECT_FALSE((PreDraftUsage{typical.day, 0, 0, 0, 0, maxDaily}.valid())) << maxDaily;

    // Each count on its own: 0 and 10,000 are the bounds.
    for (qint64 PreDraftUsage::*count :
         {&PreDraftUsage::attempts, &PreDraftUsage::successful, &PreDraftUsage::pending, &PreDraftUsage::queued}) {
        // A fresh copy keeps the last bad value of one count from failing the next. The counts are
        // not compared with each other: attempts of 0 beside 2 successful is still valid.
        PreDraftUsage usage = typical;
        for (const qint64 value : {0, 10'000}) {
            usage.*count = value;
            EXPECT_TRUE(usage.valid()) << value;
        }
        for (const qint64 value : {-1, 10'001}) {
            usage.*count = value;
            EXPECT_FALSE(usage.valid()) << value;
        }
    }
}

TEST(PreDraftUsage, JsonWritesEveryFieldAndNeedsEveryKey)
{
    const json::Json written = json::encode(typical);
    EXPECT_EQ(json::serialize(written),
              R"({"day":"2025-03-14","attempts":3,"successful":2,"pending":1,"queued":0,"maxDaily":50})");
    EXPECT_EQ(json::decode<PreDraftUsage>(written), typical);

    // Reading does not apply `valid`.
    json::Json outOfBounds = written;
    outOfBounds["maxDaily"] = 40;
    EXPECT_EQ(json::decode<PreDraftUsage>(outOfBounds).maxDaily, 40);

    for (const char* key : {"day", "attempts", "successful", "pending", "queued", "maxDaily"}) {
        json::Json missing = written;
        missing.erase(key);
        EXPECT_THROW(json::decode<PreDraftUsage>(missing), json::JsonError) << key;
        json::Json mistyped = written;
        // None of the fields reads from an array, so one wrong type serves for every key.
        mistyped[key] = json::Json::array();
        EXPECT_THROW(json::decode<PreDraftUsage>(mistyped), json::JsonError) << key;
    }
}
