/*
 * Computes a field of waving lines for a given time and paints it into a transparent image.
 * `frame` turns size and time into points, brightness and gradient positions. `render` draws these
 * twice in white, wide and faint, then narrow and stronger, and colours the result through two
 * composition passes. No state passes from one call to the next; the gradient stops are constant
 * tables.
 */
#include "OnboardingLineWaves.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace scrivla {

namespace {

QColor srgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

} // namespace

const QGradientStops& OnboardingLineWaves::gradientStops()
{
    // Built on the first call. C++ makes that initialisation thread-safe, which matters because
    // frames may be drawn on a worker.
    static const QGradientStops stops{{0.0, srgb(0.43, 0.75, 0.79)},
                                      {0.42, srgb(0.88, 0.92, 0.94)},
                                      {0.66, srgb(0.99, 0.85, 0.72)},
                                      {1.0, srgb(0.94, 0.65, 0.51)}};
    return stops;
}

const QGradientStops& OnboardingLineWaves::maskStops()
{
    // Only the alpha values count: `render` applies these stops with `DestinationIn`, which
    // ignores the source's colour.
    static const QGradientStops stops{{0.0, QColor::fromRgbF(1, 1, 1, 0.4f)},
                                      {0.3, QColor::fromRgbF(1, 1, 1, 1)},
                                      {0.64, QColor::fromRgbF(1, 1, 1, 1)},
                                      {1.0, QColor::fromRgbF(1, 1, 1, 0.25f)}};
    return stops;
}

// On a 400 × 300 canvas the grown rectangle spans −3 to 403 and −3 to 303: a line ending at x = −3
// is kept, one ending at −4 is not.
bool OnboardingLineWaves::isVisible(const QRectF& bounds, double width, double height)
{
    const QRectF grown = QRectF(0, 0, width, height).adjusted(-cullMargin, -cullMargin, cullMargin, cullMargin);
    // A flat box still meets the canvas when it lies inside it.
    return !(bounds.right() < grown.left() || bounds.left() > grown.right() || bounds.bottom() < grown.top()
             || bounds.top() > grown.bottom());
}

OnboardingLineWaves::Frame OnboardingLineWaves::frame(double width, double height, double time)
{
    Frame result;
    // Written as a negation so that a NaN size is turned away as well.
    if (!(width > 0) || !(height > 0))
        return result;
    // All motion runs through this slowed time; at 6 seconds it is 1.8.
    const double p = 0.3 * time;
    result.bandCentre = 0.1 * std::sin(0.17 * p) + 0.04 * std::sin(0.29 * p + 1.3);
    result.secondBandOffset = 0.22 * std::sin(0.13 * p + 2);
    // Swings between 0.2 and 0.8 of the width.
    result.gradientCentre = width * (0.5 + 0.3 * std::sin(0.21 * p));
    result.gradientStart = QPointF(result.gradientCentre - width, 0);
    result.gradientEnd = QPointF(result.gradientCentre + width, height);

    const double cx = width / 2;
    const double cy = height / 2;
    result.lines.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i) {
        // Runs from −60/72 ≈ −0.83 to 59/72 ≈ 0.82.
        const double k = (i - 60) / 72.0;
        const double g = 0.6 * std::sin(1.8 * k - 0.28 * p);
        Line line;
        line.coordinate = k;
        line.points.reserve(pointsPerLine);
        double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
        for (int j = 0; j < pointsPerLine; ++j) {
            const double s = lineParameter(j);
            const double y1 = 0.12 * std::sin(1.8 * s + 4.6 * k - 0.37 * p + 0.4);
            const double y2 = 0.6 * std::sin(1.1 * s + 0.4 * p + g);
            const double y3 = 0.21 * std::sin(2.6 * s + 1.6 * k - 0.33 * p + 1.3);
            // The three waves move the line away from its resting offset `k`, by at most 0.46 ×
            // (0.12 + 0.6 + 0.21) ≈ 0.43.
            const double o = k - 0.46 * (y1 + y2 + y3);
            // Rotates (s, o) and scales it by the height; s = 0 and o = 0 land on the canvas
            // centre.
            const double x = cx + height * (s * rotationCosine + o * rotationSine);
            const double y = cy + height * (o * rotationCosine - s * rotationSine);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            line.points.emplace_back(x, y);
        }
        // Skipped lines leave no gap in `lines`, so an index there need not equal `i`;
        // `coordinate` still identifies the line.
        if (!isVisible(QRectF(QPointF(left, top), QPointF(right, bottom)), width, height))
            continue;
        // A bell curve: 1 at the band's centre and about 0.37 at a distance of 0.16. The second
        // band is narrower and peaks at 0.7, where `k` is −0.3 − `secondBandOffset`. Taking the
        // larger of the two keeps the brightness within 1.
        const double e1 = std::exp(-std::pow((k - result.bandCentre) / 0.16, 2));
        const double e2 = 0.7 * std::exp(-std::pow((k + result.secondBandOffset + 0.3) / 0.09, 2));
        line.brightness = std::max(e1, e2);
        result.lines.push_back(std::move(line));
    }
    return result;
}

