/*
 * Resolves the desktop's signals into the three settings, each on its own, with fallbacks that
 * leave a setting off when nothing is published.
 */
#include "DisplayPreferences.h"

namespace scrivla::platform {

DisplaySettings resolveDisplaySettings(const DesktopDisplaySignals& desktop)
{
    DisplaySettings settings;
    settings.reduceTransparency = !desktop.translucentWindows;
    // A portal value other than 1, such as 0, means off and still overrides GNOME's key.
    if (desktop.portalContrast)
        settings.increaseContrast = *desktop.portalContrast == 1;
    else
        settings.increaseContrast = desktop.gnomeHighContrast.value_or(false);
    // GNOME's key has the opposite sense: absent counts as animations enabled, hence no reduced
    // motion.
    if (desktop.portalReducedMotion)
        settings.reduceMotion = *desktop.portalReducedMotion == 1;
    else
        settings.reduceMotion = !desktop.gnomeEnableAnimations.value_or(true);
    return settings;
}

} // namespace scrivla::platform
