/*
 * Takes one disposable Mail draft through a complete native paste and turns the outcome into a
 * verdict string. The first checks return before anything is prepared. After them a captured
 * target is handed along: prepared, brought forward, brought forward again after the switch away
 * from Mail, and then used for the insert, with each step taking the target the previous one
 * returned.
 */
#include "NativePasteSelfCheck.h"

#include "AccessibilitySupport.h"
#include "InsertionCheckBuilds.h"
#include "MailApplication.h"

#include "ScrivlaCore/Compose/MailInsertionFixture.h"
#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

namespace selfCheckVerdict {
const QString draftNotInFront
    = QString::fromUtf8("Bring the Scrivla insertion check — DO NOT SEND draft forward, then run the check.");
const QString signatureMissing = QStringLiteral("Paste the test signature into the disposable draft first.");
const QString alreadyPasted = QStringLiteral("This draft already contains the native paste test. Inspect it in "
                                             "Mail; no second insertion was attempted.");
const QString passed = QStringLiteral(
    "Return-from-research paste passed: the original draft was rechecked after an app switch and the test reply "
    "was inserted once, with existing text unchanged. Check the logo and link visually in Mail. No AI was used and "
    "no email was sent.");
const QString inconclusive = QStringLiteral("Native paste was requested once. Inspect the disposable draft in Mail; "
                                            "automatic text verification was inconclusive. No retry was made.");
} // namespace selfCheckVerdict

// The host is taken by value, so its references stay in the coroutine's frame across the waits. An
// exception from an awaited step leaves the function directly, which is why no verdict stands for
// a refusal.
QCoro::Task<QString> runNativePasteSelfCheck(NativePasteSelfCheckHost host, CancellationToken token)
{
    ComposeSessionDetector& detector = host.detector;
    NativePasteInserter& inserter = host.inserter;
    platform::Accessibility& accessibility = host.accessibility;
    platform::Workspace& workspace = host.workspace;
    Clock& clock = host.clock;

    detector.update(true);
    // The subject must equal the fixture's exactly, so an ordinary draft in front is turned away
    // here.
    if (!isMailFrontmost(workspace) || !detector.target()
        || detector.target()->subject != MailInsertionFixture::subject)
        co_return selfCheckVerdict::draftNotInFront;
    // A copy, because the steps below suspend and the detector may hold another target when they
    // resume.
    const ComposeTarget draft = *detector.target();
    std::optional<QString> body = ax::fullText(accessibility, draft.body);
    // An unreadable body and an empty one are treated alike: both fall back to collecting the
    // visible text.
    if (!body || body->isEmpty())
        body = ax::collectVisibleText(accessibility, draft.body, clock);
    if (!body || !text::canonicallyContains(*body, MailInsertionFixture::marker))
        co_return selfCheckVerdict::signatureMissing;
    // Keeps a second run on the same draft from pasting twice. The fixture text is trimmed so that
    // white space at its ends cannot hide an earlier paste.
    if (text::canonicallyContains(*body, text::trimmed(MailInsertionFixture::pasteTestText)))
        co_return selfCheckVerdict::alreadyPasted;

    auto preparing = inserter.prepareNativePasteTarget(draft, *body, token);
    const NativePasteTarget saved = co_await std::move(preparing);
    auto bringing = inserter.bringDraftForward(saved, false, token);
    const NativePasteTarget fresh = co_await std::move(bringing);

    // The return from research: this program takes the front, then hands it
    // back to Mail.
    workspace.activate(workspace.currentApplication().processIdentifier);
    auto away = sleepFor(clock, selfCheckAwayPause, token);
    co_await std::move(away);
    if (const auto mail = runningMailApplication(workspace)) {
        workspace.yieldActivation(mail->processIdentifier);
        workspace.activate(mail->processIdentifier);
    }
    // At most 20 sleeps of 50 ms, so about one second. Running out is not an answer of its own:
    // the run goes on, and the next step has to bring the draft forward.
    for (int sleeps = 0; sleeps < selfCheckReturnSleeps && !isMailFrontmost(workspace); ++sleeps) {
        auto back = sleepFor(clock, selfCheckReturnInterval, token);
        co_await std::move(back);
    }

    // The draft, headers and caret must have survived the switch.
    auto rechecking = inserter.bringDraftForward(fresh, false, token);
    const NativePasteTarget rechecked = co_await std::move(rechecking);
    auto inserting = inserter.insert(MailInsertionFixture::pasteTestText, rechecked, {}, token);
    const bool verified = co_await std::move(inserting);

    UserDefaults& defaults = host.defaults;
    // Cleared whether or not the paste was verified, since the one attempt is spent. An exception
    // from the insert skips this line and leaves the check pending.
    defaults.setBool(insertionCheck::pendingKey, false);
    if (!verified)
        co_return selfCheckVerdict::inconclusive;
    // The pass counts for exactly what the detector compares: this program's
    // build, this system and the build of the Mail that took the paste. A
    // Mail whose build cannot be read gets no record: it could stand for any
    // build.
    const auto mail = workspace.runningApplication(rechecked.target.snapshot.processID);
    if (mail && mail->bundleVersion)
        insertionCheck::recordPass(defaults, workspace.currentApplication().bundleVersion,
                                   insertionCheck::operatingSystemVersion(), *mail->bundleVersion);
    co_return selfCheckVerdict::passed;
}

} // namespace scrivla
