/*
 * Shows the category capsules and the sort picker and decides how they share the width. A click or
 * a picked order only goes out through the callbacks given at construction; no capsule marks
 * itself as chosen, and the new look arrives when the owner calls setContent(). That call updates
 * the buttons first, then resizes their container to the new texts, and only then places the two
 * parts, because fits() reads the container's width. Buttons measure and paint with the same fonts
 * and gaps, so a change to one side needs the same change on the other.
 */
#include "LibraryFilterBar.h"

#include "Scrivla/UI/AccessibleRole.h"
#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// labelGap and horizontalPadding enter both sizeHint() and paintEvent(), which must agree or the
// count is cut off. verticalPadding counts only in the size hint, as the text is drawn centred
// over the full height.
constexpr int labelGap = 5;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 7;

// The rounded container of the capsules.
class FilterControl final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the height as the corner radius turns both ends into half circles at whatever size
        // the buttons give the container.
        const qreal radius = height() / 2.0;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, VelmTheme::white(0.04));
    }
};

} // namespace

LibraryFilterButton::LibraryFilterButton(LibraryCategory category, QWidget* parent)
    : QAbstractButton(parent), m_category(category)
{
    setText(rawValue(category));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Runs after setText() because the accessible name is built from text().
    setContent(0, false);
}

QFont LibraryFilterButton::labelFont() const
{
    // The chosen label is heavier and so usually wider, which is why a change of choice alone also
    // changes the size hint.
    return AppTypography::systemFont(11, m_chosen ? QFont::DemiBold : QFont::Normal);
}

QFont LibraryFilterButton::countFont()
{
    return AppTypography::systemFont(9, QFont::Medium);
}

void LibraryFilterButton::setContent(int count, bool chosen)
{
    // The check for an empty name lets the constructor's call through: a count of 0 and "not
    // chosen" already equal the fields' defaults, but the accessible name still has to be set
    // once.
    if (count == m_count && chosen == m_chosen && !accessibleName().isEmpty())
        return;
    m_count = count;
    m_chosen = chosen;
    setAccessibleName(text() + u", "_s + counted(count, u"item"_s, u"items"_s));
    setAccessibleSelected(this, chosen);
    updateGeometry();
    update();
}

QSize LibraryFilterButton::sizeHint() const
{
    const QFontMetricsF label(labelFont());
    const QFontMetricsF number(countFont());
    const qreal width = label.horizontalAdvance(text()) + labelGap + number.horizontalAdvance(QString::number(m_count));
    const qreal height = std::max(label.height(), number.height());
    // toSize() rounds to the nearest integer and may round down, so one more pixel of width is
    // added: a width of 71.4 becomes 71, then 72.
    return QSizeF(width + 2 * horizontalPadding, height + 2 * verticalPadding).toSize() + QSize(1, 0);
}

void LibraryFilterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_chosen) {
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, VelmTheme::white(0.075));
    }
    const QFont label = labelFont();
    const QFont number = countFont();
    const qreal labelWidth = QFontMetricsF(label).horizontalAdvance(text());
    painter.setFont(label);
    painter.setPen(m_chosen ? VelmTheme::primaryText() : VelmTheme::secondaryText());
    // The extra pixel keeps the last letter from being clipped by a fractional width; the count's
    // position below does not include it.
    painter.drawText(QRectF(horizontalPadding, 0, labelWidth + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    painter.setFont(number);
    painter.setPen(m_chosen ? VelmTheme::teal() : VelmTheme::secondaryText());
    painter.drawText(QRectF(horizontalPadding + labelWidth + labelGap, 0,
                            bounds.width() - horizontalPadding - labelWidth - labelGap, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_count));
}

LibraryFilterBar::LibraryFilterBar(Choices choices, QWidget* parent) : QWidget(parent)
{
    m_filter = new FilterControl(this);
    m_filter->setAccessibleName(u"Filter library"_s);
    setAccessibleRole(m_filter, QAccessible::Grouping);
    auto* capsules = new QHBoxLayout(m_filter);
    capsules->setContentsMargins(0, 0, 0, 0);
    capsules->setSpacing(0);
    int index = 0;
    for (const LibraryCategory category : allCases<LibraryCategory>()) {
        auto* button = new LibraryFilterButton(category, m_filter);
        // Each button holds its own copy of the callback and its category. The callback must be
        // set, since calling an empty std::function throws.
        connect(button, &QAbstractButton::clicked, this,
                [choose = choices.chooseCategory, category] { choose(category); });
        capsules->addWidget(button);
        // The array follows the allCases order, and setContent() matches its counts to the buttons
        // by that position. The number of categories must stay equal to the array's size of 3.
        m_buttons[size_t(index++)] = button;
    }
    // The container is placed by hand and not by a layout of the bar, so its size has to be set
    // explicitly here and again after each new content.
    m_filter->setFixedSize(m_filter->sizeHint());

    constexpr auto orders = allCases<LibrarySort>();
    std::vector<LibrarySort> sorts(orders.begin(), orders.end());
    m_sort = new NativePreferencePicker<LibrarySort>(
        u"Sort library"_s, PreferenceBinding<LibrarySort>{std::move(choices.sort), std::move(choices.chooseSort)},
        std::move(sorts), [](const LibrarySort& sort) { return rawValue(sort); }, this);
    VelmControlSize::set(m_sort, ControlSize::small);
    m_sort->setFixedWidth(sortWidth);
    place();
}

LibraryFilterButton* LibraryFilterBar::button(LibraryCategory category) const
{
    for (LibraryFilterButton* button : m_buttons)
        if (button->category() == category)
            return button;
    return nullptr;
}

void LibraryFilterBar::setContent(const std::array<int, 3>& counts, LibraryCategory chosen)
{
    for (size_t index = 0; index < m_buttons.size(); ++index)
        m_buttons[index]->setContent(counts[index], m_buttons[index]->category() == chosen);
    m_filter->setFixedSize(m_filter->layout()->sizeHint());
    m_sort->refresh();
    updateGeometry();
    place();
}

bool LibraryFilterBar::fits(int width) const
{
    // The same sum as the width in sizeHint(): the filter plus 12 + 4 + 12 + 132. With a filter
    // 240 wide, 400 still stands side by side and 399 stacks.
    return width >= m_filter->width() + rowSpacing + minimumGap + rowSpacing + sortWidth;
}

QSize LibraryFilterBar::sizeHint() const
{
    const int height = std::max(m_filter->height(), m_sort->sizeHint().height());
    return {m_filter->width() + 2 * rowSpacing + minimumGap + sortWidth, height};
}

QSize LibraryFilterBar::minimumSizeHint() const
{
    // The minimum is that of the stacked form, so a parent may shrink the bar below the
    // side-by-side width.
    return {std::max(m_filter->width(), sortWidth), m_filter->height() + stackSpacing + m_sort->sizeHint().height()};
}

int LibraryFilterBar::heightForWidth(int width) const
{
    // Uses the same test as place(), so the height promised for a width matches the arrangement
    // made at that width.
    if (fits(width))
        return std::max(m_filter->height(), m_sort->sizeHint().height());
    return m_filter->height() + stackSpacing + m_sort->sizeHint().height();
}

void LibraryFilterBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void LibraryFilterBar::place()
{
    const int sortHeight = m_sort->sizeHint().height();
    const bool stacked = !fits(width());
    if (stacked) {
        m_filter->move(0, 0);
        m_sort->setGeometry(0, m_filter->height() + stackSpacing, sortWidth, sortHeight);
    } else {
        const int height = std::max(m_filter->height(), sortHeight);
        // The lower of the two is centred on the taller: with a filter 28 high and a picker 22
        // high, the picker starts at (28 - 22) / 2 = 3.
        m_filter->move(0, (height - m_filter->height()) / 2);
        m_sort->setGeometry(width() - sortWidth, (height - sortHeight) / 2, sortWidth, sortHeight);
    }
    // Switching the arrangement changes the needed height, so the parent layout is told. Doing it
    // only on a switch avoids asking for a new layout on every resize.
    if (stacked != m_stacked) {
        m_stacked = stacked;
        updateGeometry();
    }
}

} // namespace scrivla
