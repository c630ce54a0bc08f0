/*
 * Paints the settings cards and the overview's count tiles. A section is drawn in layers: the
 * chrome's event filter lays the glass fill, the section's paintEvent lays the plain one, the
 * children follow, and an overlay strokes the border. The chrome flag picks which of the two fills
 * shows, so they don't stack. A count tile sends both its height and its painting through one
 * arrangement function, so the space it asks for matches what it draws. The button wraps such a
 * tile, forwards size questions to it and keeps it stretched over its whole area.
 */
#include "UIComponents.h"

#include "AccessibleHidden.h"
#include "AppTypography.h"
#include "VelmEnvironment.h"
#include "VelmOverlay.h"
#include "VelmPageHeading.h"
#include "VelmTheme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace scrivla {

namespace {

constexpr qreal cardRadius = 12;

// SwiftUI's primary colour is plain white on the dark appearance.
QColor primaryAt(qreal opacity)
{
    return VelmTheme::white(opacity);
}

} // namespace

// MARK: card chrome

SettingsCardChrome::SettingsCardChrome(QWidget* target, std::optional<bool> chrome)
    : QObject(target), m_target(target), m_chrome(chrome)
{
    // The fill is painted as the target starts painting, so its own painting
    // and its children lie over it; the border lies over everything.
    target->installEventFilter(this);
    new VelmOverlay(target, [this](QPainter& painter, const QRectF& bounds) {
        strokeInnerBorder(painter, bounds, cardRadius, surface().border);
    });
}

bool SettingsCardChrome::chrome() const
{
    // Read again on each call, so a flag changed in the tree takes effect at the next paint. A
    // value fixed in the constructor wins over the tree.
    return m_chrome.value_or(VelmChromeKey::value(m_target));
}

GlassSurface SettingsCardChrome::surface() const
{
    if (chrome())
        return glassCardSurface(false, VelmDisplay::settings(m_target));
    // The transparent fill makes eventFilter skip its painting; the faint fill of a section
    // without chrome comes from SettingsSection::fill.
    return {Qt::transparent, primaryAt(0.055)};
}

bool SettingsCardChrome::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Paint) {
        const QColor fill = surface().fill;
        if (fill.alpha() > 0) {
            // This painter has to end before the filter returns: Qt allows one active painter per
            // widget, and the target's paintEvent may open its own. The border is passed as
            // transparent because the overlay strokes it later.
            QPainter painter(m_target);
            paintGlassSurface(painter, QRectF(m_target->rect()), cardRadius, {fill, Qt::transparent});
        }
    }
    // False lets the event go on to the target; returning true would suppress the target's own
    // painting.
    return false;
}

// MARK: section

SettingsSection::SettingsSection(const QString& title, std::optional<QString> subtitle, QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    m_header = new QVBoxLayout;
    m_header->setSpacing(4);
    m_title = makeWrappingLabel(title, AppTypography::systemFont(13, QFont::DemiBold), VelmTheme::primaryText());
    m_header->addWidget(m_title);
    // The header has no parent widget yet. A label made here becomes a child of the section when
    // the header joins the column below.
    setSubtitle(subtitle);
    column->addLayout(m_header);
    if (content)
        column->addWidget(content);
    // Has to exist before the first paint, since fill() reads the flag through it.
    m_chrome = new SettingsCardChrome(this);
}

void SettingsSection::setTitle(const QString& title)
{
    m_title->setText(title);
}

void SettingsSection::setSubtitle(const std::optional<QString>& subtitle)
{
    // Three cases: no subtitle deletes the label, which also takes it out of the layout so no gap
    // stays; an existing label gets the new text; otherwise a label is made and appended under the
    // title. An empty string still counts as a subtitle. The pointer is reset after the delete so
    // that a later call builds a new label.
    if (!subtitle) {
        delete m_subtitle;
        m_subtitle = nullptr;
    } else if (m_subtitle) {
        m_subtitle->setText(*subtitle);
    } else {
        m_subtitle = makeWrappingLabel(*subtitle, AppTypography::systemFont(11), VelmTheme::secondaryText());
        m_header->addWidget(m_subtitle);
    }
}

QColor SettingsSection::fill() const
{
    // The counterpart of SettingsCardChrome::surface: with chrome this is transparent and
    // paintEvent returns early, leaving the glass fill from the event filter visible.
    return m_chrome->chrome() ? QColor(Qt::transparent) : primaryAt(0.035);
}

