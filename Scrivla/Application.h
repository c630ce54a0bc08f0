#pragma once
// The program's entry point behind main(): builds the host services and the
// program's single instances (clock, settings, content gate, the key holder)
// and hands them to whatever needs them; nothing reaches them as globals.

#include "Platform/PlatformServices.h"
#include "Scrivla/Account/LearningKeychain.h"
#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <memory>

namespace scrivla {

class Application {
public:
    explicit Application(std::shared_ptr<platform::PlatformServices> services);
    // Runs until the program ends; returns its exit code.
    int run();

private:
    std::shared_ptr<platform::PlatformServices> m_services;
    SystemClock m_clock;
    UserDefaults m_defaults;
    AIContentPolicy m_contentPolicy;
    LearningKeychain m_learningKeychain;
};

} // namespace scrivla
