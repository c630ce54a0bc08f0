// The draft request and its run, research and translation starts, and the
// automatic draft that needs no instructions.

#include "MailReplySession.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "ScrivlaCore/Compose/SelectedMailError.h"
#include "ScrivlaCore/Model/AutomaticReplyDrafting.h"
#include "ScrivlaCore/Service/TovinEngineQuery.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// Leads from a request to model.generate(). submit validates the request, clears the previous
// result and starts runDraft, which obtains a compose target or reads a refused one again, waits
// for the context and then generates. An automatic opening enters through startAutomaticDraft,
// waits in runAutomaticDraft for the library and then calls submit itself. Research and
// translation discard older results before they begin. refreshTarget and openReplyDraft turn
// exceptions from the delivery service into error text, and the delivery run uses them too.
qsizetype MailReplySession::newMessageShortAnswerLimit(qsizetype directionsLimit)
{
    // The prefix uses up part of the limit, and the rest is capped at newMessageAnswerLimit. The
    // lower bound matters: with a limit of 10 and a prefix of 15 characters the result is 0, not
    // -5.
    return std::clamp(directionsLimit - NewEmailDraft::directionPrefix().size(), qsizetype(0), newMessageAnswerLimit);
}

std::optional<QString> MailReplySession::signedInOwner() const
{
    if (!m_ai.isSignedIn() || !m_ai.accountInfo())
        return std::nullopt;
    return m_ai.accountInfo()->ownerID;
}

// m_reply is left as it is, so the user can still review or copy the reply after the automation
// has ended.
void MailReplySession::pauseAutomation(const QString& message)
{
    assertMainThread();
    m_insertionMessage = message;
    transition({ReplyEvent::automationEnded});
}

bool MailReplySession::automaticReplyStillAllowed() const
{
    // An automatic draft started without a known owner fails here at once, so it cannot be matched
    // with an account that signs in later.
    if (!m_automaticReplyOwner || !m_services.delivery)
        return false;
    if (!m_services.delivery->automaticReplyAllowed(automaticFromShortcut()))
        return false;
    const std::optional<QString> owner = signedInOwner();
    return owner && *owner == *m_automaticReplyOwner;
}

// --- The draft request ------------------------------------------------------------------

void MailReplySession::submit(const std::optional<QuickReplyIntent>& intent, bool automatic)
{
    assertMainThread();
    if (isNewMessageDraft() && text::isBlank(m_shortAnswer)) {
        // A fresh id makes each request differ from the last, so asking for focus twice still
        // counts as a change.
        publish(m_focusRequest, QUuid::createUuid());
        return;
    }
    if (!m_source)
        return;
    DraftComposerModel& model = *m_composer;
    if (busy() || model.isPreparingContext())
        return;
    // An intent skips the limit because the short answer is cleared for it further down.
    if (!intent && m_shortAnswer.size() > shortAnswerLimit())
        return;
    if (const std::optional<QString> blocked = m_insertionRecovery.blockedMessage()) {
        setInsertionMessage(blocked);
        return;
    }
    if (intent) {
        setIntent(*intent);
        setShortAnswer({});
    }
    // An automatic request goes on with the automation that started it (or,
    // asked for without one, drafts as an automatic opening would).
    if (!automatic)
        advance(ReplyEvent::automaticDraftingEnded);
    else if (!isAutomaticallyDrafting())
        advance(ReplyEvent::automaticDraftInBackground);
    // The owner is fixed now so that automaticReplyStillAllowed can notice a change of account
    // during the waits. A manual request has none.
    m_automaticReplyOwner = automatic ? m_ai.accountInfo().and_then([](const ServiceAccount& account) {
        return account.ownerID;
    })
                                      : std::nullopt;
    m_usingPreparedReply = false;
    m_insertionMessage.reset();
    m_suggestions.clear();
    m_reviewedTranslation.reset();
    m_reviewedResearch.reset();
    m_reply.clear();
    m_copied = false;
    const std::optional<ReplyInsertionOutcome>& outcome = m_insertionRecovery.outcome();
    // The same condition sends runDraft to Mail first: no target yet, or a last outcome of
    // notInserted. With a target and no such outcome, loading begins at once.
    const bool awaitsMail =
        !m_composeTarget || (outcome && outcome->kind() == ReplyInsertionOutcome::Kind::notInserted);
    advance(awaitsMail ? ReplyEvent::mailAwaited : ReplyEvent::loadingStarted);
    Q_EMIT changed();
    model.setDirections(directions());
    const QString answer = m_shortAnswer;
    const QUuid revision = m_revision;
    startLoadingTask([this, revision, automatic, answer](CancellationToken token) {
        return runDraft(revision, automatic, answer, std::move(token));
    });
}

