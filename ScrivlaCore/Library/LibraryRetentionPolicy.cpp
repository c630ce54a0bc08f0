/*
 * Works out when a saved document expires under the chosen storage duration, filters lists by that
 * moment, and carries the policy to and from JSON in the user defaults. `isExpired` and
 * `retaining` both rest on `expiry`, so the rule lives in one place.
 */
#include "LibraryRetentionPolicy.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

namespace scrivla {

std::optional<QDateTime> LibraryRetentionPolicy::expiry(const QDateTime& savedAt) const
{
    const auto length = period(duration);
    // A duration without a period means the item never expires.
    if (!length)
        return std::nullopt;
    // The later moment counts: with 30 days adopted on 10 March, an item saved on 1 March lasts
    // until 9 April.
    const QDateTime start = adoptedAt >= savedAt ? adoptedAt : savedAt;
    return start.addSecs(length->count());
}

bool LibraryRetentionPolicy::isExpired(const QDateTime& savedAt, const QDateTime& now) const
{
    const auto end = expiry(savedAt);
    // The end itself already counts as expired.
    return end && now >= *end;
}

QList<ReferenceDocument> LibraryRetentionPolicy::retaining(const QList<ReferenceDocument>& documents,
                                                           const QDateTime& now) const
{
    QList<ReferenceDocument> kept;
    kept.reserve(documents.size());
    for (const ReferenceDocument& document : documents)
        if (!isExpired(document.importedAt, now))
            kept.append(document);
    return kept;
}

std::optional<LibraryRetentionPolicy> LibraryRetentionPolicy::stored(const UserDefaults& defaults)
{
    // The date reader refuses non-finite and out-of-range seconds.
    return defaults.decoded<LibraryRetentionPolicy>(defaultsKey);
}

json::Json LibraryRetentionPolicy::toJson() const
{
    return json::ObjectWriter().set("duration", duration).set("adoptedAt", adoptedAt).take();
}

LibraryRetentionPolicy LibraryRetentionPolicy::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // The keys must stay those that `toJson` writes.
    return {reader.required<LibraryStorageDuration>("duration"), reader.required<QDateTime>("adoptedAt")};
}

} // namespace scrivla
