#pragma once
// The on-device foundation-model engine. Without an on-device model runtime
// every request fails with PrivateAIError(incompatible); a caller that is
// already cancelled gets CancellationError instead.

#include "OnDeviceReplyEngine.h"

namespace scrivla::platform {
class SystemResources;
}

namespace scrivla {

class LocalAIResources;

class LocalFoundationModelReplyEngine final : public OnDeviceReplyEngine {
public:
    explicit LocalFoundationModelReplyEngine(const Clock& clock) : OnDeviceReplyEngine(clock) {}
    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, ProgressCallback progress,
                                                 CancellationToken token) override;
    void cancel() override { cancelWork(); }

    // Whether background on-device work may run now: no memory pressure, the
    // power-saving switch off and the machine not warm, tested in that order.
    // Any thread.
    static bool permitsBackgroundWork(const LocalAIResources& monitor, const platform::SystemResources& resources);
};

} // namespace scrivla
