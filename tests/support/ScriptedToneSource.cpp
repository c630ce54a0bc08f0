/*
 * Answers the tone-sampling calls from fields the test fills in. folders(), messageCount() and
 * toneSamples() first note the call, then pass gate(), and only then look at the scripted answers,
 * so a test can see a held request and still change its answer before release(). The two calls for
 * single messages fail as unavailable. Nothing here locks, so test and source belong on one
 * thread.
 */
#include "ScriptedToneSource.h"

#include <QCoroFuture>

#include <algorithm>

namespace scrivla::test {

void ScriptedToneSource::hold()
{
    // A second hold() keeps the present gate, so one release() frees the requests already waiting
    // on it.
    if (m_gate)
        return;
    m_gate = std::make_shared<QPromise<void>>();
    m_gate->start();
}

void ScriptedToneSource::release()
{
    if (!m_gate)
        return;
    // The gate leaves the member before it is finished, because finishing may resume waiting
    // requests: holding() is then already false, and a hold() made from there sets a new gate that
    // this release does not touch.
    const auto gate = std::move(m_gate);
    gate->finish();
}

QCoro::Task<void> ScriptedToneSource::gate(const CancellationToken& token)
{
    // As Mail's reader: a script is never interrupted, its answer is dropped
    // by the checks around it.
    token.throwIfCancelled();
    if (m_gate) {
        // The waiting request has a future of its own, since release() empties m_gate.
        QFuture<void> opened = m_gate->future();
        co_await opened;
    }
    // A cancellation during the hold shows up here, after the release, not at once.
    token.throwIfCancelled();
}

QCoro::Task<std::vector<MailFolder>> ScriptedToneSource::folders(CancellationToken token)
{
    ++folderCalls;
    auto waiting = gate(token);
    co_await std::move(waiting);
    // The error is not used up: it fails later calls too until the test clears it.
    if (foldersError)
        std::rethrow_exception(foldersError);
    co_return folderList;
}

QCoro::Task<std::vector<int>> ScriptedToneSource::messageIDs(MailFolder, QDateTime, QDateTime, CancellationToken)
{
    throw MailHistoryError(MailHistoryError::Case::unavailable);
    // Never reached, but a co_return makes this a coroutine, so the error arrives when the task is
    // awaited and not at the call.
    co_return {};
}

QCoro::Task<std::optional<SentMailSample>> ScriptedToneSource::message(int, MailFolder, QDateTime, QDateTime,
                                                                       CancellationToken)
{
    throw MailHistoryError(MailHistoryError::Case::unavailable);
    co_return std::nullopt;
}

QCoro::Task<int> ScriptedToneSource::messageCount(MailFolder folder, CancellationToken token)
{
    ++countCalls;
    auto waiting = gate(token);
    co_await std::move(waiting);
    // One error is used up per count; when none is left, the counts answer again.
    if (!countErrors.empty()) {
        const std::exception_ptr error = countErrors.front();
        countErrors.pop_front();
        std::rethrow_exception(error);
    }
    const auto found = counts.find(folder.id());
    co_return found != counts.end() ? found->second : int(sent.size());
}

QCoro::Task<ToneSampleBatch> ScriptedToneSource::toneSamples(MailFolder folder, int start, int limit,
                                                             int expectedTotal, QDateTime since, QDateTime until,
                                                             std::vector<int> excludingIDs, CancellationToken token)
{
    requests.push_back({folder, start, limit, expectedTotal, since, until, excludingIDs});
    auto waiting = gate(token);
    co_await std::move(waiting);
    if (!batches.empty()) {
        Batch answer = batches.front();
        batches.pop_front();
        if (const auto* error = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*error);
        co_return std::get<ToneSampleBatch>(answer);
    }
    ToneSampleBatch batch;
    // Positions without a mail or with an excluded one still count as checked: start 1 and limit 3
    // look at positions 1, 2 and 3 and report 3, even if one sample comes back. The folder, the
    // dates and the expected total are recorded but do not filter.
    batch.checked = limit;
    for (int position = start; position < start + limit; ++position) {
        const auto found = sent.find(position);
        if (found != sent.end() && std::ranges::find(excludingIDs, found->second.id) == excludingIDs.end())
            batch.samples.push_back(found->second);
    }
    co_return batch;
}

} // namespace scrivla::test
