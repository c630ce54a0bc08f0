#include "OnDeviceReplyEngine.h"

namespace scrivla {

LocalModelReadiness OnDeviceReplyEngine::languageReadiness(const std::optional<QString>&) const
{
    return LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible);
}

QCoro::Task<QList<DraftSuggestion>> OnDeviceReplyEngine::refine(DraftInput input, QString previous,
                                                                QString directions, ProgressCallback progress,
                                                                CancellationToken token)
{
    DraftInput refined = input.refining(previous, directions, m_clock);
    auto generation = generate(std::move(refined), std::move(progress), token);
    co_return co_await std::move(generation);
}

void OnDeviceReplyEngine::cancelWork()
{
    m_operation = QUuid::createUuid();
    m_work.cancel();
    m_workIsBackground = false;
}

} // namespace scrivla
