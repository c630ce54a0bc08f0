#include "TimeSavingsStore.h"

#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

namespace scrivla {

TimeSavingsStore::TimeSavingsStore(UserDefaults& defaults, const Clock& clock, CalendarSource calendar, QObject* parent)
    : TimeSavingsSource(parent), m_defaults(defaults), m_repository(defaults), m_clock(&clock), m_calendar(std::move(calendar))
{
    // A ledger begun while the file could not be read gives way to the one
    // the file holds.
    connect(&defaults, &UserDefaults::reread, this, [this] {
        takeFileLedgers();
        ++m_revision;
        Q_EMIT changed();
    });
}

void TimeSavingsStore::takeFileLedgers()
{
    // Also before the queued `reread` arrives: a draft counted in between
    // must not save a ledger begun without the file's.
    if (!m_stale || m_defaults.unreadableFile())
        return;
    m_stale = false;
    m_ledgers.clear();
    m_unreadable.clear();
    for (const HeldBack& draft : std::exchange(m_heldBack, {}))
        count(draft);
}

TimeSavingsLedger TimeSavingsStore::ledger(const QString& owner)
{
    assertMainThread();
    takeFileLedgers();
    if (const auto found = m_ledgers.find(owner); found != m_ledgers.end())
        return found->second;
    if (m_defaults.unreadableFile())
        m_stale = true;
    TimeSavingsRepository::Loaded loaded = m_repository.read(owner, m_clock->now());
    m_ledgers.insert_or_assign(owner, loaded.ledger);
    // Reading never destroys what it could not read.
    if (loaded.stored == TimeSavingsRepository::Stored::unreadable)
        m_unreadable.insert(owner);
    else if (loaded.stored == TimeSavingsRepository::Stored::nothing) {
        const UserDefaults::Derived derived(m_defaults);
        m_repository.save(loaded.ledger, owner);
    }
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
    if (!count({timing->ownerID, timing->id, estimate, m_clock->now(), m_calendar()}))
        return;
    ++m_revision;
    Q_EMIT changed();
}

bool TimeSavingsStore::count(const HeldBack& draft)
{
    TimeSavingsLedger updated = ledger(draft.owner);
    if (!updated.record(draft.id, draft.estimate, draft.at, draft.calendar))
        return false;
    if (m_defaults.unreadableFile()) {
        const UserDefaults::Derived derived(m_defaults);
        m_repository.save(updated, draft.owner);
        m_heldBack.push_back(draft);
    } else {
        if (m_unreadable.erase(draft.owner) > 0)
            m_repository.keepUnreadable(draft.owner);
        m_repository.save(updated, draft.owner);
    }
    m_ledgers.insert_or_assign(draft.owner, std::move(updated));
    return true;
}

} // namespace scrivla