QCoro::Task<void> MailReplySession::runDraft(QUuid revision, bool automatic, QString shortAnswer,
                                             CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    const std::optional<ReplyInsertionOutcome> outcome = m_insertionRecovery.outcome();
    const bool refused = outcome && outcome->kind() == ReplyInsertionOutcome::Kind::notInserted;
    if ((refused && m_composeTarget) || (!m_composeTarget && m_source)) {
        transition({ReplyEvent::loadingStarted});
        // The last insertion was refused: read that draft again first. Or a
        // message from the viewer: Mail opens a reply draft for it first.
        const bool rereading = m_composeTarget.has_value();
        // Both helpers take the target or message by value, so the awaited work has its own copy
        // and does not read members that may change meanwhile.
        QCoro::Task<MailAnswer> answered = rereading ? refreshTarget(m_services.delivery, *m_composeTarget, false)
                                                     : openReplyDraft(m_services.delivery, *m_source);
        const MailAnswer target = co_await std::move(answered);
        if (alive.ownerGone() || !stillCurrent(token, revision))
            co_return;
        if (!target) {
            advance(ReplyEvent::loadingEnded);
            pauseAutomation(target.error());
            co_return;
        }
        m_composeTarget = *target;
        if (rereading)
            m_insertionRecovery.acceptFreshTarget();
        Q_EMIT changed();
        // Now written into a compose window.
        if (!rereading)
            composer().setDirections(directions());
    }

    QCoro::Task<void> prepared = composer().waitForContextPreparation(alive);
    co_await std::move(prepared);
    if (alive.ownerGone() || !stillCurrent(token, revision))
        co_return;
    // During the waits above the user may sign out or the delivery service may withdraw its
    // permission. A manual request skips this test.
    if (automatic && !automaticReplyStillAllowed()) {
        interruptAutomaticDrafting(std::nullopt);
        co_return;
    }
    DraftComposerModel& model = composer();
    model.setTimeSavingInstructions(shortAnswer);
    transition({ReplyEvent::loadingEnded});
    model.generate();
}

// Works from its arguments alone and reads no session member. A std::exception becomes an error
// string, so callers need one test of the answer instead of try blocks of their own.
QCoro::Task<MailReplySession::MailAnswer> MailReplySession::refreshTarget(ReplyDelivery* delivery,
                                                                        ComposeSnapshot target, bool recheck)
{
    try {
        // Thrown inside the try so that a missing service yields a described message like other
        // failures.
        if (!delivery)
            throw InsertionRefusal(InsertionRefusalCase::noCompose);
        QCoro::Task<ComposeSnapshot> refreshed = delivery->recheck(std::move(target), recheck);
        ComposeSnapshot fresh = co_await std::move(refreshed);
        co_return fresh;
    } catch (const std::exception& error) {
        co_return std::unexpected(DraftComposerModel::describe(error));
    }
}

QCoro::Task<MailReplySession::MailAnswer> MailReplySession::openReplyDraft(ReplyDelivery* delivery,
                                                                         SelectedMailMessage message)
{
    try {
        if (!delivery)
            throw SelectedMailError(SelectedMailErrorCase::viewerRequired);
        QCoro::Task<ComposeSnapshot> opened = delivery->openReply(std::move(message));
        ComposeSnapshot target = co_await std::move(opened);
        co_return target;
    } catch (const std::exception& error) {
        co_return std::unexpected(DraftComposerModel::describe(error));
    }
}

// --- Research and translation --------------------------------------------------------------

void MailReplySession::startResearch(bool consent)
{
    assertMainThread();
    if (!m_source || busy() || m_insertionRecovery.requiresInspection())
        return;
    if (m_shortAnswer.size() > shortAnswerLimit())
        return;
    // Must come before research(), since it clears the model's research and would wipe what a
    // started run had stored.
    prepareForResearch();
    const DraftComposerModel& model = *m_composer;
    const QString query = TovinEngineQuery::suggested(model.message(), model.isComposeContext(),
                                                      m_source ? m_source->subject() : QString());
    m_composer->research(query, consent);
}

