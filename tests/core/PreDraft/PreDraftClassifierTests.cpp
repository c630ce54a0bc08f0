/*
 * Checks when the classifier answers from its cache, when it consults word vectors, and how a
 * queue of messages is filtered and ordered. Classifier tests build a fake embedding, wrap it in a
 * counting factory, run one message through the classify helper and then read both the verdict and
 * the number of factory calls. Filtering tests build queue entries from the same base envelope and
 * compare the resulting order, skip reason or score. Message ages in both groups derive from one
 * fixed instant, so the expected numbers do not depend on the clock.
 */
#include "ScrivlaCore/PreDraft/PreDraftClassifier.h"
#include "ScrivlaCore/PreDraft/PreDraftFiltering.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());

// A few words in a few dimensions; remembers what it was asked.
class SmallEmbedding : public platform::WordEmbedding {
public:
    // A word outside the map has no vector at all, which differs from a zero vector: vector()
    // returns nullopt for it.
    explicit SmallEmbedding(std::map<QString, std::vector<double>> words) : m_words(std::move(words)) {}
    std::optional<std::vector<double>> vector(const QString& word) const override
    {
        // Recorded before the lookup, so words without a vector show up in the list as well.
        asked.push_back(word);
        const auto found = m_words.find(word);
        if (found == m_words.end())
            return std::nullopt;
        return found->second;
    }
    // Mutable because vector() is const in the interface. The list grows over the object's
    // lifetime, so a test that counts lookups has to clear it first.
    mutable std::vector<QString> asked;

private:
    std::map<QString, std::vector<double>> m_words;
};

// Every request word points one way; "thoughts" at a chosen angle to it.
std::shared_ptr<SmallEmbedding> requestEmbedding(std::vector<double> thoughts)
{
    // All vectors have five components, so they can be added and compared. The request words sum
    // to a vector along the first axis, so the cosine for a text whose only known word is
    // "thoughts" is simply that vector's first component divided by its length.
    std::map<QString, std::vector<double>> words;
    for (const QString& word : PreDraftClassifier::requestWords().split(u' '))
        words[word] = {1, 0, 0, 0, 0};
    words[u"thoughts"_s] = std::move(thoughts);
    return std::make_shared<SmallEmbedding>(std::move(words));
}

// Hands out a fixed embedding and counts how often it is asked for. The counter sits behind a
// shared_ptr because the classifier keeps its own copy of the callable, and the test must still
// see the increments. Left without an embedding, the factory returns null, which plays the case
// where no word vectors are available.
struct CountingFactory {
    std::shared_ptr<const platform::WordEmbedding> embedding;
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    PreDraftClassifier::EmbeddingFactory factory() const
    {
        // Copies both members into the callable instead of capturing this, so it stays valid even
        // if the struct is gone.
        return [embedding = embedding, calls = calls] {
            ++*calls;
            return embedding;
        };
    }
};

// Unread mail from an ordinary address, so nothing in the envelope itself stops a draft. Calls
// with the same id give equal envelopes, which the cache test relies on when it computes a key
// separately from the classify helper.
InboxEnvelope envelope(qint64 id = 1)
{
    InboxEnvelope value;
    value.accountID = u"acc"_s;
    value.id = id;
    value.receivedAt = now.addSecs(-60);
    value.sender = u"Ada <ada@example.com>"_s;
    value.subject = u"Plans"_s;
    value.unread = true;
    return value;
}

// The two bodies separate the paths: both are undecided by the rules alone, but only the first has
// a phrase that lets the semantic step run.
const QString soft = u"I look forward to hearing your thoughts."_s;
const QString undecided = u"Nice weather here."_s;

// Runs the classification task to its result. Headers are empty and settings are the defaults, so
// a cache key matches only if it is computed with those same values.
PreDraftClassification classify(PreDraftClassifier& classifier, const QString& body,
                                std::optional<PreDraftHistoryEntry> cached = std::nullopt,
                                CancellationToken token = {})
{
    return runTask(classifier.classify(envelope(), QString(), body, PreDraftAutomationSettings{}, std::move(cached),
                                       std::move(token)));
}

} // namespace

