/*
 * Carries a scan through its message ids and turns what it gathered into a style. accept() is
 * called once for each id in order, with processed as the cursor, and style() summarizes the
 * observations kept so far. fromJson() restores the fields without judging them as a whole, so
 * code that loads a checkpoint has to ask valid() before using it.
 */
#include "LearningCheckpoint.h"

#include "ScrivlaCore/Support/Json.h"

#include <algorithm>
#include <unordered_set>

namespace scrivla {

LearningCheckpoint::LearningCheckpoint(MailFolder folder, HistoryWindow window, QDateTime startedAt,
                                       std::vector<int> ids)
    : folder(std::move(folder)), window(window), startedAt(std::move(startedAt)), ids(std::move(ids))
{
    // Sorting comes first because unique() removes only neighbouring duplicates: 7, 3, 7 becomes
    // 3, 7. The members need this-> since the parameter of the same name hides them and has been
    // moved from.
    std::ranges::sort(this->ids);
    const auto [end, last] = std::ranges::unique(this->ids);
    this->ids.erase(end, last);
}

bool LearningCheckpoint::valid() const
{
    // A handled id yields at most one observation, so observations can never outnumber processed,
    // nor processed the ids.
    if (version != currentVersion || ids.size() > maximumIDs || processed < 0 || processed > qint64(ids.size())
        || qint64(observations.size()) > processed)
        return false;
    // Only distinctness is checked here; ids in another order than ascending still pass.
    std::unordered_set<int> seen;
    seen.reserve(ids.size());
    for (const int id : ids)
        if (!seen.insert(id).second)
            return false;
    // Counts of one text can be no larger than the text: sums of them stay far
    // from overflow, and no count is negative.
    const auto within = [](qint64 count, qint64 least) {
        return count >= least && count <= StyleObservation::maximumTextLength;
    };
    // Absent body figures are replaced by the least value allowed, so they pass.
    return std::ranges::all_of(observations, [&within](const StyleObservation& observation) {
        return within(observation.words, 1) && within(observation.sentences, 1) && within(observation.paragraphs, 1)
            && within(observation.bodyWords.value_or(0), 0) && within(observation.bodySentences.value_or(1), 1);
    });
}

void LearningCheckpoint::accept(const std::optional<SentMailSample>& sample, const QDateTime& now,
                                const StyleAnalyzers& analyzers)
{
    if (processed >= qint64(ids.size()))
        return;
    const int next = ids[std::size_t(processed)];
    // The cursor moves before anything can be turned down, so a failed read or an unusable mail is
    // not tried again. With ids 3 and 7, a missing mail 3 and a usable mail 7 end with processed
    // 2, one observation and skipped() 1.
    ++processed;
    // A sample with another id is dropped but still uses up the turn of the expected one.
    if (!sample || sample->id != next)
        return;
    std::optional<StyleObservation> observation = StyleObservation::analyze(*sample, folder, window, now, analyzers);
    // A repeated text would otherwise count twice in the averages and shares.
    if (observation && std::ranges::none_of(observations, [&](const StyleObservation& kept) {
            return kept.digest == observation->digest;
        }))
        observations.push_back(std::move(*observation));
}

LearnedStyle LearningCheckpoint::style(const QDateTime& now, const QTimeZone& zone) const
{
    // Observations outside the period stay stored and are only left out here, so a later now can
    // bring the style below the count that ready() asks for.
    const WindowPeriod period(window, now, zone);
    std::vector<StyleObservation> inPeriod;
    for (const StyleObservation& observation : observations)
        if (period.contains(observation.date))
            inPeriod.push_back(observation);
    return LearnedStyle(inPeriod);
}

// These key names are the saved format, and fromJson() must read the same ones.
json::Json LearningCheckpoint::toJson() const
{
    return json::ObjectWriter()
        .set("version", version)
        .set("folder", folder)
        .set("window", window)
        .set("startedAt", startedAt)
        .set("ids", ids)
        .set("processed", processed)
        .set("observations", observations)
        .setOptional("completedAt", completedAt)
        .setOptional("sampling", sampling)
        .setOptional("examples", examples)
        .setOptional("generatedFingerprints", generatedFingerprints)
        .setOptional("feedback", feedback)
        .take();
}

LearningCheckpoint LearningCheckpoint::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    LearningCheckpoint checkpoint;
    // The version is taken as found; valid() is what turns down one other than currentVersion.
    checkpoint.version = reader.required<qint64>("version");
    checkpoint.folder = reader.required<MailFolder>("folder");
    checkpoint.window = reader.required<HistoryWindow>("window");
    checkpoint.startedAt = reader.required<QDateTime>("startedAt");
    checkpoint.ids = reader.required<std::vector<int>>("ids");
    checkpoint.processed = reader.required<qint64>("processed");
    checkpoint.observations = reader.required<std::vector<StyleObservation>>("observations");
    checkpoint.completedAt = reader.optional<QDateTime>("completedAt");
    checkpoint.sampling = reader.optional<ToneSamplingState>("sampling");
    checkpoint.examples = reader.optional<std::vector<HistoricalWritingExample>>("examples");
    checkpoint.generatedFingerprints = reader.optional<std::vector<GeneratedWritingFingerprint>>("generatedFingerprints");
    checkpoint.feedback = reader.optional<std::map<QString, qint64>>("feedback");
    return checkpoint;
}

} // namespace scrivla
