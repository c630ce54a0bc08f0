/*
 * Paints a clickable title beside a chevron whose direction follows the checked state. The title
 * passes through literalLabel on its way into the button text and through shownLabel on its way
 * out, so measuring, painting and title() must all read it by shownLabel to agree.
 */
#include "DisclosureButton.h"

#include "SymbolImage.h"
#include "LabelText.h"
#include "VelmTheme.h"

#include <QPainter>

namespace scrivla {

DisclosureButton::DisclosureButton(const QString& title, const QFont& font, const QColor& titleColor,
                                   const QColor& chevronColor, QWidget* parent)
    : QAbstractButton(parent), m_titleColor(titleColor), m_chevronColor(chevronColor)
{
    setTitle(title);
    setCheckable(true);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
}

void DisclosureButton::setTitle(const QString& title)
{
    setText(literalLabel(title));
}

QString DisclosureButton::title() const
{
    return shownLabel(text());
}

QSize DisclosureButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A title 100 pixels wide gives 9 + 5 + 100 + 2 = 116 pixels.
    return {chevron + gap + metrics.horizontalAdvance(shownLabel(text())) + 2, std::max(metrics.height(), chevron) + 4};
}

void DisclosureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled in the faintest text colour that still reads, not faded.
    const bool enabled = isEnabled();
    // Dividing by 2.0 keeps the half pixel: a height of 20 puts the chevron's top at 5.5.
    const QRectF mark(0, (height() - chevron) / 2.0, chevron, chevron);
    SymbolImage::paint(painter, mark, isChecked() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                       enabled ? m_chevronColor : VelmTheme::tertiaryText());
    painter.setPen(enabled ? m_titleColor : VelmTheme::tertiaryText());
    painter.setFont(font());
    painter.drawText(rect().adjusted(chevron + gap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shownLabel(text()));
}

} // namespace scrivla
