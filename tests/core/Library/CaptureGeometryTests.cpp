/*
 * Checks the arithmetic that turns a selected rectangle into a crop on the display, and a size in
 * points into the pixel size of the image. Both tests run through tables in which a row without a
 * result must throw the empty error, so one loop covers success and failure.
 */
#include "ScrivlaCore/Library/CaptureContextError.h"
#include "ScrivlaCore/Library/CaptureGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace scrivla;

TEST(CaptureGeometry, CropCases)
{
    struct Case {
        const char* name;
        CaptureBounds rect;
        QSizeF display;
        std::optional<CaptureBounds> result; // none: empty
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The vertical origin is flipped: 800 - 20 - 50 = 730. Clipping comes before that: y from -10
    // to 50 becomes 0 to 50, and 800 - 50 = 750. A negative width runs to the left, so 110 - 100 =
    // 10 is the real edge. A side of 16 is the least allowed: starting at 984.1 leaves only 15.9.
    const std::vector<Case> cases{
        {"inside, origin flipped", {10, 20, 100, 50}, {1000, 800}, CaptureBounds{10, 730, 100, 50}},
        {"clipped to the display", {900, -10, 200, 60}, {1000, 800}, CaptureBounds{900, 750, 100, 50}},
        {"negative width standardised", {110, 20, -100, 50}, {1000, 800}, CaptureBounds{10, 730, 100, 50}},
        {"wholly outside", {1200, 20, 100, 50}, {1000, 800}, std::nullopt},
        {"clipped to 15.9 wide", {984.1, 20, 100, 50}, {1000, 800}, std::nullopt},
        {"16 wide is enough", {984, 20, 100, 50}, {1000, 800}, CaptureBounds{984, 730, 16, 50}},
        {"infinite width", {0, 0, infinity, 50}, {1000, 800}, std::nullopt},
        {"display not a number", {0, 0, 100, 50}, {nan, 800}, std::nullopt},
        {"display of zero height", {0, 0, 100, 50}, {1000, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const CaptureBounds result = CaptureGeometry::crop(c.rect, c.display);
            // Fatal, because the lines below read the expected result, which a row meant to throw
            // does not have.
            ASSERT_TRUE(c.result);
            EXPECT_DOUBLE_EQ(result.x, c.result->x);
            EXPECT_DOUBLE_EQ(result.y, c.result->y);
            EXPECT_DOUBLE_EQ(result.width, c.result->width);
            EXPECT_DOUBLE_EQ(result.height, c.result->height);
        } catch (const CaptureContextError& error) {
            EXPECT_FALSE(c.result);
            EXPECT_EQ(error.code(), CaptureContextErrorCase::empty);
        }
    }
}

TEST(CaptureGeometry, OutputSizeCases)
{
    struct Case {
        QSizeF points;
        double scale;
        std::optional<QSize> pixels; // none: empty
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Doubling 2560 x 1440 gives 5120 x 2880, and limiting the longer side to 4096 scales both by
    // 0.8. For the square, 4096 x 4096 is still over 12,000,000 pixels, so each side drops to
    // 3464, the root rounded down. The 16-point strip would shrink to half a pixel and comes out
    // as 1.
    const Case cases[] = {
        {{1512, 982}, 2, QSize(3024, 1964)},  {{2560, 1440}, 2, QSize(4096, 2304)},
        {{2560, 2560}, 2, QSize(3464, 3464)}, {{1920, 1080}, 1, QSize(1920, 1080)},
        {{16, 131072}, 2, QSize(1, 4096)},    {{15.99, 100}, 2, std::nullopt},
        {{100, 15.99}, 2, std::nullopt},      {{100, 100}, 0, std::nullopt},
        {{infinity, 100}, 1, std::nullopt},   {{100, 100}, infinity, std::nullopt},
    };
    for (const Case& c : cases) {
        // The rows have no names, so a number made from their values marks the failing one: 1512 x
        // 982 at scale 2 gives 1512984.
        SCOPED_TRACE(c.points.width() * 1000 + c.points.height() + c.scale);
        try {
            const QSize size = CaptureGeometry::outputSize(c.points, c.scale);
            ASSERT_TRUE(c.pixels);
            EXPECT_EQ(size, *c.pixels);
            // The product is taken in 64 bits, so a wrongly large size fails the check instead of
            // overflowing.
            EXPECT_LE(qint64(size.width()) * size.height(), 12'000'000);
        } catch (const CaptureContextError& error) {
            EXPECT_FALSE(c.pixels);
            EXPECT_EQ(error.code(), CaptureContextErrorCase::empty);
        }
    }
}
