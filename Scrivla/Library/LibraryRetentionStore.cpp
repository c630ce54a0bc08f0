#include "LibraryRetentionStore.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

namespace scrivla {

LibraryRetentionStore::LibraryRetentionStore(UserDefaults& defaults, const QDateTime& now, QObject* parent)
    : QObject(parent), m_defaults(defaults),
      m_policy(LibraryRetentionPolicy::stored(defaults)
                   .value_or(LibraryRetentionPolicy{LibraryStorageDuration::sevenDays, now}))
{
    assertMainThread();
    // The library's file follows the stored period, so the default is stored
    // at once; a value that could not be read is kept aside first.
    if (LibraryRetentionPolicy::stored(m_defaults))
        return;
    m_defaults.keepUnreadable(LibraryRetentionPolicy::defaultsKey);
    m_defaults.setEncoded(LibraryRetentionPolicy::defaultsKey, m_policy);
}

void LibraryRetentionStore::setPolicy(LibraryRetentionPolicy policy)
{
    assertMainThread();
    m_policy = std::move(policy);
    Q_EMIT changed();
}

void LibraryRetentionStore::save(const LibraryRetentionPolicy& policy)
{
    assertMainThread();
    // Only what changed from the stored policy: while the settings file
    // cannot be read, the adoption date it holds stays.
    if (const std::optional<LibraryRetentionPolicy> stored = LibraryRetentionPolicy::stored(m_defaults))
        m_defaults.setEncodedChanges(LibraryRetentionPolicy::defaultsKey, *stored, policy);
    else
        m_defaults.setEncoded(LibraryRetentionPolicy::defaultsKey, policy);
}

} // namespace scrivla
