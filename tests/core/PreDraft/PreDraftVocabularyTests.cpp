/*
 * Covers the values that describe a message on its way to a draft: the stored names of the enums,
 * the classification and its cache key, and the queue job. An envelope is the common source, since
 * both the cache key and the job are derived from it. Enum names and JSON keys are a storage
 * format here, so renaming one breaks reading of what was written before. Range checks are kept
 * apart from decoding, as the classification test shows.
 */
#include "ScrivlaCore/PreDraft/InboxEnvelope.h"
#include "ScrivlaCore/PreDraft/InboxQueuedMessage.h"
#include "ScrivlaCore/PreDraft/PreDraftAutomationSettings.h"
#include "ScrivlaCore/PreDraft/PreDraftClassification.h"
#include "ScrivlaCore/PreDraft/PreDraftVocabulary.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Sends each value through its raw name and through JSON. Two values sharing one raw name would
// fail here, because that name can lead back to just one of them.
template <typename E, std::size_t N>
void expectRoundTrips(const std::array<E, N>& cases)
{
    for (const E value : cases) {
        EXPECT_EQ(fromRawValue<E>(rawValue(value)), value) << rawValue(value).toStdString();
        EXPECT_EQ(json::decode<E>(json::encode(value)), value);
    }
}

const PreDraftClassification typical{PreDraftCategory::support, PreDraftDisposition::generate,
                                     PreDraftReason::directedRequest, 0.92, 90, 25, false};

// Starts unread, so that the cache key test can switch it to read and see the key change.
InboxEnvelope sample()
{
    return {.accountID = u"acc"_s, .id = 3, .internetID = u"<m@x.org>"_s,
            .receivedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()),
            .sender = u"Bob <bob@example.com>"_s, .subject = u"Invoice"_s, .unread = true};
}

} // namespace

TEST(PreDraftVocabulary, RawValuesRoundTripAndUnknownOnesGiveNone)
{
    expectRoundTrips(allCases<PreDraftCategory>());
    expectRoundTrips(allCases<PreDraftStatus>());
    using D = PreDraftDisposition;
    // These values are listed by hand, unlike the two enums above that supply their own list, so a
    // newly added value is not covered until it is written here.
    expectRoundTrips(std::array{D::generate, D::skip, D::review});
    using R = PreDraftReason;
    expectRoundTrips(std::array{R::handled, R::excluded, R::noReplySender, R::mailingList, R::automaticResponse,
                                R::transaction, R::marketing, R::acknowledgement, R::explicitNoReply,
                                R::directedRequest, R::meaningfulQuestion, R::reportedProblem, R::semanticRequest,
                                R::uncertain, R::incomplete, R::filteringDisabled});
    using O = PreDraftOutcome;
    expectRoundTrips(std::array{O::classified, O::ready, O::factualGaps, O::newerMessage, O::answered,
                                O::sourceChanged, O::expired, O::requestFailed, O::interrupted, O::queueBusy,
                                O::unavailable});
    for (const R reason : {R::uncertain, R::incomplete})
        EXPECT_FALSE(explanation(reason).isEmpty());
    EXPECT_FALSE(explanation(O::requestFailed).isEmpty());

    EXPECT_EQ(fromRawValue<PreDraftCategory>(u"complaint"_s), PreDraftCategory::complaint);
    // Raw names are case-sensitive, and an unknown one gives no value instead of a fallback.
    EXPECT_EQ(fromRawValue<PreDraftCategory>(u"Complaint"_s), std::nullopt);
    json::Json stored = json::encode(typical);
    stored["category"] = "Complaint";
    // In JSON the same unknown name raises an error, so a stored record with an unfamiliar
    // category is rejected as a whole.
    EXPECT_THROW(json::decode<PreDraftClassification>(stored), json::JsonError);

    using S = PreDraftStatus;
    // Holds both the members and their order, so inserting or moving a status has to be reflected
    // here.
    EXPECT_EQ(allCases<S>(), (std::array{S::queued, S::generating, S::ready, S::needsInformation, S::outdated,
                                         S::failed, S::skipped}));
}

TEST(PreDraftClassification, ValidityAndJson)
{
    struct Row {
        double confidence;
        qint64 actionability, urgency;
        bool valid;
    };
    // The bounds are inclusive: confidence 1.0 and scores of 0 and 100 pass, while 1.0000001, -1
    // and 101 fail. Comparisons with NaN are false, so a check that merely rejected values below 0
    // or above 1 would let NaN through.
    for (const Row& row : {Row{1.0, 100, 0, true}, Row{0, 0, 100, true}, Row{1.0000001, 50, 50, false},
                           Row{std::nan(""), 50, 50, false}, Row{INFINITY, 50, 50, false}, Row{0.5, -1, 0, false},
                           Row{0.5, 0, 101, false}}) {
        PreDraftClassification value = typical;
        value.confidence = row.confidence;
        value.actionability = row.actionability;
        value.urgency = row.urgency;
        EXPECT_EQ(value.valid(), row.valid) << row.confidence << " " << row.actionability << " " << row.urgency;
    }
    EXPECT_TRUE(PreDraftClassification::incomplete().valid());
    EXPECT_EQ(PreDraftClassification::incomplete().disposition, PreDraftDisposition::review);
    EXPECT_EQ(PreDraftClassification::incomplete().confidence, 0.0);

    const json::Json written = json::encode(typical);
    EXPECT_EQ(json::decode<PreDraftClassification>(written), typical);
    json::Json without = written;
    // Even a plain flag is required; a missing one is not read as false.
    without.erase("hasThreadHistory");
    EXPECT_THROW(json::decode<PreDraftClassification>(without), json::JsonError);
    json::Json large = written;
    large["confidence"] = 7.5;
    const auto read = json::decode<PreDraftClassification>(large);
    // Decoding keeps 7.5 as it was stored, so code that reads a classification has to call valid()
    // itself.
    EXPECT_EQ(read.confidence, 7.5);
    EXPECT_FALSE(read.valid());
}

