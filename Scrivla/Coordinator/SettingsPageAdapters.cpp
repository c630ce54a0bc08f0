/*
 * Lets the settings pages read the program's stores and notification service through their own
 * source interfaces. The two store adapters pass each call straight on and keep no copy, so a page
 * that reads again after the forwarded change signal gets the current state. They do not own their
 * stores: once a store is gone, their answers become false, empty or null. The notification
 * adapter shares ownership of its service and turns the awaited answer into a number.
 */
#include "SettingsPageAdapters.h"

#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"

#include "Platform/Notifications/Notifications.h"

namespace scrivla {

PreDraftPreferencesSource::PreDraftPreferencesSource(InboxPreDraftStore& store, QObject* parent)
    : PreferencesPreDraftSource(parent), m_store(&store)
{
    // Connects signal to signal, so the page hears of a change without knowing the store.
    connect(&store, &InboxPreDraftStore::changed, this, &PreferencesPreDraftSource::changed);
}

bool PreDraftPreferencesSource::savedEnabled() const
{
    return m_store && m_store->enabled();
}

CapturePreferencesSource::CapturePreferencesSource(CaptureContextStore& store, QObject* parent)
    : PreferencesCaptureSource(parent), m_store(&store)
{
    connect(&store, &CaptureContextStore::changed, this, &PreferencesCaptureSource::changed);
}

std::optional<KeyboardShortcut> CapturePreferencesSource::shortcut() const
{
    return m_store ? m_store->shortcut() : std::nullopt;
}

ShortcutOwner CapturePreferencesSource::shortcutOwner()
{
    return m_store ? m_store->shortcutOwner() : ShortcutOwner{};
}

GlobalShortcutManager* CapturePreferencesSource::shortcuts() const
{
    return m_store ? &m_store->shortcuts() : nullptr;
}

bool CapturePreferencesSource::processing() const
{
    return m_store && m_store->processing();
}

QString CapturePreferencesSource::progressText() const
{
    return m_store ? m_store->progressText() : QString();
}

bool CapturePreferencesSource::needsScreenPermission() const
{
    return m_store && m_store->needsScreenPermission();
}

std::optional<QString> CapturePreferencesSource::error() const
{
    return m_store ? m_store->error() : std::nullopt;
}

bool CapturePreferencesSource::updateShortcut(const std::optional<KeyboardShortcut>& shortcut)
{
    // False also covers a store that is gone, so the caller cannot tell that from a refused
    // shortcut.
    return m_store && m_store->updateShortcut(shortcut);
}

void CapturePreferencesSource::clearStatus()
{
    if (m_store)
        m_store->clearStatus();
}

DesktopNotificationStatus::DesktopNotificationStatus(std::shared_ptr<platform::Notifications> notifications)
    : m_notifications(std::move(notifications))
{
}

// Granted gives 2 and refused gives 1. A failed query and a missing service both give -1, so a
// failure is never shown as a refusal.
QCoro::Task<int> DesktopNotificationStatus::authorizationStatus()
{
    // Without a notification service nothing is known: the page says to check.
    constexpr int unknown = -1;
    if (!m_notifications)
        co_return unknown;
    auto asked = m_notifications->authorizationStatus();
    switch (co_await std::move(asked)) {
    case platform::NotificationAuthorization::granted:
        co_return 2;
    case platform::NotificationAuthorization::refused:
        co_return 1;
    case platform::NotificationAuthorization::failed:
        break;
    }
    co_return unknown;
}

} // namespace scrivla
