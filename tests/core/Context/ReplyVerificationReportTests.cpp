/*
 * Checks how a ReplyVerificationReport derives its state, title, review notes and permission for
 * automatic use from its claims, warnings and coverage flag, and also its JSON form and its tie to
 * one exact text. The reports are built by hand from small helpers, so no verification runs here.
 * One precedence underlies the results: anything that needs review outweighs missing information,
 * which outweighs ready.
 */
#include "ScrivlaCore/Context/ReplyVerificationReport.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using State = ReplyVerificationReport::State;
using Verdict = ReplyVerificationReport::Verdict;
using Claim = ReplyVerificationReport::Claim;
using Evidence = ReplyVerificationReport::Evidence;

// Verdict and removal are the parts that vary. The id is always 0, so two claims made with the
// same arguments compare equal, which the attention test relies on.
Claim claim(Verdict verdict, bool removed = false)
{
    // The fields are filled by position. Sentence, category and reason are strings alike, so
    // swapping two of them would still compile.
    return {0, u"The parcel left on Monday."_s, u"Completed business action"_s, verdict, u"No source confirms it."_s, {},
            removed};
}

// Fills every part of a report so the JSON tests meet each shape: evidence with and without a
// date, a claim without evidence, a removed claim, a warning and the coverage flag.
ReplyVerificationReport sampleReport()
{
    // A fixed time in whole seconds keeps the round-trip comparison independent of the clock and
    // of fractions of a second.
    const QDateTime checked = QDateTime::fromSecsSinceEpoch(1'772'000'000, Qt::UTC);
    Claim first = claim(Verdict::contradicted);
    first.evidence = {{u"doc-1"_s, u"Price list"_s, u"Total: 120 EUR"_s, checked.addDays(-3)},
                      {u"doc-2"_s, u"Capture"_s, u"Total: 140 EUR"_s, std::nullopt}};
    Claim second = claim(Verdict::unverifiable, true);
    // Claims from the helper share id 0, so the second needs its own.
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
    // The rows fix the precedence. A contradicted claim, a warning or limited coverage gives
    // needsReview; failing those, an unverifiable claim gives missingInformation, even when it was
    // removed; the rest, including a report with no claims, is ready.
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
    // The supported claim drops out and the removed one stays. The order is that of the report,
    // not of severity: the contradicted claim still comes last.
    EXPECT_EQ(report.attention(), (QList<Claim>{claim(Verdict::unverifiable, true), claim(Verdict::contradicted)}));
}

TEST(ReplyVerificationReport, JsonRoundTripsWithTheFieldNamesAsKeys)
{
    const ReplyVerificationReport report = sampleReport();
    const json::Json encoded = json::encode(report);

    std::vector<std::string> keys;
    // The walk follows the stored order, so the comparison fixes the order of the keys too. A JSON
    // type that sorts its keys would put checkedAt before textDigest and fail.
    for (const auto& [key, value] : encoded.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"textDigest", "checkedAt", "claims", "contextWarnings", "coverageLimited"}));
    EXPECT_EQ(encoded["claims"][0]["verdict"], "contradicted");
    // Dated evidence has four keys. The undated one leaves savedAt out instead of writing null,
    // and decoding must turn the absent key back into an empty optional for the final comparison
    // to hold.
    EXPECT_EQ(encoded["claims"][0]["evidence"][0].size(), 4u);
    EXPECT_FALSE(encoded["claims"][0]["evidence"][1].contains("savedAt"));
    EXPECT_EQ(json::decode<ReplyVerificationReport>(encoded), report);
}

TEST(ReplyVerificationReport, ReadingFailsOnMissingKeysAndUnknownNames)
{
    const json::Json valid = json::encode(sampleReport());
    // One defect per entry: a missing claim key, an unknown verdict, a missing report key,
    // incomplete evidence and a number in place of a string. Evidence without a date still has
    // three keys, so the two given here are one too few.
    const std::function<void(json::Json&)> damages[] = {
        [](json::Json& v) { v["claims"][0].erase("removed"); },
        [](json::Json& v) { v["claims"][0]["verdict"] = "maybe"; },
        [](json::Json& v) { v.erase("coverageLimited"); },
        [](json::Json& v) { v["claims"][1]["evidence"] = json::Json::array({{{"sourceID", "x"}, {"name", "y"}}}); },
        [](json::Json& v) { v["textDigest"] = 5; },
    };
    for (const auto& damage : damages) {
        // Every damage starts from a new copy; otherwise an earlier defect would cause the later
        // throws.
        json::Json value = valid;
        damage(value);
        EXPECT_THROW(json::decode<ReplyVerificationReport>(value), json::JsonError) << value.dump();
    }
    // Names are matched with their case, and an unknown one gives an empty optional here, while
    // the JSON reader throws for it.
    EXPECT_EQ(fromRawValue<State>(u"needsReview"_s), State::needsReview);
    EXPECT_EQ(fromRawValue<State>(u"NeedsReview"_s), std::nullopt);
    EXPECT_EQ(fromRawValue<Verdict>(u"unverifiable"_s), Verdict::unverifiable);
}

