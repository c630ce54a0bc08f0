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
    storeDerived();
    connect(&defaults, &UserDefaults::reread, this, [this] {
        // The file's period wins over the one this run derived without it.
        LibraryRetentionPolicy policy = LibraryRetentionPolicy::stored(m_defaults).value_or(m_policy);
        storeDerived();
        setPolicy(std::move(policy));
    });
}

void LibraryRetentionStore::storeDerived()
{
    // The library's file follows the stored period, so the default is stored
    // at once; a value that could not be read is kept aside first.
    if (LibraryRetentionPolicy::stored(m_defaults))
        return;
    const UserDefaults::Derived derived(m_defaults);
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
