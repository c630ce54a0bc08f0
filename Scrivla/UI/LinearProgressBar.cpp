/*
 * Draws a progress bar from a stored value and total. `setProgress` keeps the pair, renews the
 * accessible percentage and asks for a repaint; the percentage and the painting both take their
 * share from `fraction`, so they agree.
 */
#include "LinearProgressBar.h"

#include "VelmTheme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace scrivla {

namespace {

constexpr int barHeight = 6;

} // namespace

LinearProgressBar::LinearProgressBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProgress(0, 1);
}

void LinearProgressBar::setProgress(double value, double total)
{
    if (value == m_value && total == m_total)
        return;
    m_value = value;
    m_total = total;
    setAccessibleDescription(QStringLiteral("%1 %").arg(std::lround(fraction() * 100)));
    update();
}

double LinearProgressBar::fraction() const
{
    // The negated test also turns away a NaN total, which `m_total <= 0` would let through. Past
    // it, 3 of 4 gives 0.75 and 5 of 4 is held at 1.
    if (!(m_total > 0) || !std::isfinite(m_value))
        return 0;
    return std::clamp(m_value / m_total, 0.0, 1.0);
}

QSize LinearProgressBar::sizeHint() const
{
    return {120, barHeight};
}

void LinearProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(0, (height() - barHeight) / 2.0, width(), barHeight);
    const qreal radius = barHeight / 2.0;
    painter.setBrush(VelmTheme::white(0.12));
    painter.drawRoundedRect(track, radius, radius);
    const double share = fraction();
    if (share <= 0)
        return;
    // A small share is widened to the bar's height so its round ends keep their shape: 1 % of a
    // 120-wide track is 1.2, drawn 6 wide.
    painter.setBrush(VelmTheme::teal());
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(std::max(track.width() * share, qreal(barHeight)),
                                                          track.height())),
                            radius, radius);
}

} // namespace scrivla
