/*
 * Keeps items in a map and imitates a store's failures through a few flags, all under one mutex.
 * The four item operations check in the same order: whether the store can be reached, whether the
 * item exists, and only then whether the lock lets them in. A missing or duplicate item is
 * therefore reported even while locked, without a prompt. The setters and inspectors skip these
 * checks.
 */
#include "InMemoryKeychain.h"

namespace scrivla::platform {

namespace {
// A pair because `QMap` needs an ordering, which `KeychainItemID` does not define.
std::pair<QString, QString> key(const KeychainItemID& item)
{
    return {item.service, item.account};
}
} // namespace

// Being let go outranks being unavailable, so the status is `userCanceled` when both hold.
KeychainStatus InMemoryKeychain::reach() const
{
    if (m_letGo)
        return KeychainStatus::userCanceled;
    return m_available ? KeychainStatus::success : KeychainStatus::notAvailable;
}

// A granted prompt unlocks the whole store, so later calls pass without one until
// `setLocked(true)`. It does not lock the mutex, which is not recursive and is already held.
KeychainStatus InMemoryKeychain::access(bool allowInteraction)
{
    if (!m_locked)
        return KeychainStatus::success;
    if (!allowInteraction)
        return KeychainStatus::interactionNotAllowed;
    // Counted before the answer, so refused prompts count too.
    ++m_promptCount;
    if (!m_grantsUnlock)
        return KeychainStatus::userCanceled;
    m_locked = false;
    return KeychainStatus::success;
}

std::expected<QByteArray, KeychainStatus> InMemoryKeychain::read(const KeychainItemID& item, bool allowInteraction)
{
    std::lock_guard lock(m_mutex);
    if (const KeychainStatus status = reach(); status != KeychainStatus::success)
        return std::unexpected(status);
    const auto found = m_items.constFind(key(item));
    if (found == m_items.cend())
        return std::unexpected(KeychainStatus::itemNotFound);
    if (const KeychainStatus status = access(allowInteraction); status != KeychainStatus::success)
        return std::unexpected(status);
    return found->data;
}

KeychainStatus InMemoryKeychain::add(const KeychainItemID& item, const QByteArray& data, const QString& label,
                                     bool allowInteraction)
{
    std::lock_guard lock(m_mutex);
    if (const KeychainStatus status = reach(); status != KeychainStatus::success)
        return status;
    if (m_items.contains(key(item)))
        return KeychainStatus::duplicateItem;
    // Comes after the duplicate check, so adding an existing item never prompts.
    if (const KeychainStatus status = access(allowInteraction); status != KeychainStatus::success)
        return status;
    m_items.insert(key(item), StoredItem{data, label});
    return KeychainStatus::success;
}

KeychainStatus InMemoryKeychain::update(const KeychainItemID& item, const QByteArray& data, const QString& label,
                                        bool allowInteraction)
{
    std::lock_guard lock(m_mutex);
    if (const KeychainStatus status = reach(); status != KeychainStatus::success)
        return status;
    const auto found = m_items.find(key(item));
    if (found == m_items.end())
        return KeychainStatus::itemNotFound;
    // `found` stays valid across this call, which changes flags but not the map.
    if (const KeychainStatus status = access(allowInteraction); status != KeychainStatus::success)
        return status;
    *found = StoredItem{data, label};
    return KeychainStatus::success;
}

KeychainStatus InMemoryKeychain::remove(const KeychainItemID& item)
{
    std::lock_guard lock(m_mutex);
    if (const KeychainStatus status = reach(); status != KeychainStatus::success)
        return status;
    if (!m_items.contains(key(item)))
        return KeychainStatus::itemNotFound;
    // `remove` has no parameter to forbid interaction, so a locked store prompts here.
    if (const KeychainStatus status = access(true); status != KeychainStatus::success)
        return status;
    m_items.remove(key(item));
    return KeychainStatus::success;
}

// Nothing clears this flag, so the object cannot be brought back. A call already holding the mutex
// finishes normally first.
void InMemoryKeychain::letGo()
{
    std::lock_guard lock(m_mutex);
    m_letGo = true;
}

void InMemoryKeychain::setLocked(bool locked)
{
    std::lock_guard lock(m_mutex);
    m_locked = locked;
}

void InMemoryKeychain::setAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_available = available;
}

// Read at each prompt, so the answer stands until it is set again.
void InMemoryKeychain::setGrantsUnlock(bool grants)
{
    std::lock_guard lock(m_mutex);
    m_grantsUnlock = grants;
}

// Works on a locked or unavailable store, and replaces an item of the same name.
void InMemoryKeychain::put(const KeychainItemID& item, StoredItem stored)
{
    std::lock_guard lock(m_mutex);
    m_items.insert(key(item), std::move(stored));
}

// Returns a copy, so the result stays usable after the mutex is released.
std::optional<InMemoryKeychain::StoredItem> InMemoryKeychain::item(const KeychainItemID& item) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_items.constFind(key(item));
    if (found == m_items.cend())
        return std::nullopt;
    return *found;
}

bool InMemoryKeychain::isLocked() const
{
    std::lock_guard lock(m_mutex);
    return m_locked;
}

// Never reset: two refusals and then a grant give 3, and reads after that leave it at 3.
int InMemoryKeychain::promptCount() const
{
    std::lock_guard lock(m_mutex);
    return m_promptCount;
}

} // namespace scrivla::platform
