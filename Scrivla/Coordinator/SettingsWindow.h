#pragma once
// The settings window: one top-level window around the settings view,
// created once and only hidden when closed. Its frame is saved under
// "Scrivla.Settings.v1" once a move or resize has settled (a drag sends a
// stream of them, and each save rewrites the defaults file) and whenever it
// hides. The program
// sizes it itself (at its first showing and while it follows the Setup
// overview); any other resize of the visible window is the user's, which
// `onManualResize` reports. Main thread only.

#include <QRect>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace scrivla {

class Clock;
class SettingsView;
class UserDefaults;

// The content size of a new settings window on a screen whose available
// area is `available`: 40 less than the area, at most 1080 × 760; the
// 1024 × 768 basis without a screen.
QSize settingsContentSize(std::optional<QRect> available);

// The frame that fits the Setup overview's `contentHeight` (plus the
// window's `chrome`, at least `minimumHeight`) into `screen` inset by 16 on
// every side, keeping the top edge where it can and never widening the
// window; none when that differs from `frame` by at most 1 on every edge.
std::optional<QRect> fittedSettingsFrame(const QRect& frame, double contentHeight, int chrome, int minimumHeight,
                                         const QRect& screen);

class SettingsWindow final : public QWidget {
    Q_OBJECT

public:
    static inline const QString frameKey = QStringLiteral("Scrivla.Settings.v1");
    static constexpr QSize minimumWindowSize{760, 560};
    // How long the frame must stay still before it is saved.
    static constexpr std::chrono::milliseconds frameSettleDelay{500};

    // A close only hides the window (it is not deleted on close), and is
    // never refused, so that quitting the program is not held up.
    // Restores the saved frame; without one that restores, centres the
    // computed size on the primary screen.
    SettingsWindow(SettingsView* view, UserDefaults& defaults, Clock& clock, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    SettingsView* view() const { return m_view; }
    // Called when the user resizes the visible window.
    void setOnManualResize(std::function<void()> callback) { m_onManualResize = std::move(callback); }
    // Gives the window a client geometry, or a frame including the
    // desktop's decorations, as the program's own resize (not the user's).
    void setProgramGeometry(const QRect& geometry);
    void setProgramFrame(const QRect& frame);
    bool isFullScreen() const { return windowState() & Qt::WindowFullScreen; }
    // Saves now; a save still waiting for the frame to settle is dropped.
    void saveFrame();

protected:
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // (Re)starts the wait after which the frame is saved.
    void saveFrameWhenSettled();

    SettingsView* m_view;
    UserDefaults& m_defaults;
    Clock& m_clock;
    std::optional<quint64> m_pendingSave;
    std::function<void()> m_onManualResize;
    // The size the program last gave the window.
    QSize m_programSize;
};

} // namespace scrivla
