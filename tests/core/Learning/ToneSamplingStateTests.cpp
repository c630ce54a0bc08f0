/*
 * Checks the sampling state on its own: which mail positions it plans to read, in what order, and
 * when it may go on. The plan is a list of blocks of neighbouring positions, and the checked count
 * is an index into that list, so the next batch follows from the two together. The tests compress
 * plans into runs to compare them. The rest covers the limits on each field, the stops that allow
 * another attempt, and the JSON form.
 */
#include "ScrivlaCore/Learning/ToneSampling.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

#include <set>

using namespace scrivla;

namespace {

using Blocks = std::vector<std::pair<qint64, qint64>>;

// The positions as runs of consecutive numbers.
Blocks runsOf(const std::vector<qint64>& positions)
{
    // Order is kept and only direct successors are joined: 1, 2, 3, 9 gives {1, 3} and {9, 9}. Two
    // planned blocks that happen to touch therefore show as one run.
    Blocks runs;
    for (const qint64 position : positions) {
        if (!runs.empty() && runs.back().second + 1 == position)
            runs.back().second = position;
        else
            runs.emplace_back(position, position);
    }
    return runs;
}

// The incremental field is set only when asked for, so it otherwise keeps the default of a new
// state.
ToneSamplingState state(qint64 total, std::optional<qint64> goal = {}, bool incremental = false)
{
    ToneSamplingState value(total);
    value.goal = goal;
    if (incremental)
        value.incremental = true;
    return value;
}

} // namespace

TEST(ToneSamplingState, Positions)
{
    EXPECT_TRUE(state(0).positions().empty());
    EXPECT_TRUE(state(0).nextPositions().empty());
    // Up to 240 mails are all read, in plain order.
    EXPECT_EQ(runsOf(state(240).positions()), (Blocks{{1, 240}}));

    // One mail more, and the plan becomes 20 blocks of 12. Twelve alternate between the two ends,
    // covering 72 positions on each side. The other eight spread over 73 to 169, which is 97
    // positions for 96 places, so 157 is left out and the first seven blocks join into 73 to 156.
    EXPECT_EQ(runsOf(state(241).positions()),
              (Blocks{{1, 12},    {230, 241}, {13, 24},   {218, 229}, {25, 36},   {206, 217}, {37, 48},
                      {194, 205}, {49, 60},   {182, 193}, {61, 72},   {170, 181}, {73, 156}, {158, 169}}));
    EXPECT_EQ(state(241).positions().size(), 240u);

    // The same plan in a larger folder. The eight middle blocks start between 73 and 917, 844 / 7
    // or about 120.57 apart and rounded down: 193, 314, 434 and so on.
    EXPECT_EQ(runsOf(state(1000).positions()),
              (Blocks{{1, 12},    {989, 1000}, {13, 24},   {977, 988}, {25, 36},   {965, 976}, {37, 48},
                      {953, 964}, {49, 60},    {941, 952}, {61, 72},   {929, 940}, {73, 84},   {193, 204},
                      {314, 325}, {434, 445},  {555, 566}, {675, 686}, {796, 807}, {917, 928}}));
    EXPECT_EQ(runsOf(state(1000, 500).positions()), (Blocks{{1, 1000}}));

    // A goal of 500 reads more: 166 blocks, or 1992 positions, spread evenly over the folder.
    // Starts run from 1 to 4989, 4988 / 165 or about 30.2 apart, so the second block begins at 31.
    const std::vector<qint64> deep = state(5000, 500).positions();
    EXPECT_EQ(deep.size(), 166u * 12);
    EXPECT_EQ((std::vector(deep.begin(), deep.begin() + 13)),
              (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 31}));
    EXPECT_EQ(deep.back(), 5000);
    EXPECT_EQ(deep[deep.size() - 12], 4989);

    // An incremental run alternates between the ends for all 20 blocks and never samples the
    // middle. The tenth block from the front starts at 9 * 12 + 1 = 109, and the tenth from the
    // back at 5000 - 120 + 1 = 4881.
    const Blocks incremental = runsOf(state(5000, std::nullopt, true).positions());
    ASSERT_EQ(incremental.size(), 20u);
    EXPECT_EQ(incremental[0], (std::pair<qint64, qint64>{1, 12}));
    EXPECT_EQ(incremental[1], (std::pair<qint64, qint64>{4989, 5000}));
    EXPECT_EQ(incremental[3], (std::pair<qint64, qint64>{4977, 4988}));
    EXPECT_EQ(incremental[18], (std::pair<qint64, qint64>{109, 120}));
    EXPECT_EQ(incremental[19], (std::pair<qint64, qint64>{4881, 4892}));

    // Small goals over small folders stay inside the folder, without repeats.
    for (const qint64 total : {15, 30, 45, 100}) {
        for (const bool incrementalRun : {false, true}) {
            const std::vector<qint64> positions = state(total, 10, incrementalRun).positions();
            // A set drops duplicates, so equal sizes prove that no position is planned twice.
            EXPECT_EQ(std::set(positions.begin(), positions.end()).size(), positions.size()) << total;
            for (const qint64 position : positions)
                EXPECT_TRUE(position >= 1 && position <= total) << total << " " << position;
        }
    }
}

