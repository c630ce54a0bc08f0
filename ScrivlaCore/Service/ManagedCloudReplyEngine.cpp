/*
 * Runs one draft generation at a time through the service client and folds two sources of
 * cancellation, the caller's token and `cancel()`, into one work token. `generate` marks the
 * engine busy by storing that token in `m_work` and clears the mark on success and failure alike.
 * `refine` only rewrites the input and then goes through `generate`, so the same busy check covers
 * it.
 */
#include "ManagedCloudReplyEngine.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace scrivla {

ManagedCloudReplyEngine::ManagedCloudReplyEngine(ManagedServiceClient client, QString accessToken, QUuid requestID)
    : m_client(std::move(client)), m_token(std::move(accessToken)), m_requestID(requestID)
{
}

QCoro::Task<QList<DraftSuggestion>> ManagedCloudReplyEngine::generate(DraftInput input, ProgressCallback progress,
                                                                      CancellationToken token)
{
    assertMainThread();
    token.throwIfCancelled();
    if (m_work)
        throw ManagedServiceError(ManagedServiceErrorCase::requestInProgress);

    // The generation has its own token, so that `cancel()` stops it as well as
    // the caller's cancellation.
    const CancellationToken work;
    m_work = work;
    const auto forward = token.onCancel([work] { work.cancel(); });

    std::optional<GeneratedReplies> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<GeneratedReplies> generated = m_client.generateDetailed(
            std::move(input), m_token, DraftingModel::automatic, m_requestID, std::move(progress), work);
        result = co_await std::move(generated);
    } catch (...) {
        // Kept until the callback is removed and the busy mark cleared, so a failed generation
        // does not block the next one.
        failure = std::current_exception();
    }
    token.removeOnCancel(forward);
    finishWork(work);
    if (failure)
        std::rethrow_exception(failure);
    // A result that arrives after either cancellation is dropped, and the diagnostics of the
    // earlier success stay.
    if (token.isCancelled() || work.isCancelled())
        throw CancellationError();

    m_diagnostics = result->diagnostics;
    const QList<DraftSuggestion> suggestions = result->suggestions;
    co_return suggestions;
}

QCoro::Task<QList<DraftSuggestion>> ManagedCloudReplyEngine::refine(DraftInput input, QString previous,
                                                                    QString directions, ProgressCallback progress,
                                                                    CancellationToken token)
{
    DraftInput refined = input.refining(previous, directions, m_client.clock());
    QCoro::Task<QList<DraftSuggestion>> generated = generate(std::move(refined), std::move(progress), token);
    co_return co_await std::move(generated);
}

void ManagedCloudReplyEngine::cancel()
{
    if (m_work)
        m_work->cancel();
    // Cleared at once, so a new generation can start while the cancelled one is still unwinding.
    m_work.reset();
}

void ManagedCloudReplyEngine::finishWork(const CancellationToken& work)
{
    // After `cancel()` a newer generation may own the field.
    if (m_work && *m_work == work)
        m_work.reset();
}

} // namespace scrivla
