#pragma once
// How far two colours stand apart as a reader sees them: the contrast ratio
// of their relative luminances (1 for the same colour, 21 for black on
// white). Body text wants at least 4.5, a control's outline 3. And a text as
// a grab shows it: the ground it is drawn on, its strongest ink, and where
// its ink ends.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace scrivla::test {

inline double luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A line of text in `area` of a grab.
struct PaintedText {
    // The colour most of the area shows: what the text stands on.
    QColor ground;
    // The pixel standing out most from the ground: the glyphs' full ink.
    QColor ink;
    // The rightmost column whose pixels visibly differ from the ground;
    // -1 when nothing is drawn.
    int inkRight = -1;

    double contrast() const { return test::contrast(ink, ground); }
};

inline PaintedText paintedText(const QImage& image, const QRect& area)
{
    PaintedText text;
    const QRect inside = area & image.rect();
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.isEmpty())
        return text;
    QRgb ground = counts.constBegin().key();
    for (auto count = counts.constBegin(); count != counts.constEnd(); ++count)
        if (count.value() > counts.value(ground))
            ground = count.key();
    text.ground = QColor::fromRgb(ground);
    text.ink = text.ground;
    // Anti-aliased edges below this are not seen as part of a glyph.
    constexpr double visible = 1.5;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = QColor::fromRgb(image.pixel(x, y));
            const double apart = test::contrast(pixel, text.ground);
            if (apart > test::contrast(text.ink, text.ground))
                text.ink = pixel;
            if (apart >= visible)
                text.inkRight = std::max(text.inkRight, x);
        }
    }
    return text;
}

} // namespace scrivla::test