TEST(PreDraftClassifier, AMatchingCacheEntryIsReturnedUnchanged)
{
    CountingFactory none;
    PreDraftClassifier classifier(none.factory());
    // An unlikely mix of values (0.5, 1, 2) that the rules would not give for this body, so
    // equality can only come from returning the stored result.
    const PreDraftClassification stored{PreDraftCategory::complaint, PreDraftDisposition::generate,
                                        PreDraftReason::reportedProblem, 0.5, 1, 2, true};
    // The key covers envelope, headers, body and settings, and must be built from exactly what the
    // helper passes.
    const QString key = PreDraftClassification::cacheKey(envelope(), QString(), soft, PreDraftAutomationSettings{});
    PreDraftHistoryEntry entry = PreDraftHistoryEntry::make(envelope(), key, key, stored, PreDraftStatus::queued,
                                                            PreDraftOutcome::classified, now);
    EXPECT_EQ(classify(classifier, soft, entry), stored);
    // A cache hit returns before the embedding is requested.
    EXPECT_EQ(*none.calls, 0);

    // A matching key is not enough: without a stored classification the message is assessed
    // afresh, and with a null embedding the soft phrase ends as uncertain.
    entry.classification.reset();
    EXPECT_EQ(classify(classifier, soft, entry).reason, PreDraftReason::uncertain);
    entry.classification = stored;
    // The reverse case: a classification is present, but its key has the right length and the
    // wrong content, so it must not be reused.
    entry.classificationKey = u"0"_s.repeated(64);
    EXPECT_EQ(classify(classifier, soft, entry).reason, PreDraftReason::uncertain);
}

TEST(PreDraftClassifier, TheSemanticStepTurnsACloseSoftRequestIntoARequest)
{
    // 11/20 of the way towards the request words: a cosine of exactly 0.55.
    CountingFactory close{requestEmbedding({11, 15, 7, 2, 1})};
    // The length is sqrt(121 + 225 + 49 + 4 + 1) = 20 and the first component 11. This sits right
    // on the threshold, so it also shows that the limit is inclusive.
    PreDraftClassifier classifier(close.factory());
    EXPECT_DOUBLE_EQ(classify(classifier, undecided).confidence, 0.45);
    // Without a soft phrase the embedding is not even created; it is obtained on first need.
    EXPECT_EQ(*close.calls, 0);

    const PreDraftClassification request = classify(classifier, soft);
    EXPECT_EQ(request.reason, PreDraftReason::semanticRequest);
    EXPECT_EQ(request.disposition, PreDraftDisposition::generate);
    EXPECT_EQ(classify(classifier, u"We look forward to hearing your thoughts!"_s).reason,
              PreDraftReason::semanticRequest);
    // Two different soft bodies, one factory call: the classifier keeps the embedding for later
    // messages.
    EXPECT_EQ(*close.calls, 1);

    // The cosine is 1 / sqrt(5), about 0.447, which is below 0.55, so the message stays with the
    // undecided verdict and its confidence of 0.45.
    CountingFactory far{requestEmbedding({1, 2, 0, 0, 0})};
    PreDraftClassifier distant(far.factory());
    const PreDraftClassification review = classify(distant, soft);
    EXPECT_EQ(review.disposition, PreDraftDisposition::review);
    EXPECT_DOUBLE_EQ(review.confidence, 0.45);

    CountingFactory missing;
    PreDraftClassifier without(missing.factory());
    EXPECT_EQ(classify(without, soft).reason, PreDraftReason::uncertain);
    EXPECT_EQ(classify(without, soft).reason, PreDraftReason::uncertain);
    // A null answer is remembered too, so an absent embedding is not requested again for each
    // message.
    EXPECT_EQ(*missing.calls, 1);
}

TEST(PreDraftClassifier, Cancellation)
{
    CountingFactory close{requestEmbedding({11, 15, 7, 2, 1})};
    PreDraftClassifier classifier(close.factory());
    CancellationToken cancelled;
    cancelled.cancel();
    // A token cancelled beforehand ends the task with an exception, not a verdict, and before the
    // factory is reached.
    EXPECT_THROW(classify(classifier, soft, std::nullopt, cancelled), CancellationError);
    EXPECT_EQ(*close.calls, 0);

    // Cancelled while the semantic step runs: the result is dropped.
    CancellationToken during;
    // The factory cancels its own copy of the token, so this works only because copies share one
    // state. It still returns a usable embedding, so the exception must come from a check made
    // after the factory has run.
    PreDraftClassifier cancelling([&close, during] {
        during.cancel();
        return close.embedding;
    });
    EXPECT_THROW(classify(cancelling, soft, std::nullopt, during), CancellationError);
}

