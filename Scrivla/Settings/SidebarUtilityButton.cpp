/*
 * Paints one sidebar row by hand and runs the caller's action when a click lands inside its
 * rounded outline. The owner sets the selection while pointer enter and leave events set the hover
 * state; both setters repaint on a real change. `paintEvent` gets its colours for that pair from
 * `look`, and uses the same measures as `sizeHint`, so the two must change together.
 */
#include "SidebarUtilityButton.h"

#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/LabelText.h"

#include <QPainter>
#include <QPainterPath>

namespace scrivla {

namespace {

constexpr int horizontalPadding = 13;
constexpr int spacing = 11;
constexpr int iconBox = 20;
constexpr qreal iconPoints = 12;
constexpr qreal titlePoints = 10;
constexpr qreal arrowPoints = 9;

QFont titleFont()
{
    return AppTypography::systemFont(titlePoints);
}

QPainterPath shape(const QRectF& bounds)
{
    QPainterPath path;
    path.addRoundedRect(bounds, SidebarUtilityButton::radius, SidebarUtilityButton::radius);
    return path;
}

} // namespace

SidebarUtilityButton::SidebarUtilityButton(const QString& title, const QString& icon, bool external, bool selected,
                                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_external(external), m_selected(selected)
{
    // The title is stored through `literalLabel`, so measuring and painting read it back through
    // `shownLabel`.
    setText(literalLabel(title));
    setFont(titleFont());
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
    setAccessibleSelected(this, selected);
    new VelmButtonFocus(this, radius);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty action is allowed; the click then does nothing.
        if (action)
            action();
    });
}

SidebarUtilityButton::Look SidebarUtilityButton::look(bool selected, bool hovering)
{
    // Selection is tested first, so a selected row keeps its teal foreground under the pointer.
    if (selected)
        return {VelmTheme::teal(), VelmTheme::white(0.055)};
    if (hovering)
        return {VelmTheme::white(0.85), VelmTheme::white(0.055)};
    return {VelmTheme::white(0.60), Qt::transparent};
}

void SidebarUtilityButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setAccessibleSelected(this, selected);
    update();
}

void SidebarUtilityButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

QSize SidebarUtilityButton::sizeHint() const
{
    // The fixed parts are 26 + 20 + 11 = 57 beside the title's width; an external row adds 11 + 9,
    // making 77.
    int width = 2 * horizontalPadding + iconBox + spacing + fontMetrics().horizontalAdvance(shownLabel(text()));
    if (m_external)
        width += spacing + int(arrowPoints);
    return {width, rowHeight};
}

QSize SidebarUtilityButton::minimumSizeHint() const
{
    // Padding and icon box alone, 46 wide: the title may shrink away, since `paintEvent` elides
    // it.
    return {2 * horizontalPadding + iconBox, rowHeight};
}

bool SidebarUtilityButton::hitButton(const QPoint& position) const
{
    // Half a pixel is added to test the pixel's centre. Pixel (0, 0) gives (0.5, 0.5), about 12
    // from the corner circle's centre at (9, 9) and so outside its radius of 9: no hit.
    return shape(QRectF(rect())).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void SidebarUtilityButton::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void SidebarUtilityButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void SidebarUtilityButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look colors = look(m_selected, m_hovering);
    if (colors.background.alpha() > 0)
        painter.fillPath(shape(QRectF(rect())), colors.background);

    // In an external row 200 wide, the icon starts at 17 and the title at 44. The arrow spans 178
    // to 187, which leaves the title 167 - 44 = 123.
    qreal x = horizontalPadding;
    const qreal middle = rowHeight / 2.0;
    const QRectF iconRect(x + (iconBox - iconPoints) / 2, middle - iconPoints / 2, iconPoints, iconPoints);
    SymbolImage::paint(painter, iconRect, m_icon, colors.foreground);
    x += iconBox + spacing;

    qreal right = width() - horizontalPadding;
    if (m_external) {
        const QRectF arrow(right - arrowPoints, middle - arrowPoints / 2, arrowPoints, arrowPoints);
        SymbolImage::paint(painter, arrow, QStringLiteral("arrow.up.right"), colors.foreground);
        right -= arrowPoints + spacing;
    }
    // In a very narrow row `right` falls left of `x`; the floor keeps the width from going
    // negative.
    const int available = std::max(0, int(right - x));
    painter.setFont(font());
    painter.setPen(colors.foreground);
    painter.drawText(QRectF(x, 0, available, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(shownLabel(text()), Qt::ElideRight, available));
}

} // namespace scrivla
