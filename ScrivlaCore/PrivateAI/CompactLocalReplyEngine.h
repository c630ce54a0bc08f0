#pragma once
// The compact on-device engine, with the foundation-model engine as its
// fallback. Without an on-device model runtime it is never ready and every
// request fails with PrivateAIError(incompatible), also for a cancelled caller.

#include "LocalFoundationModelReplyEngine.h"

#include "ScrivlaCore/Model/ReplyEngine.h"

#include <QUuid>

namespace scrivla {

class CompactLocalReplyEngine final : public ReplyEngine {
public:
    CompactLocalReplyEngine();

    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, ProgressCallback progress,
                                                 CancellationToken token) override;
    QCoro::Task<QList<DraftSuggestion>> refine(DraftInput input, QString previous, QString directions,
                                               ProgressCallback progress, CancellationToken token) override;
    // Also cancels the fallback.
    void cancel() override;
    void prewarm() override {}

    const LocalFoundationModelReplyEngine& fallback() const { return m_fallback; }
    QUuid operation() const { return m_operation; }
    bool workIsBackground() const { return m_workIsBackground; }

protected:
    LocalModelReadiness languageReadiness(const std::optional<QString>& language) const override;

private:
    LocalFoundationModelReplyEngine m_fallback;
    TaskHandle m_work;
    bool m_workIsBackground = false;
    QUuid m_operation;
};

} // namespace scrivla
