#include "CompactLocalReplyEngine.h"

namespace scrivla {

CompactLocalReplyEngine::CompactLocalReplyEngine() : m_operation(QUuid::createUuid()) {}

LocalModelReadiness CompactLocalReplyEngine::languageReadiness(const std::optional<QString>&) const
{
    return LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible);
}

QCoro::Task<QList<DraftSuggestion>> CompactLocalReplyEngine::generate(DraftInput, ProgressCallback, CancellationToken)
{
    throw PrivateAIError(PrivateAIErrorCase::incompatible);
    co_return {};
}

QCoro::Task<QList<DraftSuggestion>> CompactLocalReplyEngine::refine(DraftInput input, QString previous,
                                                                    QString directions, ProgressCallback progress,
                                                                    CancellationToken token)
{
    DraftInput refined = input.refining(previous, directions);
    auto generation = generate(std::move(refined), std::move(progress), token);
    co_return co_await std::move(generation);
}

void CompactLocalReplyEngine::cancel()
{
    m_operation = QUuid::createUuid();
    m_work.cancel();
    m_workIsBackground = false;
    m_fallback.cancel();
}

} // namespace scrivla
