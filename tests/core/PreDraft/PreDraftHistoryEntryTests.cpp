/*
 * Covers the stored record of a handled message, from its creation and limits to its JSON form,
 * and the scheduling arithmetic that ranks messages and decides whether another draft may start.
 * The tests begin with one valid envelope, classification or set of gates and change a single
 * aspect of a copy, so a failing row points at one rule. Ages are counted from a fixed instant.
 */
#include "ScrivlaCore/PreDraft/InboxEnvelope.h"
#include "ScrivlaCore/PreDraft/PreDraftHistoryEntry.h"
#include "ScrivlaCore/PreDraft/PreDraftScheduling.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

// At 59 minutes old the envelope stays just short of an hour. Fields not named here keep their
// defaults.
InboxEnvelope sample()
{
    return {.accountID = u"acc"_s, .id = 3, .internetID = u"<m@x.org>"_s, .receivedAt = now.addSecs(-59 * 60),
            .sender = u"bob@example.com"_s, .subject = u"Hi"_s, .unread = true};
}

// Actionability 75 and urgency 10 give the base of 2 × 75 + 10 = 160 used in the priority table.
const PreDraftClassification classification{PreDraftCategory::support, PreDraftDisposition::generate,
                                            PreDraftReason::directedRequest, 0.92, 75, 10, false};

// The valid starting point for the other tests. Its digest and key are one letter repeated 64
// times, and since "k" is no hexadecimal digit, validity depends on their length and not on their
// alphabet.
PreDraftHistoryEntry entry()
{
    return PreDraftHistoryEntry::make(sample(), u"c"_s.repeated(64), u"k"_s.repeated(64), classification,
                                      PreDraftStatus::queued, PreDraftOutcome::classified, now);
}

} // namespace

TEST(PreDraftHistoryEntry, MadeFromAnEnvelope)
{
    const PreDraftHistoryEntry value = entry();
    // The record is identified by the envelope's own key, so the same message always maps to the
    // same entry.
    EXPECT_EQ(value.id(), sample().key());
    EXPECT_EQ(value.threadKeys, sample().threadKeys());
    EXPECT_EQ(value.retries, 0);
    EXPECT_FALSE(value.retryAt);
    EXPECT_EQ(value.updatedAt, now);
    EXPECT_TRUE(value.valid());
}

TEST(PreDraftHistoryEntry, Validity)
{
    using E = PreDraftHistoryEntry;
    struct Row {
        const char* name;
        // Alters one thing in a fresh valid entry, so the expected result depends on that change
        // alone.
        std::function<void(E&)> change;
        bool valid;
    };
    QSet<QString> keys;
    // Zero-padding each number to 64 digits gives 33 distinct keys of valid length, one more than
    // an entry may hold. The 32-key row erases one of them.
    for (int i = 0; i < 33; ++i)
        keys.insert(u"%1"_s.arg(i, 64, 10, QChar(u'0')));
    // Rows sit on both sides of each limit: retries from 0 to 3, at most 32 thread keys, and an
    // account id of 1 to 500 bytes. The account limit counts UTF-8 bytes, not characters: "é"
    // takes two, so 250 of them make 500 and pass, while 251 make 502 and fail. The thread keys
    // and the classification may be absent.
    const std::vector<Row> rows{
        {"retries 3", [](E& e) { e.retries = 3; }, true},
        {"retries 4", [](E& e) { e.retries = 4; }, false},
        {"retries -1", [](E& e) { e.retries = -1; }, false},
        {"32 thread keys", [&](E& e) { e.threadKeys = keys; e.threadKeys.erase(e.threadKeys.begin()); }, true},
        {"33 thread keys", [&](E& e) { e.threadKeys = keys; }, false},
        {"no thread keys", [](E& e) { e.threadKeys.clear(); }, true},
        {"short thread key", [](E& e) { e.threadKeys.insert(u"abc"_s); }, false},
        {"account of 500 bytes", [](E& e) { e.accountID = u"a"_s.repeated(500); }, true},
        {"account of 501 bytes", [](E& e) { e.accountID = u"a"_s.repeated(501); }, false},
        {"account of 250 two-byte characters", [](E& e) { e.accountID = u"é"_s.repeated(250); }, true},
        {"account of 251 two-byte characters", [](E& e) { e.accountID = u"é"_s.repeated(251); }, false},
        {"empty account", [](E& e) { e.accountID.clear(); }, false},
        {"message id 0", [](E& e) { e.messageID = 0; }, false},
        {"confidence 1.5", [](E& e) { e.classification->confidence = 1.5; }, false},
        {"no classification", [](E& e) { e.classification.reset(); }, true},
        {"short context digest", [](E& e) { e.contextDigest.chop(1); }, false},
        {"short classification key", [](E& e) { e.classificationKey.chop(1); }, false},
        {"short message key", [](E& e) { e.messageKey.chop(1); }, false},
        {"short conversation key", [](E& e) { e.conversationKey.chop(1); }, false},
        {"invalid update date", [](E& e) { e.updatedAt = QDateTime(); }, false},
    };
    for (const Row& row : rows) {
        E value = entry();
        row.change(value);
        EXPECT_EQ(value.valid(), row.valid) << row.name;
    }
}

