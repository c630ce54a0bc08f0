#pragma once
// The insertion self-check's run. It proves on a disposable draft that the
// native paste works with this Mail and this program: the user pastes the
// test signature (`InsertionFixtureCreator`) into the draft, puts the caret at
// the very start and presses the reply shortcut; the check then switches away
// from Mail and back, rechecks the draft, pastes one fixed test text through
// the native paste exactly once and answers one verdict. A pass is recorded
// for the running program, system and Mail builds, which lets the detector
// report those editors as verified. No AI is used and no mail is sent. Main
// thread only.

#include "ComposeSessionDetector.h"
#include "NativePasteInserter.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace scrivla {

// What the check reads Mail through and records its pass in; all must
// outlive the run.
struct NativePasteSelfCheckHost {
    ComposeSessionDetector& detector;
    NativePasteInserter& inserter;
    platform::Accessibility& accessibility;
    platform::Workspace& workspace;
    Clock& clock;
    UserDefaults& defaults;
};

// The answers of `runNativePasteSelfCheck`.
namespace selfCheckVerdict {
extern const QString draftNotInFront;
extern const QString signatureMissing;
extern const QString alreadyPasted;
extern const QString passed;
extern const QString inconclusive;
} // namespace selfCheckVerdict

// How long the check stays in front before handing the front back to Mail,
// and how it waits for Mail to come back.
inline constexpr std::chrono::milliseconds selfCheckAwayPause{150};
inline constexpr std::chrono::milliseconds selfCheckReturnInterval{50};
inline constexpr int selfCheckReturnSleeps = 20;

// Runs the check on the disposable draft in Mail's front and answers its
// verdict. Once the one paste was made and judged, the prepared check is no
// longer pending; a pass is recorded. Throws the `InsertionRefusal` (or the
// cancellation) of a step before the verdict; nothing is pasted then and the
// check stays pending.
QCoro::Task<QString> runNativePasteSelfCheck(NativePasteSelfCheckHost host, CancellationToken token = {});

} // namespace scrivla
