#include "LocalFoundationModelReplyEngine.h"

namespace scrivla {

LocalFoundationModelReplyEngine::LocalFoundationModelReplyEngine() : m_operation(QUuid::createUuid()) {}

LocalModelReadiness LocalFoundationModelReplyEngine::languageReadiness(const std::optional<QString>&) const
{
    return LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible);
}

QCoro::Task<QList<DraftSuggestion>> LocalFoundationModelReplyEngine::generate(DraftInput, ProgressCallback,
                                                                              CancellationToken token)
{
    token.throwIfCancelled();
    throw PrivateAIError(PrivateAIErrorCase::incompatible);
    co_return {};
}

QCoro::Task<QList<DraftSuggestion>> LocalFoundationModelReplyEngine::refine(DraftInput input, QString previous,
                                                                            QString directions,
                                                                            ProgressCallback progress,
                                                                            CancellationToken token)
{
    DraftInput refined = input.refining(previous, directions);
    auto generation = generate(std::move(refined), std::move(progress), token);
    co_return co_await std::move(generation);
}

void LocalFoundationModelReplyEngine::cancel()
{
    m_operation = QUuid::createUuid();
    m_work.cancel();
    m_workIsBackground = false;
}

} // namespace scrivla
