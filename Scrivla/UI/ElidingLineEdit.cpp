#include "ElidingLineEdit.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace scrivla {

namespace {

// QLineEdit's own inset of its text from the contents rectangle.
constexpr int textInset = 2;

} // namespace

QRect ElidingLineEdit::textArea() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    return contents.marginsRemoved(textMargins()).adjusted(textInset, 0, -textInset, 0);
}

QString ElidingLineEdit::shownText() const
{
    if (m_editing || echoMode() != QLineEdit::Normal)
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
}

void ElidingLineEdit::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(textArea(), int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

void ElidingLineEdit::startEditing()
{
    if (m_editing)
        return;
    m_editing = true;
    update();
}

void ElidingLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        startEditing();
        break;
    default:
        break;
    }
}

void ElidingLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu or another window takes the focus only for a while: the
    // field keeps its selection (for the menu's Copy) and its caret.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    m_editing = false;
    // A long text shows from its start again, cut with an ellipsis.
    setCursorPosition(0);
    update();
}

void ElidingLineEdit::keyPressEvent(QKeyEvent* event)
{
    startEditing();
    QLineEdit::keyPressEvent(event);
}

void ElidingLineEdit::mousePressEvent(QMouseEvent* event)
{
    startEditing();
    QLineEdit::mousePressEvent(event);
}

} // namespace scrivla