TEST(PreDraftHistoryEntry, JsonWithOptionalClassificationAndRetry)
{
    // Both optional parts are set before the round trip, so losing either one would show as a
    // difference.
    PreDraftHistoryEntry value = entry();
    value.retryAt = now.addSecs(60);
    value.retries = 2;
    EXPECT_EQ(json::decode<PreDraftHistoryEntry>(json::encode(value)), value);

    json::Json written = json::encode(value);
    // A missing optional member reads as empty instead of failing.
    written.erase("retryAt");
    written.erase("classification");
    const auto read = json::decode<PreDraftHistoryEntry>(written);
    EXPECT_FALSE(read.retryAt);
    EXPECT_FALSE(read.classification);

    json::Json withoutRetries = json::encode(value);
    // The retry count has no fallback: leaving it out is an error, not a silent zero.
    withoutRetries.erase("retries");
    EXPECT_THROW(json::decode<PreDraftHistoryEntry>(withoutRetries), json::JsonError);
    json::Json unknownStatus = json::encode(value);
    // An unknown status name is rejected and not mapped to a default.
    unknownStatus["status"] = "Ready";
    EXPECT_THROW(json::decode<PreDraftHistoryEntry>(unknownStatus), json::JsonError);
}

TEST(PreDraftScheduling, Priority)
{
    struct Row {
        const char* name;
        qint64 ageSeconds;
        bool flagged;
        qint64 contextMatches;
        bool preferred;
        qint64 priority;
    };
    // Additions to the base of 160: one point per full ten minutes of age up to 36, 100 for a
    // flag, 5 for each context match up to three, and 5 for the preferred account. Seven matches
    // at 59 minutes thus give 160 + 5 + 15 = 180. A future date adds 0 and does not lower the
    // score.
    const std::vector<Row> rows{
        {"59 minutes", 59 * 60, false, 0, false, 165},
        {"flagged", 59 * 60, true, 0, false, 265},
        {"10 hours", 10 * 3600, false, 0, false, 196},
        {"7 context matches count as 3", 59 * 60, false, 7, false, 180},
        {"preferred account", 59 * 60, false, 0, true, 170},
        {"future date counts 0", -3600, false, 0, false, 160},
    };
    for (const Row& row : rows) {
        InboxEnvelope envelope = sample();
        envelope.receivedAt = now.addSecs(-row.ageSeconds);
        envelope.flagged = row.flagged;
        EXPECT_EQ(PreDraftScheduling::priority(envelope, classification, now, row.contextMatches, row.preferred),
                  row.priority)
            << row.name;
    }
}

TEST(PreDraftScheduling, CanStart)
{
    // One place is left: 6 successful and 3 pending make 9 of 10.
    const PreDraftScheduling::StartGates open{.enabled = true, .selected = true, .awake = true, .online = true,
                                              .paused = false, .withinHours = true, .dailyLimit = 10,
                                              .successful = 6, .pending = 3};
    EXPECT_TRUE(PreDraftScheduling::canStart(open));
    auto full = open;
    // Pending drafts count against the daily limit, so 6 + 4 = 10 already blocks a start.
    full.pending = 4;
    EXPECT_FALSE(PreDraftScheduling::canStart(full));
    // Each of these gates must be able to block on its own while the rest stay open. The paused
    // gate works the other way round and is tested separately below.
    for (bool PreDraftScheduling::StartGates::*gate :
         {&PreDraftScheduling::StartGates::enabled, &PreDraftScheduling::StartGates::selected,
          &PreDraftScheduling::StartGates::awake, &PreDraftScheduling::StartGates::online,
          &PreDraftScheduling::StartGates::withinHours}) {
        auto closed = open;
        closed.*gate = false;
        EXPECT_FALSE(PreDraftScheduling::canStart(closed));
    }
    auto paused = open;
    paused.paused = true;
    EXPECT_FALSE(PreDraftScheduling::canStart(paused));
}
