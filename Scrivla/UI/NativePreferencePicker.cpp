/*
 * Draws a flat pop-up picker and the glass frame that holds it. State comes in through `apply`,
 * which settles the titles, selection and texts; a user's choice goes out as `picked`. When the
 * titles are rebuilt, `titlesChanged` makes the frame work out its width again. The frame paints
 * its glass background itself and leaves the hover outline to an overlay, which asks for the
 * current opacity at each paint.
 */
#include "NativePreferencePicker.h"

#include "AppTypography.h"
#include "GlassAppearance.h"
#include "SymbolImage.h"
#include "VelmEnvironment.h"
#include "VelmOverlay.h"
#include "VelmTheme.h"

#include <QAbstractItemView>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace scrivla {

namespace {

constexpr int pickerHeight = 28;
constexpr int chevronSize = 10;
constexpr int chevronGap = 6;
// The frame's margin on either side of its picker.
constexpr int frameMargin = 8;

} // namespace

// Qt renders a tool tip as rich text when it looks like markup, so such a text is escaped and
// wrapped in a paragraph whose `pre-wrap` style keeps its spaces and line breaks. Other text
// passes through unchanged.
QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

NativePreferencePickerBase::NativePreferencePickerBase(QWidget* parent) : QComboBox(parent)
{
    setFrame(false);
    setFont(AppTypography::systemFont(11, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    // The surrounding frame decides the width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setPalette(VelmTheme::darkPalette());
    view()->setPalette(VelmTheme::darkPalette());
    // Qt sends `activated` for a user's choice and not for `setCurrentIndex`, so `apply` can't
    // trigger `picked`. It also comes when the current item is chosen again.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!isEnabled() || index < 0 || index >= count())
            return;
        Q_EMIT picked(index);
    });
}

QStringList NativePreferencePickerBase::itemTitles() const
{
    QStringList titles;
    titles.reserve(count());
    for (int i = 0; i < count(); ++i)
        titles.append(itemText(i));
    return titles;
}

void NativePreferencePickerBase::apply(const QStringList& titles, int selectedIndex, const QString& toolTip,
                                       const QString& title)
{
    const bool rebuilt = itemTitles() != titles;
    if (rebuilt) {
        clear();
        addItems(titles);
    }
    // An index outside the titles becomes -1, Qt's empty selection: with three titles, 3 gives -1.
    // After a rebuild this also overrides the first item, which Qt selects by itself when an empty
    // box is filled.
    const int target = selectedIndex >= 0 && selectedIndex < titles.size() ? selectedIndex : -1;
    if (currentIndex() != target)
        setCurrentIndex(target);
    setToolTip(plainToolTip(toolTip));
    setAccessibleName(title);
    update();
    // Sent last, so a listener measures the new titles with the selection already settled.
    if (rebuilt)
        Q_EMIT titlesChanged();
}

int NativePreferencePickerBase::titlesWidth() const
{
    int widest = 0;
    for (const QString& title : itemTitles())
        widest = std::max(widest, fontMetrics().horizontalAdvance(title));
    // The gap and chevron are the same 16 that `paintEvent` takes off the text's width. A widest
    // title of 80 gives 97, which leaves 81 for the text.
    return widest + 1 + chevronGap + chevronSize;
}

QSize NativePreferencePickerBase::sizeHint() const
{
    return {200, pickerHeight};
}

QSize NativePreferencePickerBase::minimumSizeHint() const
{
    // A width of 0 lets a layout squeeze the picker; `paintEvent` then elides the title.
    return {0, pickerHeight};
}

void NativePreferencePickerBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect bounds = rect();
    const QColor foreground = isEnabled() ? VelmTheme::primaryText() : VelmTheme::tertiaryText();
    // `QRect::right()` is one less than the width here, so at width 100 the chevron spans 89 to 99
    // while the text ends at 84.
    const QRectF chevron(bounds.right() - chevronSize, bounds.center().y() - chevronSize / 2.0 + 0.5, chevronSize,
                         chevronSize);
    SymbolImage::paint(painter, chevron, QStringLiteral("chevron.down"), VelmTheme::withOpacity(foreground, 0.7));
    painter.setFont(font());
    painter.setPen(foreground);
    const QRect text = bounds.adjusted(0, 0, -(chevronSize + chevronGap), 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, text.width()));
}

qreal compactPickerOutlineOpacity(bool enabled, bool hovered, bool increasedContrast)
{
    if (!enabled || !hovered)
        return 0;
    return increasedContrast ? 0.8 : 0.45;
}

CompactPreferencePickerFrame::CompactPreferencePickerFrame(NativePreferencePickerBase* picker, int width, QWidget* parent)
    : QWidget(parent), m_width(width), m_picker(picker)
{
    // The picker may already hold titles whose signal came before this frame existed, so they are
    // measured here; the connection covers later rebuilds.
    fitTitles();
    connect(picker, &NativePreferencePickerBase::titlesChanged, this, &CompactPreferencePickerFrame::fitTitles);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(frameMargin, 0, frameMargin, 0);
    layout->setSpacing(0);
    // The layout makes the picker a child of this frame, which then owns it.
    layout->addWidget(picker);
    m_outline = new VelmOverlay(this, [this](QPainter& painter, const QRectF& bounds) {
        const qreal opacity = outlineOpacity();
        if (opacity > 0)
            strokeInnerBorder(painter, bounds, 9, VelmTheme::withOpacity(VelmTheme::teal(), opacity));
    });
    setAttribute(Qt::WA_Hover);
}

void CompactPreferencePickerFrame::fitTitles()
{
    // With a `m_width` of 120, a `titlesWidth` of 97 needs 113 and the frame stays at 120; one of
    // 130 widens it to 146.
    setFixedSize(std::max(m_width, m_picker->titlesWidth() + 2 * frameMargin), pickerHeight);
}

qreal CompactPreferencePickerFrame::outlineOpacity() const
{
    // The contrast setting is read at each call, so nothing cached here can go stale.
    return compactPickerOutlineOpacity(isEnabled(), m_hovering, VelmDisplay::settings(this).increaseContrast);
}

void CompactPreferencePickerFrame::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_outline->update();
}

void CompactPreferencePickerFrame::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void CompactPreferencePickerFrame::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void CompactPreferencePickerFrame::changeEvent(QEvent* event)
{
    // The opacity depends on the enabled state, so a frame disabled under the pointer must redraw
    // its outline without waiting for a leave event.
    if (event->type() == QEvent::EnabledChange)
        m_outline->update();
    QWidget::changeEvent(event);
}

void CompactPreferencePickerFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    VelmGlassControl::paint(painter, QRectF(rect()), 9, this, false, false);
}

} // namespace scrivla
