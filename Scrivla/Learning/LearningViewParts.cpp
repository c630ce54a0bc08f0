/*
 * Supplies the learning views with label and line factories, a deferred refresh and a list that
 * matches account rows to plans. CoalescedRefresh turns a burst of store signals into one
 * callback: the first signal sets a flag and posts a timer, and flush() clears the flag and runs
 * the callback. AccountRowList::update() reuses the rows whose plans stay, makes the missing ones,
 * discards the rest and lays them out again in plan order.
 */
#include "LearningViewParts.h"

#include "AccountLearningRow.h"
#include "MailLearningSource.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

namespace LearningViewParts {

const QFont& captionFont()
{
    // Made on the first call rather than at load time, because Qt fonts need the application
    // object to exist.
    static const QFont font = AppTypography::systemFont(10);
    return font;
}

QColor readyGreen()
{
    return QColor::fromRgbF(0.19f, 0.82f, 0.35f);
}

QLabel* caption(const QString& text, const QColor& color, QWidget* parent)
{
    return makeWrappingLabel(text, captionFont(), color.isValid() ? color : VelmTheme::secondaryText(), parent);
}

QWidget* switchLine(const QString& title, VelmSwitch* toggle, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(makeWrappingLabel(title, AppTypography::compactBody(), VelmTheme::primaryText()), 1);
    toggle->setAccessibleName(title);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    return line;
}

QWidget* separator()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain child widget paints no background by itself; without this the palette colour would
    // not show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VelmTheme::hairline());
    line->setPalette(palette);
    return line;
}

std::vector<HistoryWindow> historyWindows()
{
    const auto cases = allCases(std::type_identity<HistoryWindow>());
    return {cases.begin(), cases.end()};
}

void setShown(QWidget* widget, bool shown)
{
    // isHidden() is the widget's own flag, while isVisible() is also false under a hidden parent.
    // The flag equals `shown` exactly when a change is due: hidden and wanted, or not hidden and
    // unwanted.
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

} // namespace LearningViewParts

CoalescedRefresh::CoalescedRefresh(MailLearningSource& store, QObject* owner, std::function<void()> refresh)
    : QObject(owner), m_refresh(std::move(refresh))
{
    connect(&store, &MailLearningSource::changed, this, [this] {
        if (m_pending)
            return;
        m_pending = true;
        // A zero timer fires after the current signal handling returns to the event loop. With
        // this object as context, it does not fire once the object is destroyed.
        QTimer::singleShot(0, this, &CoalescedRefresh::flush);
    });
}

void CoalescedRefresh::flush()
{
    // After a direct flush() the posted timer still fires, and finds nothing to do here unless a
    // new signal came in between.
    if (!m_pending)
        return;
    // Cleared before the callback, so a store change made during the refresh schedules another
    // one.
    m_pending = false;
    m_refresh();
}

AccountRowList::AccountRowList(QVBoxLayout* column) : m_column(column)
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
}

void AccountRowList::update(const std::vector<AccountLearningPlan>& plans, const MakeRow& make)
{
    // The comparison is in order, so moved plans count as a change. Changes to fields other than
    // id and name leave the rows alone.
    const bool same = plans.size() == m_entries.size()
        && std::ranges::equal(plans, m_entries, [](const AccountLearningPlan& plan, const Entry& entry) {
               return plan.id == entry.id && plan.name == entry.name;
           });
    if (same)
        return;
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const AccountLearningPlan& plan = plans[i];
        // Entries A, B and plans B, C: B's row is taken over, C's is made, and A's is left for
        // deletion below. A taken row is nulled in its old entry, so a second plan with the same
        // id and name gets a row of its own.
        auto kept = std::ranges::find_if(m_entries, [&](const Entry& entry) {
            return entry.id == plan.id && entry.name == plan.name && entry.row;
        });
        Entry entry{plan.id, plan.name};
        if (kept != m_entries.end()) {
            entry.row = kept->row;
            kept->row = nullptr;
        } else {
            entry.row = make(plan);
        }
        // Dividers are made anew at each rebuild, one after every row but the last: three plans
        // give two.
        if (i + 1 < plans.size())
            entry.divider = LearningViewParts::separator();
        entries.push_back(entry);
    }
    for (Entry& old : m_entries) {
        if (old.divider)
            old.divider->deleteLater();
        // Only rows that were not taken over are still set. They are hidden at once because
        // deleteLater() waits for the event loop, which lets a signal handler of the row finish
        // first.
        if (old.row) {
            old.row->hide();
            old.row->deleteLater();
        }
    }
    m_entries = std::move(entries);
    for (const Entry& entry : m_entries) {
        // removeWidget() takes the row out of the layout without deleting it. Adding it again puts
        // it at the end, so the loop leaves the column in plan order.
        m_column->removeWidget(entry.row);
        m_column->addWidget(entry.row);
        if (entry.divider)
            m_column->addWidget(entry.divider);
    }
}

std::vector<AccountLearningRow*> AccountRowList::rows() const
{
    std::vector<AccountLearningRow*> rows;
    for (const Entry& entry : m_entries)
        rows.push_back(entry.row);
    return rows;
}

std::vector<QWidget*> AccountRowList::dividers() const
{
    std::vector<QWidget*> dividers;
    for (const Entry& entry : m_entries)
        if (entry.divider)
            dividers.push_back(entry.divider);
    return dividers;
}

} // namespace scrivla