TEST(PreDraftClassifier, TextVector)
{
    const auto embedding = std::make_shared<SmallEmbedding>(std::map<QString, std::vector<double>>{
        {u"café"_s, {1, 2}}, {u"request"_s, {1, 0}}, {u"assistance"_s, {0, 1}}, {u"provide"_s, {2, 0}},
        {u"explain"_s, {0, 2}}, {u"confirmation"_s, {3, 0}}, {u"clarification"_s, {0, 3}},
        {u"appointment"_s, {4, 0}}, {u"resolve"_s, {0, 4}}, {u"problem"_s, {5, 0}}});
    // None of these pieces has a vector, so the result is empty rather than a vector of zeros.
    EXPECT_FALSE(PreDraftClassifier::textVector(embedding.get(), u"12 34, ok? a-b!"_s));
    EXPECT_FALSE(PreDraftClassifier::textVector(nullptr, u"café"_s));
    // Words are lower-cased before lookup, accented letters included.
    EXPECT_EQ(PreDraftClassifier::textVector(embedding.get(), u"CAFÉ"_s), (std::vector<double>{1, 2}));
    // An e followed by a combining accent must find the same entry as the single composed letter.
    EXPECT_EQ(PreDraftClassifier::textVector(embedding.get(), u"cafe\u0301"_s),
              PreDraftClassifier::textVector(embedding.get(), u"caf\u00e9"_s));
    // Word vectors are summed, not averaged: 1+2+3+4+5 = 15 and 1+2+3+4 = 10. The "café" entry is
    // not a request word and adds nothing.
    EXPECT_EQ(PreDraftClassifier::textVector(embedding.get(), PreDraftClassifier::requestWords()),
              (std::vector<double>{15, 10}));

    // Makes 200 distinct words, "waax" to "whrx", already in alphabetical order. They are then
    // reversed, so input order and sorted order disagree.
    QStringList words;
    for (int i = 0; i < 200; ++i)
        words << u"w"_s + QString(QChar(u'a' + i / 26 % 26)) + QString(QChar(u'a' + i % 26)) + u"x"_s;
    std::ranges::reverse(words);
    embedding->asked.clear();
    PreDraftClassifier::textVector(embedding.get(), words.join(u' '));
    std::ranges::sort(words);
    ASSERT_EQ(embedding->asked.size(), 96u);
    // Words are sorted before the cap of 96 applies, so the lookups are "waax" to "wdrx" whatever
    // order the text had them in.
    EXPECT_EQ(QStringList(embedding->asked.begin(), embedding->asked.end()), words.first(96));

    EXPECT_EQ(PreDraftClassifier::cosine(std::nullopt, std::vector<double>{1}), 0);
    // A vector of length zero would mean dividing by zero; the defined answer is 0, not NaN.
    EXPECT_EQ(PreDraftClassifier::cosine(std::vector<double>{0, 0}, std::vector<double>{1, 1}), 0);
    EXPECT_DOUBLE_EQ(PreDraftClassifier::cosine(std::vector<double>{1, 0}, std::vector<double>{2, 0}), 1.0);
}

namespace {

// The internet id and the related ids are what link messages into a conversation. A larger
// secondsAgo means an older message. The job is made last because it is derived from the finished
// envelope.
InboxQueuedMessage queued(qint64 id, qint64 secondsAgo, qint64 priority, QString internetID, QStringList related = {})
{
    InboxEnvelope value = envelope(id);
    value.receivedAt = now.addSecs(-secondsAgo);
    value.internetID = std::move(internetID);
    value.relatedMessageIDs = std::move(related);
    return {value, PreDraftQueueJob::make(value, u"a"_s.repeated(64), u"c"_s), priority, std::nullopt};
}

QList<qint64> ids(const QList<InboxQueuedMessage>& messages)
{
    QList<qint64> result;
    for (const InboxQueuedMessage& message : messages)
        result << message.envelope.id;
    return result;
}

} // namespace

