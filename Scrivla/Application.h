#pragma once
// The program's entry point behind main(): builds the host services and runs
// the application object.

#include "Platform/PlatformServices.h"

#include <memory>

namespace scrivla {

class Application {
public:
    explicit Application(std::shared_ptr<platform::PlatformServices> services);
    // Runs until the program ends; returns its exit code.
    int run();

private:
    std::shared_ptr<platform::PlatformServices> m_services;
};

} // namespace scrivla
