#include "Scrivla/Application.h"

#include "Platform/BrowserSignIn/SingleInstanceChannel.h"
#include "ScrivlaCore/Support/BundleInfo.h"

#include <QApplication>
#include <QTextStream>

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

} // namespace

int main(int argc, char* argv[])
{
    using scrivla::platform::SingleInstanceChannel;
    const std::optional<QString> instanceFolder = SingleInstanceChannel::defaultFolder(scrivla::BundleInfo::bundleIdentifier);

    // A launch for a sign-in callback hands the URL to the running program
    // and ends.
    if (const std::optional<QString> callback = callbackArgument(argc, argv)) {
        QCoreApplication forwarding(argc, argv);
        if (instanceFolder && SingleInstanceChannel::forward(*instanceFolder, *callback))
            return 0;
        QTextStream(stderr) << "Scrivla isn't running to finish the sign-in. Start Scrivla and sign in again.\n";
        return 1;
    }

    // Without a display (a server, a CI machine) run on the offscreen platform
    // rather than failing to start.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scrivla"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    auto channel = std::make_shared<SingleInstanceChannel>(instanceFolder.value_or(QString()));
    if (instanceFolder)
        channel->listen();
    scrivla::Application application(scrivla::platform::makeLinuxPlatformServices(std::move(channel)));
    return application.run();
}
