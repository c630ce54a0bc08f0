#pragma once
// Contrast of texts as a window draws them. `contrast` is the WCAG ratio of
// two colours' relative luminances (1 for the same colour, 21 for black on
// white). `paintedText` reads one text off a grab: the ground is the colour
// most pixels of the text's rectangle show, the ink is the pixel of that
// rectangle farthest from the ground (a glyph's anti-aliased core). `textArea`
// is that rectangle as the widget lays its text out, so a plate's rounded
// corners or border around a label are not taken for its ink. `faintTexts`
// lists the texts of a window whose ink is nearer its ground than the floor:
// `textFloor` for an enabled text, `disabledTextFloor` for a disabled one.

#include "Scrivla/UI/LabelText.h"
#include "tests/support/TestHelpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QRect>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace scrivla::test {

// Body text, as WCAG's level AA asks.
constexpr double textFloor = 4.5;
// A disabled control's text: WCAG exempts it, yet it must stay legible
// while it reads as off; 3:1 is what WCAG asks of a control's parts.
constexpr double disabledTextFloor = 3.0;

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

// A text in `area` of a grab.
struct PaintedText {
    // The colour most pixels of the area show.
    QColor ground;
    // The pixel of the area farthest from the ground; the ground itself
    // when nothing is drawn.
    QColor ink;
    // The rightmost column with a pixel at 1.5:1 or more from the ground;
    // -1 when there is none.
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
    // Below this a pixel is a glyph's faint edge, not where its ink ends.
    constexpr double visible = 1.5;
    double farthest = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = QColor::fromRgb(image.pixel(x, y));
            const double apart = test::contrast(pixel, text.ground);
            if (apart > farthest) {
                farthest = apart;
                text.ink = pixel;
            }
            if (apart >= visible)
                text.inkRight = std::max(text.inkRight, x);
        }
    }
    return text;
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

// Where `widget` draws its text, in its own coordinates: the rectangle the
// style gives the text (a check box's beside its indicator, a field's inside
// its frame), narrowed to the text's lines as the font sets them at the
// widget's alignment. A rich-text label keeps its whole contents.
inline QRect textArea(const QWidget& widget)
{
    const QFontMetrics metrics(widget.font());
    const QString text = drawnText(widget);
    const auto lineIn = [&](const QRect& room, Qt::Alignment alignment, const QString& shown) {
        const QSize line(metrics.horizontalAdvance(shown), metrics.height());
        return QStyle::alignedRect(widget.layoutDirection(), alignment, line, room) & room;
    };
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const int margin = label->margin();
        const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        const bool rich = label->textFormat() == Qt::RichText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (rich)
            return room;
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        return metrics.boundingRect(room, flags, text) & room;
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        QStyleOptionFrame option;
        option.initFrom(field);
        option.rect = field->rect();
        option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
        const QMargins margins = field->textMargins();
        const QRect room = field->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                               .marginsRemoved(margins);
        return lineIn(room, field->alignment(), text);
    }
    if (const auto* picker = qobject_cast<const QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(picker);
        option.editable = picker->isEditable();
        option.frame = picker->hasFrame();
        option.currentText = text;
        const QRect room
            = picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker);
        return lineIn(room, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        const QString shown = shownLabel(text);
        const bool box = qobject_cast<const QCheckBox*>(button) != nullptr;
        if (box || qobject_cast<const QRadioButton*>(button)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const QRect room = button->style()->subElementRect(
                box ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
            return lineIn(room, Qt::AlignLeft | Qt::AlignVCenter, shown);
        }
        // Push buttons, tool buttons and the program's own buttons centre
        // their title (beside its symbol) on their plate.
        return lineIn(button->contentsRect(), Qt::AlignCenter, shown);
    }
    return widget.contentsRect();
}

// A text that a window shows nearer its ground than its floor.
struct FaintText {
    QString text;
    PaintedText painted;
    double floor = textFloor;
};

// As a failed expectation names it: the text, its ratio against its floor,
// its ink and ground.
inline void PrintTo(const FaintText& faint, std::ostream* out)
{
    *out << "“" << faint.text.toStdString() << "” at " << faint.painted.contrast() << ":1 (floor " << faint.floor
         << ":1), " << faint.painted.ink.name().toStdString() << " on " << faint.painted.ground.name().toStdString();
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

// The text of `widget` as `window` shows it, measured in its text area.
inline PaintedText paintedText(QWidget& window, const QWidget& widget)
{
    return paintedText(shownPicture(window), textArea(widget).translated(widget.mapTo(&window, QPoint(0, 0))));
}

// A control's text as drawn while it can be used and once disabled.
struct DrawnInEachState {
    PaintedText enabled;
    PaintedText disabled;
};

// Shows `control` (which it takes and deletes) at its size hint on a window
// of `ground` and measures its text, then disables it and measures again.
inline DrawnInEachState drawnInEachState(QWidget* control, const QColor& ground)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, ground);
    window.setPalette(palette);
    control->setParent(&window);
    control->setGeometry(QRect(QPoint(16, 16), control->sizeHint()));
    window.resize(control->width() + 32, control->height() + 32);
    window.show();
    processEvents();
    DrawnInEachState drawn;
    drawn.enabled = paintedText(window, *control);
    control->setEnabled(false);
    drawn.disabled = paintedText(window, *control);
    return drawn;
}

// Every text the shown widgets of `window` draw whose ink, in its text area
// as the window shows it, stands less apart from its ground than its floor
// (disabled or not). A text whose area shows no ink at all is listed too.
inline std::vector<FaintText> faintTexts(QWidget& window)
{
    const QImage picture = shownPicture(window);
    std::vector<FaintText> faint;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != &window)
            continue;
        const QString text = drawnText(*widget);
        if (text.trimmed().isEmpty())
            continue;
        const QRect area = (widget->visibleRegion().boundingRect() & textArea(*widget))
                               .translated(widget->mapTo(&window, QPoint(0, 0)));
        if (area.isEmpty())
            continue;
        PaintedText painted = paintedText(picture, area);
        const double floor = widget->isEnabled() ? textFloor : disabledTextFloor;
        if (painted.contrast() < floor)
            faint.push_back({text, std::move(painted), floor});
    }
    return faint;
}

} // namespace scrivla::test
