/*
 * Places a window around one settings view and keeps its geometry between runs. The constructor
 * restores the stored geometry or centres a computed one. Moves and resizes of the visible window
 * restart a timer that writes the geometry once it runs out, while hiding writes at once. The size
 * last given by the program is remembered, so that the resize handler can tell a resize by the
 * user from the program's own.
 */
#include "SettingsWindow.h"

#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace scrivla {

QSize settingsContentSize(std::optional<QRect> available)
{
    // Without a screen this gives 984 × 728; an area of 1920 × 1080 gives 1080 × 760. A tiny area
    // can give less than the window's minimum, which the constructor evens out.
    const QRect area = available.value_or(QRect(0, 0, 1024, 768));
    return {std::min(area.width() - 40, 1080), std::min(area.height() - 40, 760)};
}

std::optional<QRect> fittedSettingsFrame(const QRect& frame, double contentHeight, int chrome, int minimumHeight,
                                         const QRect& screen)
{
    const QRect area = screen.adjusted(16, 16, -16, -16);
    // Rounds up so that a fraction of a pixel cuts nothing off: content of 600.2 with a chrome of
    // 37 wants 638. A negative chrome counts as 0.
    const int wanted = std::max(int(std::ceil(contentHeight)) + std::max(chrome, 0), minimumHeight);
    const int width = std::min(area.width(), frame.width());
    const int height = std::min(area.height(), wanted);
    // With an area from 16 to 1904, a frame 800 wide at x 1500 moves left to 1104. The width is
    // already capped to the area, so this limit cannot fall left of its edge.
    const int x = std::min(area.x() + area.width() - width, std::max(frame.x(), area.x()));
    // y grows downward: keep the top, moving it up only as far as needed.
    const int y = std::max(area.y(), std::min(frame.y(), area.y() + area.height() - height));
    const QRect fitted(x, y, width, height);
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    if (near(fitted.x(), frame.x()) && near(fitted.y(), frame.y()) && near(fitted.width(), frame.width())
        && near(fitted.height(), frame.height()))
        return std::nullopt;
    return fitted;
}

SettingsWindow::SettingsWindow(SettingsView* view, UserDefaults& defaults, Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window), m_view(view), m_defaults(defaults), m_clock(clock)
{
    setWindowTitle(settingsWindowTitle);
    styleGlassWindow(this);
    setMinimumSize(minimumWindowSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const std::optional<QRect> available = screen ? std::optional(screen->availableGeometry()) : std::nullopt;
    const std::optional<QByteArray> saved = defaults.dataValue(frameKey);
    if (!saved || !restoreGeometry(*saved)) {
        // Reached also when the stored bytes do not restore. An area of 640 × 480 would give 600 ×
        // 440, raised here to 760 × 560.
        const QSize size = settingsContentSize(available).expandedTo(minimumWindowSize);
        const QRect area = available.value_or(QRect(0, 0, 1024, 768));
        resize(size);
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    m_programSize = size();
}

void SettingsWindow::setProgramGeometry(const QRect& geometry)
{
    // Set before the geometry changes, because the resize event may arrive inside setGeometry and
    // compares against it.
    m_programSize = geometry.size();
    setGeometry(geometry);
}

void SettingsWindow::setProgramFrame(const QRect& frame)
{
    // The decorations keep their size around the new client area.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    setProgramGeometry(frame.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
                                      inner.right() - outer.right(), inner.bottom() - outer.bottom()));
}

SettingsWindow::~SettingsWindow()
{
    // The timer's callback captures this window, so it must not fire after the window is gone.
    if (m_pendingSave)
        m_clock.cancelTimer(*m_pendingSave);
}

void SettingsWindow::saveFrame()
{
    if (m_pendingSave)
        m_clock.cancelTimer(*std::exchange(m_pendingSave, std::nullopt));
    m_defaults.setData(frameKey, saveGeometry());
}

void SettingsWindow::saveFrameWhenSettled()
{
    if (m_pendingSave)
        m_clock.cancelTimer(*m_pendingSave);
    m_pendingSave = m_clock.startTimer(frameSettleDelay, [this] {
        // The timer has fired, so its id is dropped first; otherwise saveFrame would cancel a
        // timer that is already over.
        m_pendingSave.reset();
        saveFrame();
    });
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    saveFrame();
}

void SettingsWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        saveFrameWhenSettled();
}

void SettingsWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize before the window shows is neither saved nor taken for the user's.
    if (!isVisible())
        return;
    saveFrameWhenSettled();
    // Linux tells no live resize: a size other than the one the program
    // gave is the user's.
    const QSize given = m_programSize;
    // One pixel of difference is tolerated: for a given width of 1000, 1001 passes and 1002 is
    // reported. The given size stays as it was, so further events of the same drag report again.
    if ((std::abs(width() - given.width()) > 1 || std::abs(height() - given.height()) > 1) && m_onManualResize)
        m_onManualResize();
}

} // namespace scrivla
