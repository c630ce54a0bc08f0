/*
 * Gathers several sources of change into one switch for the line waves: the program's activation
 * signals, window state changes, expose events of the native window and each presentation. These
 * lead to `updateAnimation`, which works the answer out anew from the current state, while a
 * minimize or close switches the waves off directly. The native window can be missing before the
 * first showing, so its event filter is attached on showing rather than in the constructor.
 */
#include "WelcomeWindow.h"

#include "OnboardingAnimationState.h"
#include "WelcomeLook.h"
#include "WelcomeView.h"

#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Shell/DockPresence.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace scrivla {

// The activation flag starts from Qt's current application state because the two signals connected
// below report only later changes.
WelcomeWindow::WelcomeWindow(WelcomeCoordinator& coordinator, WelcomeServices services,
                             platform::ApplicationActivation& activation, DockPresence& dockPresence,
                             WelcomeStepTable steps, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                          | Qt::CustomizeWindowHint),
      m_animation(new OnboardingAnimationState(this)), m_workspace(services.workspace), m_dockPresence(dockPresence),
      m_programActive(QGuiApplication::applicationState() == Qt::ApplicationActive)
{
    assertMainThread();
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, WelcomeLook::windowBackground());
    setPalette(ground);

    // The services are moved away here; the workspace reference was already taken from them in the
    // initializer list.
    m_view = new WelcomeView(coordinator, *m_animation, std::move(services), std::move(steps), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFixedSize(contentSize);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an available area of 1920 × 1080 at the origin the centre is (959, 539), so the
        // window goes to (519, 214).
        move(area.center() - QPoint(contentSize.width() / 2, contentSize.height() / 2));
    }

    connect(&activation, &platform::ApplicationActivation::didBecomeActive, this, [this] {
        m_programActive = true;
        updateAnimation();
    });
    connect(&activation, &platform::ApplicationActivation::didResignActive, this, [this] {
        m_programActive = false;
        updateAnimation();
    });
}

WelcomeWindow::~WelcomeWindow() = default;

void WelcomeWindow::present()
{
    assertMainThread();
    // Read before `show`, after which the window would count as visible in either case.
    const bool wasVisible = isVisible();
    m_dockPresence.track(this);
    m_workspace.activate(m_workspace.currentApplication().processIdentifier);
    show();
    raise();
    activateWindow();
    watchWindowHandle();
    // A first showing may hand the focus to a control. Clearing it lets Return reach the window's
    // own key handler; a window already in use keeps its focus.
    if (!wasVisible) {
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
    }
    updateAnimation();
}

// Without a native window the exposed part is false, so the waves stay still.
void WelcomeWindow::updateAnimation()
{
    const QWindow* handle = windowHandle();
    const bool exposed = handle && handle->isExposed();
    m_animation->setAnimating(isVisible() && !isMinimized() && exposed && m_programActive);
}

void WelcomeWindow::watchWindowHandle()
{
    // Repeated calls are harmless: Qt keeps a filter installed once per object and merely moves it
    // to the front.
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
}

bool WelcomeWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A filter runs before the watched window handles the event, so the update is queued until
    // that handling is over. The event itself is passed on.
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, &WelcomeWindow::updateAnimation, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

bool WelcomeWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Also covers a showing that does not come through `present`.
    if (event->type() == QEvent::Show)
        watchWindowHandle();
    return handled;
}

void WelcomeWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized())
        m_animation->setAnimating(false);
    else
        updateAnimation();
}

void WelcomeWindow::keyPressEvent(QKeyEvent* event)
{
    // With no control focused the window gets the key.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key is consumed even when the primary control is disabled and nothing is pressed.
        m_view->pressDefaultButton();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WelcomeWindow::closeEvent(QCloseEvent* event)
{
    // The window is still visible at this point, so `updateAnimation` could leave the waves
    // running.
    m_animation->setAnimating(false);
    QWidget::closeEvent(event);
}

} // namespace scrivla
