/*
 * Checks the geometry, culling, opacities and edge mask of the animated lines, and the view that
 * shows them. The first tests call the static functions with a size and a time and compare the
 * result with the formula written out again. The view tests change the animation state, clock,
 * display preferences and power mode, then ask the view whether it runs and at which time. The two
 * halves meet in the still picture, which must equal a direct render at time 6.
 */
#include "Scrivla/Welcome/OnboardingAnimationState.h"
#include "Scrivla/Welcome/OnboardingLineWaves.h"
#include "Scrivla/Welcome/OnboardingLineWavesView.h"

#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"
#include "Platform/Resources/InMemorySystemResources.h"
#include "Scrivla/UI/AccessibleHidden.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

using namespace scrivla;

namespace {

using Waves = OnboardingLineWaves;

TEST(OnboardingLineWaves, AnEmptyCanvasDrawsNothing)
{
    // Zero and negative sides are tried for width and height in turn. Both the geometry and the
    // image have to come back empty.
    for (const auto& [width, height] : {std::pair{0.0, 650.0}, {320.0, 0.0}, {-5.0, 650.0}, {320.0, -1.0}}) {
        const Waves::Frame frame = Waves::frame(width, height, 6);
        EXPECT_TRUE(frame.lines.empty()) << width << "×" << height;
        EXPECT_TRUE(Waves::render(QSizeF(width, height), 6, 2).isNull()) << width << "×" << height;
    }
}

TEST(OnboardingLineWaves, LinesPointsAndConstants)
{
    // Wide enough that no line is culled.
    const Waves::Frame frame = Waves::frame(20000, 650, 6);
    ASSERT_EQ(frame.lines.size(), std::size_t(Waves::lineCount));
    EXPECT_EQ(Waves::lineCount, 120);
    for (const Waves::Line& line : frame.lines)
        EXPECT_EQ(line.points.size(), 101u);
    EXPECT_DOUBLE_EQ(frame.lines.front().coordinate, -60.0 / 72);
    EXPECT_DOUBLE_EQ(frame.lines.back().coordinate, 59.0 / 72);
    // The 101 points divide -1.15 to 1.15 into 100 steps of 0.023. The far end is compared with a
    // tolerance because the sum is rounded.
    EXPECT_DOUBLE_EQ(Waves::lineParameter(0), -1.15);
    EXPECT_NEAR(Waves::lineParameter(100), 1.15, 1e-12);
    EXPECT_NEAR(std::atan2(Waves::rotationSine, Waves::rotationCosine) * 180 / std::numbers::pi, 33, 1e-9);

    // The first point of the middle line, by hand.
    const double p = 0.3 * 6, k = 0, s = -1.15;
    // p is the time scaled by 0.3, here 1.8. With k = 0 the terms in k vanish, which leaves g =
    // 0.6 * sin(-0.504), about -0.29.
    const double g = 0.6 * std::sin(1.8 * k - 0.28 * p);
    const double o = k
        - 0.46
            * (0.12 * std::sin(1.8 * s + 4.6 * k - 0.37 * p + 0.4) + 0.6 * std::sin(1.1 * s + 0.4 * p + g)
               + 0.21 * std::sin(2.6 * s + 1.6 * k - 0.33 * p + 1.3));
    const QPointF first = frame.lines[60].points.front();
    // The offset is half the canvas, 10000 by 325, but both axes are scaled by the height of 650.
    // The width does not stretch the waves.
    EXPECT_NEAR(first.x(), 10000 + 650 * (s * Waves::rotationCosine + o * Waves::rotationSine), 1e-9);
    EXPECT_NEAR(first.y(), 325 + 650 * (o * Waves::rotationCosine - s * Waves::rotationSine), 1e-9);
    // The centre swings around the middle of the canvas: 0.5 + 0.3 * sin(0.378) is about 0.611, so
    // it lies near 12214 of 20000.
    EXPECT_NEAR(frame.gradientCentre, 20000 * (0.5 + 0.3 * std::sin(0.21 * p)), 1e-9);
    EXPECT_EQ(frame.gradientStart, QPointF(frame.gradientCentre - 20000, 0));
    EXPECT_EQ(frame.gradientEnd, QPointF(frame.gradientCentre + 20000, 650));
}

TEST(OnboardingLineWaves, CullingAndOpacities)
{
    struct Case {
        QRectF bounds;
        bool drawn;
    };
    // The canvas is 320 by 650 and the margin is 3 on each side, so the cases sit half a unit or
    // less to either side of -3, 323 and 653.
    const Case cases[] = {
        {QRectF(QPointF(-50, 10), QPointF(-3.5, 20)), false}, // left of the margin
        {QRectF(QPointF(-50, 10), QPointF(-2.5, 20)), true},  // inside the margin
        {QRectF(QPointF(323.5, 10), QPointF(400, 20)), false},
        {QRectF(QPointF(322.5, 10), QPointF(400, 20)), true},
        {QRectF(QPointF(10, -90), QPointF(20, -3.2)), false},
        {QRectF(QPointF(10, 652.5), QPointF(20, 700)), true},
        {QRectF(QPointF(10, 653.5), QPointF(20, 700)), false},
        {QRectF(QPointF(10, 300), QPointF(10, 300)), true}, // a point inside
    };
    // The last case has neither width nor height. QRectF::intersects reports no overlap for such a
    // rectangle, so a plain call to it would drop a flat line.
    for (const Case& c : cases)
        EXPECT_EQ(Waves::isVisible(c.bounds, 320, 650), c.drawn) << c.bounds.left() << "," << c.bounds.top();

    // Brightness 0 still leaves a faint line and glow; brightness 1 gives the upper end of each
    // range.
    EXPECT_DOUBLE_EQ(Waves::Line::glowOpacity(0), 0.035);
    EXPECT_DOUBLE_EQ(Waves::Line::glowOpacity(1), 0.125);
    EXPECT_DOUBLE_EQ(Waves::Line::lineOpacity(0), 0.17);
    EXPECT_DOUBLE_EQ(Waves::Line::lineOpacity(1), 0.74);
}

TEST(OnboardingLineWaves, WidthOnlyCentresAndHeightScales)
{
    // The great width keeps lines from being culled. Culling would shift the indices, and the loop
    // below pairs lines by index.
    const Waves::Frame base = Waves::frame(20000, 650, 9);
    const Waves::Frame wider = Waves::frame(20400, 650, 9);
    const Waves::Frame taller = Waves::frame(20000, 1300, 9);
    ASSERT_EQ(base.lines.size(), wider.lines.size());
    ASSERT_EQ(base.lines.size(), taller.lines.size());
    EXPECT_NE(base.gradientCentre, wider.gradientCentre);
    for (std::size_t i = 0; i < base.lines.size(); ++i) {
        EXPECT_DOUBLE_EQ(base.lines[i].brightness, wider.lines[i].brightness);
        // Samples points 0, 25, 50, 75 and 100, so both ends and the middle are covered.
        for (std::size_t j = 0; j < base.lines[i].points.size(); j += 25) {
            const QPointF a = base.lines[i].points[j];
            // 400 more units of width move the centre, and with it each sampled point, by 200.
            EXPECT_NEAR(wider.lines[i].points[j].x() - a.x(), 200, 1e-6);
            EXPECT_NEAR(wider.lines[i].points[j].y(), a.y(), 1e-9);
            // Each point is measured from the centre of its own canvas, (10000, 650) and (10000,
            // 325). Doubling the height must then double both distances.
            const QPointF scaled = taller.lines[i].points[j] - QPointF(10000, 650);
            const QPointF original = a - QPointF(10000, 325);
            EXPECT_NEAR(scaled.x(), 2 * original.x(), 1e-6);
            EXPECT_NEAR(scaled.y(), 2 * original.y(), 1e-6);
        }
    }
}

TEST(OnboardingLineWaves, TheMaskFadesTheTopAndTheBottom)
{
    // A fully lit canvas under the mask: a white image masked the same way.
    QImage lit(QSize(10, 100), QImage::Format_ARGB32_Premultiplied);
    lit.fill(Qt::white);
    {
        QPainter painter(&lit);
        // DestinationIn multiplies what is already painted by the alpha of the new paint. On
        // opaque white the remaining alpha is therefore the mask itself.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(QPointF(0, 0), QPointF(0, 100));
        mask.setStops(Waves::maskStops());
        painter.fillRect(QRectF(0, 0, 10, 100), mask);
    }
    // A pixel is sampled at its centre, half a unit inside the edge, so the value is close to the
    // end stop but not equal to it.
    EXPECT_NEAR(lit.pixelColor(5, 0).alphaF(), 0.4, 0.02);
    EXPECT_NEAR(lit.pixelColor(5, 50).alphaF(), 1.0, 0.01);
    EXPECT_NEAR(lit.pixelColor(5, 99).alphaF(), 0.25, 0.02);
}

class OnboardingLineWavesViewTest : public ::testing::Test {
protected:
    // Builds the view on demand, so a test can set the display preferences before the view first
    // reads them. Until then the pointer is null.
    OnboardingLineWavesView& make()
    {
        view = std::make_unique<OnboardingLineWavesView>(
            OnboardingLineWavesView::Sources{animation, clock, &display, &resources});
        view->resize(320, 650);
        return *view;
    }

