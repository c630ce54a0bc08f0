#pragma once
// Finding Apple Mail among the running applications. Main thread only.

#include "Platform/Accessibility/AXNames.h"
#include "Platform/Workspace/Workspace.h"

#include <QString>

#include <optional>

namespace scrivla {

inline const QString mailBundleIdentifier = platform::MailAX::bundleIdentifier;

// The first running application with Mail's bundle identifier.
std::optional<platform::RunningApplication> runningMailApplication(const platform::Workspace& workspace);
// The frontmost application is Mail.
bool isMailFrontmost(const platform::Workspace& workspace);

} // namespace scrivla
