/*
 * Works out the size and place of the panel. measure() stores the content height and frame() reads
 * it, limits it to the screen and returns a rectangle without changing the layout.
 */
#include "ReplyPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace scrivla {

namespace {

double rightEdge(const QRectF& rect) { return rect.x() + rect.width(); }
double topEdge(const QRectF& rect) { return rect.y() + rect.height(); }

} // namespace

void ReplyPanelLayout::measure(double height)
{
    if (!std::isfinite(height) || height <= 0)
        return;
    // A height of 200.2 becomes 201, and 100 becomes 180. The upper limit is applied in frame(),
    // because it also depends on the screen.
    contentHeight = std::max(minimumContentHeight, std::ceil(height));
}

std::optional<QRectF> ReplyPanelLayout::frame(const QRectF& current, const QRectF& visible,
                                              const std::optional<QRectF>& mail, bool anchor, bool inserting) const
{
    if (inserting)
        return std::nullopt;
    // The margins alone would use up the area: a width of 24 less 12 on each side leaves nothing.
    if (visible.width() <= 2 * margin || visible.height() <= 2 * margin)
        return std::nullopt;

    const QRectF area = visible.adjusted(margin, margin, -margin, -margin);
    const double width = std::min(area.width(), maximumWidth);
    const double height = std::min({area.height(), maximumHeight, contentHeight});

    double x = 0;
    double y = 0;
    const QRectF mailOnScreen = mail ? mail->intersected(area) : QRectF();
    if (!anchor) {
        x = current.x();
        // With y pointing up, a fixed top edge means moving the bottom: a top at 300 and a new
        // height of 250 give y = 50.
        y = topEdge(current) - height;
    } else if (mail && mailOnScreen.width() > 0 && mailOnScreen.height() > 0) {
        x = rightEdge(mailOnScreen) - width - margin;
        y = topEdge(mailOnScreen) - height - margin;
    } else {
        // Without a part of Mail inside the area to dock to, the panel is centred.
        x = area.x() + (area.width() - width) / 2;
        y = area.y() + (area.height() - height) / 2;
    }

    // The size was capped to the area above, so the upper bound is never below the lower one and
    // the whole panel fits inside.
    x = std::min(std::max(x, area.x()), rightEdge(area) - width);
    y = std::min(std::max(y, area.y()), topEdge(area) - height);
    return QRectF(x, y, width, height);
}

} // namespace scrivla
