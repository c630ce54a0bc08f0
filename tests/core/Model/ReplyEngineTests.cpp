/*
 * Checks the result types of the reply engine: the bounds on its metadata, their JSON form, the
 * optional diagnostics that travel with generated suggestions, and the readiness states. One valid
 * metadata value and its exact JSON text are shared by the first three tests, which change one
 * copy at a time and look at valid(), encode or decode. Decoding and bounds checking are separate
 * steps, so a value can decode and still fail valid(). The last test uses a scripted engine to see
 * which language a readiness query passes on.
 */
#include "ScrivlaCore/Model/GeneratedReplies.h"
#include "ScrivlaCore/Model/ReplyEngine.h"
#include "ScrivlaCore/Model/ReplyEngineMetadata.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/support/ScriptedReplyEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Two fields are left empty, fallback and firstPreviewMs, so that encoding this value also shows
// how absent optionals are written. A bounds case starts from this value, so a failure there comes
// from its own change.
ReplyEngineMetadata validMetadata()
{
    return {
        .promptVersion = u"reply-2026.3"_s,
        .route = u"standard"_s,
        .initialSlot = u"fast"_s,
        .finalSlot = u"fast"_s,
        .model = u"gpt-6-luna"_s,
        .attempts = 1,
        .fallback = std::nullopt,
        .validation = u"passed"_s,
        .inputTokens = 1'200,
        .outputTokens = 300,
        .estimatedNanodollars = 4'500,
        .spendKnown = true,
        .firstOutputMs = 410.5,
        .firstPreviewMs = std::nullopt,
        .completeMs = 2'300,
        .success = true,
    };
}

// Compared byte for byte with the encoder's output, so key order and number format count:
// completeMs is a double and is written 2300.0, while the token counts are integers without a
// fraction. The adjacent literals join into one line of JSON.
const char* const fullMetadataJson =
    R"({"promptVersion":"reply-2026.3","route":"standard","initialSlot":"fast","finalSlot":"fast",)"
    R"("model":"gpt-6-luna","attempts":1,"validation":"passed","inputTokens":1200,"outputTokens":300,)"
    R"("estimatedNanodollars":4500,"spendKnown":true,"firstOutputMs":410.5,"completeMs":2300.0,"success":true})";

} // namespace

