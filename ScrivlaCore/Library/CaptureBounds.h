#pragma once
// A box in a captured image's normalised space: 0 to 1 across, x growing to
// the right and y growing upwards (0 is the bottom edge). Kept apart from
// QRectF, whose top and bottom are named for y-down space.

namespace scrivla {

struct CaptureBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const CaptureBounds&) const = default;

    double minX() const { return width < 0 ? x + width : x; }
    double maxX() const { return width < 0 ? x : x + width; }
    // The bottom edge.
    double minY() const { return height < 0 ? y + height : y; }
    // The top edge.
    double maxY() const { return height < 0 ? y : y + height; }
    double midX() const { return x + width / 2; }
    // Greater is higher up the image.
    double midY() const { return y + height / 2; }
};

} // namespace scrivla
