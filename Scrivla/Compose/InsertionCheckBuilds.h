#pragma once
// The builds for which the insertion self-check recorded a pass: the program
// build, the system version and the Mail build of the run that passed, kept in
// the user defaults. A pass counts only while the program and the system are
// still the ones it was recorded on.

#include "ScrivlaCore/Support/UserDefaults.h"

#include <QString>

#include <optional>
#include <set>

namespace scrivla::insertionCheck {

inline const QString appBuildKey = QStringLiteral("insertionCheck.appBuild");
inline const QString osBuildKey = QStringLiteral("insertionCheck.osBuild");
inline const QString mailBuildKey = QStringLiteral("insertionCheck.mailBuild");

// The running system's version text, as recorded under `osBuildKey`.
QString operatingSystemVersion();

// The Mail builds with a recorded pass for the program build `appBuild` on the
// system `osVersion`: empty, or the one recorded Mail build.
std::set<QString> verifiedMailBuilds(const UserDefaults& defaults, const std::optional<QString>& appBuild,
                                     const QString& osVersion);

} // namespace scrivla::insertionCheck
