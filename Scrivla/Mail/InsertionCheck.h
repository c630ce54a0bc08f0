#pragma once
// The coordinator's two operations of the insertion self-check: preparing it
// (the test signature on the pasteboard, the disposable draft in Mail) from
// the settings window, and running it when the user presses the reply
// shortcut in that draft. Their progress and results are one status text,
// which the coordinator publishes for the settings window; nothing else sets
// it.
//
// Both run on the main thread; each starts a task the caller does not keep.
// The host's references must outlive it.

#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Scripting/Scripting.h"
#include "Scrivla/Mail/NativePasteSelfCheck.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace scrivla {

// What the coordinator lends the two operations. The pending flag lives in
// the self-check's user defaults.
struct InsertionCheckHost {
    NativePasteSelfCheckHost mail;
    // The general pasteboard.
    std::shared_ptr<platform::Pasteboard> pasteboard;
    std::shared_ptr<platform::Scripting> scripting;
    // Sets the status text.
    std::function<void(const QString&)> setStatus;
    // Asks the user for the Accessibility permission.
    std::function<void()> requestAccessibility;
    // Brings Mail to the front and waits for it; false when it does not come.
    std::function<QCoro::Task<bool>()> bringMailForward;
    // Shows the settings window on its "Preferences" page.
    std::function<void()> showPreferences;
};

namespace insertionCheckStatus {
extern const QString accessibilityRequired;
extern const QString signatureUnavailable;
extern const QString instructions;
extern const QString draftNotCreated;
extern const QString notPrepared;
extern const QString mailNotForward;
extern const QString unfinished;
} // namespace insertionCheckStatus

// Prepares the check: the signature goes on the pasteboard, the check becomes
// pending with its instructions shown, then Mail creates the draft (a failure
// there drops the pending check again). A cancelled token lets go of the
// wait for Mail.
QCoro::Task<void> prepareInsertionCheck(InsertionCheckHost host, CancellationToken token = {});
// Runs the prepared check in Mail and shows its verdict or error on the
// settings window's "Preferences" page; a cancelled run shows nothing.
QCoro::Task<void> runInsertionCheck(InsertionCheckHost host, CancellationToken token = {});

} // namespace scrivla
