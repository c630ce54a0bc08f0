/*
 * Draws a row of checkable segments on a glass track and reports clicks and arrow keys without
 * deciding what they mean. A click goes from the segment through the button group to the owner,
 * who answers with `setCurrentIndex`; if the choice is still the same afterwards, the check mark
 * is put back. `m_current` holds the choice, and `showChosen` brings the checked segment in line
 * with it. Button ids count up from 0 in title order and serve as the indexes.
 */
#include "VelmSegmentedControl.h"

#include "AppTypography.h"
#include "GlassAppearance.h"
#include "LabelText.h"
#include "VelmTheme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace scrivla {

namespace {

struct SegmentMetrics {
    int fontSize;
    int height;
    qreal radius;
};

SegmentMetrics segmentMetrics(ControlSize size)
{
    return isCompact(size) ? SegmentMetrics{11, 22, 7} : SegmentMetrics{13, 26, 8};
}

// The track's inset around the segments, and theirs around their fill.
constexpr int trackInset = 2;

class Segment final : public QAbstractButton {
public:
    Segment(const QString& text, SegmentMetrics metrics, QWidget* parent)
        : QAbstractButton(parent), m_metrics(metrics)
    {
        // The button holds the literal form of the title, so drawing, measuring and `titles` turn
        // it back with `shownLabel`. Accessibility gets the title as given.
        setText(literalLabel(text));
        setCheckable(true);
        setAccessibleName(text);
        setFont(AppTypography::systemFont(metrics.fontSize, QFont::Medium));
        // The control itself takes the focus and handles the arrow keys; a segment that took it on
        // a click would get them first.
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Room of one font size on each side, plus 2: at size 13, a title 40 pixels wide gives 40
        // + 26 + 2 = 68.
        return {fontMetrics().horizontalAdvance(shownLabel(text())) + 2 * m_metrics.fontSize + 2, m_metrics.height};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pressing dims a chosen segment from 0.2 to 0.16 and lights an unchosen one to 0.08; at
        // rest, an unchosen one has no fill.
        const qreal fill = isChecked() ? (isDown() ? 0.16 : 0.2) : isDown() ? 0.08 : 0.0;
        if (fill > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(trackInset, trackInset, -trackInset, -trackInset),
                                m_metrics.radius - trackInset, m_metrics.radius - trackInset);
            painter.fillPath(path, VelmTheme::white(fill));
        }
        // Disabled, still readable on the track and on the chosen fill.
        if (isEnabled())
            painter.setPen(VelmTheme::white(isChecked() ? 0.95 : 0.75));
        else
            painter.setPen(isChecked() ? VelmTheme::secondaryText() : VelmTheme::tertiaryText());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownLabel(text()));
    }

private:
    SegmentMetrics m_metrics;
};

} // namespace

VelmSegmentedControl::VelmSegmentedControl(ControlSize size, QWidget* parent)
    : QWidget(parent), m_size(size), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(trackInset, trackInset, trackInset, trackInset);
    m_row->setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    new VelmButtonFocus(this, segmentMetrics(size).radius);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        // The click checked the segment; it is chosen only when the owner
        // says so.
        const int chosen = m_current;
        // A directly connected owner may set the choice during this call. With segment 0 chosen
        // and 2 clicked, an owner that does nothing leaves `m_current` at 0, and segment 0 is
        // checked again.
        Q_EMIT segmentClicked(index);
        if (m_current == chosen)
            showChosen();
    });
}

void VelmSegmentedControl::setTitles(const QStringList& titles)
{
    if (titles == this->titles())
        return;
    // The loop runs over a copy of the group's list, so removing buttons does not disturb it.
    // Deleting a segment also takes it out of the row layout.
    for (QAbstractButton* segment : m_group->buttons()) {
        m_group->removeButton(segment);
        delete segment;
    }
    m_current = -1;
    int id = 0;
    for (const QString& title : titles) {
        auto* segment = new Segment(title, segmentMetrics(m_size), this);
        m_group->addButton(segment, id++);
        m_row->addWidget(segment);
    }
}

QStringList VelmSegmentedControl::titles() const
{
    QStringList titles;
    for (const QAbstractButton* segment : segments())
        titles.append(shownLabel(segment->text()));
    return titles;
}

QList<QAbstractButton*> VelmSegmentedControl::segments() const
{
    QList<QAbstractButton*> ordered;
    // Ids have no gaps, so the first one without a button ends the row: three segments are found
    // at 0, 1 and 2, and 3 stops the loop.
    for (int id = 0; QAbstractButton* segment = m_group->button(id); ++id)
        ordered.append(segment);
    return ordered;
}

int VelmSegmentedControl::currentIndex() const
{
    return m_current;
}

void VelmSegmentedControl::setCurrentIndex(int index)
{
    m_current = m_group->button(index) ? index : -1;
    showChosen();
}

void VelmSegmentedControl::showChosen()
{
    if (QAbstractButton* segment = m_group->button(m_current)) {
        // The exclusive group unchecks the previous segment. Checking from code sends no click, so
        // this does not come back as `segmentClicked`.
        segment->setChecked(true);
        return;
    }
    QAbstractButton* checked = m_group->checkedButton();
    if (!checked)
        return;
    // An exclusive group keeps one checked.
    m_group->setExclusive(false);
    checked->setChecked(false);
    m_group->setExclusive(true);
}

void VelmSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlassSurface(painter, QRectF(rect()), segmentMetrics(m_size).radius,
                      {VelmTheme::white(0.06), VelmTheme::white(0.08)});
}

void VelmSegmentedControl::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys can carry the keypad modifier, as they do on macOS, so it is accepted alone. With
    // other modifiers the key goes to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Left) {
            Q_EMIT stepped(-1);
            return;
        }
        if (event->key() == Qt::Key_Right) {
            Q_EMIT stepped(1);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

} // namespace scrivla
