/*
 * Draws an arc turning over a faint ring. The timer runs between showEvent() and hideEvent(), and
 * each tick moves the angle and asks for a repaint.
 */
#include "ProgressSpinner.h"

#include "VelmTheme.h"

#include <QPainter>

namespace scrivla {

ProgressSpinner::ProgressSpinner(int side, QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("In progress"));
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make one turn in 960 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent*)
{
    m_timer.start();
}

void ProgressSpinner::hideEvent(QHideEvent*)
{
    m_timer.stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(VelmTheme::white(0.2), 1.5));
    painter.drawEllipse(ring);
    painter.setPen(QPen(VelmTheme::white(0.8), 1.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs counter-clockwise in sixteenths of a degree, so the negated angle turns
    // clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

} // namespace scrivla
