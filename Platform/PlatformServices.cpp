#include "PlatformServices.h"

namespace scrivla::platform {

std::shared_ptr<PlatformServices> makeLinuxPlatformServices()
{
    return std::make_shared<PlatformServices>();
}

} // namespace scrivla::platform
