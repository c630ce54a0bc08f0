/*
 * Asks the running Mail whether a window read earlier still has focus and how a draft's body reads
 * back.
 */
#include "ComposeTarget.h"

#include "Platform/Accessibility/AXNames.h"

#include "AccessibilitySupport.h"
#include "MailApplication.h"
#include "NativeDraftContext.h"

namespace scrivla {

std::optional<bool> ComposeWindow::isFocused(platform::Accessibility& accessibility,
                                             const platform::Workspace& workspace) const
{
    const auto mail = runningMailApplication(workspace);
    // A relaunched Mail has another process identifier, and the stored window handle belongs to
    // the old process.
    if (!mail || mail->processIdentifier != processID)
        return false;
    const auto application = ax::applicationElement(accessibility, processID);
    const auto focused = ax::element(accessibility, application, platform::AXAttribute::focusedWindow);
    // Unknown is kept apart from false: Mail runs but gave no window to compare.
    if (!focused)
        return std::nullopt;
    return *focused == window;
}

std::optional<NativeDraftContextRepresentation> ComposeTarget::contextRepresentation(
    platform::Accessibility& accessibility, const QString& context, const Clock& clock) const
{
    return scrivla::contextRepresentation(accessibility, body, context, clock);
}

} // namespace scrivla