void SettingsSection::paintEvent(QPaintEvent*)
{
    const QColor background = fill();
    if (background.alpha() == 0)
        return;
    QPainter painter(this);
    paintGlassSurface(painter, QRectF(rect()), cardRadius, {background, Qt::transparent});
}

// MARK: metric tile

namespace {

constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 12;
constexpr int tileMinimumHeight = 62;
constexpr int rowSpacing = 8;
constexpr int columnSpacing = 2;
// Full sizes, tried first. Arrangement in the header repeats both numbers as its defaults, so
// change them together.
constexpr qreal valuePoints = 20;
constexpr qreal captionPoints = 10;

// The largest size from `full` down to `full` × `minimumScale` at which
// `text` fits in `width`, and the text, cut only at the smallest size.
std::pair<qreal, QString> fitted(const QString& text, QFont font, qreal full, qreal minimumScale, int width)
{
    // Steps down by half a point. For 20 at a scale of 0.7 it tries 20, 19.5 and so on to 14; the
    // 0.001 keeps rounding from dropping that last size.
    for (qreal size = full; size >= full * minimumScale - 0.001; size -= 0.5) {
        setFontSize(font, size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            return {size, text};
    }
    // Nothing fitted, so the text is cut at the smallest size the loop tried: 10 at a scale of
    // 0.85 gives 8.5. Rounding up to a half point keeps it from going under the limit.
    const qreal smallest = std::ceil(full * minimumScale * 2) / 2;
    setFontSize(font, smallest);
    return {smallest, QFontMetrics(font).elidedText(text, Qt::ElideRight, width)};
}

} // namespace

OverviewMetricLabel::OverviewMetricLabel(const QString& value, const QString& label, const QString& icon,
                                         AppTypography& typography, QWidget* parent)
    : QWidget(parent), m_value(value), m_label(label), m_icon(icon),
      m_valueFont(typography.font(AppTypography::Weight::semibold, valuePoints))
{
    setAccessibleName(value + QLatin1Char(' ') + label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(tileMinimumHeight);
}

void OverviewMetricLabel::setValue(const QString& value)
{
    setTexts(value, m_label);
}

void OverviewMetricLabel::setLabel(const QString& label)
{
    setTexts(m_value, label);
}

void OverviewMetricLabel::setTexts(const QString& value, const QString& label)
{
    // Setting the same texts again costs no layout pass or repaint.
    if (value == m_value && label == m_label)
        return;
    m_value = value;
    m_label = label;
    setAccessibleName(value + QLatin1Char(' ') + label);
    // New texts can change both the width hint and the choice between row and column, so the
    // layout has to ask again.
    updateGeometry();
    update();
}

QFont OverviewMetricLabel::valueFont(qreal size) const
{
    QFont font = m_valueFont;
    setFontSize(font, size);
    return font;
}

QFont OverviewMetricLabel::captionFont(qreal size) const
{
    return AppTypography::systemFont(size, QFont::Medium);
}

OverviewMetricLabel::Arrangement OverviewMetricLabel::arrangement(int width) const
{
    // Held at 0 for tiles narrower than the two paddings, 28 together.
    const int available = std::max(0, width - 2 * horizontalPadding);
    const int valueWidth = QFontMetrics(valueFont(valuePoints)).horizontalAdvance(m_value);
    const int captionWidth = QFontMetrics(captionFont(captionPoints)).horizontalAdvance(m_label);
    // Both texts must fit at full size to share a row. With widths of 30 and 70 the row needs 30 +
    // 8 + 70 = 108, so a tile 136 wide still has a row and one 135 wide stacks.
    if (valueWidth + rowSpacing + captionWidth <= available)
        return {true, valuePoints, captionPoints, m_value, m_label};
    Arrangement column;
    column.row = false;
    // Stacked, each text has the full available width to itself and shrinks independently, so the
    // value can stay at 20 while the caption drops to 9.
    std::tie(column.valueSize, column.value) = fitted(m_value, valueFont(valuePoints), valuePoints, 0.7, available);
    std::tie(column.captionSize, column.caption) = fitted(m_label, captionFont(captionPoints), captionPoints, 0.85, available);
    return column;
}

int OverviewMetricLabel::heightForWidth(int width) const
{
    const Arrangement a = arrangement(width);
    const int value = QFontMetrics(valueFont(a.valueSize)).height();
    const int caption = QFontMetrics(captionFont(a.captionSize)).height();
    // With line heights of 25 and 13, a stack needs 25 + 2 + 13 + 24 = 64, while a row needs 25 +
    // 24 = 49 and is raised to the minimum of 62.
    const int content = a.row ? std::max(value, caption) : value + columnSpacing + caption;
    return std::max(tileMinimumHeight, content + 2 * verticalPadding);
}

QSize OverviewMetricLabel::sizeHint() const
{
    // The narrowest width at which arrangement() still chooses a row; its comparison accepts an
    // exact fit.
    const int row = QFontMetrics(valueFont(valuePoints)).horizontalAdvance(m_value) + rowSpacing
        + QFontMetrics(captionFont(captionPoints)).horizontalAdvance(m_label) + 2 * horizontalPadding;
    return {row, heightForWidth(row)};
}

QSize OverviewMetricLabel::minimumSizeHint() const
{
    // A zero width lets layouts squeeze the tile below its hint; the texts then stack, shrink and
    // finally get cut.
    return {0, tileMinimumHeight};
}

void OverviewMetricLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const GlassSurface card = glassCardSurface(false, VelmDisplay::settings(this));
    paintGlassSurface(painter, bounds, cardRadius, {card.fill, Qt::transparent});

    // Worked out from the current width on each paint, with the same function heightForWidth uses.
    const Arrangement a = arrangement(width());
    const QFont value = valueFont(a.valueSize);
    const QFont caption = captionFont(a.captionSize);
    const QFontMetrics valueMetrics(value);
    const QFontMetrics captionMetrics(caption);
    const qreal left = horizontalPadding;
    const qreal right = bounds.width() - horizontalPadding;
    if (a.row) {
        const qreal valueWidth = valueMetrics.horizontalAdvance(a.value);
        painter.setFont(value);
        painter.setPen(VelmTheme::primaryText());
        painter.drawText(QRectF(left, 0, valueWidth, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, a.value);
        painter.setFont(caption);
        painter.setPen(VelmTheme::secondaryText());
        painter.drawText(QRectF(left + valueWidth + rowSpacing, 0, right - left - valueWidth - rowSpacing, bounds.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, a.caption);
    } else {
        const qreal total = valueMetrics.height() + columnSpacing + captionMetrics.height();
        // The stack is centred as one block: 40 of text in a tile 64 high starts at 12.
        const qreal top = (bounds.height() - total) / 2;
        painter.setFont(value);
        painter.setPen(VelmTheme::primaryText());
        painter.drawText(QRectF(left, top, right - left, valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, a.value);
        painter.setFont(caption);
        painter.setPen(VelmTheme::secondaryText());
        painter.drawText(QRectF(left, top + valueMetrics.height() + columnSpacing, right - left, captionMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, a.caption);
    }
    // Stroked last so that the texts cannot cover the border.
    strokeInnerBorder(painter, bounds, cardRadius, card.border);
}

OverviewMetricButton::OverviewMetricButton(const QString& value, const QString& label, const QString& icon,
                                           AppTypography& typography, QWidget* parent)
    : QAbstractButton(parent), m_tile(new OverviewMetricLabel(value, label, icon, typography, this))
{
    // Lets clicks and hovering pass through to the button beneath, which would otherwise lose them
    // to its child.
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibilityHidden(m_tile);
    // Narrow tiles stack their texts and grow.
    QSizePolicy policy = m_tile->sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    new VelmButtonFocus(this, cardRadius);
}

QSize OverviewMetricButton::sizeHint() const
{
    return m_tile->sizeHint();
}

QSize OverviewMetricButton::minimumSizeHint() const
{
    return m_tile->minimumSizeHint();
}

int OverviewMetricButton::heightForWidth(int width) const
{
    return m_tile->heightForWidth(width);
}

void OverviewMetricButton::setValue(const QString& value)
{
    m_tile->setValue(value);
    // The button has no layout to pass the tile's own request on, so it must tell its parent's
    // layout itself.
    updateGeometry();
}

void OverviewMetricButton::setLabel(const QString& label)
{
    m_tile->setLabel(label);
    updateGeometry();
}

void OverviewMetricButton::paintEvent(QPaintEvent*)
{
    // The tile draws itself.
}

void OverviewMetricButton::resizeEvent(QResizeEvent*)
{
    // Takes the place of a layout: the tile follows the button's size here.
    m_tile->setGeometry(rect());
}

} // namespace scrivla
