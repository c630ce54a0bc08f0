/*
 * Takes a screenshot by hiding the program's windows, waiting for the display to repaint and
 * reading the screen through a replaceable grabber. Screens are known by ids that are handed out
 * on first sight, when they are listed or asked for as the main screen, and a grab finds its
 * screen only through such an id. The grab is a coroutine that suspends while the windows are
 * hidden, so screens and windows may vanish meanwhile; both are therefore held in guarded
 * pointers.
 */
#include "GuiScreenCapture.h"

#include "Platform/Workspace/HostSession.h"

#include <QCoroTimer>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace scrivla::platform {

namespace {

bool isWayland()
{
    // A prefix match, so that "wayland-egl" counts as well as "wayland".
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// A window of a simulated application carries that application's process
// id; it stands for another program's window.
bool standsForAnotherProgram(const QWindow* window)
{
    const QVariant owner = window->property(HostSession::windowOwnerProperty);
    return owner.isValid() && owner.toLongLong() != QCoreApplication::applicationPid();
}

// Hides the program's visible top-level windows and shows them again when it
// goes, whichever way the grab ends; only the window that was active is
// activated again.
class HiddenWindows {
public:
    HiddenWindows() : m_active(QGuiApplication::focusWindow())
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (!window->isVisible() || standsForAnotherProgram(window))
                continue;
            // A window that belongs to a widget is hidden and shown through the widget, which
            // keeps the widget's own visibility state in step.
            QWidget* widget = QWidget::find(window->winId());
            m_hidden.push_back({window, widget});
            if (widget)
                widget->hide();
            else
                window->hide();
        }
    }

    ~HiddenWindows()
    {
        for (const Hidden& hidden : m_hidden) {
            if (hidden.widget) {
                // Several windows are shown in a row, and none of them may take the focus; the
                // attribute's earlier value is put back afterwards.
                const bool quiet = hidden.widget->testAttribute(Qt::WA_ShowWithoutActivating);
                hidden.widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
                hidden.widget->show();
                hidden.widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
            } else if (hidden.window) {
                hidden.window->setVisible(true);
            }
        }
        if (m_active && m_active->isVisible())
            m_active->requestActivate();
    }

    HiddenWindows(const HiddenWindows&) = delete;
    HiddenWindows& operator=(const HiddenWindows&) = delete;

private:
    struct Hidden {
        QPointer<QWindow> window;
        QPointer<QWidget> widget;
    };
    QPointer<QWindow> m_active;
    std::vector<Hidden> m_hidden;
};

QImage grabScreen(QScreen* screen, const QRect& area)
{
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

} // namespace

GuiScreenCapture::GuiScreenCapture(Grabber grabber, std::chrono::milliseconds settle)
    : m_grabber(grabber ? std::move(grabber) : Grabber(grabScreen)), m_settle(settle)
{
}

// The list only grows. With screens 1 and 2 known, a screen that replaces the second gets 3,
// because the old entry's pointer has become null and matches no live screen.
quint32 GuiScreenCapture::idOf(QScreen* screen) const
{
    for (const Entry& entry : m_ids)
        if (entry.screen == screen)
            return entry.id;
    m_ids.push_back({screen, m_nextId});
    return m_nextId++;
}

QScreen* GuiScreenCapture::screenWithId(quint32 id) const
{
    for (const Entry& entry : m_ids)
        if (entry.id == id && entry.screen)
            return entry.screen;
    return nullptr;
}

QList<ScreenInfo> GuiScreenCapture::screens() const
{
    QList<ScreenInfo> listed;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QString name = screen->model().isEmpty() ? screen->name() : screen->model();
        listed.append({idOf(screen), name, QRectF(screen->geometry()), screen->devicePixelRatio()});
    }
    return listed;
}

quint32 GuiScreenCapture::mainScreenId() const
{
    QScreen* primary = QGuiApplication::primaryScreen();
    // 0 means no primary screen; handed-out ids start at 1.
    return primary ? idOf(primary) : 0;
}

QPointF GuiScreenCapture::pointerPosition() const
{
    return QCursor::pos();
}

bool GuiScreenCapture::canReadScreen() const
{
    return !isWayland();
}

QCoro::Task<QImage> GuiScreenCapture::grab(quint32 screenId, QSize pixelSize)
{
    if (!canReadScreen())
        throw ScreenCaptureError(ScreenCaptureError::Kind::declined,
                                 QStringLiteral("This desktop session does not let programs read the screen."));
    QPointer<QScreen> screen = screenWithId(screenId);
    if (!screen)
        throw ScreenCaptureError(ScreenCaptureError::Kind::failed, QStringLiteral("The screen is no longer available."));

    QImage image;
    {
        const auto hidden = std::make_unique<HiddenWindows>();
        // Hands the hide requests to the display server before the settling time starts to run.
        QGuiApplication::sync();
        co_await QCoro::sleepFor(m_settle);
        // The screen may have been unplugged during the wait. Throwing here still shows the
        // windows again, as the scope ends.
        if (!screen)
            throw ScreenCaptureError(ScreenCaptureError::Kind::failed, QStringLiteral("The screen is no longer available."));
        image = m_grabber(screen, QRect(QPoint(0, 0), screen->geometry().size()));
    }
    if (image.isNull())
        throw ScreenCaptureError(ScreenCaptureError::Kind::failed, QStringLiteral("The screen could not be read."));
    // An invalid size keeps the grabbed pixels as they are; a valid one is met exactly, even if
    // that distorts the picture.
    if (pixelSize.isValid() && image.size() != pixelSize)
        image = image.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    co_return image;
}

} // namespace scrivla::platform
