/*
 * Turns the activity log into rows for a view. The source's change signal leads to a reload, which
 * takes the head of the log and refreshes the rows; texts are built only when a view asks for
 * them, by static helpers that need nothing but the entry or its action. The time text alone
 * depends on the clock and the calendar.
 */
#include "RecentActivityListModel.h"

#include "RecentActivitySource.h"

#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Usage/ActivityTime.h"

#include <QLocale>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// The source and the clock are held by reference and must outlive the model. The reload here fills
// the rows without waiting for a first change.
RecentActivityListModel::RecentActivityListModel(RecentActivitySource& source, const Clock& clock,
                                                 CalendarSource calendar, QObject* parent)
    : IdentifiedListModel([](const RecentActivity& entry) { return entry.id; }, parent), m_source(source),
      m_clock(clock), m_calendar(std::move(calendar))
{
    connect(&source, &RecentActivitySource::changed, this, &RecentActivityListModel::reload);
    reload();
}

void RecentActivityListModel::reload()
{
    assertMainThread();
    // The source lists newest first, so its head holds the newest entries; a log of three gives
    // three rows.
    setItems(m_source.items().mid(0, shownEntries));
    // Times are relative to today: read again at every change.
    refreshAll();
}

QString RecentActivityListModel::symbol(RecentActivity::Action action)
{
    switch (action) {
    case RecentActivity::Action::inserted:
        return u"checkmark.circle"_s;
    case RecentActivity::Action::copied:
        return u"doc.on.doc"_s;
    case RecentActivity::Action::preDraft:
        return u"envelope.badge"_s;
    }
    return {};
}

QString RecentActivityListModel::title(RecentActivity::Action action)
{
    // Inserted and copied replies share a title; the kind text in the detail tells them apart.
    return action == RecentActivity::Action::preDraft ? u"Pre-Draft"_s : u"Reply in Apple Mail"_s;
}

QString RecentActivityListModel::kindText(RecentActivity::Action action)
{
    switch (action) {
    case RecentActivity::Action::inserted:
        return u"Inserted into Apple Mail"_s;
    case RecentActivity::Action::copied:
        return u"Reply copied"_s;
    case RecentActivity::Action::preDraft:
        return u"Prepared reply used"_s;
    }
    return {};
}

QString RecentActivityListModel::title(const RecentActivity& entry)
{
    return entry.subject ? *entry.subject : title(entry.action);
}

QString RecentActivityListModel::detail(const RecentActivity& entry)
{
    return kindText(entry.action) + u" · "_s + (entry.privateAI ? u"Private AI"_s : u"Cloud AI"_s);
}

QVariant RecentActivityListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RecentActivity& entry = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return title(entry);
    case detailRole:
        return detail(entry);
    case timeRole:
        // The calendar is asked for at each read, so the text follows the one in force now.
        return activityTime(entry.date, m_clock.now(), m_calendar(), QLocale());
    case symbolRole:
        return symbol(entry.action);
    case Qt::AccessibleTextRole:
        // The time goes through `data` again, so the accessible text matches the painted one.
        return QStringList{title(entry), detail(entry), data(index, timeRole).toString()}.join(u", "_s);
    default:
        return {};
    }
}

} // namespace scrivla
