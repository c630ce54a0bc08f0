#pragma once
// The overview's rows of recent activity: the first five entries of the
// log, newest first, kept in step with the log by id. Each row gives its
// title (the subject, else the kind's title), its detail ("Reply copied ·
// Private AI"), its time and its symbol; the accessible text joins them.
// Main thread only.

#include "Scrivla/Usage/RecentActivity.h"
#include "Scrivla/UI/IdentifiedListModel.h"
#include "ScrivlaCore/Usage/TimeSavingsLedger.h"

#include <functional>

namespace scrivla {

class Clock;
class RecentActivitySource;

class RecentActivityListModel final : public IdentifiedListModel<RecentActivity, QUuid> {
    Q_OBJECT

public:
    static constexpr int shownEntries = 5;
    enum Role { detailRole = Qt::UserRole + 1, timeRole, symbolRole };

    using CalendarSource = std::function<UserCalendar()>;

    RecentActivityListModel(RecentActivitySource& source, const Clock& clock, CalendarSource calendar,
                            QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The symbol, the title without a subject and the kind text of an action.
    static QString symbol(RecentActivity::Action action);
    static QString title(RecentActivity::Action action);
    static QString kindText(RecentActivity::Action action);
    static QString title(const RecentActivity& entry);
    static QString detail(const RecentActivity& entry);

private:
    void reload();

    RecentActivitySource& m_source;
    const Clock& m_clock;
    CalendarSource m_calendar;
};

} // namespace scrivla
