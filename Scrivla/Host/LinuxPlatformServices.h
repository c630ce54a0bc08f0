#pragma once
// The program's host services on Linux. Only the program builds them; the
// app library and its stores see the services through their interfaces.

#include "Platform/PlatformServices.h"

#include <memory>

namespace scrivla::platform {
class Notifications;
class SingleInstanceChannel;
} // namespace scrivla::platform

namespace scrivla {

// Every service backed by its Linux implementation or the simulated Mail.
// Sign-in callbacks arrive through `channel` (the program's single-instance
// channel).
std::shared_ptr<platform::PlatformServices> makeLinuxPlatformServices(
    std::shared_ptr<platform::SingleInstanceChannel> channel);

// The desktop's notifications, each with the program's icon.
std::shared_ptr<platform::Notifications> makeDesktopNotifications();

} // namespace scrivla