TEST(ToneSamplingState, NextPositions)
{
    ToneSamplingState value = state(1000);
    EXPECT_EQ(runsOf(value.nextPositions()), (Blocks{{1, 12}}));
    // Twelve are done, so the next batch starts at index 12 of the plan, which is position 989 and
    // not 13.
    value.checked = 12;
    EXPECT_EQ(runsOf(value.nextPositions()), (Blocks{{989, 1000}}));
    // A batch does not run across a gap: 5 are allowed, but after 11 and 12 the plan jumps to 989,
    // so only two are returned.
    value.checked = 10;
    value.batchSize = 5;
    EXPECT_EQ(value.nextPositions(), (std::vector<qint64>{11, 12}));
    // The plan for 1000 mails holds 240 positions, so a count of 241 cannot be right, and an
    // invalid state offers nothing to read.
    value.checked = 241;
    EXPECT_FALSE(value.valid());
    EXPECT_TRUE(value.nextPositions().empty());
}

TEST(ToneSamplingState, ValidityStopsAndFurtherAttempts)
{
    // Each row changes one field of a valid state. Negative zero passes because it compares equal
    // to zero. The total may be as large as a signed 32-bit count but no larger.
    const struct {
        const char* name;
        void (*change)(ToneSamplingState&);
        bool valid;
    } validity[] = {
        {"plain", [](ToneSamplingState&) {}, true},
        {"goal 0", [](ToneSamplingState& s) { s.goal = 0; }, false},
        {"goal 1001", [](ToneSamplingState& s) { s.goal = 1001; }, false},
        {"negative zero elapsed", [](ToneSamplingState& s) { s.elapsed = -0.0; }, true},
        {"negative elapsed", [](ToneSamplingState& s) { s.elapsed = -1; }, false},
        {"a day elapsed", [](ToneSamplingState& s) { s.elapsed = 86'400; }, false},
        {"batch 13", [](ToneSamplingState& s) { s.batchSize = 13; }, false},
        {"negative total", [](ToneSamplingState& s) { s.total = -1; }, false},
        {"the largest count Mail reports", [](ToneSamplingState& s) { s.total = INT32_MAX; }, true},
        {"a total past Mail's count", [](ToneSamplingState& s) { s.total = qint64(INT32_MAX) + 1; }, false},
        {"the largest total", [](ToneSamplingState& s) { s.total = INT64_MAX; }, false},
    };
    for (const auto& entry : validity) {
        ToneSamplingState value = state(500);
        entry.change(value);
        EXPECT_EQ(value.valid(), entry.valid) << entry.name;
    }

    // Going through every stop makes a newly added one take part in the test without further work.
    for (const ToneSamplingStop stop : allCases<ToneSamplingStop>()) {
        ToneSamplingState value = state(1000);
        // 100 of 240 positions are read, so some remain and only the kind of stop decides whether
        // more can be gathered.
        value.checked = 100;
        value.elapsed = 46;
        value.stop = stop;
        const bool further = stop == ToneSamplingStop::timeLimit || stop == ToneSamplingStop::mailBusy;
        EXPECT_TRUE(value.valid());
        EXPECT_EQ(value.canGatherMore(), further) << rawValue(stop).toStdString();
        const ToneSamplingState before = value;
        // A granted budget clears the time and the stop but keeps the checked count, so reading
        // resumes where it left off. A refused one must leave the state untouched.
        EXPECT_EQ(value.continueBudget(), further);
        if (further) {
            EXPECT_EQ(value.elapsed, 0);
            EXPECT_EQ(value.stop, std::nullopt);
            EXPECT_EQ(value.checked, 100);
        } else {
            EXPECT_EQ(value, before);
        }
        EXPECT_FALSE(explanation(stop).isEmpty());
    }
    // No positions left: no further attempt.
    ToneSamplingState done = state(100);
    done.checked = 100;
    done.stop = ToneSamplingStop::timeLimit;
    EXPECT_FALSE(done.canGatherMore());
    EXPECT_EQ(explanation(ToneSamplingStop::timeLimit),
              QStringLiteral("Stopped at the time limit to keep setup quick. Try again later for more examples."));
}

TEST(ToneSamplingState, CodedForm)
{
    ToneSamplingState value = state(1000, 500, true);
    value.checked = 24;
    value.elapsed = 12.5;
    value.stop = ToneSamplingStop::mailBusy;
    value.batchSize = 6;
    // The comparison is by bytes, so the order of the keys matters as well as their values.
    EXPECT_EQ(json::serialize(value.toJson()),
              QByteArray(R"({"total":1000,"checked":24,"elapsed":12.5,"stop":"mailBusy","batchSize":6,"goal":500,)"
                         R"("incremental":true})"));
    EXPECT_EQ(ToneSamplingState::fromJson(value.toJson()), value);
    // Only these three fields are required; the others take the values of a new state.
    EXPECT_EQ(ToneSamplingState::fromJson(json::parse(R"({"total":3,"checked":0,"elapsed":0})")), state(3));
    for (const char* missing : {"total", "checked", "elapsed"}) {
        json::Json coded = value.toJson();
        coded.erase(missing);
        EXPECT_THROW(ToneSamplingState::fromJson(coded), json::JsonError) << missing;
    }
    json::Json unknownStop = value.toJson();
    // An unknown stop is an error and is not read as no stop, which would let sampling carry on.
    unknownStop["stop"] = "tired";
    EXPECT_THROW(ToneSamplingState::fromJson(unknownStop), json::JsonError);
}
