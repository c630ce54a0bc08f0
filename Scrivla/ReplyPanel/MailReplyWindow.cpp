#include "MailReplyWindow.h"

#include "Scrivla/UI/GlassAppearance.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCloseEvent>
#include <QDialog>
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
}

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
    if (!m_screenTracked && windowHandle()) {
        m_screenTracked = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { Q_EMIT screenChanged(); });
    }
}

} // namespace scrivla
