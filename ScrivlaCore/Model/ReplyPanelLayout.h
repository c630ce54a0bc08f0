#pragma once
// Where the quick-reply panel stands beside the Mail window, and how tall it
// is.
//
// Rectangles are in screen coordinates whose y axis points up: `y()` is the
// bottom edge and `y() + height()` the top edge (the window layer converts to
// and from Qt's y-down coordinates).

#include <QRectF>

#include <optional>

namespace scrivla {

struct ReplyPanelLayout {
    static constexpr double minimumContentHeight = 180;
    static constexpr double maximumHeight = 620;
    static constexpr double maximumWidth = 460;
    // Between the panel and the visible screen edge, and between the panel
    // and the Mail window's top-right corner.
    static constexpr double margin = 12;

    double contentHeight = 224;

    // Takes a measured content height, rounded up to a whole point and at
    // least the minimum; a height that is not finite or not positive is
    // ignored.
    void measure(double height);

    // The panel's frame, or none while an insertion runs (the panel must not
    // move under Mail) or when the visible area is too small. `anchor` docks
    // the panel to Mail's top-right corner; otherwise it keeps its top-left
    // corner.
    std::optional<QRectF> frame(const QRectF& current, const QRectF& visible, const std::optional<QRectF>& mail,
                                bool anchor, bool inserting) const;

    bool operator==(const ReplyPanelLayout&) const = default;
};

} // namespace scrivla
