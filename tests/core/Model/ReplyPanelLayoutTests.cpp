#include "ScrivlaCore/Model/ReplyPanelLayout.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scrivla;

TEST(ReplyPanelLayout, MeasureRoundsUpAndIgnoresUnusableHeights)
{
    ReplyPanelLayout layout;
    EXPECT_EQ(layout.contentHeight, 224);
    layout.measure(150.2);
    EXPECT_EQ(layout.contentHeight, 180);
    layout.measure(300.2);
    EXPECT_EQ(layout.contentHeight, 301);
    for (const double unusable : {0.0, -5.0, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        layout.measure(unusable);
        EXPECT_EQ(layout.contentHeight, 301) << unusable;
    }
}

// y points up: a rectangle's top edge is y + height.
TEST(ReplyPanelLayout, KeepsTheTopLeftCornerWhenNotAnchored)
{
    const ReplyPanelLayout layout;
    const QRectF visible(0, 0, 1000, 800);
    EXPECT_EQ(layout.frame(QRectF(100, 300, 460, 300), visible, std::nullopt, false, false),
              QRectF(100, 376, 460, 224));
    // Dragged half off screen: clamped inside the inset area.
    EXPECT_EQ(layout.frame(QRectF(900, 900, 460, 300), visible, std::nullopt, false, false),
              QRectF(528, 564, 460, 224));
}

TEST(ReplyPanelLayout, DocksBesideMailOrCentres)
{
    const ReplyPanelLayout layout;
    const QRectF visible(0, 0, 1000, 800);
    const QRectF current(0, 0, 10, 10);

    // Mail covers the whole screen: 12 of inset and 12 of margin from the edges.
    EXPECT_EQ(layout.frame(current, visible, visible, true, false), QRectF(1000 - 24 - 460, 800 - 24 - 224, 460, 224));
    // Mail partly off screen: docked to the visible part of its corner.
    EXPECT_EQ(layout.frame(current, visible, QRectF(200, 100, 1200, 900), true, false),
              QRectF(988 - 12 - 460, 788 - 12 - 224, 460, 224));
    // Mail entirely off screen, or none: centred in the inset area.
    const QRectF centred(270, 288, 460, 224);
    EXPECT_EQ(layout.frame(current, visible, QRectF(2000, 0, 800, 600), true, false), centred);
    EXPECT_EQ(layout.frame(current, visible, std::nullopt, true, false), centred);
    // Mail only touching the inset area's edge has no common area.
    EXPECT_EQ(layout.frame(current, visible, QRectF(988, 0, 300, 800), true, false), centred);
}

TEST(ReplyPanelLayout, ShrinksToSmallScreensAndRefusesTinyOnes)
{
    ReplyPanelLayout layout;
    layout.measure(2000);
    const QRectF secondScreen(-400, 1000, 400, 300);
    EXPECT_EQ(layout.frame(QRectF(), secondScreen, std::nullopt, true, false), QRectF(-388, 1012, 376, 276));

    EXPECT_EQ(layout.frame(QRectF(), QRectF(0, 0, 24, 600), std::nullopt, true, false), std::nullopt);
    EXPECT_EQ(layout.frame(QRectF(), QRectF(0, 0, 600, 24), std::nullopt, true, false), std::nullopt);
    EXPECT_EQ(layout.frame(QRectF(), QRectF(), std::nullopt, true, false), std::nullopt); // no screen
    EXPECT_NE(layout.frame(QRectF(), QRectF(0, 0, 25, 25), std::nullopt, true, false), std::nullopt);
}

TEST(ReplyPanelLayout, NeverMovesDuringAnInsertion)
{
    const ReplyPanelLayout layout;
    const QRectF visible(0, 0, 1000, 800);
    EXPECT_EQ(layout.frame(QRectF(100, 300, 460, 300), visible, visible, true, true), std::nullopt);
    EXPECT_EQ(layout.frame(QRectF(100, 300, 460, 300), visible, std::nullopt, false, true), std::nullopt);
}
