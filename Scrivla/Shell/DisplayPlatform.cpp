/*
 * Picks a value for QT_QPA_PLATFORM from three facts about the environment and writes it before Qt
 * reads it.
 */
#include "DisplayPlatform.h"

#include <QtGlobal>

namespace scrivla {

QByteArray preferredDisplayPlatform(const DisplayEnvironment& environment)
{
    if (environment.platformChosen)
        return {};
    // Qt tries the names in the order given, so Wayland is used only when xcb fails to load.
    if (environment.x11Display)
        return environment.waylandDisplay ? QByteArrayLiteral("xcb;wayland") : QByteArrayLiteral("xcb");
    if (!environment.waylandDisplay)
        return QByteArrayLiteral("offscreen");
    // Only a Wayland display is left here; the empty reply keeps the variable unset.
    return {};
}

void choosePreferredDisplayPlatform()
{
    const QByteArray platform = preferredDisplayPlatform({!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"),
                                                          !qEnvironmentVariableIsEmpty("DISPLAY"),
                                                          !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")});
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

} // namespace scrivla
