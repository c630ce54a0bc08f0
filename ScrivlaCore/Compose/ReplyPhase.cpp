/*
 * Applies one event to a phase and tells whether work is under way. `next` edits its own copy and
 * returns it, so the caller has to store the result; nothing is remembered here between calls. The
 * events that report an end or a success change the step only if it is still the one they belong
 * to, so a late one cannot disturb a step that has since taken over. The switches have no default
 * branch, so a compiler that warns about unhandled enumerators can point out an event added later.
 */
#include "ReplyPhase.h"

namespace scrivla {

using Step = ReplyPhase::Step;
using Automation = ReplyPhase::Automation;
using Delivery = ReplyPhase::Delivery;

bool ReplyPhase::busy() const
{
    // Tested before the step, because a generation can run under a step that is not busy: with
    // `inserted` and `generating` set, the reply is in Mail while a translation is still being
    // written.
    if (generating)
        return true;
    switch (step) {
    case Step::loading:
    case Step::waitingForMail:
    case Step::generating:
    case Step::inserting: return true;
    case Step::idle:
    case Step::inserted: return false;
    }
    return false;
}

ReplyPhase next(ReplyPhase phase, ReplyEvent event)
{
    switch (event) {
    // Resets automation, delivery and the generating flag along with the step, so end events that
    // arrive afterwards change nothing.
    case ReplyEvent::cancelled: return ReplyPhase{};
    case ReplyEvent::loadingStarted:
        if (phase.step != Step::waitingForMail)
            phase.step = Step::loading;
        break;
    case ReplyEvent::mailAwaited: phase.step = Step::waitingForMail; break;
    case ReplyEvent::loadingEnded:
        // Covers `loading` and `waitingForMail`. If a generation has already taken the step, the
        // end of the load leaves it there.
        if (phase.loading())
            phase.step = Step::idle;
        break;
    case ReplyEvent::generationStarted:
        // A paste under way keeps its step, so that its end is not lost; a
        // reply already in Mail stays so while the e-mail is translated.
        if (phase.step != Step::inserting && phase.step != Step::inserted)
            phase.step = Step::generating;
        phase.generating = true;
        break;
    case ReplyEvent::generationEnded:
        // A paste may have started meanwhile: after `generationStarted`, `insertionStarted`,
        // `generationEnded` the step stays `inserting` and only the flag is cleared.
        if (phase.step == Step::generating)
            phase.step = Step::idle;
        phase.generating = false;
        break;
    case ReplyEvent::insertionStarted: phase.step = Step::inserting; break;
    case ReplyEvent::insertionSucceeded:
        // A success that arrives after `cancelled` finds the step `idle` and does not mark the
        // reply as inserted.
        if (phase.step == Step::inserting)
            phase.step = Step::inserted;
        break;
    case ReplyEvent::insertionEnded:
        if (phase.step == Step::inserting)
            phase.step = Step::idle;
        break;
    case ReplyEvent::presented:
        if (phase.step == Step::inserted)
            phase.step = Step::idle;
        break;
    case ReplyEvent::automaticDraftFromShortcut: phase.automation = Automation::shortcut; break;
    case ReplyEvent::automaticDraftInBackground: phase.automation = Automation::background; break;
    case ReplyEvent::automaticDraftingEnded: phase.automation = Automation::none; break;
    case ReplyEvent::automationEnded:
        // Unlike `automaticDraftingEnded`, this also takes back direct delivery, so the next
        // finished reply waits for review.
        phase.automation = Automation::none;
        phase.delivery = Delivery::review;
        break;
    case ReplyEvent::directDeliveryChosen: phase.delivery = Delivery::direct; break;
    case ReplyEvent::reviewChosen: phase.delivery = Delivery::review; break;
    }
    return phase;
}

QString name(ReplyPhase::Step step)
{
    switch (step) {
    case Step::idle: return QStringLiteral("idle");
    case Step::loading: return QStringLiteral("loading");
    case Step::waitingForMail: return QStringLiteral("waitingForMail");
    case Step::generating: return QStringLiteral("generating");
    case Step::inserting: return QStringLiteral("inserting");
    case Step::inserted: return QStringLiteral("inserted");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

QString name(ReplyEvent event)
{
    switch (event) {
    case ReplyEvent::cancelled: return QStringLiteral("cancelled");
    case ReplyEvent::loadingStarted: return QStringLiteral("loadingStarted");
    case ReplyEvent::mailAwaited: return QStringLiteral("mailAwaited");
    case ReplyEvent::loadingEnded: return QStringLiteral("loadingEnded");
    case ReplyEvent::generationStarted: return QStringLiteral("generationStarted");
    case ReplyEvent::generationEnded: return QStringLiteral("generationEnded");
    case ReplyEvent::insertionStarted: return QStringLiteral("insertionStarted");
    case ReplyEvent::insertionSucceeded: return QStringLiteral("insertionSucceeded");
    case ReplyEvent::insertionEnded: return QStringLiteral("insertionEnded");
    case ReplyEvent::presented: return QStringLiteral("presented");
    case ReplyEvent::automaticDraftFromShortcut: return QStringLiteral("automaticDraftFromShortcut");
    case ReplyEvent::automaticDraftInBackground: return QStringLiteral("automaticDraftInBackground");
    case ReplyEvent::automaticDraftingEnded: return QStringLiteral("automaticDraftingEnded");
    case ReplyEvent::automationEnded: return QStringLiteral("automationEnded");
    case ReplyEvent::directDeliveryChosen: return QStringLiteral("directDeliveryChosen");
    case ReplyEvent::reviewChosen: return QStringLiteral("reviewChosen");
    }
    return {};
}

} // namespace scrivla
