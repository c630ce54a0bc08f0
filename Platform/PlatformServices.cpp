#include "PlatformServices.h"

#include "Platform/Pasteboard/ClipboardPasteboard.h"

namespace scrivla::platform {

std::shared_ptr<PlatformServices> makeLinuxPlatformServices()
{
    auto services = std::make_shared<PlatformServices>();
    services->pasteboard = std::make_shared<ClipboardPasteboard>();
    return services;
}

} // namespace scrivla::platform
