#pragma once
// A tone sample: a bounded read of one account's Sent folder. Instead of
// every message of the period, a fixed selection of folder positions is read
// in batches of at most 12, for about 45 seconds of work per attempt, until
// enough usable examples are held. `ToneSamplingState` is the progress of
// that run, stored in the folder's learning checkpoint; `ToneSamplingStop`
// why it stopped, with the sentence shown to the user.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace scrivla {

struct LearningCheckpoint;
class LearningProtection;
struct StyleAnalyzers;
struct ToneSampleBatch;

namespace platform {
class NameTaggerSession;
} // namespace platform

// What a batch is merged with besides the batch itself.
struct ToneSampleMerge {
    // The reference time of the learning period.
    QDateTime now;
    const StyleAnalyzers& analyzers;
    // Keys single recipients; none: no recipient keys.
    const LearningProtection* protection = nullptr;
    // The user allows keeping excerpts as writing examples.
    bool keepExamples = false;
    // Makes the tagger of each excerpt's language, whose names become
    // "[name]"; no excerpt is kept where none serves the language.
    platform::NameTaggerSession* nameTaggers = nullptr;
};

enum class ToneSamplingStop { enoughExamples, sampleLimit, timeLimit, mailBusy, folderChanged, folderUnavailable };
QString rawValue(ToneSamplingStop stop);
std::optional<ToneSamplingStop> fromRawValue(std::type_identity<ToneSamplingStop>, const QString& raw);
constexpr std::array<ToneSamplingStop, 6> allCases(std::type_identity<ToneSamplingStop>)
{
    return {ToneSamplingStop::enoughExamples, ToneSamplingStop::sampleLimit, ToneSamplingStop::timeLimit,
            ToneSamplingStop::mailBusy,       ToneSamplingStop::folderChanged, ToneSamplingStop::folderUnavailable};
}
QString explanation(ToneSamplingStop stop);

struct ToneSamplingState {
    // Usable examples wanted by default.
    static constexpr qint64 defaultTarget = 40;
    // Positions read at the default depth.
    static constexpr qint64 defaultMaximumChecks = 240;
    static constexpr double secondsPerAccount = 45.0;
    static constexpr qint64 defaultBatchSize = 12;

    // What Mail can report as a folder's message count.
    static constexpr qint64 mostMessages = std::numeric_limits<std::int32_t>::max();

    // The folder's message count when the run began, 0…`mostMessages`.
    qint64 total = 0;
    // Positions consumed over every attempt.
    qint64 checked = 0;
    // Seconds of work of the current attempt.
    double elapsed = 0;
    std::optional<ToneSamplingStop> stop;
    // Longest run of positions per batch, 1…12; absent: 12.
    std::optional<qint64> batchSize;
    // Usable examples wanted, 1…1,000; absent: 40.
    std::optional<qint64> goal;
    // The run refreshes an existing profile.
    std::optional<bool> incremental;

    explicit ToneSamplingState(qint64 total = 0) : total(total) {}

    qint64 target() const { return goal.value_or(defaultTarget); }
    // 240 at the default depth, else four per wanted example.
    qint64 maximumChecks() const;
    bool valid() const;
    // The distinct positions (from 1) this run may read, in reading order.
    std::vector<qint64> positions() const;
    // The next run of consecutive positions, at most `batchSize` long; empty
    // when the value is not valid or nothing is left.
    std::vector<qint64> nextPositions() const;
    // Stopped at the time limit or by a busy Mail, with positions left.
    bool canGatherMore() const;
    // Starts a further attempt when `canGatherMore`: elapsed 0, no stop.
    bool continueBudget();

    // Merges one batch that took `elapsed` seconds into `checkpoint`: each
    // new sample analysed and de-duplicated, the program's own replies and
    // everything past the goal only recorded as consumed; then decides the
    // stop. Throws `MailHistoryError::invalidResponse`, changing nothing,
    // for a batch that does not fit the next positions or a stopped run.
    void accept(const ToneSampleBatch& batch, double elapsed, LearningCheckpoint& checkpoint,
                const ToneSampleMerge& merge);

    bool operator==(const ToneSamplingState&) const = default;

    json::Json toJson() const;
    static ToneSamplingState fromJson(const json::Json& value);
};

} // namespace scrivla
