/*
 * Builds the service bundle for Linux around a workspace and a simulated Mail that share the same
 * state, with Mail's pasteboard access routed to Qt's clipboard.
 */
#include "PlatformServices.h"

#include "Accessibility/Accessibility.h"
#include "SimulatedMail/SimulatedMail.h"
#include "Workspace/LinuxWorkspace.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace scrivla::platform {

namespace {

// The version is whatever the application has set by the time of this call, and the start time is
// the moment of the call.
RunningApplication thisProgram()
{
    return RunningApplication{qint32(QCoreApplication::applicationPid()), QStringLiteral("com.corvane.mac"),
                              QStringLiteral("Scrivla"), QCoreApplication::applicationVersion(), QUrl(),
                              QDateTime::currentDateTimeUtc()};
}

} // namespace

std::shared_ptr<PlatformServices> makeLinuxPlatformServices()
{
    auto services = std::make_shared<PlatformServices>();

    // Mail and Accessibility do not exist here: one simulated Mail answers
    // for both, in a workspace where this program is one application.
    auto workspace = std::make_shared<LinuxWorkspace>(thisProgram());
    auto mail = std::make_shared<SimulatedMail>(workspace);
    mail->setPasteboard(SimulatedMail::PasteboardAccess{
        []() -> std::optional<QString> {
            // Checked at each use, not when the bundle is built. No value means there is no
            // clipboard to ask, which differs from an empty text.
            if (!qGuiApp)
                return std::nullopt;
            return QGuiApplication::clipboard()->text();
        },
        [](const QString& text) {
            if (qGuiApp)
                QGuiApplication::clipboard()->setText(text);
        }});
    services->workspace = workspace;
    services->accessibility = mail;

    return services;
}

} // namespace scrivla::platform
