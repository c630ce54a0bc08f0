#pragma once
// The bundle of host services the program runs on. `main.cpp` fills it with
// the Linux implementations (`makeLinuxPlatformServices`); tests build their
// own with fakes. Each host service is an interface in its own area folder of
// Platform/ and a shared pointer here; the coordinator and stores receive the
// services they use from this bundle, never by reaching for a global.

#include <memory>

namespace scrivla::platform {

class Accessibility;
class Workspace;

struct PlatformServices {
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<Workspace> workspace;
};

// Every service backed by its Linux implementation or simulation.
std::shared_ptr<PlatformServices> makeLinuxPlatformServices();

} // namespace scrivla::platform
