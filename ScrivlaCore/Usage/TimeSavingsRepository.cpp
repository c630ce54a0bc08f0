/*
 * Loads and saves ledgers in the user defaults, telling apart an absent value, a usable ledger and
 * one that cannot be used. Each access first asks storageKey, so a malformed owner reads as a new
 * ledger, and saving for it does nothing.
 */
#include "TimeSavingsRepository.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <algorithm>

namespace scrivla {

// Only the address is kept: the defaults must outlive the repository.
TimeSavingsRepository::TimeSavingsRepository(UserDefaults& defaults) : m_defaults(&defaults) {}

std::optional<QString> TimeSavingsRepository::storageKey(const QString& owner)
{
    const bool wellFormed = owner.size() == 64 && std::ranges::all_of(owner, [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
    if (!wellFormed)
        return std::nullopt;
    return keyPrefix + owner;
}

TimeSavingsRepository::Loaded TimeSavingsRepository::read(const QString& owner, const QDateTime& now) const
{
    const std::optional<QString> key = storageKey(owner);
    if (!key || !m_defaults->contains(*key))
        return {TimeSavingsLedger(now), Stored::nothing};
    std::optional<TimeSavingsLedger> stored = m_defaults->decoded<TimeSavingsLedger>(*key);
    // A value that decodes but breaks a ledger limit, such as a repeated draft id, is also
    // unreadable.
    if (!stored || !stored->valid())
        return {TimeSavingsLedger(now), Stored::unreadable};
    return {std::move(*stored), Stored::ledger};
}

void TimeSavingsRepository::keepUnreadable(const QString& owner) const
{
    if (const std::optional<QString> key = storageKey(owner))
        m_defaults->keepUnreadable(*key);
}

void TimeSavingsRepository::save(const TimeSavingsLedger& ledger, const QString& owner) const
{
    // The same test as in read, so a ledger that read would reject is not written.
    if (!ledger.valid())
        return;
    const std::optional<QString> key = storageKey(owner);
    if (!key)
        return;
    m_defaults->setEncoded(*key, ledger);
}

} // namespace scrivla
