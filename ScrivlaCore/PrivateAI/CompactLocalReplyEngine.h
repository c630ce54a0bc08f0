#pragma once
// The compact on-device engine, with the foundation-model engine as its
// fallback. Without an on-device model runtime every request fails with
// PrivateAIError(incompatible), also for a cancelled caller.

#include "LocalFoundationModelReplyEngine.h"

namespace scrivla {

class CompactLocalReplyEngine final : public OnDeviceReplyEngine {
public:
    explicit CompactLocalReplyEngine(const Clock& clock) : OnDeviceReplyEngine(clock), m_fallback(clock) {}
    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, ProgressCallback progress,
                                                 CancellationToken token) override;
    // Also cancels the fallback.
    void cancel() override;

    const LocalFoundationModelReplyEngine& fallback() const { return m_fallback; }

private:
    LocalFoundationModelReplyEngine m_fallback;
};

} // namespace scrivla
