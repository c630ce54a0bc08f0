#pragma once
// The on-device foundation-model engine. Without an on-device model runtime
// every request fails with PrivateAIError(incompatible); a caller that is
// already cancelled gets CancellationError instead.

#include "OnDeviceReplyEngine.h"

namespace scrivla {

class LocalFoundationModelReplyEngine final : public OnDeviceReplyEngine {
public:
    explicit LocalFoundationModelReplyEngine(const Clock& clock) : OnDeviceReplyEngine(clock) {}
    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, ProgressCallback progress,
                                                 CancellationToken token) override;
    void cancel() override { cancelWork(); }
};

} // namespace scrivla
