/*
 * Sends a batch of pre-draft jobs and a daily limit to the service and returns the answer once it
 * is known to fit that batch. The limits are checked before the request body is built, and the
 * decoded answer is compared with the same jobs before the caller sees it.
 */
#include "ManagedServiceClient.h"

#include "ScrivlaCore/Service/ManagedServiceReply.h"
#include "ScrivlaCore/Support/Json.h"

#include <QSet>

namespace scrivla {

namespace {

const QString queuePath = QStringLiteral("v1/predrafts/queue");

// The body of the queue request.
struct Input {
    QList<PreDraftQueueJob> jobs;
    qint64 dailyLimit = 0;

    json::Json toJson() const { return json::ObjectWriter().set("jobs", jobs).set("dailyLimit", dailyLimit).take(); }
};

// The service may accept only jobs it was sent, and not more of them.
bool answersJobs(const PreDraftQueueResponse& response, const QList<PreDraftQueueJob>& jobs)
{
    // For sent jobs A and B, an answer of B alone passes, C fails the lookup below, and three ids
    // fail here on their number.
    if (!response.usage.valid() || response.accepted.size() > jobs.size())
        return false;
    QSet<QUuid> sent;
    for (const PreDraftQueueJob& job : jobs)
        sent.insert(job.requestID);
    for (const QUuid& id : response.accepted)
        if (!sent.contains(id))
            return false;
    return true;
}

} // namespace

QCoro::Task<PreDraftQueueResponse> ManagedServiceClient::enqueuePreDrafts(QList<PreDraftQueueJob> jobs,
                                                                          qint64 dailyLimit, QString accessToken,
                                                                          CancellationToken token) const
{
    // An empty job list passes and is sent, while a daily limit of 0 is refused.
    if (jobs.size() > maximumQueuedJobs || dailyLimit < 1 || dailyLimit > maximumDailyPreDrafts)
        throw ManagedServiceError(ManagedServiceErrorCase::invalidInput);

    const Input input{jobs, dailyLimit};
    QCoro::Task<QByteArray> sent = sendRequest(
        {.path = queuePath, .accessToken = std::move(accessToken), .body = json::encodeToBytes(input)}, token);
    const QByteArray body = co_await std::move(sent);
    const PreDraftQueueResponse response = decodeServiceReply<PreDraftQueueResponse>(body);
    if (!answersJobs(response, jobs))
        throwInvalidResponse();
    co_return response;
}

} // namespace scrivla
