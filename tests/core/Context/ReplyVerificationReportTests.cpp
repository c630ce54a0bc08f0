#include "ScrivlaCore/Context/ReplyVerificationReport.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = ReplyVerificationReport::State;
using Verdict = ReplyVerificationReport::Verdict;
using Claim = ReplyVerificationReport::Claim;
using Evidence = ReplyVerificationReport::Evidence;

Claim claim(Verdict verdict, bool removed = false)
{
    return {0, u"The parcel left on Monday."_s, u"Completed business action"_s, verdict, u"No source confirms it."_s, {},
            removed};
}

ReplyVerificationReport sampleReport()
{
    const QDateTime checked = QDateTime::fromSecsSinceEpoch(1'772'000'000, Qt::UTC);
    Claim first = claim(Verdict::contradicted);
    first.evidence = {{u"doc-1"_s, u"Price list"_s, u"Total: 120 EUR"_s, checked.addDays(-3)},
                      {u"doc-2"_s, u"Capture"_s, u"Total: 140 EUR"_s, std::nullopt}};
    Claim second = claim(Verdict::unverifiable, true);
    second.id = 1;
    return {u"ab12"_s, checked, {first, second}, {u"Two documents disagree."_s}, true};
}

} // namespace

TEST(ReplyVerificationReport, StateFollowsTheFirstRuleThatApplies)
{
    struct Case {
        const char* name;
        QList<Claim> claims;
        QList<QString> warnings;
        bool coverageLimited;
        State expected;
    };
    const Case cases[] = {
        {"nothing to check", {}, {}, false, State::ready},
        {"only supported claims", {claim(Verdict::supported), claim(Verdict::supported)}, {}, false, State::ready},
        {"one unverifiable claim", {claim(Verdict::unverifiable)}, {}, false, State::missingInformation},
        {"a removed claim still counts", {claim(Verdict::unverifiable, true)}, {}, false, State::missingInformation},
        {"a contradicted claim", {claim(Verdict::contradicted)}, {}, false, State::needsReview},
        {"contradicted beats unverifiable", {claim(Verdict::unverifiable), claim(Verdict::contradicted)}, {}, false,
         State::needsReview},
        {"a context warning", {claim(Verdict::supported)}, {u"Old capture."_s}, false, State::needsReview},
        {"limited coverage", {}, {}, true, State::needsReview},
        {"limited coverage beats unverifiable", {claim(Verdict::unverifiable)}, {}, true, State::needsReview},
    };
    for (const Case& c : cases) {
        const ReplyVerificationReport report{u"digest"_s, QDateTime::currentDateTimeUtc(), c.claims, c.warnings,
                                             c.coverageLimited};
        EXPECT_EQ(report.state(), c.expected) << c.name;
    }
}

TEST(ReplyVerificationReport, AttentionKeepsUnsupportedClaimsInOrder)
{
    const ReplyVerificationReport report{
        {}, {}, {claim(Verdict::supported), claim(Verdict::unverifiable, true), claim(Verdict::contradicted)}, {}, false};
    EXPECT_EQ(report.attention(), (QList<Claim>{claim(Verdict::unverifiable, true), claim(Verdict::contradicted)}));
}

TEST(ReplyVerificationReport, JsonRoundTripsWithTheFieldNamesAsKeys)
{
    const ReplyVerificationReport report = sampleReport();
    const json::Json encoded = json::encode(report);

    std::vector<std::string> keys;
    for (const auto& [key, value] : encoded.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"textDigest", "checkedAt", "claims", "contextWarnings", "coverageLimited"}));
    EXPECT_EQ(encoded["claims"][0]["verdict"], "contradicted");
    EXPECT_EQ(encoded["claims"][0]["evidence"][0].size(), 4u);
    EXPECT_FALSE(encoded["claims"][0]["evidence"][1].contains("savedAt"));
    EXPECT_EQ(json::decode<ReplyVerificationReport>(encoded), report);
}

TEST(ReplyVerificationReport, ReadingFailsOnMissingKeysAndUnknownNames)
{
    const json::Json valid = json::encode(sampleReport());
    const std::function<void(json::Json&)> damages[] = {
        [](json::Json& v) { v["claims"][0].erase("removed"); },
        [](json::Json& v) { v["claims"][0]["verdict"] = "maybe"; },
        [](json::Json& v) { v.erase("coverageLimited"); },
        [](json::Json& v) { v["claims"][1]["evidence"] = json::Json::array({{{"sourceID", "x"}, {"name", "y"}}}); },
        [](json::Json& v) { v["textDigest"] = 5; },
    };
    for (const auto& damage : damages) {
        json::Json value = valid;
        damage(value);
        EXPECT_THROW(json::decode<ReplyVerificationReport>(value), json::JsonError) << value.dump();
    }
    EXPECT_EQ(fromRawValue<State>(u"needsReview"_s), State::needsReview);
    EXPECT_EQ(fromRawValue<State>(u"NeedsReview"_s), std::nullopt);
    EXPECT_EQ(fromRawValue<Verdict>(u"unverifiable"_s), Verdict::unverifiable);
}
