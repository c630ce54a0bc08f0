#pragma once
// The arithmetic of a one-shot screen capture: clipping a rectangle to a
// display and choosing the pixel size of the screenshot. Every invalid input
// throws CaptureContextError(empty). Pure; any thread.

#include "CaptureBounds.h"

#include <QSize>
#include <QSizeF>

namespace scrivla::CaptureGeometry {

inline constexpr double minimumSide = 16;            // points
inline constexpr double maximumLongestSide = 4096;   // pixels
inline constexpr double maximumPixels = 12'000'000;

// `rect` in the display's y-up points (standardised first); the result is
// the same area with its vertical origin at the display's other edge.
CaptureBounds crop(const CaptureBounds& rect, const QSizeF& displaySize);
// The screenshot's size in pixels for an area of `points` at `scale` pixels
// per point, within the longest-side and pixel caps.
QSize outputSize(const QSizeF& points, double scale);

} // namespace scrivla::CaptureGeometry