TEST(PreDraftFiltering, OrderedKeepsTheLatestOfEachConversation)
{
    EXPECT_TRUE(PreDraftFiltering::ordered({}).isEmpty());
    const InboxQueuedMessage single = queued(1, 10, 5, u"<s@x>"_s);
    EXPECT_EQ(PreDraftFiltering::ordered({single}), QList{single});

    // Sharing a key: the later stays, even flagged or ranked lower.
    InboxQueuedMessage earlier = queued(1, 100, 300, u"<e@x>"_s);
    earlier.envelope.flagged = true;
    const InboxQueuedMessage later = queued(2, 50, 10, u"<l@x>"_s, {u"<e@x>"_s});
    EXPECT_EQ(PreDraftFiltering::ordered({earlier, later}), QList{later});
    EXPECT_EQ(PreDraftFiltering::ordered({later, earlier}), QList{later});

    // A–B–C linked only through B, in all six orders: the latest.
    const InboxQueuedMessage a = queued(1, 300, 50, u"<a@x>"_s);
    // B is the newest at 100 seconds but has neither the highest priority nor the largest id. When
    // it arrives last, it has to join two groups that were separate until then.
    const InboxQueuedMessage b = queued(2, 100, 60, u"<b@x>"_s, {u"<a@x>"_s, u"<c@x>"_s});
    const InboxQueuedMessage c = queued(3, 200, 70, u"<c@x>"_s);
    QList<InboxQueuedMessage> input{a, b, c};
    // next_permutation reaches all six orders only when it starts from the ascending one; found
    // turns false after the last and ends the loop.
    std::ranges::sort(input, {}, [](const InboxQueuedMessage& m) { return m.envelope.id; });
    do {
        EXPECT_EQ(ids(PreDraftFiltering::ordered(input)), QList<qint64>{2});
    } while (std::ranges::next_permutation(input, {}, [](const InboxQueuedMessage& m) { return m.envelope.id; }).found);

    // The same instant: the larger Mail id.
    const InboxQueuedMessage small = queued(4, 100, 10, u"<t1@x>"_s, {u"<t@x>"_s});
    // Both refer to a parent that is not in the list, and that shared reference alone makes them
    // one conversation.
    const InboxQueuedMessage large = queued(9, 100, 10, u"<t2@x>"_s, {u"<t@x>"_s});
    EXPECT_EQ(ids(PreDraftFiltering::ordered({large, small})), QList<qint64>{9});

    // Separate conversations: priority, then the earlier date, then the key.
    const InboxQueuedMessage high = queued(10, 10, 90, u"<h@x>"_s);
    const InboxQueuedMessage oldLow = queued(11, 500, 20, u"<o@x>"_s);
    const InboxQueuedMessage newLow = queued(12, 20, 20, u"<n@x>"_s);
    InboxQueuedMessage twinA = queued(13, 30, 5, u"<p@x>"_s);
    InboxQueuedMessage twinB = queued(14, 30, 5, u"<q@x>"_s);
    // The test does not assume how keys sort, so it names the twins by their actual key order
    // before stating the expected result.
    if (twinB.envelope.key() < twinA.envelope.key())
        std::swap(twinA, twinB);
    const QList<InboxQueuedMessage> out = PreDraftFiltering::ordered({twinB, newLow, twinA, oldLow, high});
    EXPECT_EQ(out, (QList{high, oldLow, newLow, twinA, twinB}));
}

TEST(PreDraftFiltering, SkipReasonAndPriority)
{
    PreDraftAutomationSettings settings;
    settings.excludedSenders = {u"example.com"_s};
    // The domain alone excludes the sender, even though the body asks a clear question.
    EXPECT_EQ(PreDraftFiltering::skipReason(envelope(), QString(), u"Could you send it?"_s, settings),
              u"Excluded by your sender settings."_s);
    EXPECT_EQ(PreDraftFiltering::skipReason(envelope(), QString(), u"Could you send it?"_s, {}), std::nullopt);
    // Undecided mail is not skipped; only a definite reason to leave it out gives a text.
    EXPECT_EQ(PreDraftFiltering::skipReason(envelope(), QString(), undecided, {}), std::nullopt);

    // "Is the report ready yet?": a question, 2 × 75 + 10.
    struct Row {
        qint64 secondsAgo;
        bool flagged;
        qint64 priority;
    };
    // The rows fit one point per full ten minutes of age, capped at 36: 59 minutes give 5, 61 give
    // 6, and 7 hours would give 42 but count 36. A flag adds 100, and a date in the future adds
    // nothing.
    for (const Row& row : {Row{59 * 60, false, 165}, Row{61 * 60, false, 166}, Row{7 * 3600, false, 196},
                           Row{7 * 3600, true, 296}, Row{-600, false, 160}}) {
        InboxEnvelope value = envelope();
        value.receivedAt = now.addSecs(-row.secondsAgo);
        value.flagged = row.flagged;
        EXPECT_EQ(PreDraftFiltering::priority(value, u"Is the report ready yet?"_s, now), row.priority)
            << row.secondsAgo;
    }
}
