/*
 * Converts a selection on a display into a crop box with y growing downwards, and picks the pixel
 * size of the resulting image. Unusable input in either step throws the `empty` capture error.
 */
#include "CaptureGeometry.h"

#include "CaptureContextError.h"

#include <algorithm>
#include <cmath>

namespace scrivla::CaptureGeometry {

namespace {

[[noreturn]] void empty()
{
    throw CaptureContextError(CaptureContextErrorCase::empty);
}

} // namespace

CaptureBounds crop(const CaptureBounds& rect, const QSizeF& displaySize)
{
    const double displayWidth = displaySize.width();
    const double displayHeight = displaySize.height();
    // Checked first because comparisons with NaN are false and would let it slip past the range
    // tests below.
    for (const double value : {rect.x, rect.y, rect.width, rect.height, displayWidth, displayHeight})
        if (!std::isfinite(value))
            empty();
    if (displayWidth <= 0 || displayHeight <= 0)
        empty();
    const double left = std::max(rect.minX(), 0.0);
    const double right = std::min(rect.maxX(), displayWidth);
    const double bottom = std::max(rect.minY(), 0.0);
    const double top = std::min(rect.maxY(), displayHeight);
    if (right < left || top < bottom)
        empty();
    // Measured after clipping, so a large selection lying mostly off the display fails too.
    if (right - left < minimumSide || top - bottom < minimumSide)
        empty();
    // Flips y: on a display 900 high, a box from 100 to 300 starts at 900 - 300 = 600.
    return {left, displayHeight - top, right - left, top - bottom};
}

QSize outputSize(const QSizeF& points, double scale)
{
    const double width = points.width();
    const double height = points.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width < minimumSide || height < minimumSide
        || !std::isfinite(scale) || scale <= 0)
        empty();
    const double longest = width <= height ? height : width;
    // The square root is needed because the factor applies to both sides, so the pixel count grows
    // with its square.
    const double factor =
        std::min({maximumLongestSide / longest, scale, std::sqrt(maximumPixels / (width * height))});
    return {std::max(int(std::floor(width * factor)), 1), std::max(int(std::floor(height * factor)), 1)};
}

} // namespace scrivla::CaptureGeometry
