#pragma once
// Screenshots through QScreen: the program's visible top-level windows are
// hidden while the screen is grabbed and shown again afterwards. Windows of
// the simulated applications hosted in this process stand for other programs
// and stay in the shot. On Wayland, Qt cannot read the screen: every grab is
// declined.

#include "ScreenCapture.h"

#include <QPointer>
#include <QRect>

#include <chrono>
#include <functional>
#include <vector>

class QScreen;

namespace scrivla::platform {

class GuiScreenCapture final : public ScreenCapture {
public:
    // Time for the display server to repaint what the hidden windows covered.
    static constexpr std::chrono::milliseconds settleTime{150};

    // `grabber` reads `area` (in the screen's own coordinates) of a screen.
    using Grabber = std::function<QImage(QScreen* screen, const QRect& area)>;
    explicit GuiScreenCapture(Grabber grabber = {}, std::chrono::milliseconds settle = settleTime);

    QList<ScreenInfo> screens() const override;
    quint32 mainScreenId() const override;
    QPointF pointerPosition() const override;
    bool canReadScreen() const override;
    QCoro::Task<QImage> grab(quint32 screenId, QSize pixelSize) override;

private:
    quint32 idOf(QScreen* screen) const;
    QScreen* screenWithId(quint32 id) const;

    struct Entry {
        QPointer<QScreen> screen;
        quint32 id = 0;
    };
    Grabber m_grabber;
    std::chrono::milliseconds m_settle;
    mutable std::vector<Entry> m_ids;
    mutable quint32 m_nextId = 1;
};

} // namespace scrivla::platform