    TestClock clock;
    OnboardingAnimationState animation;
    platform::InMemoryDisplayPreferences display;
    platform::InMemorySystemResources resources;
    // Declared last so that it is destroyed before the clock, state and preferences it was given.
    std::unique_ptr<OnboardingLineWavesView> view;
};

TEST_F(OnboardingLineWavesViewTest, FramesFollowTheAnimationStateAndPowerSaving)
{
    OnboardingLineWavesView& waves = make();
    EXPECT_TRUE(isAccessibilityHidden(&waves));
    EXPECT_TRUE(waves.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(waves.isRunning());
    animation.setAnimating(true);
    EXPECT_TRUE(waves.isRunning());
    // Whole-number division: 41 ms for 24 frames a second, and 83 ms for the 12 of low power mode
    // below.
    EXPECT_EQ(waves.frameInterval(), 1000 / 24);
    animation.setAnimating(false);
    EXPECT_FALSE(waves.isRunning());

    // Read each time the timer starts.
    resources.setLowPowerMode(true);
    animation.setAnimating(true);
    EXPECT_EQ(waves.frameInterval(), 1000 / 12);

    // Time runs from creation, 6 s on.
    clock.advance(std::chrono::seconds(3));
    // 3 seconds on the clock plus the starting offset of 6.
    EXPECT_DOUBLE_EQ(waves.frameTime(), 9);

    display.setSettings({.reduceMotion = true});
    EXPECT_FALSE(waves.isRunning());
    // Asking for animation again must not bring the timer back while motion is reduced.
    animation.setAnimating(true);
    EXPECT_FALSE(waves.isRunning());
}

TEST_F(OnboardingLineWavesViewTest, ReduceMotionAlwaysShowsTheStillPicture)
{
    display.setSettings({.reduceMotion = true});
    OnboardingLineWavesView& waves = make();
    animation.setAnimating(true);
    waves.show();
    // The picture has to be finished before image() is read, or the comparison could meet an empty
    // or older one.
    waves.finishRendering();
    const QImage first = waves.image();
    ASSERT_FALSE(first.isNull());
    // Rendered at the view's own pixel ratio, since images of different pixel sizes can never be
    // equal.
    EXPECT_EQ(first, Waves::render(QSizeF(320, 650), 6, waves.devicePixelRatioF()));

    // A view that followed the clock would now draw time 11. Hiding and showing gives it the
    // chance to start again.
    clock.advance(std::chrono::seconds(5));
    waves.hide();
    waves.show();
    waves.finishRendering();
    EXPECT_EQ(waves.image(), first);
}

} // namespace
