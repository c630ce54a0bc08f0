#include "Application.h"

#include <QTextStream>

namespace scrivla {

Application::Application(std::shared_ptr<platform::PlatformServices> services) : m_services(std::move(services)) {}

int Application::run()
{
    // The menu-bar shell is not part of this build yet: say so and end cleanly.
    QTextStream(stdout) << "Scrivla started; the menu-bar shell is not available in this build yet.\n";
    return 0;
}

} // namespace scrivla
