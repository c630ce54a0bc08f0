/*
 * Plans which positions of a sent folder to read, and in what order, and merges each batch read
 * into the learning checkpoint. The plan is recomputed from the folder total, the goal and the
 * incremental flag, and `checked` is an index into it, so the same inputs must give the same
 * order. A caller takes a run from nextPositions, reads it and passes the result to accept, which
 * advances `checked` and may set a stop. While a stop is set accept refuses batches;
 * continueBudget clears the stops that allow resuming.
 */
#include "ToneSampling.h"

#include "LearningCheckpoint.h"
#include "MailHistoryError.h"
#include "PersonalWriting.h"
#include "ToneSampleBatch.h"

#include "ScrivlaCore/Library/LearningProtection.h"

#include "ScrivlaCore/Support/Json.h"

#include <cmath>
#include <set>
#include <unordered_set>

namespace scrivla {

QString rawValue(ToneSamplingStop stop)
{
    switch (stop) {
    case ToneSamplingStop::enoughExamples: return QStringLiteral("enoughExamples");
    case ToneSamplingStop::sampleLimit: return QStringLiteral("sampleLimit");
    case ToneSamplingStop::timeLimit: return QStringLiteral("timeLimit");
    case ToneSamplingStop::mailBusy: return QStringLiteral("mailBusy");
    case ToneSamplingStop::folderChanged: return QStringLiteral("folderChanged");
    case ToneSamplingStop::folderUnavailable: return QStringLiteral("folderUnavailable");
    }
    return {};
}

// The tag argument names the enum to produce, since overloads cannot differ by return type alone.
std::optional<ToneSamplingStop> fromRawValue(std::type_identity<ToneSamplingStop>, const QString& raw)
{
    return caseWithRawValue<ToneSamplingStop>(raw);
}

QString explanation(ToneSamplingStop stop)
{
    switch (stop) {
    case ToneSamplingStop::enoughExamples:
        return QStringLiteral("Enough examples to suggest your tone.");
    case ToneSamplingStop::sampleLimit:
        return QStringLiteral("Reached the small-sample limit; this was not a full mailbox scan.");
    case ToneSamplingStop::timeLimit:
        return QStringLiteral("Stopped at the time limit to keep setup quick. Try again later for more examples.");
    case ToneSamplingStop::mailBusy:
        return QStringLiteral("Mail was slow to respond. Any usable examples are saved; try again when Mail finishes "
                              "syncing.");
    case ToneSamplingStop::folderChanged:
        return QStringLiteral("The folder changed during sampling. Any usable examples are saved; try again to "
                              "refresh.");
    case ToneSamplingStop::folderUnavailable:
        return QStringLiteral("This saved Sent folder is unavailable. Refresh accounts & folders, then check Change "
                              "folder for this account.");
    }
    return {};
}

// A goal other than the default allows four positions per wanted example: 500 gives 2,000.
qint64 ToneSamplingState::maximumChecks() const
{
    return !goal || *goal == defaultTarget ? defaultMaximumChecks : *goal * 4;
}

bool ToneSamplingState::valid() const
{
    if (goal && (*goal < 1 || *goal > 1'000))
        return false;
    // Mail counts a folder's messages in 32 bits: a larger stored total is
    // damage, and the position arithmetic below is only sound within that.
    if (total < 0 || total > mostMessages || checked < 0)
        return false;
    // The finite test is needed because comparisons with NaN are false, so NaN would pass both
    // range checks.
    if (!std::isfinite(elapsed) || elapsed < 0 || elapsed >= 86'400)
        return false;
    if (batchSize && (*batchSize < 1 || *batchSize > 12))
        return false;
    // Tested last, because positions() is built from the total and goal checked above. It keeps
    // the index used in nextPositions within the list.
    return checked <= qint64(positions().size());
}

std::vector<qint64> ToneSamplingState::positions() const
{
    std::vector<qint64> result;
    if (total < 1 || total > mostMessages)
        return result;
    if (total <= maximumChecks()) {
        result.reserve(std::size_t(total));
        for (qint64 position = 1; position <= total; ++position)
            result.push_back(position);
        return result;
    }
    std::unordered_set<qint64> seen;
    // Blocks are cut to 1…total; what is left empty or inverted adds nothing,
    // and a position met before keeps its first place.
    const auto block = [&](qint64 first, qint64 last) {
        for (qint64 position = std::max<qint64>(first, 1); position <= std::min(last, total); ++position)
            if (seen.insert(position).second)
                result.push_back(position);
    };
    if (incremental.value_or(false)) {
        // Pairs of blocks work inwards from both ends. For 1,000 mails they are 1–12, 989–1000,
        // 13–24, 977–988 and so on for ten rounds, at most 240 positions.
        for (qint64 k = 0; k < 10; ++k) {
            block(12 * k + 1, 12 * k + 12);
            block(std::max<qint64>(1, total - 11 - 12 * k), total - 12 * k);
        }
    } else if (!goal || *goal <= defaultTarget) {
        for (qint64 i = 0; i < 6; ++i) {
            block(12 * i + 1, 12 * i + 12);
            block(total - 11 - 12 * i, total - 12 * i);
        }
        // After 72 positions at each end, eight blocks spread over the middle. For 1,000 mails
        // they start at 73, 193 and so on up to 917; that last one ends at 928, just before the 72
        // at the end.
        for (qint64 m = 0; m < 8; ++m) {
            const qint64 start = 73 + ((total - 156) * m) / 7;
            block(start, start + 11);
        }
    } else {
        // Each block of 12 positions stands for 3 wanted mails, in line with the four positions
        // per example in maximumChecks. A goal of 300 handled here makes 100 blocks; with 10,000
        // mails the first starts at 1 and the last at 9,989, ending on the final mail. With a
        // single block the spacing would divide by zero, hence the test on n.
        const qint64 n = *goal / 3;
        for (qint64 k = 0; k < n; ++k) {
            const qint64 start = n > 1 ? 1 + ((total - 12) * k) / (n - 1) : 1;
            block(start, start + 11);
        }
    }
    return result;
}

std::vector<qint64> ToneSamplingState::nextPositions() const
{
    if (!valid())
        return {};
    const std::vector<qint64> all = positions();
    std::vector<qint64> run;
    const qint64 size = batchSize.value_or(defaultBatchSize);
    for (auto at = all.begin() + checked; at != all.end() && qint64(run.size()) < size; ++at) {
        // A run stops at a gap, so it is one unbroken ascending range even when shorter than the
        // batch size. With 1,000 mails, the default plan and 10 checked, it is 11 and 12, since
        // the plan then jumps to 989.
        if (!run.empty() && *at != run.front() + qint64(run.size()))
            break;
        run.push_back(*at);
    }
    return run;
}

bool ToneSamplingState::canGatherMore() const
{
    // Reading can resume only from these two stops, and only while planned positions remain.
    return (stop == ToneSamplingStop::timeLimit || stop == ToneSamplingStop::mailBusy)
        && checked < qint64(positions().size());
}

bool ToneSamplingState::continueBudget()
{
    if (!canGatherMore())
        return false;
    // `checked` is kept, so the next run starts where the last one ended, with a fresh time
    // budget.
    elapsed = 0;
    stop.reset();
    return true;
}

json::Json ToneSamplingState::toJson() const
{
    return json::ObjectWriter()
        .set("total", total)
        .set("checked", checked)
        .set("elapsed", elapsed)
        .setOptional("stop", stop)
        .setOptional("batchSize", batchSize)
        .setOptional("goal", goal)
        .setOptional("incremental", incremental)
        .take();
}

// Ranges are not checked here; nextPositions and accept call valid() before they use the state.
ToneSamplingState ToneSamplingState::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    ToneSamplingState state(reader.required<qint64>("total"));
    state.checked = reader.required<qint64>("checked");
    state.elapsed = reader.required<double>("elapsed");
    state.stop = reader.optional<ToneSamplingStop>("stop");
    state.batchSize = reader.optional<qint64>("batchSize");
    state.goal = reader.optional<qint64>("goal");
    state.incremental = reader.optional<bool>("incremental");
    return state;
}

// Validates the batch, merges it and decides whether to stop. A refused batch throws and leaves
// both this state and the checkpoint as they were.
void ToneSamplingState::accept(const ToneSampleBatch& batch, double elapsed, LearningCheckpoint& checkpoint,
                               const ToneSampleMerge& merge)
{
    const auto refuse = [] { throw MailHistoryError(MailHistoryError::Case::invalidResponse); };
    if (!valid() || stop)
        refuse();
    // Ties the batch to the run nextPositions offers; when no positions remain, that run is empty
    // and the batch is refused.
    if (batch.checked < 1 || batch.checked > qint64(nextPositions().size()))
        refuse();
    if (qint64(batch.samples.size()) > batch.checked)
        refuse();
    std::set<int> batchIDs;
    for (const SentMailSample& sample : batch.samples)
        if (sample.id < 1 || !batchIDs.insert(sample.id).second)
            refuse();
    if (!std::isfinite(elapsed) || elapsed < 0)
        refuse();

    // Changes go to copies, assigned once everything is merged.
    LearningCheckpoint next = checkpoint;
    std::unordered_set<int> knownIDs(next.ids.begin(), next.ids.end());
    std::unordered_set<QString> digests;
    std::unordered_set<QString> keyDigests;
    for (const StyleObservation& observation : next.observations) {
        digests.insert(observation.digest);
        if (observation.messageKeyDigest)
            keyDigests.insert(*observation.messageKeyDigest);
    }
    std::unordered_set<QString> exampleDigests;
    if (next.examples)
        for (const HistoricalWritingExample& example : *next.examples)
            exampleDigests.insert(example.digest);
    const bool fingerprinted = next.generatedFingerprints && !next.generatedFingerprints->empty();

    for (const SentMailSample& sample : batch.samples) {
        // The id is recorded before the filters below, so a mail they refuse is not examined again
        // and still counts as processed.
        if (!knownIDs.insert(sample.id).second)
            continue;
        next.ids.push_back(sample.id);
        if (fingerprinted) {
            const GeneratedWritingFingerprint fingerprint = GeneratedWritingFingerprint::of(sample.text);
            if (std::ranges::any_of(*next.generatedFingerprints, [&](const GeneratedWritingFingerprint& generated) {
                    return generated.matches(fingerprint);
                }))
                continue;
        }
        // Continuing instead of leaving the loop lets the remaining ids be recorded.
        if (qint64(next.observations.size()) >= target())
            continue;
        std::optional<StyleObservation> observation =
            StyleObservation::analyze(sample, next.folder, next.window, merge.now, merge.analyzers);
        if (!observation)
            continue;
        // Mails with a message key are duplicates if the key repeats, and from 26 words on also if
        // the text repeats. Without a key the text alone decides.
        if (observation->messageKeyDigest) {
            if (!keyDigests.insert(*observation->messageKeyDigest).second)
                continue;
            // Short replies with their own message keys may repeat their text.
            if (observation->words > 25 && !digests.insert(observation->digest).second)
                continue;
        } else if (!digests.insert(observation->digest).second) {
            continue;
        }
        if (sample.recipients.size() == 1 && merge.protection)
            observation->recipientKey = merge.protection->recipientKey(sample.recipients.front());
        next.observations.push_back(*observation);
        // A repeated short reply may add a second observation, but a text already among the
        // excerpts is not stored twice.
        if (merge.keepExamples) {
            if (!next.examples)
                next.examples.emplace();
            // Without a tagger for the mail's language its names could not
            // be taken out: no excerpt is kept.
            const std::unique_ptr<platform::NameTagger> tagger
                = merge.nameTaggers && observation->language && !exampleDigests.contains(observation->digest)
                ? merge.nameTaggers->makeTagger(*observation->language)
                : nullptr;
            if (tagger) {
                HistoricalWritingExample example = PersonalWriting::example(sample, *observation, tagger.get());
                // An excerpt the learning state could not hold (a language
                // code over 3 characters, a text still too long) stays out;
                // the observation counts all the same.
                if (example.valid()) {
                    exampleDigests.insert(observation->digest);
                    next.examples->push_back(std::move(example));
                }
            }
        }
    }
    next.processed = qint64(next.ids.size());

    ToneSamplingState state = *this;
    state.checked += batch.checked;
    // The parameter hides the member of the same name: this adds the time of this read to the
    // total so far.
    state.elapsed += elapsed;
    // The order sets the reported reason: a batch that uses up both the positions and the time
    // reports sampleLimit, so canGatherMore does not offer to resume.
    if (qint64(next.observations.size()) >= state.target())
        state.stop = ToneSamplingStop::enoughExamples;
    else if (state.checked >= qint64(state.positions().size()))
        state.stop = ToneSamplingStop::sampleLimit;
    else if (state.elapsed >= secondsPerAccount)
        state.stop = ToneSamplingStop::timeLimit;

    // The originals are untouched up to here, so an exception from analysis or tagging cannot
    // leave a half-merged checkpoint.
    checkpoint = std::move(next);
    *this = state;
}

} // namespace scrivla
