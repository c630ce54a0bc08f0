/*
 * Drives the insertion self-check in two separate steps joined by one persisted pending flag.
 * Preparing puts the signature on the pasteboard, raises the flag and has Mail open the draft;
 * running refuses unless the flag is set, brings Mail forward and hands over to the native paste
 * check. Both steps turn exceptions into a status text instead of letting them out, because nobody
 * awaits these tasks.
 */
#include "InsertionCheck.h"

#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Mail/InsertionFixtureCreator.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"

namespace scrivla {

namespace insertionCheckStatus {
const QString accessibilityRequired
    = QString::fromUtf8("Enable Scrivla’s Accessibility permission, then create the test draft again.");
const QString signatureUnavailable = QString::fromUtf8("Couldn’t prepare the test signature.");
const QString instructions = QStringLiteral(
    "Test signature copied. In the disposable Mail draft, click the body and Paste. Put the cursor at the very "
    "beginning (above SCRIVLA INSERTION FIXTURE), then press your Scrivla shortcut. One native paste check runs; no "
    "AI is used and no mail is sent.");
const QString draftNotCreated
    = QString::fromUtf8("Couldn’t create the test draft. Check Mail Automation access, then try again.");
const QString notPrepared = QStringLiteral("Create the disposable test draft first.");
const QString mailNotForward = QStringLiteral("Bring the disposable Mail draft forward, then run the check again.");
const QString unfinished = QString::fromUtf8("The insertion check couldn’t finish. Keep using Copy.");
} // namespace insertionCheckStatus

QCoro::Task<void> prepareInsertionCheck(InsertionCheckHost host, CancellationToken token)
{
    // Checked before anything is touched: without the permission the pasteboard keeps its content
    // and no check becomes pending.
    if (!host.mail.accessibility.isProcessTrusted()) {
        host.requestAccessibility();
        host.setStatus(insertionCheckStatus::accessibilityRequired);
        co_return;
    }
    try {
        InsertionFixtureCreator::makeTestSignature(*host.pasteboard);
    } catch (...) {
        host.setStatus(insertionCheckStatus::signatureUnavailable);
        co_return;
    }
    UserDefaults& defaults = host.mail.defaults;
    // The flag and the instructions come before the draft is requested, so a shortcut pressed as
    // soon as the draft appears already finds a pending check.
    defaults.setBool(insertionCheck::pendingKey, true);
    host.setStatus(insertionCheckStatus::instructions);

    // A creation let go (the program ending) counts as not created.
    bool created = true;
    try {
        InsertionFixtureCreator creator(host.scripting);
        auto creating = creator.createDraft(token);
        co_await std::move(creating);
    } catch (...) {
        created = false;
    }
    if (!created) {
        host.setStatus(insertionCheckStatus::draftNotCreated);
        defaults.setBool(insertionCheck::pendingKey, false);
    }
}

QCoro::Task<void> runInsertionCheck(InsertionCheckHost host, CancellationToken token)
{
    // An absent flag counts like a false one, since only a stored true equals true.
    if (host.mail.defaults.boolValue(insertionCheck::pendingKey) != true) {
        host.setStatus(insertionCheckStatus::notPrepared);
        co_return;
    }
    QString status;
    try {
        auto bringing = host.bringMailForward();
        const bool forward = co_await std::move(bringing);
        if (forward) {
            auto checking = runNativePasteSelfCheck(host.mail, token);
            status = co_await std::move(checking);
        } else {
            status = insertionCheckStatus::mailNotForward;
        }
    } catch (const CancellationError&) {
        co_return;
    } catch (const InsertionRefusal& refusal) {
        // A refusal brings its own wording; other errors share one general text.
        status = refusal.message();
    } catch (...) {
        status = insertionCheckStatus::unfinished;
    }
    // Reached by a verdict, a refusal or an error alike; the status is set first, so the page
    // opens with the result already in place.
    host.setStatus(status);
    host.showPreferences();
}

} // namespace scrivla
