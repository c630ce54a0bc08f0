#include "PlatformServices.h"

#include "Platform/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Keychain/LibsecretKeychain.h"

namespace scrivla::platform {

std::shared_ptr<PlatformServices> makeLinuxPlatformServices()
{
    auto services = std::make_shared<PlatformServices>();
    services->pasteboard = std::make_shared<ClipboardPasteboard>();
    services->keychain = std::make_shared<LibsecretKeychain>();
    return services;
}

} // namespace scrivla::platform
