/*
 * Draws a check box's indicator by hand and leaves its placement and the label to the widget
 * style. A paint event asks the style where the indicator goes, passes that rectangle with the
 * tick state and the focus flag to the static indicator painter, then has the style draw the
 * label. The indicator painter uses no widget, so it also works with another painter and
 * rectangle.
 */
#include "VelmTickBox.h"

#include "GlassAppearance.h"
#include "VelmButtonStyles.h"
#include "VelmTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace scrivla {

namespace {

constexpr qreal cornerRadius = 3.5;
constexpr qreal disabledOpacity = 0.45;

} // namespace

VelmTickBox::VelmTickBox(QWidget* parent) : QCheckBox(parent) {}

VelmTickBox::VelmTickBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

QColor VelmTickBox::frameColor()
{
    return VelmTheme::white(0.5);
}

void VelmTickBox::paintIndicator(QPainter& painter, const QRectF& rect, Qt::CheckState state, bool keyboardFocus)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a unit in on each side keeps the one-unit outline inside `rect`: a rectangle 16 wide
    // from 0 gives a box from 0.5 to 15.5, 15 wide.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius, cornerRadius);
    if (state == Qt::Unchecked) {
        painter.fillPath(shape, VelmTheme::white(0.06));
        painter.setPen(QPen(frameColor(), 1));
    } else {
        painter.fillPath(shape, VelmTheme::teal());
        painter.setPen(QPen(VelmTheme::teal(), 1));
    }
    painter.drawPath(shape);

    // The mark is drawn in the dark label colour of the kit's filled controls.
    QPen mark(VelmPrimaryButtonStyle::labelColor(), std::max(1.5, box.width() / 7), Qt::SolidLine, Qt::RoundCap,
              Qt::RoundJoin);
    painter.setPen(mark);
    painter.setBrush(Qt::NoBrush);
    const qreal w = box.width();
    const qreal h = box.height();
    if (state == Qt::Checked) {
        QPainterPath tick;
        // The points are fractions of the box, so the tick scales with it: in that 15-unit box it
        // runs from (4.1, 8.3) down to (6.95, 11.3) and up to (12.05, 5).
        tick.moveTo(box.left() + w * 0.24, box.top() + h * 0.52);
        tick.lineTo(box.left() + w * 0.43, box.top() + h * 0.72);
        tick.lineTo(box.left() + w * 0.77, box.top() + h * 0.3);
        painter.drawPath(tick);
    } else if (state == Qt::PartiallyChecked) {
        painter.drawLine(QPointF(box.left() + w * 0.27, box.center().y()), QPointF(box.right() - w * 0.27, box.center().y()));
    }
    if (keyboardFocus) {
        painter.setPen(Qt::NoPen);
        // The ring's rectangle is two units larger on each side and its radius grows by the same
        // two, 3.5 to 5.5, so its corners stay parallel to the box's.
        strokeInnerBorder(painter, rect.adjusted(-2, -2, 2, 2), cornerRadius + 2, VelmTheme::withOpacity(VelmTheme::coral(), 0.8),
                          1.5);
    }
    painter.restore();
}

void VelmTickBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const Qt::CheckState state = checkState();
    const bool keyboardFocus
        = option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_KeyboardFocusChange);
    // The label dims through the palette; only the indicator fades.
    painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);
    paintIndicator(painter, QRectF(indicator), state, keyboardFocus);
    // Back to full before the label, which would otherwise be dimmed twice when disabled.
    painter.setOpacity(1.0);

    if (!text().isEmpty() || !icon().isNull()) {
        QStyleOptionButton label = option;
        label.rect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
        painter.drawControl(QStyle::CE_CheckBoxLabel, label);
    }
}

} // namespace scrivla
