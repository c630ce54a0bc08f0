#include "Scrivla/Application.h"
#include "Scrivla/Host/LinuxPlatformServices.h"
#include "Scrivla/Host/SampleMailbox.h"
#include "Scrivla/Shell/DisplayPlatform.h"
#include "Scrivla/Shell/InstanceLock.h"
#include "Scrivla/Shell/TerminationSignals.h"
#include "Scrivla/Shell/UpdateWindow.h"
#include "Scrivla/Shell/UserDefaultsUpdaterSettings.h"
#include "Scrivla/UI/AppTypography.h"
#include "Platform/Updates/LinuxUpdater.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "Platform/SimulatedMail/SimulatedMail.h"
#include "Platform/SimulatedMail/SimulatedMailWindows.h"
#include "ScrivlaCore/Support/BundleInfo.h"

#include <QApplication>
#include <QTextStream>

#include <cstring>
#include <memory>
#include <optional>

namespace {

// The sign-in callback URL the desktop starts the program with
// ("com.corvane.mac:…"), when it did.
std::optional<QString> callbackArgument(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(scrivla::BundleInfo::bundleIdentifier + QLatin1Char(':'), Qt::CaseInsensitive))
            return argument;
    }
    return std::nullopt;
}

// The updater reads its feed and key from the information list itself; the
// program only checks that they are valid before starting it.
std::shared_ptr<scrivla::platform::UpdateFramework> makeUpdateFramework(const scrivla::platform::PlatformServices& services,
                                                                        scrivla::UserDefaults& defaults)
{
    using scrivla::BundleInfo;
    const BundleInfo& info = BundleInfo::main();
    scrivla::platform::LinuxUpdaterConfiguration configuration{
        QUrl(info.value(BundleInfo::updateFeedURLKey).value_or(QString()), QUrl::StrictMode),
        scrivla::text::strictBase64Decode(info.value(BundleInfo::updatePublicKeyKey).value_or(QString()))
            .value_or(QByteArray()),
        QCoreApplication::applicationVersion(), std::nullopt};
    return std::make_shared<scrivla::platform::LinuxUpdateFramework>(
        std::move(configuration),
        std::make_shared<scrivla::UserDefaultsUpdaterSettings>(defaults), services.workspace,
        std::make_shared<scrivla::UpdateWindow>());
}

bool hasArgument(int argc, char* argv[], const char* wanted)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    using scrivla::platform::LinuxSingleInstanceChannel;
    const std::optional<QString> instanceFolder = LinuxSingleInstanceChannel::defaultFolder(scrivla::BundleInfo::bundleIdentifier);

    // A launch for a sign-in callback hands the URL to the running program
    // and ends.
    if (const std::optional<QString> callback = callbackArgument(argc, argv)) {
        QCoreApplication forwarding(argc, argv);
        if (instanceFolder && LinuxSingleInstanceChannel::forward(*instanceFolder, *callback))
            return 0;
        QTextStream(stderr) << "Scrivla isn't running to finish the sign-in. Start Scrivla and sign in again.\n";
        return 1;
    }

    scrivla::choosePreferredDisplayPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scrivla"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(SCRIVLA_VERSION));
    QApplication::setQuitOnLastWindowClosed(scrivla::Application::applicationShouldTerminateAfterLastWindowClosed());

    // Logout, Ctrl+C and `kill` end the program through its termination path.
    scrivla::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &scrivla::TerminationSignals::received, &app, [] { QCoreApplication::quit(); });

    // The channel exists for the sign-in even without a runtime folder; it
    // then never listens.
    auto channel = std::make_shared<LinuxSingleInstanceChannel>(instanceFolder.value_or(QString()));
    scrivla::Application::StartupSteps steps{};
    scrivla::AppTypography typography(scrivla::AppTypography::defaultFontFolders());
    steps.registerFonts = [&typography] { typography.registerFonts(); };
    steps.typography = &typography;
    steps.updateFramework = makeUpdateFramework;
    const bool showMail = !hasArgument(argc, argv, "--no-mail-window");
    std::unique_ptr<scrivla::platform::SimulatedMailWindows> mailWindows;
    const auto makeServices = [channel, showMail, &mailWindows] {
        auto services = scrivla::makeLinuxPlatformServices(channel);
        if (auto mail = std::dynamic_pointer_cast<scrivla::platform::SimulatedMail>(services->accessibility))
            mailWindows = scrivla::SampleMailbox::host(mail, showMail);
        return services;
    };
    // The lock ends with the process, so a launch during the quit never
    // runs beside it; it says so on the desktop.
    scrivla::Application application({.lockFolder = scrivla::InstanceLock::defaultFolder(),
                                      .channel = instanceFolder ? channel : nullptr,
                                      .holdLockUntilExit = true,
                                      .notifications = scrivla::makeDesktopNotifications()},
                                     makeServices, std::move(steps));
    return application.run();
}
