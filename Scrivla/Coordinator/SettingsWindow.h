#pragma once
// The settings window: one top-level window around the settings view,
// created once and only hidden when closed. Its frame is saved under
// "Scrivla.Settings.v1" whenever it moves, resizes or hides. The program
// sizes it itself (at its first showing and while it follows the Setup
// overview); any other resize of the visible window is the user's, which
// `onManualResize` reports. Main thread only.

#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace scrivla {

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

    // A close only hides the window (it is not deleted on close), and is
    // never refused, so that quitting the program is not held up.
    // Restores the saved frame; without one that restores, centres the
    // computed size on the primary screen.
    SettingsWindow(SettingsView* view, UserDefaults& defaults, QWidget* parent = nullptr);

    SettingsView* view() const { return m_view; }
    // Called when the user resizes the visible window.
    void setOnManualResize(std::function<void()> callback) { m_onManualResize = std::move(callback); }
    // Gives the window a client geometry, or a frame including the
    // desktop's decorations, as the program's own resize (not the user's).
    void setProgramGeometry(const QRect& geometry);
    void setProgramFrame(const QRect& frame);
    bool isFullScreen() const { return windowState() & Qt::WindowFullScreen; }
    void saveFrame();

protected:
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SettingsView* m_view;
    UserDefaults& m_defaults;
    std::function<void()> m_onManualResize;
    // The size the program last gave the window.
    QSize m_programSize;
};

} // namespace scrivla
