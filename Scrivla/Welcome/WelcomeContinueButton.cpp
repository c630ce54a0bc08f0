/*
 * Draws the whole button itself, plate, title and arrow, and leaves clicks and the pressed state
 * to QAbstractButton. sizeHint and paintEvent add up the same widths from the same font, so a
 * change to the content must be made in both. The title is stored in its label form and goes
 * through shownLabel before it is measured or drawn.
 */
#include "WelcomeContinueButton.h"

#include "WelcomeLook.h"

#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/LabelText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace scrivla {

namespace {

constexpr qreal arrowSide = 13;

} // namespace

WelcomeContinueButton::WelcomeContinueButton(QWidget* parent) : QAbstractButton(parent)
{
    setFont(WelcomeLook::font(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize WelcomeContinueButton::sizeHint() const
{
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(shownLabel(text()));
    // A title 60 wide gives 60 + 18 + 13 + 2 × 23 = 137. Rounded up, so a fraction isn't taken
    // from the padding.
    return {int(std::ceil(textWidth + arrowSpacing + arrowSide + 2 * padding)), plateHeight};
}

void WelcomeContinueButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted after it, so plate, title and arrow fade together, while the
    // pressed state below thins only the plate.
    painter.setOpacity(opacity(isEnabled()));
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), radius, radius);
    QColor fill = WelcomeLook::cream();
    fill.setAlphaF(float(plateOpacity(isDown())));
    painter.fillPath(plate, fill);

    const QColor ink = QColor::fromRgbF(0, 0, 0, 0.88f);
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(shownLabel(text()));
    const qreal contentWidth = textWidth + arrowSpacing + arrowSide;
    // Title and arrow are centred as one group, so extra width is shared equally by both sides.
    const qreal left = (width() - contentWidth) / 2;
    painter.setPen(ink);
    painter.setFont(font());
    // The extra point leaves room for rounding, so the title's last letter isn't clipped; the
    // arrow's place ignores it.
    painter.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shownLabel(text()));
    SymbolImage::paint(painter, QRectF(left + textWidth + arrowSpacing, (height() - arrowSide) / 2, arrowSide, arrowSide),
                       QStringLiteral("arrow.right"), ink);
}

} // namespace scrivla
