/*
 * Draws a button's background tile from two states, the pointer being over it and the button being
 * held down, and leaves the content to child widgets. Enter and leave events set the hover flag
 * and ask for a repaint, while the base class repaints for presses.
 */
#include "PreDraftHoverRow.h"

#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace scrivla {

// A press overrides hovering: held under the pointer, the tile has fill 0.10 and border 0.12;
// pressed by keyboard with the pointer elsewhere, 0.10 and 0.07.
qreal PreDraftRowStyle::fillOpacity(bool pressed, bool hovering)
{
    if (pressed)
        return 0.10;
    return hovering ? 0.07 : 0.035;
}

qreal PreDraftRowStyle::borderOpacity(bool hovering)
{
    return hovering ? 0.12 : 0.07;
}

PreDraftHoverRow::PreDraftHoverRow(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The row takes its size from the caller's layout, whose height the fixed vertical policy then
// keeps.
QSize PreDraftHoverRow::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize PreDraftHoverRow::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

void PreDraftHoverRow::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void PreDraftHoverRow::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void PreDraftHoverRow::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void PreDraftHoverRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(tile, PreDraftRowStyle::radius, PreDraftRowStyle::radius);
    painter.fillPath(shape, VelmTheme::white(PreDraftRowStyle::fillOpacity(isDown(), m_hovering)));
    strokeInnerBorder(painter, tile, PreDraftRowStyle::radius, VelmTheme::white(PreDraftRowStyle::borderOpacity(m_hovering)));
}

} // namespace scrivla
