/*
 * Checks the panel's placement rules as plain geometry, without opening a window. Screens are
 * given in Qt's coordinates, with y growing downwards, while Mail's frame and the resulting areas
 * use y growing upwards from the bottom left of the primary screen. The tests follow the steps of
 * a placement: turn Mail's edges into a frame, find the screen it overlaps most, take that
 * screen's visible area, and decide whether a new frame is worth applying.
 */
#include "Scrivla/ReplyPanel/ReplyPanelPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace scrivla;

namespace {

// Moves the top edge of the visible area down by 25 and leaves the bottom where it is: a frame 900
// high keeps 875. In y-up coordinates that area still starts at the bottom of the screen.
ReplyPanelScreen screen(QRectF frame)
{
    return {frame, frame.adjusted(0, 25, 0, 0)};
}

// Keeps the order of `frames`, which matters because results are indexes into it and ties go to
// the first. The window and main screens are left unset for the tests that need them.
ReplyPanelScreens screens(QList<QRectF> frames)
{
    ReplyPanelScreens result;
    for (const QRectF& frame : frames)
        result.screens.append(screen(frame));
    return result;
}

TEST(ReplyPanelPlacement, InitialContentSizeFitsTheVisibleAreaOrTheFallback)
{
    // A large area gives the full 460 by 180. In an area of 480 by 200 each side is held to 40
    // less than the area, hence 440 by 160.
    EXPECT_EQ(ReplyPanelPlacement::initialContentSize(QRectF(0, 0, 1440, 875)), QSizeF(460, 180));
    EXPECT_EQ(ReplyPanelPlacement::initialContentSize(QRectF(0, 0, 480, 200)), QSizeF(440, 160));
    EXPECT_EQ(ReplyPanelPlacement::initialContentSize(std::nullopt), QSizeF(460, 180));
    // With no screens the fixed fallback area is returned, with or without a Mail frame and
    // whether or not the panel is anchoring.
    EXPECT_EQ(ReplyPanelPlacement::visibleArea({}, std::nullopt, true), QRectF(0, 0, 1024, 800));
    EXPECT_EQ(ReplyPanelPlacement::visibleArea({}, QRectF(10, 10, 100, 100), false), QRectF(0, 0, 1024, 800));
}

// The new y is the primary screen's bottom edge minus the rectangle's bottom edge, and x is
// counted from the primary's left edge. For the first case that is 900 - 50 = 850.
TEST(ReplyPanelPlacement, ConversionsRoundTripAndPutTheOriginAtThePrimaryBottomLeft)
{
    const QRectF primary(0, 0, 1440, 900);
    // A window at the top left of the primary screen sits at its top in y-up.
    EXPECT_EQ(ReplyPanelPlacement::toBottomUp(QRectF(0, 0, 100, 50), primary), QRectF(0, 850, 100, 50));
    EXPECT_EQ(ReplyPanelPlacement::toBottomUp(QRectF(0, 850, 100, 50), primary), QRectF(0, 0, 100, 50));
    // A screen above the primary one has y above its height; one left of it negative x.
    EXPECT_EQ(ReplyPanelPlacement::toBottomUp(QRectF(-1280, -1024, 1280, 1024), primary),
              QRectF(-1280, 900, 1280, 1024));
    // A primary screen that is not at Qt's origin.
    const QRectF offset(200, 100, 1000, 800);
    // The primary's bottom edge is at 100 + 800 = 900 and the rectangle's at 110, which gives 790;
    // x becomes 200 - 200 = 0.
    EXPECT_EQ(ReplyPanelPlacement::toBottomUp(QRectF(200, 100, 10, 10), offset), QRectF(0, 790, 10, 10));
    // Fractions, negative positions and a place beyond the primary screen are converted in both
    // orders, so each function has to undo the other.
    for (const QRectF& rect : {QRectF(12.5, 40, 300, 200), QRectF(-900, -30, 40, 60), QRectF(3000, 700, 1, 1)}) {
        for (const QRectF& frame : {primary, offset}) {
            EXPECT_EQ(ReplyPanelPlacement::toTopDown(ReplyPanelPlacement::toBottomUp(rect, frame), frame), rect);
            EXPECT_EQ(ReplyPanelPlacement::toBottomUp(ReplyPanelPlacement::toTopDown(rect, frame), frame), rect);
        }
    }
}

// The four numbers are the left, top, right and bottom edges, with y downwards. 100, 50, 900, 650
// is 800 wide and 600 high, and its y-up position is 900 - 650 = 250. A zero or reversed width or
// height and a NaN edge are rejected.
TEST(ReplyPanelPlacement, MailFrameTakesOnlyFourNumbersOfAPositiveRectangle)
{
    const ReplyPanelScreens one = screens({QRectF(0, 0, 1440, 900)});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        QList<double> edges;
        std::optional<QRectF> expected;
    } rows[] = {
        {{100, 50, 900, 650}, QRectF(100, 250, 800, 600)},
        {{100, 50, 900}, std::nullopt},
        {{100, 50, 900, 650, 1}, std::nullopt},
        {{}, std::nullopt},
        {{900, 50, 900, 650}, std::nullopt},
        {{900, 50, 100, 650}, std::nullopt},
        {{100, 650, 900, 650}, std::nullopt},
        {{100, 650, 900, 50}, std::nullopt},
        {{100, nan, 900, 650}, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ReplyPanelPlacement::mailFrame(row.edges, one), row.expected) << row.edges.size();
    // Without a screen there is no primary height to flip y against, so even valid edges give no
    // frame.
    EXPECT_EQ(ReplyPanelPlacement::mailFrame({100, 50, 900, 650}, ReplyPanelScreens{}), std::nullopt);
}

TEST(ReplyPanelPlacement, MailScreenIsTheLargestOverlapWithTiesToTheFirst)
{
    const QRectF left(0, 0, 1000, 800);
    const QRectF right(1000, 0, 1000, 800);
    const QRectF above(-500, -900, 1200, 900);
    const QRectF primary = left;
    // Lets the rows state Mail's position in the same coordinates as the screens; the conversion
    // gives the y-up frame that mailScreen() expects.
    const auto yUp = [&](QRectF topDown) { return ReplyPanelPlacement::toBottomUp(topDown, primary); };
    const struct {
        const char* name;
        QList<QRectF> frames;
        std::optional<QRectF> mail;
        std::optional<qsizetype> expected;
    } rows[] = {
        {"no mail frame", {left, right}, std::nullopt, std::nullopt},
        {"no screens", {}, yUp(QRectF(10, 10, 100, 100)), std::nullopt},
        {"one screen, even off it", {left}, yUp(QRectF(5000, 10, 100, 100)), 0},
        {"mostly right", {left, right}, yUp(QRectF(900, 10, 400, 100)), 1},
        {"mostly left", {left, right}, yUp(QRectF(700, 10, 400, 100)), 0},
        {"tie goes to the first listed", {left, right}, yUp(QRectF(900, 10, 200, 100)), 0},
        {"on no screen keeps the first", {left, right}, yUp(QRectF(5000, 10, 100, 100)), 0},
        {"negative coordinates", {left, above}, yUp(QRectF(-400, -600, 300, 300)), 1},
    };
    // For "mostly right" Mail spans x from 900 to 1300, with 100 on the left screen and 300 on the
    // right, so index 1 wins. In the tie it spans 900 to 1100, 100 on each, and index 0 is kept.
    for (const auto& row : rows) {
        ReplyPanelScreens list = screens(row.frames);
        EXPECT_EQ(ReplyPanelPlacement::mailScreen(row.mail, list), row.expected) << row.name;
    }
}

TEST(ReplyPanelPlacement, VisibleAreaPrefersMailsScreenOnlyWhenAnchoring)
{
    ReplyPanelScreens list = screens({QRectF(0, 0, 1000, 800), QRectF(1000, 0, 1000, 800)});
    // Window and main screen both point to the left, so a result on the right can come only from
    // Mail's frame.
    list.windowScreen = 0;
    list.mainScreen = 0;
    const QRectF mailOnRight = ReplyPanelPlacement::toBottomUp(QRectF(1100, 100, 500, 500), list.screens[0].frame);
    const QRectF rightVisible = QRectF(1000, 0, 1000, 775);
    const QRectF leftVisible = QRectF(0, 0, 1000, 775);
    EXPECT_EQ(ReplyPanelPlacement::visibleArea(list, mailOnRight, true), rightVisible);
    EXPECT_EQ(ReplyPanelPlacement::visibleArea(list, mailOnRight, false), leftVisible);
    EXPECT_EQ(ReplyPanelPlacement::visibleArea(list, std::nullopt, true), leftVisible);
    // With no window screen the main screen decides, here the right one.
    list.windowScreen.reset();
    list.mainScreen = 1;
    EXPECT_EQ(ReplyPanelPlacement::visibleArea(list, std::nullopt, false), rightVisible);
}

// At an unchanged origin a size difference of up to 1 in each direction is ignored, while 1.5 is
// applied. A moved origin is applied even for half a unit, with the size unchanged.
TEST(ReplyPanelPlacement, ApplyRuleSkipsOnlyTinySizeChangesAtTheSameOrigin)
{
    const QRectF current(100, 100, 460, 300);
    const struct {
        QRectF proposed;
        bool apply;
    } rows[] = {
        {QRectF(100, 100, 460, 301.5), true},
        {QRectF(100, 100, 460, 298.5), true},
        {QRectF(100, 100, 461, 301), false},
        {QRectF(100, 100, 459, 299), false},
        {current, false},
        {QRectF(100, 100, 461.5, 300), true},
        {QRectF(100.5, 100, 460, 300), true},
        {QRectF(100, 99, 460, 300), true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ReplyPanelPlacement::shouldApply(current, row.proposed), row.apply) << row.proposed.width() << " "
                                                                                     << row.proposed.height();
}

} // namespace
