#pragma once
// How far two colours stand apart as a reader sees them: the contrast ratio
// of their relative luminances (1 for the same colour, 21 for black on
// white). Body text wants at least 4.5, a control's outline 3. And a text as
// a grab shows it: the ground it is drawn on, its strongest ink, and where
// its ink ends; and the texts of a window that stand out less than they must.

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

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
    double strongest = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = QColor::fromRgb(image.pixel(x, y));
            const double apart = test::contrast(pixel, text.ground);
            if (apart > strongest) {
                strongest = apart;
                text.ink = pixel;
            }
            if (apart >= visible)
                text.inkRight = std::max(text.inkRight, x);
        }
    }
    return text;
}

// A text that a window shows less apart from its ground than it must be.
struct FaintText {
    QString text;
    PaintedText painted;
};

// As a failed expectation names it: the text, its ratio, its ink and ground.
inline void PrintTo(const FaintText& faint, std::ostream* out)
{
    *out << "“" << faint.text.toStdString() << "” at " << faint.painted.contrast() << ":1, "
         << faint.painted.ink.name().toStdString() << " on " << faint.painted.ground.name().toStdString();
}

// The window as a screen shows it: its grab laid over black, where a
// translucent window stands over nothing drawn; a pixel a point.
inline QImage shownPicture(QWidget& window)
{
    const QPixmap grab = window.grab();
    QImage picture(window.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.drawPixmap(picture.rect(), grab);
    return picture;
}

// The text a widget draws, when it draws one: labels, buttons, fields
// (their placeholder while empty) and pickers.
inline QString drawnText(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget))
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    if (const auto* picker = qobject_cast<const QComboBox*>(&widget))
        return picker->currentText();
    return {};
}

// Every text the shown widgets of `window` draw whose strongest ink stands
// less than `least` apart from the ground around it, as the window shows it.
inline std::vector<FaintText> faintTexts(QWidget& window, double least = 4.5)
{
    const QImage picture = shownPicture(window);
    std::vector<FaintText> faint;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != &window)
            continue;
        const QString text = drawnText(*widget);
        if (text.trimmed().isEmpty())
            continue;
        const QRect area = (widget->visibleRegion().boundingRect() & widget->contentsRect())
                               .translated(widget->mapTo(&window, QPoint(0, 0)));
        if (area.isEmpty())
            continue;
        PaintedText painted = paintedText(picture, area);
        if (painted.contrast() < least)
            faint.push_back({text, std::move(painted)});
    }
    return faint;
}

} // namespace scrivla::test
