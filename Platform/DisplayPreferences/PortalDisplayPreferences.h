#pragma once
// The display settings of a Linux desktop: the freedesktop settings portal's
// appearance keys over D-Bus, GNOME's settings where the portal has none, and
// whether the screen can show translucent windows (on X11 only while a
// compositing manager runs). Follows changes of all three.
//
// The portal is never waited for: its keys are asked asynchronously when
// this object starts and whenever the portal (re)appears, then followed by
// its change signal; until it answers, and when a question fails, the last
// answer stands. A portal that hangs therefore costs nothing but a pending
// question.

#include "DisplayPreferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <map>
#include <memory>
#include <optional>

namespace scrivla::platform {

class PortalDisplayPreferences final : public DisplayPreferences {
    Q_OBJECT

public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");

    // `service` is the portal's bus name (tests give a stand-in's).
    explicit PortalDisplayPreferences(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString service = portalService, QObject* parent = nullptr);
    ~PortalDisplayPreferences() override;

    DisplaySettings settings() const override { return m_settings; }
    // Takes the desktop's settings again, with the portal's last answers;
    // emits `changed()` when a value moved. Never waits.
    void refresh();

private Q_SLOTS:
    void portalSettingChanged(const QDBusMessage& change);

private:
    // One appearance key as last heard. A question carries the revision it
    // was asked at; an answer to an older one is dropped.
    struct PortalKey {
        std::optional<quint32> value;
        int revision = 0;
    };

    // Asks the portal for every key, replacing earlier questions.
    void askPortal();
    // Asks for one key; `method` "ReadOne", or "Read" for older portals.
    void ask(const QString& key, const QString& method, int revision);
    void takeAnswer(const QString& key, int revision, std::optional<quint32> value);

    QDBusConnection m_bus;
    const QString m_service;
    QDBusServiceWatcher m_portal;
    std::map<QString, PortalKey> m_portalKeys;
    struct GnomeSettings;
    std::unique_ptr<GnomeSettings> m_gnome;
    DisplaySettings m_settings;
};

} // namespace scrivla::platform
