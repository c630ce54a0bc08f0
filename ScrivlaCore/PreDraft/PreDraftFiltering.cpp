/*
 * Orders queued messages and turns the rules' result into a skip text or a number. ordered joins
 * messages that share thread keys into groups, keeps the newest message of each group and sorts
 * those. skipReason and priority both call PreDraftClassifier::assess with a score of 0, so
 * neither needs a word embedding.
 */
#include "PreDraftFiltering.h"

#include "PreDraftClassifier.h"

#include <algorithm>

namespace scrivla::PreDraftFiltering {

namespace {

bool newer(const InboxQueuedMessage& a, const InboxQueuedMessage& b)
{
    return a.envelope.receivedAt > b.envelope.receivedAt
        || (a.envelope.receivedAt == b.envelope.receivedAt && a.envelope.id > b.envelope.id);
}

} // namespace

QList<InboxQueuedMessage> ordered(const QList<InboxQueuedMessage>& messages)
{
    struct Group {
        QSet<QString> keys;
        // Points into the caller's list, so messages are copied only into the final result.
        const InboxQueuedMessage* representative;
    };
    std::vector<Group> groups;
    // Groups in the list share no key with each other. With groups {a} and {b}, a message with {a,
    // b} absorbs both and leaves one group.
    for (const InboxQueuedMessage& message : messages) {
        QSet<QString> keys = message.envelope.threadKeys();
        const InboxQueuedMessage* best = &message;
        // A merge grows the keys, which may now meet a group passed over, so
        // the scan starts again after every merge.
        for (auto group = groups.begin(); group != groups.end();) {
            if (!group->keys.intersects(keys)) {
                ++group;
                continue;
            }
            keys.unite(group->keys);
            if (newer(*group->representative, *best))
                best = group->representative;
            // The keys and the best message are taken over before this, since erasing destroys the
            // group and invalidates its iterator.
            groups.erase(group);
            group = groups.begin();
        }
        groups.push_back({std::move(keys), best});
    }

    struct Ranked {
        const InboxQueuedMessage* message;
        QString key;
    };
    std::vector<Ranked> ranked;
    // The key is computed once for each representative here, not in every comparison of the sort.
    ranked.reserve(groups.size());
    for (const Group& group : groups)
        ranked.push_back({group.representative, group.representative->envelope.key()});
    std::ranges::stable_sort(ranked, [](const Ranked& a, const Ranked& b) {
        if (a.message->priority != b.message->priority)
            return a.message->priority > b.message->priority;
        // At equal priority the message that has waited longest comes first, although the newest
        // one stands for its conversation.
        if (a.message->envelope.receivedAt != b.message->envelope.receivedAt)
            return a.message->envelope.receivedAt < b.message->envelope.receivedAt;
        return a.key < b.key;
    });
    QList<InboxQueuedMessage> result;
    result.reserve(qsizetype(ranked.size()));
    for (const Ranked& entry : ranked)
        result.append(*entry.message);
    return result;
}

std::optional<QString> skipReason(const InboxEnvelope& envelope, const QString& headers, const QString& body,
                                  const PreDraftAutomationSettings& settings)
{
    const PreDraftClassification classification = PreDraftClassifier::assess(envelope, headers, body, settings, 0);
    if (classification.disposition != PreDraftDisposition::skip)
        return std::nullopt;
    return explanation(classification.reason);
}

qint64 priority(const InboxEnvelope& envelope, const QString& body, const QDateTime& now)
{
    const PreDraftClassification classification
        = PreDraftClassifier::assess(envelope, QString(), body, PreDraftAutomationSettings{}, 0);
    // Whole steps only: 25 minutes give 2. The cap of 36 is reached after six hours, and a date
    // after `now` counts as 0.
    const qint64 steps = std::clamp<qint64>(envelope.receivedAt.msecsTo(now) / 1000 / 600, 0, 36);
    // Scores of 85 and 25 after 25 minutes give 170 + 25 + 2 = 197, or 297 when flagged.
    return 2 * classification.actionability + classification.urgency + steps + (envelope.flagged ? 100 : 0);
}

} // namespace scrivla::PreDraftFiltering
