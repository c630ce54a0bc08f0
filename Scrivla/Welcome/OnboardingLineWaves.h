#pragma once
// The welcome brand panel's field of softly glowing lines: the geometry of
// one frame as plain values (`frame`), and the rendering of a frame into an
// image. Both are pure and safe on any thread, so frames are drawn on a
// worker and the main thread only paints the finished image.
//
// A frame at time t (seconds) has 120 lines of 101 points each, turned by
// 33° and scaled by the height about the canvas centre; the width only
// centres the pattern and spreads the colour gradient. Lines whose bounds
// miss the canvas grown by 3 points are dropped.

#include <QGradientStops>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <vector>

namespace scrivla {

struct OnboardingLineWaves {
    static constexpr int lineCount = 120;
    static constexpr int pointsPerLine = 101;
    static constexpr double rotationCosine = 0.838670567945424;
    static constexpr double rotationSine = 0.5446390350150271;
    static constexpr double cullMargin = 3;
    static constexpr double glowWidth = 2.8;
    static constexpr double lineWidth = 0.75;
    // The time of the still picture, and the offset of every moving one.
    static constexpr double stillTime = 6;

    struct Line {
        // The line coordinate k = (i − 60) / 72.
        double coordinate = 0;
        std::vector<QPointF> points;
        // 0 (faint) … 1 (in a bright band).
        double brightness = 0;
        double glowOpacity() const { return glowOpacity(brightness); }
        double lineOpacity() const { return lineOpacity(brightness); }
        static double glowOpacity(double g) { return 0.035 + 0.09 * g; }
        static double lineOpacity(double g) { return 0.17 + 0.57 * g; }
    };

    struct Frame {
        // The main band's centre, the second band's offset (line units), and
        // the colour gradient's horizontal centre.
        double bandCentre = 0;
        double secondBandOffset = 0;
        double gradientCentre = 0;
        QPointF gradientStart;
        QPointF gradientEnd;
        // The drawn lines, in index order.
        std::vector<Line> lines;
    };

    // Whether a line with these bounds is drawn on a `width` × `height`
    // canvas: its bounds meet the canvas grown by 3 points.
    static bool isVisible(const QRectF& bounds, double width, double height);
    // Nothing for an empty canvas.
    static Frame frame(double width, double height, double time);
    // The s coordinate of point j of a line, −1.15 … 1.15.
    static double lineParameter(int j) { return -1.15 + 0.023 * j; }
    static const QGradientStops& gradientStops();
    // The vertical mask: 40 % at the top, opaque from 0.3 to 0.64, 25 % at
    // the bottom.
    static const QGradientStops& maskStops();
    // The frame drawn over transparency at `devicePixelRatio`; a null image
    // for an empty canvas.
    static QImage render(QSizeF size, double time, qreal devicePixelRatio);
};

} // namespace scrivla
