/*
 * Measures and paints the kit's push buttons in two styles, primary and quiet. VelmButton holds
 * the symbol, the menu and an optional label colour, and hands them to the style functions, which
 * keep no state. Both styles share one routine for the size and one for the label; these add up
 * the same parts, so a part added to one belongs in the other too. Pressed and enabled states and
 * the control size are read from the button at each call.
 */
#include "VelmButtonStyles.h"

#include "AppTypography.h"
#include "GlassAppearance.h"
#include "LabelText.h"
#include "SymbolImage.h"
#include "VelmTheme.h"

#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace scrivla {

namespace {

constexpr qreal controlRadius = 9;
constexpr int symbolGap = 5;
// A menu's chevron stands clear of the title, smaller than it.
constexpr int chevronGap = 7;
constexpr qreal chevronScale = 0.75;
const QString chevron = QStringLiteral("chevron.down");

// A symbol before the title is as tall as the font's cap height plus a little.
qreal symbolSide(const QFontMetrics& metrics) { return std::ceil(metrics.ascent() * 0.95); }
// Scales the already rounded symbol side: an ascent of 12 gives a symbol of ceil(11.4) = 12 and a
// chevron of ceil(9) = 9.
qreal chevronSide(const QFontMetrics& metrics) { return std::ceil(symbolSide(metrics) * chevronScale); }

// Buttons the kit paints hold their title as a literal label, as a native
// button given one does: a "&" in it is shown, not a mnemonic.
QSize labelSizeHint(const QAbstractButton& button, const VelmButtonMetrics& metrics, const VelmButtonLabel& label)
{
    // With a title 60 wide, horizontal padding of 12 and an ascent of 12, the width is 60 + 24 =
    // 84; a symbol adds 12 + 5 and a menu adds 7 + 9, for 117 in all. A button with a symbol and
    // no title leaves out the gap of 5.
    const QFontMetrics fontMetrics(metrics.font);
    const QString title = shownLabel(button.text());
    int width = fontMetrics.horizontalAdvance(title) + 2 * metrics.horizontalPadding;
    if (!label.symbol.isEmpty())
        width += int(symbolSide(fontMetrics)) + (title.isEmpty() ? 0 : symbolGap);
    if (label.menu)
        width += chevronGap + int(chevronSide(fontMetrics));
    return {width, fontMetrics.height() + 2 * metrics.verticalPadding};
}

void paintLabel(QPainter& painter, const QAbstractButton& button, const VelmButtonMetrics& metrics, const QColor& color,
                const VelmButtonLabel& label)
{
    painter.setFont(metrics.font);
    painter.setPen(color);
    const QString title = shownLabel(button.text());
    const QRect content = button.rect().adjusted(metrics.horizontalPadding, 0, -metrics.horizontalPadding, 0);
    const QFontMetrics fontMetrics(metrics.font);
    const qreal side = label.symbol.isEmpty() ? 0 : symbolSide(fontMetrics);
    const qreal gap = label.symbol.isEmpty() || title.isEmpty() ? 0 : symbolGap;
    const qreal menuSide = label.menu ? chevronSide(fontMetrics) : 0;
    const qreal menuGap = label.menu ? chevronGap : 0;
    const qreal textWidth = fontMetrics.horizontalAdvance(title);
    // Absent parts count as 0, so one sum serves each combination of symbol, title and chevron.
    const qreal total = side + gap + textWidth + menuGap + menuSide;
    // Centred, also when a stale size leaves the label wider than its room.
    qreal left = content.x() + (content.width() - total) / 2;
    if (!label.symbol.isEmpty()) {
        SymbolImage::paint(painter, QRectF(left, (button.height() - side) / 2, side, side), label.symbol, color);
        left += side + gap;
    }
    // From here `left` is the title's start, past any symbol. The extra unit is slack, because
    // drawText clips text that overruns its rectangle.
    const QRectF text(left, 0, textWidth + 1, button.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (label.menu)
        SymbolImage::paint(painter, QRectF(left + textWidth + menuGap, (button.height() - menuSide) / 2, menuSide, menuSide),
                           chevron, color);
}

} // namespace

// The compact values equal those of the quiet style; at the regular size the two differ, with 16
// here against 12 there.
VelmButtonMetrics VelmPrimaryButtonStyle::metrics(ControlSize size)
{
    if (isCompact(size))
        return {AppTypography::systemFont(11, QFont::Medium), 12, 7};
    return {AppTypography::systemFont(12, QFont::Medium), 16, 10};
}

QColor VelmPrimaryButtonStyle::labelColor()
{
    // Fixed for enabled and disabled buttons alike; the disabled look comes from the opacity laid
    // over the whole button.
    return QColor::fromRgbF(0.13f, 0.09f, 0.08f);
}

qreal VelmPrimaryButtonStyle::opacity(bool enabled)
{
    // Disabled, the dark label still reads at 4.5:1 on the faded fill.
    return enabled ? 1.0 : 0.75;
}

qreal VelmPrimaryButtonStyle::scale(bool pressed, bool reduceMotion)
{
    // A pressed button 200 wide shrinks to 197. With reduced motion it keeps its size, and the
    // press shows only through what the glass control makes of the flag.
    return pressed && !reduceMotion ? 0.985 : 1.0;
}

QSize VelmPrimaryButtonStyle::sizeHint(const QAbstractButton& button, const VelmButtonLabel& label)
{
    return labelSizeHint(button, metrics(VelmControlSize::value(&button)), label);
}

void VelmPrimaryButtonStyle::paint(QPainter& painter, const QAbstractButton& button, const VelmButtonLabel& label)
{
    const bool pressed = button.isDown();
    const QRectF bounds(button.rect());
    painter.save();
    painter.setOpacity(opacity(button.isEnabled()));
    const qreal factor = scale(pressed, VelmDisplay::settings(&button).reduceMotion);
    // Moving the centre to the origin and back makes the button shrink around its middle; scaling
    // alone would pull it towards the top left corner. Glass and label are both painted under this
    // transform, so they move together.
    painter.translate(bounds.center());
    painter.scale(factor, factor);
    painter.translate(-bounds.center());
    VelmGlassControl::paint(painter, bounds, controlRadius, &button, true, pressed);
    paintLabel(painter, button, metrics(VelmControlSize::value(&button)), labelColor(), label);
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
    // Here disabling changes the label's colour, not the opacity, which in this style follows the
    // press.
    return enabled ? VelmTheme::white(0.88) : VelmTheme::tertiaryText();
}

qreal VelmQuietButtonStyle::opacity(bool pressed)
{
    return pressed ? 0.8 : 1.0;
}

QSize VelmQuietButtonStyle::sizeHint(const QAbstractButton& button, const VelmButtonLabel& label)
{
    return labelSizeHint(button, metrics(VelmControlSize::value(&button)), label);
}

void VelmQuietButtonStyle::paint(QPainter& painter, const QAbstractButton& button, std::optional<QColor> labelColor,
                                 const VelmButtonLabel& label)
{
    const bool pressed = button.isDown();
    painter.save();
    painter.setOpacity(opacity(pressed));
    VelmGlassControl::paint(painter, QRectF(button.rect()), controlRadius, &button, false, pressed);
    // A custom colour applies while the button is enabled; disabled, the style's own dim colour
    // wins so the state stays visible. The parameter hides the function of the same name, hence
    // the qualified call.
    const QColor color = labelColor && button.isEnabled() ? *labelColor : VelmQuietButtonStyle::labelColor(button.isEnabled());
    paintLabel(painter, button, metrics(VelmControlSize::value(&button)), color, label);
    painter.restore();
}

VelmButton::VelmButton(const QString& text, Style style, QWidget* parent) : QAbstractButton(parent), m_style(style)
{
    // Pairs with shownLabel in the size and paint routines, which turns the stored text back into
    // the title.
    setText(literalLabel(text));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The menu opens at the button's lower left corner. popup() returns at once, and other
    // receivers of clicked are still notified when a menu is set.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_menu)
            m_menu->popup(mapToGlobal(QPoint(0, height())));
    });
}

