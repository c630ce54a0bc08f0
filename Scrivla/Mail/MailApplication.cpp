/*
 * Looks Mail up in the workspace by bundle identifier, among the running applications or as the
 * frontmost one.
 */
#include "MailApplication.h"

namespace scrivla {

std::optional<platform::RunningApplication> runningMailApplication(const platform::Workspace& workspace)
{
    auto running = workspace.runningApplications(mailBundleIdentifier);
    if (running.empty())
        return std::nullopt;
    return std::move(running.front());
}

bool isMailFrontmost(const platform::Workspace& workspace)
{
    const auto frontmost = workspace.frontmostApplication();
    // With no frontmost application the answer is false.
    return frontmost && frontmost->bundleIdentifier == mailBundleIdentifier;
}

} // namespace scrivla