// Drops the old reply, suggestions and reviewed state, which were made without the coming
// research, and sets the directions anew. While the session is busy it changes nothing.
void MailReplySession::prepareForResearch()
{
    assertMainThread();
    DraftComposerModel& model = *m_composer;
    if (busy())
        return;
    m_suggestions.clear();
    m_reviewedTranslation.reset();
    m_reviewedResearch.reset();
    m_reply.clear();
    m_copied = false;
    m_intent = QuickReplyIntent::automatic;
    m_usingPreparedReply = false;
    m_insertionMessage.reset();
    transition({ReplyEvent::automaticDraftingEnded});
    model.clearResearch();
    model.clearTranslation();
    model.setDirections(directions());
}

// Unlike prepareForResearch this keeps the reply, suggestions and reviewed state, and clears just
// the model's own research and translation.
void MailReplySession::prepareForTranslation()
{
    assertMainThread();
    DraftComposerModel& model = *m_composer;
    if (busy())
        return;
    transition({ReplyEvent::automaticDraftingEnded});
    model.clearResearch();
    model.clearTranslation();
}

// --- Automatic drafting ----------------------------------------------------------------------

void MailReplySession::startAutomaticDraft(bool fromShortcut)
{
    assertMainThread();
    if (isNewMessageDraft())
        return;
    if (!m_services.delivery || !m_services.delivery->automaticReplyAllowed(fromShortcut))
        return;
    if (!m_source)
        return;
    // Without a compose target the shortcut alone may go on; runDraft then has Mail open a draft
    // for the message.
    if (!m_composeTarget && !fromShortcut)
        return;
    if (isAutomaticallyDrafting() || busy())
        return;
    if (m_insertionRecovery.requiresInspection())
        return;
    // Typed text or existing suggestions count as work in progress, and submit would clear those
    // suggestions.
    if (!m_shortAnswer.isEmpty() || !m_suggestions.isEmpty())
        return;
    if (m_composeTarget && !AutomaticReplyDrafting::isFreshReply(m_source->context())) {
        setInsertionMessage(u"This reply already contains text. Automatic writing was skipped; use Read open Mail "
                            u"draft to continue manually."_s);
        return;
    }
    advance(fromShortcut ? ReplyEvent::automaticDraftFromShortcut : ReplyEvent::automaticDraftInBackground);
    // Set before the task starts, since runAutomaticDraft checks it on its first pass and gives up
    // if it is empty.
    m_automaticReplyOwner = m_ai.accountInfo().and_then([](const ServiceAccount& account) { return account.ownerID; });
    transition({ReplyEvent::loadingStarted});
    startLoadingTask([this, revision = m_revision, &clock = m_services.clock](CancellationToken token) {
        return runAutomaticDraft(revision, clock, std::move(token));
    });
}

bool MailReplySession::contextStillLoading() const
{
    const DocumentLibrarySource* library = m_composer->documents();
    return m_composer->isPreparingContext() || (library && library->isBusy());
}

QCoro::Task<void> MailReplySession::runAutomaticDraft(QUuid revision, Clock& clock, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // Polls until the context is ready, with at most automaticDraftWaits pauses. If that were 3,
    // passes one to three would each check and pause, and the loop would end right after the third
    // pause, leaving the last check to the code below.
    for (int waits = 0;;) {
        if (alive.ownerGone())
            co_return;
        QCoro::Task<void> prepared = composer().waitForContextPreparation(alive);
        co_await std::move(prepared);
        if (alive.ownerGone() || !stillCurrent(token, revision))
            co_return;
        if (!automaticReplyStillAllowed()) {
            interruptAutomaticDrafting(std::nullopt);
            co_return;
        }
        if (!contextStillLoading())
            break;
        QCoro::Task<void> pause = sleepFor(clock, automaticDraftWaitInterval, alive);
        co_await std::move(pause);
        if (++waits == automaticDraftWaits)
            break;
    }
    // Needed because the loop can end straight after a pause, before its own tests run again.
    if (alive.ownerGone() || !stillCurrent(token, revision))
        co_return;
    // Still loading after the last pause: give up and tell the user rather than draft from
    // incomplete context.
    if (contextStillLoading()) {
        interruptAutomaticDrafting(u"Library context is still loading. Press Return when it is ready."_s);
        co_return;
    }
    // Loading has to end first, because submit returns without drafting while the session is busy.
    // submit then starts a loading task of its own.
    transition({ReplyEvent::loadingEnded});
    submit(std::nullopt, true);
}

} // namespace scrivla
