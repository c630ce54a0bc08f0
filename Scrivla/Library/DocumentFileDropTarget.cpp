/*
 * Lets a widget take dropped URLs and shows a highlight card over it while such a drag is above.
 * An event filter on the widget turns drag events into m_targeted, and refresh shows the overlay
 * only while m_targeted and m_enabled are both true. On a drop the URLs go to the accept callback,
 * whose answer decides whether the drop is taken. The object is a child of its target and is
 * destroyed with it.
 */
#include "DocumentFileDropTarget.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmOverlay.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace scrivla {

namespace {

constexpr qreal borderWidth = 2;
constexpr qreal labelPadding = 16;
constexpr qreal symbolGap = 6;

// The card: the material, the centred label, the dashed border inside the
// edge. Without a blur behind it the tint alone would let the target's own
// texts show through the label, so an opaque ground goes first.
void paintHighlight(QPainter& painter, const QRectF& bounds, qreal radius)
{
    QPainterPath card;
    card.addRoundedRect(bounds, radius, radius);
    painter.fillPath(card, VelmTheme::opaqueWindow());
    painter.fillPath(card, materialTint(nativeMaterial(VelmGlassKind::popover)));

    const QFont font = AppTypography::systemFont(12, QFont::Medium);
    const QFontMetricsF metrics(font);
    const QString& text = DocumentFileDropTarget::highlightText;
    const qreal side = metrics.height();
    const qreal width = side + symbolGap + metrics.horizontalAdvance(text);
    const QRectF content = bounds.adjusted(labelPadding, labelPadding, -labelPadding, -labelPadding);
    // Symbol and text are centred as one block. With 300 of content, a 15 symbol, the gap of 6 and
    // 180 of text, the block is 201 wide and starts 49.5 in; a block wider than the content starts
    // at its left edge and the text is elided.
    const qreal left = content.left() + std::max(0.0, (content.width() - width) / 2);
    const qreal top = content.center().y() - side / 2;
    SymbolImage::paint(painter, QRectF(left, top, side, side), QStringLiteral("tray.and.arrow.down"),
                       VelmTheme::teal());
    painter.setFont(font);
    painter.setPen(VelmTheme::teal());
    const QRectF textRect(left + side + symbolGap, top, content.right() - left - side - symbolGap, side);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideRight, textRect.width()));

    QPen dashes(VelmTheme::teal(), borderWidth);
    // Dash lengths are in units of the pen's width: 6 points on, 4 off.
    dashes.setDashPattern({6 / borderWidth, 4 / borderWidth});
    // Square caps would lengthen each dash by half the pen at both ends, making 8 on and 2 off.
    dashes.setCapStyle(Qt::FlatCap);
    dashes.setJoinStyle(Qt::MiterJoin);
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving the path in by 1 keeps the whole 2-wide line
    // inside the card. The radius shrinks equally, 12 to 11, and stops at 0.
    const qreal inset = borderWidth / 2;
    const qreal innerRadius = std::max(0.0, radius - inset);
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), innerRadius, innerRadius);
}

} // namespace

DocumentFileDropTarget::DocumentFileDropTarget(QWidget* target, qreal cornerRadius, Accept accept)
    : QObject(target), m_target(target), m_cornerRadius(cornerRadius), m_accept(std::move(accept))
{
    assertMainThread();
    // Without this Qt sends the widget no drag events for the filter to see.
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    m_highlight = new VelmOverlay(target, [this](QPainter& painter, const QRectF& bounds) {
        paintHighlight(painter, bounds, m_cornerRadius);
    });
    m_highlight->hide();
}

QWidget* DocumentFileDropTarget::highlight() const
{
    return m_highlight;
}

void DocumentFileDropTarget::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    refresh();
}

void DocumentFileDropTarget::setTargeted(bool targeted)
{
    // DragMove arrives repeatedly during a drag; this return keeps the overlay from being raised
    // and shown anew each time.
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    refresh();
}

void DocumentFileDropTarget::refresh()
{
    // m_targeted is followed even while disabled, so enabling the target in the middle of a drag
    // shows the highlight at once.
    const bool shown = m_enabled && m_targeted;
    if (shown)
        m_highlight->raise();
    m_highlight->setVisible(shown);
}

bool DocumentFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool urls = drag->mimeData() && drag->mimeData()->hasUrls();
        setTargeted(urls);
        // Taken whatever `enabled` says, so the drag stays followed; a
        // disabled target refuses the drop itself.
        if (urls)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave:
        setTargeted(false);
        // Unlike the other drag events, this one is passed on to the widget.
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Qt sends no DragLeave after a drop, so the highlight is cleared here, before the
        // callback runs.
        setTargeted(false);
        if (!m_enabled || !drop->mimeData() || !drop->mimeData()->hasUrls()) {
            drop->ignore();
            return true;
        }
        // The callback gets the URLs unfiltered and must itself sort out those it cannot use.
        // Without a callback the drop is ignored.
        const bool taken = m_accept && m_accept(drop->mimeData()->urls());
        if (taken)
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return false;
    }
}

} // namespace scrivla
