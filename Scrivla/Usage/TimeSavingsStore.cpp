/*
 * Reads an owner's ledger from the repository on first request, keeps it in a map and writes it
 * back when a draft is counted. `record` changes a copy obtained through `ledger`; only if that
 * copy accepts the draft does it go to the repository, then to the map. Owners whose stored value
 * could not be read are remembered in a set until that first save.
 */
#include "TimeSavingsStore.h"

#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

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
    TimeSavingsRepository::Loaded loaded = m_repository.read(owner, m_clock->now());
    // Kept even after a failed read, so later calls for this owner do not read again.
    m_ledgers.insert_or_assign(owner, loaded.ledger);
    // Reading never destroys what it could not read.
    if (loaded.stored == TimeSavingsRepository::Stored::unreadable)
        m_unreadable.insert(owner);
    else if (loaded.stored == TimeSavingsRepository::Stored::nothing)
        m_repository.save(loaded.ledger, owner);
    return std::move(loaded.ledger);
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
    // Must precede the save, which would replace the unread value. `erase` returns 1 only while
    // the owner is marked, so this happens once per mark.
    if (m_unreadable.erase(timing->ownerID) > 0)
        m_repository.keepUnreadable(timing->ownerID);
    m_repository.save(updated, timing->ownerID);
    m_ledgers.insert_or_assign(timing->ownerID, std::move(updated));
    // Raised before the signal, so that slots see the new revision.
    ++m_revision;
    Q_EMIT changed();
}

} // namespace scrivla
