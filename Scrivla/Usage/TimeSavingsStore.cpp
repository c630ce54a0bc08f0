#include "TimeSavingsStore.h"

#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

TimeSavingsStore::TimeSavingsStore(UserDefaults& defaults, const Clock& clock, CalendarSource calendar, QObject* parent)
    : TimeSavingsSource(parent), m_repository(defaults), m_clock(&clock), m_calendar(std::move(calendar))
{
}

TimeSavingsLedger TimeSavingsStore::ledger(const QString& owner)
{
    assertMainThread();
    if (const auto found = m_ledgers.find(owner); found != m_ledgers.end())
        return found->second;
    TimeSavingsLedger loaded = m_repository.load(owner, m_clock->now());
    m_ledgers.insert_or_assign(owner, loaded);
    m_repository.save(loaded, owner);
    return loaded;
}

void TimeSavingsStore::record(const std::optional<DraftUsageTiming>& timing, const QString& reply,
                              const std::optional<QString>& ownerID)
{
    assertMainThread();
    if (!timing || !ownerID)
        return;
    // A draft generated under one account is never credited to another.
    if (timing->ownerID != *ownerID)
        return;
    const WritingTimeEstimate estimate(WritingTimeEstimate::wordCount(reply), timing->instructionWords,
                                       timing->generationSeconds);
    TimeSavingsLedger updated = ledger(timing->ownerID);
    if (!updated.record(timing->id, estimate, m_clock->now(), m_calendar()))
        return;
    m_repository.save(updated, timing->ownerID);
    m_ledgers.insert_or_assign(timing->ownerID, std::move(updated));
    ++m_revision;
    Q_EMIT changed();
}

} // namespace scrivla
