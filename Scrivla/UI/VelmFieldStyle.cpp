#include "VelmFieldStyle.h"

#include "GlassAppearance.h"
#include "GrowingTextField.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace scrivla {

namespace {

// QLineEdit's own inset of its text inside the contents rectangle: two
// across, one above and below (its text is centred vertically).
constexpr QMargins lineEditOwnInset{2, 1, 2, 1};

// Qt keeps a text view's viewport margins to its subclasses; the style is
// given from outside, so it sets them through one.
struct ViewportMargins final : QAbstractScrollArea {
    static void set(QAbstractScrollArea& area, const QMargins& margins)
    {
        const auto setter =
            static_cast<void (QAbstractScrollArea::*)(const QMargins&)>(&ViewportMargins::setViewportMargins);
        (area.*setter)(margins);
    }
};

} // namespace

void VelmFieldStyle::clearBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
    widget->setAutoFillBackground(false);
}

VelmFieldStyle::VelmFieldStyle(QWidget* field) : QObject(field), m_field(field)
{
    field->installEventFilter(this);
    field->update();
}

void VelmFieldStyle::apply(QLineEdit* field)
{
    if (of(field))
        return;
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setTextMargins(inset - lineEditOwnInset);
    field->setFixedHeight(oneLineHeight(field->font()));
    clearBackground(field);
    new VelmFieldStyle(field);
}

void VelmFieldStyle::apply(QPlainTextEdit* field)
{
    if (of(field))
        return;
    field->setFrameShape(QFrame::NoFrame);
    // The document keeps its margin (the plain-text view counts it when it
    // decides which lines are shown); the rest of the inset lies around the
    // viewport. A field that fits its height to its lines counts both.
    const int margin = int(field->document()->documentMargin());
    ViewportMargins::set(*field, (inset - QMargins(margin, margin, margin, margin)) | QMargins());
    field->setMinimumHeight(minimumHeight);
    // A growing field sets its own height from its lines, never under ours.
    if (auto* growing = qobject_cast<GrowingTextField*>(field))
        growing->setLeastHeight(minimumHeight);
    clearBackground(field);
    clearBackground(field->viewport());
    new VelmFieldStyle(field);
}

int VelmFieldStyle::oneLineHeight(const QFont& font)
{
    const int line = int(std::ceil(QFontMetricsF(font).lineSpacing()));
    return std::max(minimumHeight, inset.top() + line + inset.bottom() + 1);
}

const VelmFieldStyle* VelmFieldStyle::of(const QWidget* field)
{
    return field ? field->findChild<VelmFieldStyle*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool VelmFieldStyle::eventFilter(QObject* watched, QEvent* event)
{
    // A one-line field follows the font it is given after the style.
    if (watched == m_field && event->type() == QEvent::FontChange)
        if (auto* line = qobject_cast<QLineEdit*>(m_field))
            line->setFixedHeight(oneLineHeight(line->font()));
    // Painted before the field paints its text over it.
    if (watched == m_field && event->type() == QEvent::Paint) {
        QPainter painter(m_field);
        painter.setRenderHint(QPainter::Antialiasing);
        VelmGlassControl::paint(painter, QRectF(m_field->rect()), radius, m_field, false, false);
    }
    return false;
}

} // namespace scrivla
