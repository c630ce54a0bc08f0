#pragma once
// Screens, pointer and screenshot as a test sets them; it records what was
// asked and can decline or fail at listing or at the grab.

#include "ScreenCapture.h"

#include <functional>
#include <optional>

namespace scrivla::platform {

class InMemoryScreenCapture final : public ScreenCapture {
public:
    struct GrabRequest {
        quint32 screenId = 0;
        QSize pixelSize;
        bool operator==(const GrabRequest&) const = default;
    };

    QList<ScreenInfo> screenList;
    quint32 mainId = 0;
    QPointF pointer;
    bool readable = true;
    QImage image;
    std::optional<ScreenCaptureError> listingError;
    std::optional<ScreenCaptureError> grabError;
    // Runs while the screens are listed, before they are answered.
    std::function<void()> duringListing;
    // Runs while the grab waits, before it answers.
    std::function<void()> duringGrab;

    QList<ScreenInfo> screens() const override;
    quint32 mainScreenId() const override { return mainId; }
    QPointF pointerPosition() const override { return pointer; }
    bool canReadScreen() const override { return readable; }
    QCoro::Task<QImage> grab(quint32 screenId, QSize pixelSize) override;

    int listings() const { return m_listings; }
    const QList<GrabRequest>& grabs() const { return m_grabs; }

private:
    mutable int m_listings = 0;
    QList<GrabRequest> m_grabs;
};

} // namespace scrivla::platform
