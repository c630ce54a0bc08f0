/*
 * Converts rectangles between Qt's y-down and the layout's y-up coordinates, and picks the screen
 * and area the panel is placed in. A Mail report becomes a y-up frame, the screen it overlaps most
 * is found from that frame, and that screen's visible part becomes the placement area. The first
 * listed screen is the origin of every conversion, so one list must serve all the steps.
 */
#include "ReplyPanelPlacement.h"

#include <algorithm>
#include <cmath>

namespace scrivla {

QRectF ReplyPanelPlacement::toBottomUp(const QRectF& topDown, const QRectF& primary)
{
    // Flipping swaps the edges: with a primary screen 900 high at the origin, a rectangle at y 100
    // and 200 high gets y 900 - 300 = 600, its bottom edge measured upwards.
    const double primaryBottom = primary.y() + primary.height();
    return QRectF(topDown.x() - primary.x(), primaryBottom - (topDown.y() + topDown.height()), topDown.width(),
                  topDown.height());
}

QRectF ReplyPanelPlacement::toTopDown(const QRectF& bottomUp, const QRectF& primary)
{
    const double primaryBottom = primary.y() + primary.height();
    return QRectF(bottomUp.x() + primary.x(), primaryBottom - (bottomUp.y() + bottomUp.height()), bottomUp.width(),
                  bottomUp.height());
}

QSizeF ReplyPanelPlacement::initialContentSize(const std::optional<QRectF>& visible)
{
    const QSizeF area = visible ? visible->size() : QSizeF(fallbackWidth, fallbackHeight);
    return {std::min(area.width() - 40, initialWidth), std::min(area.height() - 40, initialHeight)};
}

std::optional<QRectF> ReplyPanelPlacement::mailFrame(const QList<double>& edges, const ReplyPanelScreens& screens)
{
    if (edges.size() != 4 || screens.screens.isEmpty())
        return std::nullopt;
    // NaN would slip past the size check below, since every ordered comparison with it is false.
    if (!std::all_of(edges.begin(), edges.end(), [](double value) { return std::isfinite(value); }))
        return std::nullopt;
    const double left = edges[0];
    const double top = edges[1];
    const double right = edges[2];
    const double bottom = edges[3];
    if (right - left <= 0 || bottom - top <= 0)
        return std::nullopt;
    return toBottomUp(QRectF(left, top, right - left, bottom - top), screens.screens.first().frame);
}

std::optional<qsizetype> ReplyPanelPlacement::mailScreen(const std::optional<QRectF>& mail,
                                                         const ReplyPanelScreens& screens)
{
    if (!mail || screens.screens.isEmpty())
        return std::nullopt;
    // A single screen is taken even when Mail does not overlap it.
    if (screens.screens.size() == 1)
        return 0;
    const QRectF primary = screens.screens.first().frame;
    std::optional<qsizetype> kept;
    double keptArea = 0;
    for (qsizetype index = 0; index < screens.screens.size(); ++index) {
        const QRectF overlap = toBottomUp(screens.screens[index].frame, primary).intersected(*mail);
        const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        // The first screen is kept even with no overlap, so a Mail window off every screen yields
        // index 0. The strict comparison leaves ties with the earlier screen.
        if (!kept || area > keptArea) {
            kept = index;
            keptArea = area;
        }
    }
    return kept;
}

QRectF ReplyPanelPlacement::visibleArea(const ReplyPanelScreens& screens, const std::optional<QRectF>& mail,
                                        bool anchor)
{
    // An index outside the list counts as none, so the next choice is tried.
    const auto valid = [&](std::optional<qsizetype> index) {
        return index && *index >= 0 && *index < screens.screens.size() ? index : std::nullopt;
    };
    std::optional<qsizetype> chosen = valid(screens.windowScreen) ? screens.windowScreen : valid(screens.mainScreen);
    if (anchor) {
        if (const auto onMail = mailScreen(mail, screens))
            chosen = onMail;
    }
    if (!chosen)
        return QRectF(0, 0, fallbackWidth, fallbackHeight);
    return toBottomUp(screens.screens[*chosen].visible, screens.screens.first().frame);
}

bool ReplyPanelPlacement::shouldApply(const QRectF& current, const QRectF& proposed)
{
    if (std::abs(proposed.height() - current.height()) > 1)
        return true;
    // The origin is compared exactly: at equal height, 460 to 461 wide in place is skipped, but a
    // shift of 0.5 is applied.
    const bool sameOrigin = proposed.x() == current.x() && proposed.y() == current.y();
    return !(std::abs(proposed.width() - current.width()) <= 1 && sameOrigin);
}

} // namespace scrivla
