/*
 * Drives the stacking, hosting and lifetime signals of the panel's top-level window. Every focus
 * change in the application reaches focusMoved, which decides whether the window belongs on top
 * and passes that to keepAbove, where the native window flag is changed. The content widget is
 * supplied from outside and can be exchanged. Activation, closing and screen changes are passed on
 * as signals, the last once a native window exists.
 */
#include "MailReplyWindow.h"

#include "Platform/Workspace/HostSession.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace scrivla {

MailReplyWindow::MailReplyWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    assertMainThread();
    setWindowTitle(QStringLiteral("Scrivla · Quick reply"));
    styleGlassWindow(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A tool window would otherwise hide whenever the program loses the focus.
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &MailReplyWindow::focusMoved);
}

// Reads the native window's flag when there is one: keepAbove changes that flag alone, so the
// widget's own flags still show the constructor's value.
bool MailReplyWindow::keptAbove() const
{
    const QWindow* handle = windowHandle();
    return handle ? handle->flags().testFlag(Qt::WindowStaysOnTopHint) : windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void MailReplyWindow::focusMoved(QWindow* focus)
{
    // None: another application; a marked window: a simulated one, Mail.
    if (!focus || focus->property(platform::HostSession::windowOwnerProperty).toInt() != 0) {
        keepAbove(true);
        return;
    }
    const QWindow* own = windowHandle();
    // Walks up the transient parents, so a dialog opened over the panel counts as the panel and
    // does not send it behind.
    for (const QWindow* window = focus; window; window = window->transientParent()) {
        if (window == own) {
            keepAbove(true);
            return;
        }
    }
    keepAbove(false);
}

void MailReplyWindow::keepAbove(bool above)
{
    QWindow* handle = windowHandle();
    if (!handle || keptAbove() == above)
        return;
    // Through the native window: the widget's own flag change would hide
    // and recreate the panel.
    handle->setFlag(Qt::WindowStaysOnTopHint, above);
    if (above && isVisible())
        raise();
}

// The former content is taken out of the layout but neither hidden nor deleted here.
void MailReplyWindow::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content)
        layout()->removeWidget(m_content);
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

QWidget* MailReplyWindow::attachedSheet() const
{
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->windowModality() == Qt::WindowModal && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

bool MailReplyWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Q_EMIT activated();
    return QWidget::event(event);
}

void MailReplyWindow::closeEvent(QCloseEvent* event)
{
    assertMainThread();
    // Sent before the base class handles the event, so directly connected listeners run while the
    // window is still open.
    Q_EMIT closing();
    QWidget::closeEvent(event);
}

void MailReplyWindow::mousePressEvent(QMouseEvent* event)
{
    // Presses no control took reach the window: the background moves it.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MailReplyWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is shown many times; the flag keeps the connection single, since a second one
    // would send screenChanged twice.
    if (!m_screenTracked && windowHandle()) {
        m_screenTracked = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { Q_EMIT screenChanged(); });
    }
}

} // namespace scrivla
