#include "Scrivla/Application.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Without a display (a server, a CI machine) run on the offscreen platform
    // rather than failing to start.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scrivla"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    scrivla::Application application(scrivla::platform::makeLinuxPlatformServices());
    return application.run();
}