TEST(ReplyEngineMetadata, ValidKeepsEveryBound)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const QString euro = u"€"_s; // three bytes in UTF-8
    const QString accent = u"é"_s; // two bytes in UTF-8
    struct Case {
        const char* name;
        std::function<void(ReplyEngineMetadata&)> change;
        bool valid;
    };
    // Limits are tried on both sides, such as 120000 and 120000.5 ms. Text is limited in UTF-8
    // bytes and not in QString units: 27 euro signs are 27 units but 27 * 3 = 81 bytes, one over
    // the 80 allowed for model. Likewise 50 accented letters make exactly 100 bytes for
    // promptVersion, and one more ASCII letter makes 101. Negative zero passes since it is not
    // less than 0; NaN needs care because every ordered comparison with it is false.
    const Case cases[] = {
        {"attempts 0", [](auto& m) { m.attempts = 0; }, false},
        {"attempts 2", [](auto& m) { m.attempts = 2; }, true},
        {"attempts 3", [](auto& m) { m.attempts = 3; }, false},
        {"input tokens 200000", [](auto& m) { m.inputTokens = 200'000; }, true},
        {"input tokens 200001", [](auto& m) { m.inputTokens = 200'001; }, false},
        {"input tokens -1", [](auto& m) { m.inputTokens = -1; }, false},
        {"output tokens 8192", [](auto& m) { m.outputTokens = 8'192; }, true},
        {"output tokens 8193", [](auto& m) { m.outputTokens = 8'193; }, false},
        {"output tokens -1", [](auto& m) { m.outputTokens = -1; }, false},
        {"cost 0", [](auto& m) { m.estimatedNanodollars = 0; }, true},
        {"cost -1", [](auto& m) { m.estimatedNanodollars = -1; }, false},
        {"complete 120000", [](auto& m) { m.completeMs = 120'000; }, true},
        {"complete 120000.5", [](auto& m) { m.completeMs = 120'000.5; }, false},
        {"complete -0", [](auto& m) { m.completeMs = -0.0; }, true},
        {"complete -1", [](auto& m) { m.completeMs = -1; }, false},
        {"complete NaN", [=](auto& m) { m.completeMs = nan; }, false},
        {"complete infinity", [=](auto& m) { m.completeMs = infinity; }, false},
        {"model of 80 bytes", [](auto& m) { m.model = u"m"_s.repeated(80); }, true},
        {"model of 81 bytes in 27 units", [=](auto& m) { m.model = euro.repeated(27); }, false},
        {"prompt version of 100 bytes", [=](auto& m) { m.promptVersion = accent.repeated(50); }, true},
        {"prompt version of 101 bytes", [=](auto& m) { m.promptVersion = accent.repeated(50) + u"v"_s; }, false},
        {"other fields unchecked",
         [=](auto& m) {
             // These values would break limits like the ones above, yet valid() accepts them, so
             // code that uses these fields cannot rely on valid() for their length or range.
             m.route = u"r"_s.repeated(5'000);
             m.firstOutputMs = -5;
             m.firstPreviewMs = nan;
             m.spendKnown = false;
             m.success = false;
         },
         true},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row keeps one row's change from reaching the next.
        ReplyEngineMetadata metadata = validMetadata();
        c.change(metadata);
        EXPECT_EQ(metadata.valid(), c.valid) << c.name;
    }
}

TEST(ReplyEngineMetadata, JsonLeavesOutAbsentOptionalsAndNeedsRequiredKeys)
{
    EXPECT_EQ(json::encodeToBytes(validMetadata()), QByteArray(fullMetadataJson));
    EXPECT_EQ(json::decodeFromBytes<ReplyEngineMetadata>(fullMetadataJson), validMetadata());

    // An explicit null must decode to the same value as a missing key, although the encoder writes
    // no nulls.
    json::Json withNulls = json::parse(fullMetadataJson);
    withNulls["fallback"] = nullptr;
    withNulls["firstPreviewMs"] = nullptr;
    EXPECT_EQ(json::decode<ReplyEngineMetadata>(withNulls), validMetadata());

    // The text is parsed again on each pass so that exactly one key is missing when decoding
    // throws.
    for (const char* key : {"success", "completeMs", "model", "attempts"}) {
        json::Json missing = json::parse(fullMetadataJson);
        missing.erase(key);
        EXPECT_THROW(json::decode<ReplyEngineMetadata>(missing), json::JsonError) << key;
    }
}

TEST(GeneratedReplies, DiagnosticsAreOptionalAndSuggestionsRequired)
{
    const GeneratedReplies plain =
        json::decodeFromBytes<GeneratedReplies>(R"({"suggestions":[{"label":"Natural","text":"Hi"}]})");
    EXPECT_EQ(plain.suggestions, (QList<DraftSuggestion>{{u"Natural"_s, u"Hi"_s}}));
    EXPECT_EQ(plain.diagnostics, std::nullopt);
    // A null and a missing diagnostics key give the same empty optional, and an empty suggestion
    // list is accepted as long as its key is there.
    EXPECT_EQ(json::decodeFromBytes<GeneratedReplies>(R"({"suggestions":[],"diagnostics":null})").diagnostics,
              std::nullopt);

    // Out-of-bounds diagnostics still decode: refusing them is the client's call.
    json::Json withDiagnostics = json::parse(R"({"suggestions":[]})");
    withDiagnostics["diagnostics"] = json::parse(fullMetadataJson);
    // 7 is above the upper bound of 2 attempts, so the decoded value is present but fails valid().
    withDiagnostics["diagnostics"]["attempts"] = 7;
    const auto decoded = json::decode<GeneratedReplies>(withDiagnostics);
    // Stops the test here if the optional is empty, because the next check dereferences it.
    ASSERT_TRUE(decoded.diagnostics);
    EXPECT_FALSE(decoded.diagnostics->valid());

    EXPECT_THROW(json::decodeFromBytes<GeneratedReplies>(R"({"diagnostics":null})"), json::JsonError);
}

TEST(LocalModelReadiness, ComparesUnavailableByReasonAndLabelsEachState)
{
    using enum PrivateAIErrorCase;
    EXPECT_EQ(LocalModelReadiness::unavailable(busy), LocalModelReadiness::unavailable(busy));
    // The reason is part of equality: two unavailable states match only when their reasons match.
    // The two ready states also differ from each other, although isReady() is true for both.
    EXPECT_NE(LocalModelReadiness::unavailable(busy), LocalModelReadiness::unavailable(timedOut));
    EXPECT_NE(LocalModelReadiness::unavailable(busy), LocalModelReadiness::ready());
    EXPECT_NE(LocalModelReadiness::ready(), LocalModelReadiness::cloudReady());

    EXPECT_FALSE(LocalModelReadiness::unavailable(incompatible).isReady());
    EXPECT_TRUE(LocalModelReadiness::ready().isReady());
    EXPECT_TRUE(LocalModelReadiness::cloudReady().isReady());
    EXPECT_EQ(LocalModelReadiness::unavailable(incompatible).label(),
              u"Private AI needs a compatible Apple Silicon Mac with macOS 26 or later."_s);
    EXPECT_EQ(LocalModelReadiness::ready().label(), u"Private AI is ready on your computer."_s);
    EXPECT_EQ(LocalModelReadiness::cloudReady().label(), u"Cloud AI is ready."_s);
}

TEST(ReplyEngine, ReadinessWithoutLanguageAsksForNoLanguage)
{
    // Answers by language, so the default readiness shows which language it asked.
    test::ScriptedReplyEngine engine;
    engine.readinessFor = [](const std::optional<QString>& language) {
        return language ? LocalModelReadiness::ready()
                        : LocalModelReadiness::unavailable(PrivateAIErrorCase::unsupportedLanguage);
    };
    // If the call without an argument filled in some language, the script would answer ready, and
    // both of these checks would fail.
    EXPECT_EQ(engine.readiness(), engine.readiness(std::nullopt));
    EXPECT_NE(engine.readiness(), engine.readiness(u"en"_s));
}