TEST(PreDraftClassification, CacheKeyFollowsEveryInputButTheFlag)
{
    const InboxEnvelope envelope = sample();
    const QString headers = u"From: bob@example.com\nSubject: Invoice"_s;
    const QString body = u"Could you send the invoice?"_s;
    const PreDraftAutomationSettings settings;
    const QString key = PreDraftClassification::cacheKey(envelope, headers, body, settings);
    EXPECT_EQ(key.size(), 64);
    // The same inputs must give the same key, or a stored classification would never be found
    // again.
    EXPECT_EQ(PreDraftClassification::cacheKey(envelope, headers, body, settings), key);

    struct Row {
        const char* name;
        // Each row makes its altered copy when called and leaves the shared inputs untouched, so
        // the rows do not affect each other. The captured references stay alive until the loop has
        // finished.
        std::function<QString()> keyOf;
        bool changes;
    };
    const std::vector<Row> rows{
        {"smart filtering off", [&] { auto s = settings; s.smartFiltering = false;
             return PreDraftClassification::cacheKey(envelope, headers, body, s); }, true},
        {"read", [&] { auto e = envelope; e.unread = false;
             return PreDraftClassification::cacheKey(e, headers, body, settings); }, true},
        {"domain excluded", [&] { auto s = settings; s.excludedSenders = {u"example.com"_s};
             return PreDraftClassification::cacheKey(envelope, headers, body, s); }, true},
        {"body character", [&] { return PreDraftClassification::cacheKey(envelope, headers, body + u"!"_s, settings); }, true},
        {"header character moved to the body", [&] {
             // Headers and body joined together are the same text as before, since the final "e"
             // of "Invoice" just moves across. The key must therefore mark where one ends and the
             // other begins.
             return PreDraftClassification::cacheKey(envelope, headers.chopped(1), headers.right(1) + body, settings); }, true},
        {"flagged", [&] { auto e = envelope; e.flagged = true;
             return PreDraftClassification::cacheKey(e, headers, body, settings); }, false},
        {"another interval", [&] { auto s = settings; s.intervalMinutes = 5;
             return PreDraftClassification::cacheKey(envelope, headers, body, s); }, false},
    };
    // The rows expecting no change matter as much as the others: if flagging a message or choosing
    // another interval altered the key, the stored result would be missed without need.
    for (const Row& row : rows)
        EXPECT_EQ(row.keyOf() != key, row.changes) << row.name;
}

TEST(PreDraftQueueJob, MadeFromAnEnvelopeAndTheTrimmedContext)
{
    const InboxEnvelope envelope = sample();
    const QString owner = u"a"_s.repeated(64);
    const PreDraftQueueJob job = PreDraftQueueJob::make(envelope, owner, u"context"_s);
    // Whitespace around the context is removed before the job is built, so it does not make two
    // otherwise equal jobs differ.
    EXPECT_EQ(PreDraftQueueJob::make(envelope, owner, u"  context\n"_s), job);
    EXPECT_EQ(job.requestID, envelope.requestID(owner));
    EXPECT_EQ(job.messageKey, envelope.key());
    EXPECT_EQ(job.conversationKey, envelope.conversationKey());

    PreDraftQueueJob other = PreDraftQueueJob::make(envelope, u"b"_s.repeated(64), u"context"_s);
    EXPECT_NE(other.requestID, job.requestID);
    // The owner reaches the comparison through the request ID alone. Once that ID is copied over,
    // jobs made for two different owners are equal.
    other.requestID = job.requestID;
    EXPECT_EQ(other, job);

    const QString id = QString::fromStdString(json::encode(job)["requestID"].get<std::string>());
    // The request ID is written in upper case, and other readers of the stored form may compare it
    // as text.
    EXPECT_EQ(id, id.toUpper());

    InboxQueuedMessage queued{envelope, job, 12, std::nullopt};
    const json::Json written = json::encode(queued);
    // An unset classification leaves its key out entirely, and reading accepts the missing key as
    // unset.
    EXPECT_FALSE(written.contains("classification"));
    EXPECT_EQ(json::decode<InboxQueuedMessage>(written), queued);
    queued.classification = typical;
    EXPECT_EQ(json::decode<InboxQueuedMessage>(json::encode(queued)), queued);
}
