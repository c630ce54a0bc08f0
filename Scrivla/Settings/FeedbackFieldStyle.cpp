/*
 * Draws the form's text fields and handles their focus and keys. The line field and the message
 * editor both call one paint routine, passing whether they have focus, and have their own
 * backgrounds cleared so that the panel shows behind the text.
 */
#include "FeedbackFieldStyle.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/VelmFieldStyle.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace scrivla {

QColor FeedbackFieldStyle::borderColor(bool focused)
{
    return focused ? VelmTheme::withOpacity(VelmTheme::coral(), 0.65) : VelmTheme::white(0.12);
}

void FeedbackFieldStyle::paint(QPainter& painter, const QRectF& rect, bool focused)
{
    // Saved and restored so the caller's pen, brush and hints stay as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(rect, radius, radius);
    painter.fillPath(panel, QColor(0, 0, 0, qRound(0.13 * 255)));
    // The border lies inside the panel's edge.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(borderColor(focused), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide lies half on each side of its path, so the path is moved in by 0.5 and its
    // radius cut to 7.5 to follow the panel's corner.
    painter.drawRoundedRect(inner, radius - 0.5, radius - 0.5);
    painter.restore();
}

FeedbackLineEdit::FeedbackLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(10, 7, 10, 7);
    VelmFieldStyle::clearBackground(this);
}

void FeedbackLineEdit::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class starts its own on the same
        // widget; Qt allows only one at a time.
        QPainter painter(this);
        FeedbackFieldStyle::paint(painter, QRectF(rect()), hasFocus());
    }
    QLineEdit::paintEvent(event);
}

void FeedbackLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Return starts nothing on this page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the key keeps it from travelling on to a parent, such as a dialog with a
        // default button.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

FeedbackMessageEditor::FeedbackMessageEditor(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(166);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_editor = new QPlainTextEdit;
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(AppTypography::systemFont(13));
    // Tab leaves the editor instead of typing a tab, which keeps the page's tab order working.
    m_editor->setTabChangesFocus(true);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    VelmFieldStyle::clearBackground(m_editor);
    VelmFieldStyle::clearBackground(m_editor->viewport());
    m_editor->installEventFilter(this);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
}

void FeedbackMessageEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FeedbackFieldStyle::paint(painter, QRectF(rect()), m_editor->hasFocus());
}

bool FeedbackMessageEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Focus belongs to the inner editor, but the border is drawn here, so this widget must be
    // repainted when it changes.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is only watched; false lets the editor handle it as usual.
    return false;
}

} // namespace scrivla
