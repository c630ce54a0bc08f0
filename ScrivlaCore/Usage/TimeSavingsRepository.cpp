#include "TimeSavingsRepository.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <algorithm>

namespace scrivla {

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

TimeSavingsLedger TimeSavingsRepository::load(const QString& owner, const QDateTime& now) const
{
    const std::optional<QString> key = storageKey(owner);
    if (!key)
        return TimeSavingsLedger(now);
    std::optional<TimeSavingsLedger> stored = m_defaults->decoded<TimeSavingsLedger>(*key);
    if (!stored || !stored->valid())
        return TimeSavingsLedger(now);
    return std::move(*stored);
}

void TimeSavingsRepository::save(const TimeSavingsLedger& ledger, const QString& owner) const
{
    if (!ledger.valid())
        return;
    const std::optional<QString> key = storageKey(owner);
    if (!key)
        return;
    m_defaults->setEncoded(*key, ledger);
}

} // namespace scrivla
