/*
 * Builds the whole set of host services in one pass and returns it as one shared object. The order
 * matters where services share an object: the pasteboard comes first, then the workspace, then the
 * simulated Mail that uses both and fills several fields at once. Sign-in gets the same workspace
 * along with the caller's channel. The Qt GUI application has to exist beforehand, since its
 * platform name decides how the clipboard is read.
 */
#include "LinuxPlatformServices.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/BrowserSignIn/DesktopWebAuthentication.h"
#include "Platform/DisplayPreferences/PortalDisplayPreferences.h"
#include "Platform/Documents/LinuxDocumentText.h"
#include "Platform/HotKeys/DesktopSymbolicHotKeys.h"
#include "Platform/HotKeys/X11HotKeys.h"
#include "Platform/HotKeys/XkbKeyboardLayout.h"
#include "Platform/Keychain/DBusSecretStoreWatch.h"
#include "Platform/Keychain/LibsecretKeychain.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/HunspellNameTagger.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "Platform/NetworkPath/LinuxNetworkPath.h"
#include "Platform/Notifications/DBusNotifications.h"
#include "Platform/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Pasteboard/WaylandClipboardReader.h"
#include "Platform/Pasteboard/XcbClipboardReader.h"
#include "Platform/Pdf/PopplerPdf.h"
#include "Platform/Resources/LinuxSystemResources.h"
#include "Platform/OwnerAuthentication/PolkitOwnerAuthentication.h"
#include "Platform/ScreenCapture/GuiScreenCapture.h"
#include "Platform/SimulatedMail/SimulatedMail.h"
#include "Platform/SimulatedMail/SimulatedMailPreferenceDomains.h"
#include "Platform/Vision/HeifImageSource.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "Platform/Vision/ZXingBarcodeDetector.h"
#include "Platform/Workspace/GuiApplicationActivation.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "Platform/Workspace/LinuxDesktopSession.h"
#include "Scrivla/Shell/ProgramIcon.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace scrivla {

using namespace platform;

namespace {

// What desktops show a notification's picture at, or smaller.
constexpr QSizeF notificationIconSize(64, 64);

// The record by which the workspace knows this program. The version and the time are taken at this
// call, so an application version set later would not appear in it.
RunningApplication thisProgram()
{
    return RunningApplication{qint32(QCoreApplication::applicationPid()), QStringLiteral("com.corvane.mac"),
                              QStringLiteral("Scrivla"), QCoreApplication::applicationVersion(), QUrl(),
                              QDateTime::currentDateTimeUtc()};
}

} // namespace

std::shared_ptr<PlatformServices> makeLinuxPlatformServices(std::shared_ptr<SingleInstanceChannel> channel)
{
    auto services = std::make_shared<PlatformServices>();
    // Another program's clipboard is read within bounds and never taken for
    // an empty one when it cannot be read; on X11 without Qt's blocking reads.
    std::shared_ptr<ClipboardReader> clipboardReader;
    // Wayland is matched by prefix because Qt has variants such as wayland-egl, while the X11
    // plugin is called exactly xcb. Under another plugin, such as offscreen, the reader stays null
    // and is passed on as null.
    if (const QString platform = QGuiApplication::platformName(); platform == u"xcb")
        clipboardReader = std::make_shared<XcbClipboardReader>();
    else if (platform.startsWith(u"wayland"))
        clipboardReader = std::make_shared<WaylandClipboardReader>();
    auto pasteboard = std::make_shared<ClipboardPasteboard>(std::move(clipboardReader));
    services->pasteboard = pasteboard;
    services->keychain = std::make_shared<LibsecretKeychain>();
    services->secretStoreWatch = std::make_shared<DBusSecretStoreWatch>();

    // Mail and Accessibility do not exist here: one simulated Mail answers
    // for both, in a workspace where this program is one application and
    // which follows the desktop session. Its Paste and Copy use the general
    // pasteboard.
    auto workspace = std::make_shared<InMemoryWorkspace>(thisProgram());
    // The workspace must already hold this program, because the process id is read back from it.
    workspace->follow(std::make_shared<LinuxDesktopSession>(workspace->currentApplication().processIdentifier));
    auto mail = std::make_shared<SimulatedMail>(workspace);
    mail->setPasteboard(SimulatedMail::PasteboardAccess::of(pasteboard));
    services->workspace = workspace;
    services->activation = std::make_shared<GuiApplicationActivation>();
    // The same Mail object fills this and the next two fields, and later the menu keys and
    // preference domains. With separate instances, a key press sent to one would not show in what
    // another reports.
    services->accessibility = mail;
    services->scripting = mail; // AppleScript to Mail, answered by the same simulation
    services->keyboard = mail;
    // The channel is moved, so a service added below this line could no longer be given it.
    services->webAuthentication = std::make_shared<DesktopWebAuthentication>(workspace, std::move(channel));
    services->displayPreferences = std::make_shared<PortalDisplayPreferences>();
    services->hotKeys = std::make_shared<X11HotKeys>();
    auto layouts = XkbKeyboardLayoutSource::fromDisplay();
    services->keyboardLayouts = layouts;
    services->preferenceDomains = std::make_shared<SimulatedMailPreferenceDomains>(mail);
    services->mailMenuKeys = mail;
    // The layouts were stored above by copy and are moved here, so this has to stay after that
    // assignment.
    services->systemHotKeys = DesktopSymbolicHotKeys::forThisDesktop(std::move(layouts));
    services->languageRecognizer = std::make_shared<Cld2LanguageRecognizer>();
    services->sentenceTokenizer = std::make_shared<IcuSentenceTokenizer>();
    services->wordTokenizer = std::make_shared<IcuWordTokenizer>();
    services->nameTaggers = std::make_shared<HunspellNameTaggers>();
    // The kernel's pressure and thermal directories are passed as paths. The connection is to the
    // system bus, where machine-wide services live; notifications use the user's session bus
    // instead.
    services->systemResources = std::make_shared<LinuxSystemResources>(
        QStringLiteral("/proc/pressure"), QStringLiteral("/sys/class/thermal"), QDBusConnection::systemBus());
    services->screenCapture = std::make_shared<GuiScreenCapture>();
    services->ownerAuthentication = std::make_shared<PolkitOwnerAuthentication>();
    services->documentText = std::make_shared<LinuxDocumentText>();
    services->pdf = std::make_shared<PopplerPdf>();
    services->images = std::make_shared<HeifImageSource>();
    services->textRecognizer = std::make_shared<TesseractTextRecognizer>();
    services->barcodeDetector = std::make_shared<ZXingBarcodeDetector>();
    services->networkPath = std::make_shared<LinuxNetworkPath>();
    services->notifications = makeDesktopNotifications();
    return services;
}

// Can also be called by itself, for notifications without the other services. Each call makes a
// new object.
std::shared_ptr<platform::Notifications> makeDesktopNotifications()
{
    return std::make_shared<platform::DBusNotifications>(QDBusConnection::sessionBus(), QStringLiteral("Scrivla"),
                                                         programIcon(notificationIconSize));
}

} // namespace scrivla
