/*
 * Awaits the hop from resumeOnMainThread() before a request fails, and passes a cancel on to the
 * fallback after cancelling its own work.
 */
#include "CompactLocalReplyEngine.h"

namespace scrivla {

QCoro::Task<QList<DraftSuggestion>> CompactLocalReplyEngine::generate(DraftInput, ProgressCallback, CancellationToken)
{
    auto hop = resumeOnMainThread();
    co_await std::move(hop);
    throw PrivateAIError(PrivateAIErrorCase::incompatible);
    co_return {};
}

void CompactLocalReplyEngine::cancel()
{
    cancelWork();
    m_fallback.cancel();
}

} // namespace scrivla
