/*
 * Draws two kinds of glass button around a content widget the caller supplies. Static style
 * functions turn the button's state into colours and opacity; restyle pushes the label colour into
 * the content's palettes, and the paint handlers draw the ground and border beneath it. The toggle
 * chip restyles on selection, accent, hover and enabled changes, the secondary button on enabled
 * changes. A press needs no restyle because the label colour does not depend on it and the fill is
 * worked out afresh at each paint.
 */
#include "QuickAnswerButton.h"

#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

namespace scrivla {

namespace {

// Every widget of the content takes its colour from the button.
void tint(QWidget* content, const QColor& color)
{
    if (!content)
        return;
    QPalette palette = content->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    content->setPalette(palette);
    // A child with a palette of its own would not follow the content's, so the colour is set on
    // each descendant. Widgets added later keep their own colour until the next restyle.
    for (QWidget* child : content->findChildren<QWidget*>()) {
        QPalette childPalette = child->palette();
        childPalette.setColor(QPalette::WindowText, color);
        childPalette.setColor(QPalette::Text, color);
        child->setPalette(childPalette);
    }
}

} // namespace

// Selected wins over pressed, and pressed over hovered; hover counts only while enabled. With an
// accent, an unselected chip under the pointer gets a fill of 0.2 and a border of 0.3; disabled,
// its fill drops to 0.12. Without an accent the same two cases give white at 0.075 and 0.035.
QuickAnswerColors QuickAnswerStyle::colors(bool selected, const std::optional<QColor>& accent, bool pressed,
                                           bool hovered, bool enabled)
{
    using VelmTheme::withOpacity;
    using VelmTheme::white;
    QuickAnswerColors colors;
    if (accent) {
        colors.label = *accent;
        if (selected)
            colors.fill = withOpacity(*accent, 0.24);
        else if (pressed || (hovered && enabled))
            colors.fill = withOpacity(*accent, 0.2);
        else
            colors.fill = withOpacity(*accent, 0.12);
        colors.border = withOpacity(*accent, selected ? 0.7 : 0.3);
        return colors;
    }
    colors.label = selected ? VelmTheme::coral() : white(0.8);
    if (selected)
        colors.fill = withOpacity(VelmTheme::coral(), 0.075);
    else if (pressed || (hovered && enabled))
        colors.fill = white(0.075);
    else
        colors.fill = white(0.035);
    colors.border = selected ? withOpacity(VelmTheme::coral(), 0.24) : white(0.055);
    return colors;
}

// A disabled chip that is selected keeps full opacity, so the choice made stays readable; disabled
// and unselected gives 0.42.
qreal QuickAnswerStyle::opacity(bool selected, bool enabled)
{
    return !enabled && !selected ? 0.42 : 1.0;
}

TintedSymbol::TintedSymbol(const QString& symbol, qreal side, QWidget* parent) : QWidget(parent), m_symbol(symbol)
{
    setFixedSize(QSizeF(side, side).toSize());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TintedSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Reads the palette entry that tint sets, so a new label colour shows at the repaint the
    // palette change brings.
    SymbolImage::paint(painter, QRectF(rect()), m_symbol, palette().color(QPalette::WindowText));
}

// Call it once for a button, as a widget holds one layout. Adding the content to that layout makes
// it the button's child, so the button then owns it. Null content leaves an empty layout.
void placeButtonContent(QAbstractButton* button, QWidget* content)
{
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!content)
        return;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget* child : content->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(content, 0, Qt::AlignCenter);
}

// MARK: chip

QuickAnswerButton::QuickAnswerButton(QWidget* content, QWidget* parent) : QAbstractButton(parent), m_content(content)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    placeButtonContent(this, content);
    restyle();
}

void QuickAnswerButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    restyle();
}

void QuickAnswerButton::setAccent(std::optional<QColor> accent)
{
    if (m_accent == accent)
        return;
    m_accent = std::move(accent);
    restyle();
}

QuickAnswerColors QuickAnswerButton::colors() const
{
    return QuickAnswerStyle::colors(m_selected, m_accent, isDown(), m_hovered, isEnabled());
}

qreal QuickAnswerButton::drawnOpacity() const
{
    return QuickAnswerStyle::opacity(m_selected, isEnabled());
}

// The content's padding is the whole padding, so its hint is passed on unchanged. Without content
// the size is invalid, which layouts take as no preference.
QSize QuickAnswerButton::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize();
}

QSize QuickAnswerButton::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize();
}

void QuickAnswerButton::restyle()
{
    tint(m_content, colors().label);
    // The content is drawn by its own widgets: dim them with the ground.
    if (m_content) {
        const qreal opacity = drawnOpacity();
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_content->graphicsEffect());
        // The effect is made the first time the chip is dimmed and then kept, owned by the
        // content. At full opacity it is switched off, so the content is drawn directly again.
        if (opacity < 1 && !effect) {
            effect = new QGraphicsOpacityEffect(m_content);
            m_content->setGraphicsEffect(effect);
        }
        if (effect) {
            effect->setOpacity(opacity);
            effect->setEnabled(opacity < 1);
        }
    }
    update();
}

void QuickAnswerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuickAnswerColors colors = this->colors();
    // This dims the ground and border alone; the content's widgets paint themselves and get the
    // same value through the effect set in restyle.
    painter.setOpacity(drawnOpacity());
    paintGlassSurface(painter, QRectF(rect()), QuickAnswerStyle::radius, {colors.fill, colors.border});
}

void QuickAnswerButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    restyle();
    QAbstractButton::enterEvent(event);
}

void QuickAnswerButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    restyle();
    QAbstractButton::leaveEvent(event);
}

// Enabling touches label, fill and opacity together. A chip enabled while the pointer is still
// over it takes the hover fill at once, because the hover flag is kept while it is disabled.
void QuickAnswerButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        restyle();
    QAbstractButton::changeEvent(event);
}

// MARK: secondary button

QColor ReplyAuxiliaryButtonStyle::label(bool enabled)
{
    return VelmTheme::white(enabled ? 0.68 : 0.30);
}

QColor ReplyAuxiliaryButtonStyle::fill(bool pressed)
{
    return VelmTheme::white(pressed ? 0.09 : 0.04);
}

QColor ReplyAuxiliaryButtonStyle::border()
{
    return VelmTheme::white(0.04);
}

ReplyAuxiliaryButton::ReplyAuxiliaryButton(qreal radius, QWidget* content, QWidget* parent)
    : QAbstractButton(parent), m_radius(radius), m_content(content)
{
    setCursor(Qt::PointingHandCursor);
    placeButtonContent(this, content);
    restyle();
}

QSize ReplyAuxiliaryButton::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QSize();
}

QSize ReplyAuxiliaryButton::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QSize();
}

// Only the enabled state changes the label here. The pressed fill is read in paintEvent, and this
// button has no hover look.
void ReplyAuxiliaryButton::restyle()
{
    tint(m_content, ReplyAuxiliaryButtonStyle::label(isEnabled()));
    update();
}

void ReplyAuxiliaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlassSurface(painter, QRectF(rect()), m_radius,
                      {ReplyAuxiliaryButtonStyle::fill(isDown()), ReplyAuxiliaryButtonStyle::border()});
}

void ReplyAuxiliaryButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        restyle();
    QAbstractButton::changeEvent(event);
}

} // namespace scrivla
