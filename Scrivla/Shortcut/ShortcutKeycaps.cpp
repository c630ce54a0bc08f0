/*
 * Lays out and paints a shortcut as one row of rounded keycaps. The constructor copies the labels
 * and the font metrics of the chosen size, and keycapRects() turns them into frames. Both
 * sizeHint() and paintEvent() start from those frames, so the room asked for and the drawing
 * agree.
 */
#include "ShortcutKeycaps.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace scrivla {

namespace {

constexpr int keycapSpacing = 7;
constexpr int keycapRadius = 8;
// The hard shadow's drop below each keycap.
constexpr int shadowOffset = 2;

// The system control background of the dark appearance.
QColor controlBackground()
{
    return QColor::fromRgbF(0.118f, 0.118f, 0.118f);
}

} // namespace

ShortcutKeycaps::Metrics ShortcutKeycaps::metrics(bool large)
{
    if (large)
        return {AppTypography::systemFont(23, QFont::Medium), 14, QSize(44, 43)};
    return {AppTypography::systemFont(14, QFont::Medium), 9, QSize(28, 28)};
}

ShortcutKeycaps::ShortcutKeycaps(const KeyboardShortcut& shortcut, bool large, QWidget* parent)
    : QWidget(parent), m_labels(shortcut.keycaps()), m_metrics(metrics(large))
{
    setAccessibleName(shortcut.display());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

QList<QRect> ShortcutKeycaps::keycapRects() const
{
    const QFontMetrics fontMetrics(m_metrics.font);
    QList<QRect> rects;
    int x = 0;
    for (const QString& label : m_labels) {
        // A cap widens with its label but never drops below the minimum. With the small metrics, a
        // label 6 wide gives 6 + 2 * 9 = 24 and is raised to 28, while one 30 wide gives 48.
        const QSize size(std::max(m_metrics.minimumSize.width(), fontMetrics.horizontalAdvance(label) + 2 * m_metrics.horizontalPadding),
                         std::max(m_metrics.minimumSize.height(), fontMetrics.height()));
        rects.append(QRect(QPoint(x, 0), size));
        x += size.width() + keycapSpacing;
    }
    return rects;
}

QSize ShortcutKeycaps::sizeHint() const
{
    const QList<QRect> rects = keycapRects();
    if (rects.isEmpty())
        return {0, 0};
    int height = 0;
    for (const QRect& rect : rects)
        height = std::max(height, rect.height());
    // QRect::right() is one less than left plus width, hence the + 1. Two small caps of 28 ask for
    // 28 + 7 + 28 = 63, with no spacing after the last.
    return {rects.constLast().right() + 1, height + shadowOffset};
}

void ShortcutKeycaps::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(m_metrics.font);
    const QList<QRect> rects = keycapRects();
    // Without the shadow this is the height of the tallest cap, in which shorter caps are centred.
    const int rowHeight = sizeHint().height() - shadowOffset;
    for (qsizetype i = 0; i < rects.size(); ++i) {
        QRectF cap(rects[i]);
        cap.moveTop((rowHeight - cap.height()) / 2);
        QPainterPath shape;
        shape.addRoundedRect(cap, keycapRadius, keycapRadius);
        // The shadow goes first, so that the cap covers all of it but the strip below.
        painter.fillPath(shape.translated(0, shadowOffset), QColor::fromRgbF(0, 0, 0, 0.1f));
        painter.fillPath(shape, controlBackground());
        strokeInnerBorder(painter, cap, keycapRadius, VelmTheme::white(0.12));
        painter.setPen(VelmTheme::primaryText());
        painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, m_labels[i]);
    }
}

} // namespace scrivla
