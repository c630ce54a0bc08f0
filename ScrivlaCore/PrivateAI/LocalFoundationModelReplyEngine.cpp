#include "LocalFoundationModelReplyEngine.h"

namespace scrivla {

QCoro::Task<QList<DraftSuggestion>> LocalFoundationModelReplyEngine::generate(DraftInput, ProgressCallback,
                                                                              CancellationToken token)
{
    token.throwIfCancelled();
    throw PrivateAIError(PrivateAIErrorCase::incompatible);
    co_return {};
}

} // namespace scrivla