namespace {

// The strokes of one kind, white at each line's opacity, drawn where one
// point is `width` pixels wide so that every stroke is one pixel wide: the
// rasterizer's fast path. The caller scales the layer to the frame.
QImage strokeLayer(const OnboardingLineWaves::Frame& frame, QSizeF size, double width,
                   double (*opacity)(double brightness))
{
    // A frame 420 points wide gets a layer of about 150 pixels for the 2.8 glow and 560 for the
    // 0.75 lines. Enlarging the coarse glow layer also softens it.
    const double pixelsPerPoint = 1 / width;
    const QSize pixels(std::max(1, int(std::ceil(size.width() * pixelsPerPoint))),
                       std::max(1, int(std::ceil(size.height() * pixelsPerPoint))));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    for (const OnboardingLineWaves::Line& line : frame.lines) {
        painter.setOpacity(opacity(line.brightness));
        painter.drawPolyline(line.points.data(), int(line.points.size()));
    }
    return layer;
}

} // namespace

QImage OnboardingLineWaves::render(QSizeF size, double time, qreal devicePixelRatio)
{
    if (!(size.width() > 0) || !(size.height() > 0) || !(devicePixelRatio > 0))
        return {};
    const Frame drawn = frame(size.width(), size.height(), time);
    // Rounded up so that a fractional size loses no edge: 100.3 points at a ratio of 1.5 give 151
    // pixels.
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The glow, then the lines over it, each scaled smoothly to the frame.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect whole(QPoint(0, 0), pixels);
        painter.drawImage(whole, strokeLayer(drawn, size, glowWidth, &Line::glowOpacity));
        painter.drawImage(whole, strokeLayer(drawn, size, lineWidth, &Line::lineOpacity));
    }
    // Set only now because the layers above were placed in raw pixels; from here on the painter
    // works in points. The inner scope has already ended the first painter, as an image takes only
    // one at a time.
    image.setDevicePixelRatio(devicePixelRatio);

    QPainter painter(&image);
    // Every stroke takes the same shading, so the strokes are laid down in
    // white and the shading replaces their colour once, keeping their
    // coverage.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QLinearGradient shading(drawn.gradientStart, drawn.gradientEnd);
    shading.setStops(gradientStops());
    painter.fillRect(QRectF(QPointF(0, 0), size), shading);
    // Multiplies what is there by the mask's alpha: a fully opaque pixel at the very top would
    // keep 40 %.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient mask(QPointF(0, 0), QPointF(0, size.height()));
    mask.setStops(maskStops());
    painter.fillRect(QRectF(QPointF(0, 0), size), mask);
    return image;
}

} // namespace scrivla
