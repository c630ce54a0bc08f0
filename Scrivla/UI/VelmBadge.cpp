/*
 * Draws two small badges that take their tints from a single colour each. The capsule derives its
 * fixed size from its text, and its painting repeats the same paddings, so a change to one must be
 * made in the other. The icon tile has a constant size and chooses the image source by the icon's
 * name.
 */
#include "VelmBadge.h"

#include "AppTypography.h"
#include "GlassAppearance.h"
#include "SymbolImage.h"
#include "VelmTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace scrivla {

namespace {

constexpr int badgeDot = 5;
constexpr int badgeSpacing = 6;
constexpr int badgeHorizontalPadding = 9;
constexpr int badgeVerticalPadding = 6;

// Built on first use and then shared, so sizeHint measures with the font paintEvent draws with.
const QFont& badgeFont()
{
    static const QFont font = AppTypography::systemFont(10, QFont::Medium);
    return font;
}

} // namespace

VelmBadge::VelmBadge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize VelmBadge::sizeHint() const
{
    const QFontMetrics metrics(badgeFont());
    // For a text 40 wide and 13 high: 5 + 6 + 40 + 18 = 69 wide and 13 + 12 = 25 high.
    const int content = badgeDot + badgeSpacing + metrics.horizontalAdvance(m_text);
    const int height = std::max(badgeDot, metrics.height());
    return {content + 2 * badgeHorizontalPadding, height + 2 * badgeVerticalPadding};
}

void VelmBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Half the height as radius makes both ends full semicircles.
    const qreal capsule = bounds.height() / 2;
    paintGlassSurface(painter, bounds, capsule,
                      {VelmTheme::withOpacity(m_color, 0.09), VelmTheme::withOpacity(m_color, 0.15)});
    const qreal x = badgeHorizontalPadding;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(x, bounds.center().y() - badgeDot / 2.0, badgeDot, badgeDot));
    painter.setFont(badgeFont());
    painter.setPen(m_color);
    // The text starts at 9 + 5 + 6 = 20, which at the hinted width leaves 9 free on the right.
    painter.drawText(QRectF(x + badgeDot + badgeSpacing, 0, bounds.width(), bounds.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

VelmIconBadge::VelmIconBadge(const QString& icon, const QColor& color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_color(color)
{
    setFixedSize(28, 28);
}

void VelmIconBadge::setIcon(const QString& icon, const QColor& color)
{
    m_icon = icon;
    m_color = color;
    update();
}

bool VelmIconBadge::isBadgeImage(const QString& icon)
{
    static const QStringList images{QStringLiteral("WritingStyleIcon"), QStringLiteral("TimeSavedIcon"),
                                    QStringLiteral("ReferencesIcon"), QStringLiteral("PreDraftIcon")};
    // The match is exact and case-sensitive; another name is drawn as a symbol.
    return images.contains(icon);
}

QRectF VelmIconBadge::iconRect(const QString& icon)
{
    const qreal side = isBadgeImage(icon) ? 16 : 14;
    // Centred in the tile: a side of 16 leaves 6 around it, a side of 14 leaves 7.
    return {(28 - side) / 2, (28 - side) / 2, side, side};
}

void VelmIconBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(tile, VelmTheme::withOpacity(m_color, 0.09));
    if (isBadgeImage(m_icon))
        NamedImage::paint(painter, iconRect(m_icon), m_icon, m_color);
    else
        SymbolImage::paint(painter, iconRect(m_icon), m_icon, m_color);
}

} // namespace scrivla
