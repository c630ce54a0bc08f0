#pragma once
// Readers of Mail's history, as the learning store and the tone sampler see
// them. Every operation throws `MailHistoryError` (and the paged reads
// `MailIndexError`) for what Mail reported, and `CancellationError` when the
// token is cancelled before or after one of its scripts.

#include "MailFolder.h"
#include "MailMetadataPage.h"
#include "SentMailSample.h"
#include "ToneSampleBatch.h"

#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>
#include <vector>

namespace scrivla {

class MailHistorySource {
public:
    virtual ~MailHistorySource() = default;

    // Every mailbox of every account, sorted by title.
    virtual QCoro::Task<std::vector<MailFolder>> folders(CancellationToken token = {}) = 0;
    // The distinct ids of the folder's messages sent in since…until,
    // ascending.
    virtual QCoro::Task<std::vector<int>> messageIDs(MailFolder folder, QDateTime since, QDateTime until,
                                                     CancellationToken token = {}) = 0;
    // One sent mail of the period; none when it is missing, deleted, outside
    // the period or too long.
    virtual QCoro::Task<std::optional<SentMailSample>> message(int id, MailFolder folder, QDateTime since,
                                                               QDateTime until, CancellationToken token = {}) = 0;
};

class PagedMailHistorySource : public virtual MailHistorySource {
public:
    // The period's ids in one query; none when no such query is available
    // (the default) or Mail gave it up.
    virtual QCoro::Task<std::optional<std::vector<int>>> eligibleMessageIDs(MailFolder folder, QDateTime since,
                                                                            QDateTime until,
                                                                            CancellationToken token = {});
    virtual QCoro::Task<int> messageCount(MailFolder folder, CancellationToken token = {}) = 0;
    virtual QCoro::Task<MailMetadataPage> metadata(MailFolder folder, int offset, int limit,
                                                   CancellationToken token = {}) = 0;
};

class ToneSamplingSource : public virtual MailHistorySource {
public:
    virtual QCoro::Task<int> messageCount(MailFolder folder, CancellationToken token = {}) = 0;
    // Positions start…start + limit − 1 of a folder of `expectedTotal`
    // messages, without the ids in `excludingIDs`.
    virtual QCoro::Task<ToneSampleBatch> toneSamples(MailFolder folder, int start, int limit, int expectedTotal,
                                                     QDateTime since, QDateTime until, std::vector<int> excludingIDs,
                                                     CancellationToken token = {}) = 0;
};

} // namespace scrivla
