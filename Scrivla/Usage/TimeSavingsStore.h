#pragma once
// Turns a used draft into an entry of the signed-in account's time-saved
// ledger and keeps the ledgers asked for in memory. `revision` rises with
// `changed()` on every counted draft; views read the ledger again then.
// Main thread only.

#include "Scrivla/Usage/DraftUsageTiming.h"
#include "Scrivla/Usage/TimeSavingsSource.h"
#include "ScrivlaCore/Usage/TimeSavingsRepository.h"

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace scrivla {

class TimeSavingsStore final : public TimeSavingsSource {
    Q_OBJECT

public:
    using CalendarSource = std::function<UserCalendar()>;

    // The calendar and time zone are read at each recording (the user may
    // change them during the run).
    TimeSavingsStore(UserDefaults& defaults, const Clock& clock, CalendarSource calendar = &UserCalendar::current,
                     QObject* parent = nullptr);

    qint64 revision() const { return m_revision; }

    // A copy of the owner's ledger; a new owner's ledger is stored at once,
    // which fixes the date its tracking starts from. A stored value that
    // cannot be read is left as it is until a draft is counted.
    TimeSavingsLedger ledger(const QString& owner) override;
    UserCalendar calendar() const override { return m_calendar(); }
    const Clock& clock() const override { return *m_clock; }

    // Counts the draft whose `reply` the user inserted, copied or opened in
    // Mail, for `ownerID` (the account signed in now). Nothing without a
    // timing or an owner, for a draft of another account, or one counted
    // before.
    void record(const std::optional<DraftUsageTiming>& timing, const QString& reply,
                const std::optional<QString>& ownerID);

private:
    TimeSavingsRepository m_repository;
    const Clock* m_clock;
    CalendarSource m_calendar;
    std::map<QString, TimeSavingsLedger> m_ledgers;
    // Owners whose stored value could not be read: kept aside by the first
    // save.
    std::set<QString> m_unreadable;
    qint64 m_revision = 0;
};

} // namespace scrivla
