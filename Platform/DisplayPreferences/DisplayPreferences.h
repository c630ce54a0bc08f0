#pragma once
// The user's accessibility display settings that every window honours:
// Reduce Transparency, Increase Contrast and Reduce Motion. Views read the
// current values when they draw and redraw on `changed()`. Main thread only.

#include <QObject>

#include <optional>

namespace scrivla::platform {

struct DisplaySettings {
    bool reduceTransparency = false;
    bool increaseContrast = false;
    bool reduceMotion = false;

    bool operator==(const DisplaySettings&) const = default;
};

class DisplayPreferences : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual DisplaySettings settings() const = 0;

Q_SIGNALS:
    // Emitted once for every change of any of the three settings.
    void changed();
};

// What a Linux desktop publishes, as far as it publishes anything. The
// settings portal's appearance keys win; GNOME's own keys stand in where the
// portal is silent. No desktop publishes Reduce Transparency: it is on exactly
// when the screen cannot show translucent windows.
struct DesktopDisplaySignals {
    // "org.freedesktop.appearance" "contrast": 1 asks for high contrast.
    std::optional<quint32> portalContrast;
    // "org.freedesktop.appearance" "reduced-motion": 1 asks for less motion.
    std::optional<quint32> portalReducedMotion;
    // "org.gnome.desktop.a11y.interface" "high-contrast".
    std::optional<bool> gnomeHighContrast;
    // "org.gnome.desktop.interface" "enable-animations".
    std::optional<bool> gnomeEnableAnimations;
    bool translucentWindows = true;
};

DisplaySettings resolveDisplaySettings(const DesktopDisplaySignals& desktop);

} // namespace scrivla::platform
