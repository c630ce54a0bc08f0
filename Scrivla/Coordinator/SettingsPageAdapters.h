#pragma once
// The program's stores as the settings pages read them, where a store cannot
// be the pages' source itself.

#include "Scrivla/Settings/PreferencesSources.h"
#include "Scrivla/Settings/PrivacyPermissionsSources.h"

#include <QPointer>

#include <memory>

namespace scrivla {

class CaptureContextStore;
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

// The capture store as the Preferences page and its shortcut editor read it.
class CapturePreferencesSource final : public PreferencesCaptureSource {
    Q_OBJECT

public:
    explicit CapturePreferencesSource(CaptureContextStore& store, QObject* parent = nullptr);

    std::optional<KeyboardShortcut> shortcut() const override;
    ShortcutOwner shortcutOwner() override;
    GlobalShortcutManager* shortcuts() const override;
    bool processing() const override;
    QString progressText() const override;
    bool needsScreenPermission() const override;
    std::optional<QString> error() const override;
    bool updateShortcut(const std::optional<KeyboardShortcut>& shortcut) override;
    void clearStatus() override;

private:
    // The store outlives the settings window; the pointer is only a guard.
    QPointer<CaptureContextStore> m_store;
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
