#pragma once
// The reply panel's geometry apart from any window: the screens as plain
// rectangles, the conversion between Qt's y-down global coordinates and the
// y-up coordinates `ReplyPanelLayout` works in (origin at the bottom left of
// the primary screen), which screen the Mail window is on, and when a new
// frame is worth applying. Pure functions, so multi-screen cases are tested
// without screens.

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace scrivla {

struct ReplyPanelScreen {
    // Qt global coordinates (y down).
    QRectF frame;
    QRectF visible;

    bool operator==(const ReplyPanelScreen&) const = default;
};

// The screens as the host lists them; the first is the primary one.
struct ReplyPanelScreens {
    QList<ReplyPanelScreen> screens;
    // The screen the panel's window is on, and the main screen, as indices
    // into `screens`.
    std::optional<qsizetype> windowScreen;
    std::optional<qsizetype> mainScreen;

    bool operator==(const ReplyPanelScreens&) const = default;
};

struct ReplyPanelPlacement {
    // Used for placement when there is no screen at all.
    static constexpr double fallbackWidth = 1024;
    static constexpr double fallbackHeight = 800;
    static constexpr double initialWidth = 460;
    static constexpr double initialHeight = 180;

    // Qt's y-down global rectangle in y-up coordinates of `primary` (the
    // primary screen's Qt frame), and back.
    static QRectF toBottomUp(const QRectF& topDown, const QRectF& primary);
    static QRectF toTopDown(const QRectF& bottomUp, const QRectF& primary);

    // The content size of a new panel for the main screen's visible
    // rectangle (y-up or y-down alike); 1024 × 800 without a screen.
    static QSizeF initialContentSize(const std::optional<QRectF>& visible);

    // The Mail window from the session's report (left, top, right, bottom in
    // global coordinates whose origin is the primary screen's top left), in
    // y-up coordinates; none unless the report holds exactly four numbers,
    // there is a screen, and the rectangle has a positive width and height.
    static std::optional<QRectF> mailFrame(const QList<double>& edges, const ReplyPanelScreens& screens);

    // Index of the screen the Mail window (y-up) overlaps most; ties go to
    // the earlier screen. None without a Mail frame or without screens.
    static std::optional<qsizetype> mailScreen(const std::optional<QRectF>& mail, const ReplyPanelScreens& screens);

    // The visible rectangle (y-up) to place the panel in: the Mail window's
    // screen when anchoring and one is found, else the window's screen, else
    // the main screen; 1024 × 800 at the origin without any screen.
    static QRectF visibleArea(const ReplyPanelScreens& screens, const std::optional<QRectF>& mail, bool anchor);

    // Whether moving from `current` to `proposed` is worth doing: any height
    // change above one point is; otherwise a change of origin or of width
    // above one point.
    static bool shouldApply(const QRectF& current, const QRectF& proposed);
};

} // namespace scrivla
