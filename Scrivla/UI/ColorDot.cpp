/*
 * Paints an antialiased, borderless ellipse filling a widget fixed at equal width and height, so
 * the shape comes out as a circle.
 */
#include "ColorDot.h"

#include <QPainter>

namespace scrivla {

ColorDot::ColorDot(QColor color, int side, QWidget* parent) : QWidget(parent), m_color(std::move(color))
{
    setFixedSize(side, side);
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace scrivla