TEST(ReplyVerificationReport, TitlesAndAutomaticUse)
{
    // Coverage is fixed to unlimited, so the results below follow from claims and warnings alone.
    const auto report = [](QList<Claim> claims, QList<QString> warnings = {}) {
        return ReplyVerificationReport{u"digest"_s, QDateTime::currentDateTimeUtc(), std::move(claims), std::move(warnings),
                                       false};
    };
    // Nothing to check counts as ready, and automatic use is allowed. A single unverifiable claim
    // or a single warning is enough to withdraw it.
    EXPECT_EQ(report({}).title(), u"Ready"_s);
    EXPECT_TRUE(report({}).allowsAutomaticUse());
    EXPECT_TRUE(report({}).reviewNotes().isEmpty());
    EXPECT_TRUE(report({claim(Verdict::supported)}).reviewNotes().isEmpty());
    EXPECT_EQ(report({claim(Verdict::unverifiable)}).title(), u"Missing information"_s);
    EXPECT_FALSE(report({claim(Verdict::unverifiable)}).allowsAutomaticUse());
    EXPECT_EQ(report({}, {u"Old capture."_s}).title(), u"Needs review"_s);
    EXPECT_FALSE(report({}, {u"Old capture."_s}).allowsAutomaticUse());
}

TEST(ReplyVerificationReport, ReviewNotes)
{
    const auto withReason = [](Verdict verdict, const QString& category, const QString& reason, bool removed = false) {
        return Claim{0, u"Sentence."_s, category, verdict, reason, {}, removed};
    };
    // The note is picked by this reason text, so its wording has to agree with what reviewNotes
    // looks for; with another reason an unverifiable claim gets the general note of the last row.
    const QString snapshot = u"Only an older snapshot supports this status. Confirm that it is still current."_s;
    // The first two rows carry the snapshot reason as well and so show the precedence: removal
    // comes before contradiction, and contradiction before the reason.
    const struct {
        const char* name;
        Claim claim;
        QString note;
    } rows[] = {
        {"removed", withReason(Verdict::contradicted, u"Amount"_s, snapshot, true),
         u"Amount: unsupported wording was left out of the draft."_s},
        {"contradicted", withReason(Verdict::contradicted, u"Amount"_s, snapshot),
         u"Amount: the available sources disagree."_s},
        {"older snapshot", withReason(Verdict::unverifiable, u"Shipment status"_s, snapshot),
         u"Shipment status: confirm that the saved status is still current."_s},
        {"otherwise", withReason(Verdict::unverifiable, u"Identifier"_s, u"No source names it."_s),
         u"Identifier: no reliable confirmation was found."_s},
    };
    for (const auto& row : rows) {
        const ReplyVerificationReport report{u"d"_s, QDateTime::currentDateTimeUtc(), {row.claim}, {}, false};
        EXPECT_EQ(report.reviewNotes(), QList<QString>{row.note}) << row.name;
    }

    const QString coverage = u"Some wording is outside the local factual checker\u2019s coverage."_s;
    // Limited coverage gives its note even without a claim or a warning.
    const ReplyVerificationReport onlyCoverage{u"d"_s, QDateTime::currentDateTimeUtc(), {}, {}, true};
    EXPECT_EQ(onlyCoverage.reviewNotes(), QList<QString>{coverage});

    // Five entries and the flag shrink to three notes. The equal warnings merge, the two
    // unverifiable Amount claims merge although their reasons differ, and the supported claim adds
    // nothing. Warnings come first, then claims, then coverage.
    const ReplyVerificationReport repeated{
        u"d"_s,
        QDateTime::currentDateTimeUtc(),
        {withReason(Verdict::unverifiable, u"Amount"_s, u"a"_s), withReason(Verdict::supported, u"Amount"_s, u"b"_s),
         withReason(Verdict::unverifiable, u"Amount"_s, u"c"_s)},
        {u"Two documents disagree."_s, u"Two documents disagree."_s},
        true};
    EXPECT_EQ(repeated.reviewNotes(), (QList<QString>{u"Two documents disagree."_s,
                                                      u"Amount: no reliable confirmation was found."_s, coverage}));
}

TEST(ReplyVerificationReport, MatchesOnlyTheExactText)
{
    const QString text = u"Your parcel left on Monday."_s;
    const ReplyVerificationReport report{InboxPreDraftPolicy::digest(text), QDateTime::currentDateTimeUtc(), {}, {},
                                         false};
    // A SHA-256 digest has 32 bytes, so 64 hexadecimal digits.
    EXPECT_EQ(report.textDigest.size(), 64);
    EXPECT_TRUE(report.matches(text));
    // One trailing space is enough to break the match, so the text is not trimmed before hashing.
    EXPECT_FALSE(report.matches(text + u' '));
    // The well-known SHA-256 value of "abc" ties down the algorithm and the lower-case digits. The
    // checks above would still pass if digest and matches changed together.
    EXPECT_EQ(InboxPreDraftPolicy::digest(u"abc"_s), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
}
