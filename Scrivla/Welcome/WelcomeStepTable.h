#pragma once
// The welcome's steps as a table: for each of the seven steps, the factory
// of its content. A step without a factory shows an empty area. The content
// is built anew at every step change and reads the stores it shows on its
// own (following their `changed`).

#include "ScrivlaCore/Support/ProductWebPages.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>

class QWidget;

namespace scrivla {

class AccountStore;
class AppTypography;
class Clock;
class MailLearningSource;
class PreferencesStore;
class WelcomeCoordinator;
class WelcomePermissions;

namespace platform {
class Accessibility;
class DisplayPreferences;
class Scripting;
class SystemResources;
class Workspace;
} // namespace platform

// The host services the welcome runs on; all outlive the window.
struct WelcomeServices {
    Clock& clock;
    AppTypography& typography;
    platform::Workspace& workspace;
    platform::Accessibility& accessibility;
    platform::Scripting& scripting;
    // Reduce Motion; none: off.
    platform::DisplayPreferences* display = nullptr;
    // Power saving; none: off.
    const platform::SystemResources* resources = nullptr;
    ProductWebPages pages{std::optional<QString>()};
    // The desktop shows the program's tray item; without a tray the program
    // is found again by opening it from the desktop's applications.
    bool trayShown = true;
    // How dates are shown.
    QLocale locale = QLocale::system();
    QTimeZone timeZone = QTimeZone::systemTimeZone();
};

// What a step's content is built from.
struct WelcomeStepContext {
    WelcomeCoordinator& coordinator;
    WelcomePermissions& permissions;
    const WelcomeServices& services;
    // The plan whose Sent folder the learning step asks for, and the request
    // that asked (renewed at every ask).
    std::optional<QString> folderToFix;
    QUuid folderRequest;
};

// Implemented by a step's content that shows learning plans: the row of a
// plan, and a request to choose that plan's folder.
class WelcomeFolderFixing {
public:
    virtual ~WelcomeFolderFixing() = default;
    virtual QWidget* rowForPlan(const QString& planID) const = 0;
    virtual void requestFolder(const QString& planID, const QUuid& request) = 0;
};

struct WelcomeStepTable {
    using Factory = std::function<QWidget*(const WelcomeStepContext&, QWidget* parent)>;

    std::array<Factory, 7> steps;

    // The steps as the program shows them.
    static WelcomeStepTable standard();
};

} // namespace scrivla
