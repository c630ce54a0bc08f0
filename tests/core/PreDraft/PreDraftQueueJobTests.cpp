/*
 * Checks that a queue job survives its JSON form, with the request id written in upper case.
 */
#include "ScrivlaCore/PreDraft/PreDraftQueueJob.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(PreDraftQueueJob, JsonRoundTripsWithAnUpperCaseRequestID)
{
    const PreDraftQueueJob job{QUuid(u"0f8fad5b-d9cb-469f-a165-70867728950e"_s), u"a"_s.repeated(64),
                               u"b"_s.repeated(64), u"c"_s.repeated(64)};
    const json::Json written = json::encode(job);
    EXPECT_EQ(written["requestID"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(json::decode<PreDraftQueueJob>(written), job);

    // Reading accepts either case, since a QUuid compares by value and not by spelling.
    json::Json lowerCase = written;
    lowerCase["requestID"] = "0f8fad5b-d9cb-469f-a165-70867728950e";
    EXPECT_EQ(json::decode<PreDraftQueueJob>(lowerCase), job);

    // Each of the four members is required; a job with one missing is refused rather than filled
    // with an empty value.
    for (const char* key : {"requestID", "messageKey", "conversationKey", "contextDigest"}) {
        json::Json missing = written;
        missing.erase(key);
        EXPECT_THROW(json::decode<PreDraftQueueJob>(missing), json::JsonError) << key;
    }
}
