/*
 * Supplies the composer's shared look. The colour and font functions only forward to the theme and
 * typography helpers, so a change there reaches every caller, while the elided label, the divider
 * and the symbol button paint themselves from their current size and state. A label or card made
 * without a parent belongs to the caller until a layout or parent takes it.
 */
#include "ComposerStyle.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QBoxLayout>
#include <QPainter>

namespace scrivla::composer {

const QColor& mutedColor()
{
    return VelmTheme::secondaryText();
}

const QColor& accentColor()
{
    return VelmTheme::teal();
}

const QColor& tintColor()
{
    return VelmTheme::coral();
}

const QFont& smallFont()
{
    return AppTypography::compactFootnote();
}

const QFont& rowFont()
{
    return AppTypography::compactCaption();
}

const QFont& defaultFont()
{
    return AppTypography::compactBody();
}

const QFont& headingFont()
{
    return AppTypography::compactBodyMedium();
}

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel's default format guesses, and would render text that looks like HTML as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
    // Ignored drops the text's own width as a wish: the label takes whatever width the layout has
    // left, however long the text is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // The cut is worked out from the current width at each paint, so widening the label brings
    // text back without setting it again.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

Divider::Divider(qreal opacity, QWidget* parent) : QWidget(parent), m_opacity(opacity)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelmTheme::withOpacity(VelmTheme::white(0.2), m_opacity));
}

VelmGlassCard* makeCard(int padding, QBoxLayout* layout, QWidget* parent)
{
    auto* card = new VelmGlassCard(12, false, parent);
    layout->setContentsMargins(padding, padding, padding, padding);
    card->setLayout(layout);
    return card;
}

PlainSymbolButton::PlainSymbolButton(const QString& symbol, const QString& toolTip, const QString& accessibleName,
                                     QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setToolTip(toolTip);
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab only, so a click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlainSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = isEnabled() ? VelmTheme::white(isDown() ? 0.6 : 0.88) : VelmTheme::white(0.3);
    // Centres the 13-wide symbol in floating point: in a 22 × 22 button the centre is 11, so it
    // spans 4.5 to 17.5 both ways.
    const QRectF symbol = QRectF(0, 0, 13, 13).translated(QRectF(rect()).center() - QPointF(6.5, 6.5));
    SymbolImage::paint(painter, symbol, m_symbol, color);
}

} // namespace scrivla::composer
