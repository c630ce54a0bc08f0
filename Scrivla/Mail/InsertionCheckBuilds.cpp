/*
 * Stores the builds of the last passed self-check in the user defaults and hands the Mail build
 * back only while program build and system version both still match.
 */
#include "InsertionCheckBuilds.h"

#include <QSysInfo>

namespace scrivla::insertionCheck {

QString operatingSystemVersion()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion() + QStringLiteral(")");
}

std::set<QString> verifiedMailBuilds(const UserDefaults& defaults, const std::optional<QString>& appBuild,
                                     const QString& osVersion)
{
    // Optionals are compared, so a program without a build matches a record without one.
    if (defaults.stringValue(appBuildKey) != appBuild)
        return {};
    if (defaults.stringValue(osBuildKey) != osVersion)
        return {};
    const auto mailBuild = defaults.stringValue(mailBuildKey);
    if (!mailBuild)
        return {};
    return {*mailBuild};
}

void recordPass(UserDefaults& defaults, const std::optional<QString>& appBuild, const QString& osVersion,
                const QString& mailBuild)
{
    // Removing the key keeps an older run's build from being paired with this pass.
    if (appBuild)
        defaults.setString(appBuildKey, *appBuild);
    else
        defaults.remove(appBuildKey);
    defaults.setString(osBuildKey, osVersion);
    defaults.setString(mailBuildKey, mailBuild);
}

} // namespace scrivla::insertionCheck
