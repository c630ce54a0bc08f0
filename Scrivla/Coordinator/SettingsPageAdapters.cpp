#include "SettingsPageAdapters.h"

#include "Scrivla/PreDraft/InboxPreDraftStore.h"

#include "Platform/Notifications/Notifications.h"

namespace scrivla {

PreDraftPreferencesSource::PreDraftPreferencesSource(InboxPreDraftStore& store, QObject* parent)
    : PreferencesPreDraftSource(parent), m_store(&store)
{
    connect(&store, &InboxPreDraftStore::changed, this, &PreferencesPreDraftSource::changed);
}

bool PreDraftPreferencesSource::savedEnabled() const
{
    return m_store && m_store->enabled();
}

DesktopNotificationStatus::DesktopNotificationStatus(std::shared_ptr<platform::Notifications> notifications)
    : m_notifications(std::move(notifications))
{
}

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
