#include "CompactLocalReplyEngine.h"

namespace scrivla {

QCoro::Task<QList<DraftSuggestion>> CompactLocalReplyEngine::generate(DraftInput, ProgressCallback, CancellationToken)
{
    throw PrivateAIError(PrivateAIErrorCase::incompatible);
    co_return {};
}

void CompactLocalReplyEngine::cancel()
{
    cancelWork();
    m_fallback.cancel();
}

} // namespace scrivla
