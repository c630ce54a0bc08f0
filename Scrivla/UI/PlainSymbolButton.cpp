/*
 * Measures and paints a button whose symbol and text share one row and one colour. symbolSide()
 * and contentWidth() work from the current font, and both sizeHint() and paintEvent() rely on
 * them, so the room asked for matches what is painted. Setters that change the size call
 * updateGeometry(), while those that change just the look ask for a repaint.
 */
#include "PlainSymbolButton.h"

#include "SymbolImage.h"
#include "LabelText.h"
#include "VelmTheme.h"

#include <QPainter>

#include <cmath>

namespace scrivla {

namespace {

constexpr qreal symbolGap = 4;

} // namespace

PlainSymbolButton::PlainSymbolButton(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                                     QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_color(color)
{
    // QAbstractButton takes an ampersand as a shortcut mark, so the text goes in through
    // literalLabel() and is read back through shownLabel() for measuring and drawing.
    setText(literalLabel(text));
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlainSymbolButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

void PlainSymbolButton::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void PlainSymbolButton::setMinimumFrame(QSize size)
{
    m_minimumFrame = size;
    updateGeometry();
}

void PlainSymbolButton::setContentAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

qreal PlainSymbolButton::symbolSide() const
{
    return m_symbol.isEmpty() ? 0 : QFontMetricsF(font()).ascent();
}

qreal PlainSymbolButton::contentWidth() const
{
    // With an ascent of 12 and a text advance of 40.3, the content is 12 + 4 + 41.3 = 57.3 wide,
    // and sizeHint() asks for 58 + 2 = 60.
    const qreal textWidth = shownLabel(text()).isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(shownLabel(text())) + 1;
    const qreal gap = !m_symbol.isEmpty() && !shownLabel(text()).isEmpty() ? symbolGap : 0;
    return symbolSide() + gap + textWidth;
}

QSize PlainSymbolButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(int(std::ceil(contentWidth())) + 2, metrics.height() + 2).expandedTo(m_minimumFrame);
}

void PlainSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    // Disabled in the faintest text colour that still reads, not faded.
    const QColor color = isEnabled() ? m_color : VelmTheme::tertiaryText();
    const QFontMetricsF metrics(font());
    // Tests just the AlignLeft bit; any other alignment centres the content.
    qreal x = (m_alignment & Qt::AlignLeft) ? 0 : (width() - contentWidth()) / 2.0;
    if (!m_symbol.isEmpty()) {
        const qreal side = symbolSide();
        SymbolImage::paint(painter, QRectF(x, (height() - side) / 2.0, side, side), m_symbol, color);
        x += side + (shownLabel(text()).isEmpty() ? 0 : symbolGap);
    }
    if (shownLabel(text()).isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownLabel(text()));
}

} // namespace scrivla
