#include "Application.h"

#include <QTextStream>

namespace scrivla {

Application::Application(std::shared_ptr<platform::PlatformServices> services)
    : m_services(std::move(services)), m_defaults(UserDefaults::standardFilePath()), m_contentPolicy(m_defaults),
      m_learningKeychain(std::make_unique<SystemLearningKeychainAccess>(m_services->keychain))
{
}

int Application::run()
{
    // The menu-bar shell is not part of this build yet: say so and end cleanly.
    QTextStream(stdout) << "Scrivla started; the menu-bar shell is not available in this build yet.\n";
    return 0;
}

} // namespace scrivla
