#pragma once
// How far two colours stand apart as a reader sees them: the contrast ratio
// of their relative luminances (1 for the same colour, 21 for black on
// white). Body text wants at least 4.5, a control's outline 3.

#include <QColor>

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

} // namespace scrivla::test
