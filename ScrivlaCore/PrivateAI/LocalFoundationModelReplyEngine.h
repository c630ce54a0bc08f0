#pragma once
// The on-device foundation-model engine. This build carries no on-device model
// runtime, so the engine is never ready and every request fails with
// PrivateAIError(incompatible); a caller that is already cancelled gets
// CancellationError instead.

#include "ScrivlaCore/Model/ReplyEngine.h"

#include <QUuid>

namespace scrivla {

class LocalFoundationModelReplyEngine final : public ReplyEngine {
public:
    LocalFoundationModelReplyEngine();

    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, ProgressCallback progress,
                                                 CancellationToken token) override;
    QCoro::Task<QList<DraftSuggestion>> refine(DraftInput input, QString previous, QString directions,
                                               ProgressCallback progress, CancellationToken token) override;
    void cancel() override;
    void prewarm() override {}

    // Identity of the current operation, renewed by every `cancel()`.
    QUuid operation() const { return m_operation; }
    bool workIsBackground() const { return m_workIsBackground; }

protected:
    LocalModelReadiness languageReadiness(const std::optional<QString>& language) const override;

private:
    TaskHandle m_work;
    bool m_workIsBackground = false;
    QUuid m_operation;
};

} // namespace scrivla
