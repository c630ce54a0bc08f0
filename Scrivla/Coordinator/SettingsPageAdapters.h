#pragma once
// The program's stores as the settings pages read them, where a store cannot
// be the pages' source itself.

#include "Scrivla/Settings/PreferencesSources.h"
#include "Scrivla/Settings/PrivacyPermissionsSources.h"

#include <QPointer>

#include <memory>

namespace scrivla {

class InboxPreDraftStore;

namespace platform {
class Notifications;
}

// Whether the saved pre-draft state switches pre-drafting on, following the
// store's changes.
class PreDraftPreferencesSource final : public PreferencesPreDraftSource {
    Q_OBJECT

public:
    explicit PreDraftPreferencesSource(InboxPreDraftStore& store, QObject* parent = nullptr);

    bool savedEnabled() const override;

private:
    QPointer<InboxPreDraftStore> m_store;
};

// The desktop's notification answer in the codes the privacy page reads.
class DesktopNotificationStatus final : public NotificationAuthorizationSource {
public:
    explicit DesktopNotificationStatus(std::shared_ptr<platform::Notifications> notifications);

    QCoro::Task<int> authorizationStatus() override;

private:
    std::shared_ptr<platform::Notifications> m_notifications;
};

} // namespace scrivla