VelmButtonLabel VelmButton::label() const
{
    return {m_symbol, m_menu != nullptr};
}

QSize VelmButton::sizeHint() const
{
    return m_style == Style::primary ? VelmPrimaryButtonStyle::sizeHint(*this, label())
                                     : VelmQuietButtonStyle::sizeHint(*this, label());
}

void VelmButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // m_labelColor reaches the quiet style alone; the primary style keeps its fixed dark label.
    if (m_style == Style::primary)
        VelmPrimaryButtonStyle::paint(painter, *this, label());
    else
        VelmQuietButtonStyle::paint(painter, *this, m_labelColor, label());
}

QMenu* VelmButton::menu() const
{
    return m_menu;
}

void VelmButton::setMenu(QMenu* menu)
{
    if (m_menu == menu)
        return;
    // The menu is not reparented, so its lifetime stays with the caller. Gaining or losing one
    // changes the width by the chevron and its gap, which is why the layout is told.
    m_menu = menu;
    updateGeometry();
    update();
}

void VelmButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    // An empty name removes the symbol along with its share of the width.
    m_symbol = symbol;
    updateGeometry();
    update();
}

void VelmButton::setLabelColor(std::optional<QColor> color)
{
    // An empty value brings back the style's own colour. Colour doesn't affect the size, so a
    // repaint is enough.
    m_labelColor = std::move(color);
    update();
}

} // namespace scrivla
