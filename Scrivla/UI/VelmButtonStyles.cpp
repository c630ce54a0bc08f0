#include "VelmButtonStyles.h"

#include "AppTypography.h"
#include "GlassAppearance.h"
#include "SymbolImage.h"
#include "VelmTheme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace scrivla {

namespace {

constexpr qreal controlRadius = 9;
constexpr int symbolGap = 5;

// A symbol before the title is as tall as the font's cap height plus a little.
qreal symbolSide(const QFontMetrics& metrics) { return std::ceil(metrics.ascent() * 0.95); }

QSize labelSizeHint(const QAbstractButton& button, const VelmButtonMetrics& metrics, const QString& symbol)
{
    const QFontMetrics fontMetrics(metrics.font);
    int width = fontMetrics.horizontalAdvance(button.text()) + 2 * metrics.horizontalPadding;
    if (!symbol.isEmpty())
        width += int(symbolSide(fontMetrics)) + (button.text().isEmpty() ? 0 : symbolGap);
    return {width, fontMetrics.height() + 2 * metrics.verticalPadding};
}

void paintLabel(QPainter& painter, const QAbstractButton& button, const VelmButtonMetrics& metrics, const QColor& color,
                const QString& symbol)
{
    painter.setFont(metrics.font);
    painter.setPen(color);
    QRect content = button.rect().adjusted(metrics.horizontalPadding, 0, -metrics.horizontalPadding, 0);
    if (!symbol.isEmpty()) {
        const QFontMetrics fontMetrics(metrics.font);
        const qreal side = symbolSide(fontMetrics);
        const qreal gap = button.text().isEmpty() ? 0 : symbolGap;
        const qreal total = side + gap + fontMetrics.horizontalAdvance(button.text());
        const qreal left = content.x() + std::max(0.0, (content.width() - total) / 2);
        SymbolImage::paint(painter, QRectF(left, (button.height() - side) / 2, side, side), symbol, color);
        content.setLeft(int(std::ceil(left + side + gap)));
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, button.text());
        return;
    }
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, button.text());
}

} // namespace

VelmButtonMetrics VelmPrimaryButtonStyle::metrics(ControlSize size)
{
    if (isCompact(size))
        return {AppTypography::systemFont(11, QFont::Medium), 12, 7};
    return {AppTypography::systemFont(12, QFont::Medium), 16, 10};
}

QColor VelmPrimaryButtonStyle::labelColor()
{
    return QColor::fromRgbF(0.13f, 0.09f, 0.08f);
}

qreal VelmPrimaryButtonStyle::opacity(bool enabled)
{
    return enabled ? 1.0 : 0.65;
}

qreal VelmPrimaryButtonStyle::scale(bool pressed, bool reduceMotion)
{
    return pressed && !reduceMotion ? 0.985 : 1.0;
}

QSize VelmPrimaryButtonStyle::sizeHint(const QAbstractButton& button, const QString& symbol)
{
    return labelSizeHint(button, metrics(VelmControlSize::value(&button)), symbol);
}

void VelmPrimaryButtonStyle::paint(QPainter& painter, const QAbstractButton& button, const QString& symbol)
{
    const bool pressed = button.isDown();
    const QRectF bounds(button.rect());
    painter.save();
    painter.setOpacity(opacity(button.isEnabled()));
    const qreal factor = scale(pressed, VelmDisplay::settings(&button).reduceMotion);
    painter.translate(bounds.center());
    painter.scale(factor, factor);
    painter.translate(-bounds.center());
    VelmGlassControl::paint(painter, bounds, controlRadius, &button, true, pressed);
    paintLabel(painter, button, metrics(VelmControlSize::value(&button)), labelColor(), symbol);
    painter.restore();
}

VelmButtonMetrics VelmQuietButtonStyle::metrics(ControlSize size)
{
    if (isCompact(size))
        return {AppTypography::systemFont(11, QFont::Medium), 12, 7};
    return {AppTypography::systemFont(12, QFont::Medium), 12, 10};
}

QColor VelmQuietButtonStyle::labelColor(bool enabled)
{
    return VelmTheme::white(enabled ? 0.88 : 0.35);
}

qreal VelmQuietButtonStyle::opacity(bool pressed)
{
    return pressed ? 0.8 : 1.0;
}

QSize VelmQuietButtonStyle::sizeHint(const QAbstractButton& button, const QString& symbol)
{
    return labelSizeHint(button, metrics(VelmControlSize::value(&button)), symbol);
}

void VelmQuietButtonStyle::paint(QPainter& painter, const QAbstractButton& button, std::optional<QColor> label,
                                 const QString& symbol)
{
    const bool pressed = button.isDown();
    painter.save();
    painter.setOpacity(opacity(pressed));
    VelmGlassControl::paint(painter, QRectF(button.rect()), controlRadius, &button, false, pressed);
    const QColor color = label && button.isEnabled() ? *label : labelColor(button.isEnabled());
    paintLabel(painter, button, metrics(VelmControlSize::value(&button)), color, symbol);
    painter.restore();
}

VelmButton::VelmButton(const QString& text, Style style, QWidget* parent) : QAbstractButton(parent), m_style(style)
{
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize VelmButton::sizeHint() const
{
    return m_style == Style::primary ? VelmPrimaryButtonStyle::sizeHint(*this, m_symbol)
                                     : VelmQuietButtonStyle::sizeHint(*this, m_symbol);
}

void VelmButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style == Style::primary)
        VelmPrimaryButtonStyle::paint(painter, *this, m_symbol);
    else
        VelmQuietButtonStyle::paint(painter, *this, m_labelColor, m_symbol);
}

void VelmButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

void VelmButton::setLabelColor(std::optional<QColor> color)
{
    m_labelColor = std::move(color);
    update();
}

} // namespace scrivla
