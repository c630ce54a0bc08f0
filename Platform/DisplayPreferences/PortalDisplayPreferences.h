#pragma once
// The display settings of a Linux desktop: the freedesktop settings portal's
// appearance keys over D-Bus, GNOME's settings where the portal has none, and
// whether the screen can show translucent windows (on X11 only while a
// compositing manager runs). Follows changes of all three.

#include "DisplayPreferences.h"

#include <QDBusVariant>

#include <memory>

namespace scrivla::platform {

class PortalDisplayPreferences final : public DisplayPreferences {
    Q_OBJECT

public:
    explicit PortalDisplayPreferences(QObject* parent = nullptr);
    ~PortalDisplayPreferences() override;

    DisplaySettings settings() const override { return m_settings; }
    // Reads the desktop again; emits `changed()` when a value moved.
    void refresh();

private Q_SLOTS:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:

    struct GnomeSettings;
    std::unique_ptr<GnomeSettings> m_gnome;
    DisplaySettings m_settings;
};

} // namespace scrivla::platform
