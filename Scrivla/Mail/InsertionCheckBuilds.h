#pragma once
// The insertion self-check's record in the user defaults: whether a check is
// prepared and waits for the user's shortcut, and the builds of the last pass
// (the program build, the system version and the Mail build of the run that
// passed). A pass counts only while the program and the system are still the
// ones it was recorded on.

#include "ScrivlaCore/Support/UserDefaults.h"

#include <QString>

#include <optional>
#include <set>

namespace scrivla::insertionCheck {

// Bool: a check is prepared and waits for the user's shortcut.
inline const QString pendingKey = QStringLiteral("insertionCheck.pending");
inline const QString appBuildKey = QStringLiteral("insertionCheck.appBuild");
inline const QString osBuildKey = QStringLiteral("insertionCheck.osBuild");
inline const QString mailBuildKey = QStringLiteral("insertionCheck.mailBuild");

// The running system's version text, as recorded under `osBuildKey`.
QString operatingSystemVersion();

// The Mail builds with a recorded pass for the program build `appBuild` on the
// system `osVersion`: empty, or the one recorded Mail build.
std::set<QString> verifiedMailBuilds(const UserDefaults& defaults, const std::optional<QString>& appBuild,
                                     const QString& osVersion);

// Records a pass of the check run with the program build `appBuild` (absent
// when the program has none) on the system `osVersion` against the Mail build
// `mailBuild`, in the form `verifiedMailBuilds` reads.
void recordPass(UserDefaults& defaults, const std::optional<QString>& appBuild, const QString& osVersion,
                const QString& mailBuild);

} // namespace scrivla::insertionCheck
