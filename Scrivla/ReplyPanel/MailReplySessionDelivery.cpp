// The delivery run that pastes the reply into the Mail draft, and the ways
// around it: copying, having Mail open a reply draft, inspecting the draft.

#include "MailReplySession.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Usage/RecentActivityStore.h"

#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Takes a finished reply to a Mail draft or to the pasteboard. handOver delivers at once if a
// compose target is known; otherwise Mail opens a reply draft first and prepareComposeTarget comes
// back to deliver. deliver checks on the main thread, freezes its inputs in a Delivery and starts
// runDelivery, which reads the draft again, repeats checks, pastes and records the result. After a
// wait, both coroutines test that the session still lives and its revision stands before they
// touch members, while m_insertionRecovery keeps the state of the attempt.
const QString stoppedMessage = u"Automatic insertion stopped. Review this reply before inserting."_s;
const QString researchChangedMessage =
    u"The email or supporting context changed. Run Tovin Engine again before inserting."_s;
const QString inspectMessage =
    u"Bring the original Mail draft forward to inspect it. Nothing will be inserted again automatically."_s;

// The reply as it goes into a draft: no white space at either end, then
// exactly one blank line.
QString pastedText(const QString& reply)
{
    return text::trimmed(reply) + u"\n\n"_s;
}

} // namespace

// What a delivery run fixes when it starts.
struct MailReplySession::Delivery {
    ComposeSnapshot target;
    // True when the user asks again after an attempt that ended as notInserted; it is passed on to
    // the delivery service's recheck.
    bool recheck = false;
    QUuid revision;
    bool direct = false;
    // The account the draft was made under, empty when the composer has no usage timing;
    // allowsDirectDelivery refuses an empty owner.
    std::optional<QString> owner;
    bool userRequested = false;
    // Both the text to paste and the yardstick: runDelivery gives up if m_reply no longer equals
    // it once the draft was read again.
    QString reply;
    std::optional<QString> choice;
};

void MailReplySession::handOver(bool direct, bool userRequested, const std::optional<QString>& owner)
{
    if (m_composeTarget) {
        deliver(direct, userRequested);
        return;
    }
    // With neither a target nor a source message there is no draft to open. Direct delivery stops
    // with a hint, while other requests fall back to the pasteboard.
    if (!m_source) {
        if (direct)
            pauseAutomation(u"Reply ready. Reopen the assistant from the intended Mail draft."_s);
        else
            copyReply();
        return;
    }
    transition({ReplyEvent::mailAwaited});
    startLoadingTask([this, message = *m_source, revision = m_revision, direct, owner,
                      userRequested](CancellationToken token) {
        return prepareComposeTarget(message, revision, direct, owner, userRequested, std::move(token));
    });
}

void MailReplySession::deliver(bool direct, bool userRequested)
{
    assertMainThread();
    // Tested twice below, so it reads the live members each time instead of a stored result.
    const auto canStart = [this] {
        return m_composeTarget && !m_insertionRecovery.requiresInspection() && !m_insertionRecovery.isInserting() &&
               m_services.delivery && m_services.delivery->canInsert() && !m_reply.isEmpty()
               && !m_composer->isGenerating();
    };
    if (!canStart()) {
        if (isDeliveringDirectly())
            pauseAutomation(u"Reply ready. Check the Mail draft before inserting."_s);
        return;
    }
    if (!m_services.delivery->mailInteractionAllowed()) {
        pauseAutomation(u"Reply ready. Return to the intended Mail draft to insert it."_s);
        return;
    }
    if (!confirmReplyUse(direct, userRequested))
        return;
    const std::optional<QString> owner = draftOwner();
    if (direct && !allowsDirectDelivery(owner, userRequested)) {
        pauseAutomation(u"Automatic insertion paused. Your reply is ready below."_s);
        return;
    }
    if (m_reviewedResearch && !m_composer->currentResearch()) {
        pauseAutomation(researchChangedMessage);
        return;
    }
    if (isAutomaticallyDrafting() && !automaticReplyStillAllowed()) {
        pauseAutomation(u"Automatic writing paused. Your reply is ready below."_s);
        return;
    }
    // The gate may have run a modal alert, during which anything can change.
    if (!canStart())
        return;
    const std::optional<ReplyInsertionOutcome>& outcome = m_insertionRecovery.outcome();
    auto delivery = std::make_shared<const Delivery>(Delivery{
        .target = *m_composeTarget,
        .recheck = userRequested && outcome && outcome->kind() == ReplyInsertionOutcome::Kind::notInserted,
        .revision = m_revision,
        .direct = direct,
        .owner = owner,
        .userRequested = userRequested,
        .reply = m_reply,
        .choice = m_pick,
    });
    if (!m_insertionRecovery.begin())
        return;
    transition({ReplyEvent::insertionStarted});
    startLoadingTask([this, delivery](CancellationToken token) { return runDelivery(delivery, std::move(token)); });
}

QCoro::Task<void> MailReplySession::runDelivery(std::shared_ptr<const Delivery> delivery, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    QCoro::Task<MailAnswer> refreshed = refreshTarget(m_services.delivery, delivery->target, delivery->recheck);
    const MailAnswer fresh = co_await std::move(refreshed);
    // ownerGone() comes first because stillCurrent() is a member call and must not run on a
    // destroyed session. A changed revision means this reply belongs to an earlier state, so the
    // run ends without a message.
    if (alive.ownerGone() || !stillCurrent(token, delivery->revision))
        co_return;
    if (!fresh) {
        failDelivery(fresh.error());
        co_return;
    }
    m_composeTarget = *fresh;
    m_insertionRecovery.acceptFreshTarget();
    Q_EMIT changed();

    DraftComposerModel& model = composer();
    // Checks made in deliver are repeated from here on, since research, account and reply can all
    // change during the wait above.
    if (m_reviewedResearch && !model.currentResearch()) {
        failDelivery(researchChangedMessage);
        co_return;
    }
    if (delivery->direct && !allowsDirectDelivery(delivery->owner, delivery->userRequested)) {
        failDelivery(stoppedMessage);
        co_return;
    }
    // allowsDirectDelivery judges m_reply but the paste uses the stored text, so the two must be
    // equal here. One edited character stops the run, and so does a missing verification report.
    if (!model.verificationReport(delivery->reply) || m_reply != delivery->reply) {
        failDelivery(u"The reply or supporting context changed. Review it again before inserting."_s);
        co_return;
    }

    std::optional<ReplyInsertionOutcome> outcome;
    try {
        QCoro::Task<ReplyInsertionOutcome> pasted = m_services.delivery->insert(pastedText(delivery->reply), *fresh);
        outcome = co_await std::move(pasted);
    } catch (const std::exception& error) {
        // Whatever happened in Mail is unknown: it must be inspected.
        outcome = ReplyInsertionOutcome::needsInspection(DraftComposerModel::describe(error));
    }
    // If the session went away or moved on during the paste, the result is dropped: no use, choice
    // or activity is recorded.
    if (alive.ownerGone() || !stillCurrent(token, delivery->revision))
        co_return;
    m_insertionRecovery.finish(*outcome);
    m_insertionMessage = outcome->message();
    const bool inserted = outcome->kind() == ReplyInsertionOutcome::Kind::inserted;
    transition({inserted ? ReplyEvent::insertionSucceeded : ReplyEvent::insertionEnded});
    if (inserted) {
        composer().recordUse(delivery->reply);
        if (delivery->choice)
            composer().recordReplyChoice(*delivery->choice);
        recordActivity(RecentActivityAction::inserted);
        // Receivers of this signal may destroy the session, hence the test before the last
        // transition.
        Q_EMIT replyInserted();
        if (alive.ownerGone())
            co_return;
    }
    transition({ReplyEvent::automationEnded});
}

// Ends a run that stopped before the paste began. Nothing was handed to insert(), so the outcome
// is notInserted rather than needsInspection, and a following submit has the draft read again
// before it generates.
void MailReplySession::failDelivery(const QString& message)
{
    m_insertionRecovery.finish(ReplyInsertionOutcome::notInserted(message));
    advance(ReplyEvent::insertionEnded);
    pauseAutomation(message);
}

void MailReplySession::recordActivity(RecentActivityAction action)
{
    if (m_services.recentActivity)
        m_services.recentActivity->record(action, m_ai.privateAI().mode() == AIMode::privateAI,
                                          m_source ? std::optional<QString>(m_source->subject()) : std::nullopt);
}

// The parameters are taken by value because a suspended coroutine can outlive the caller's
// arguments, and references to them would dangle.
QCoro::Task<void> MailReplySession::prepareComposeTarget(SelectedMailMessage message, QUuid revision, bool direct,
                                                         std::optional<QString> owner, bool userRequested,
                                                         CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    QCoro::Task<MailAnswer> opened = openReplyDraft(m_services.delivery, std::move(message));
    const MailAnswer target = co_await std::move(opened);
    if (alive.ownerGone() || !stillCurrent(token, revision))
        co_return;
    advance(ReplyEvent::loadingEnded);
    if (!target) {
        pauseAutomation(target.error());
        co_return;
    }
    publish(m_composeTarget, std::optional<ComposeSnapshot>(*target));
    // Opening the draft took time, in which the account or the reply's checks may have changed, so
    // direct delivery must qualify again before deliver is entered.
    if (direct && !allowsDirectDelivery(owner, userRequested)) {
        pauseAutomation(stoppedMessage);
        co_return;
    }
    deliver(direct, userRequested);
}

// --- Copying and inspecting --------------------------------------------------------------

bool MailReplySession::writePasteboard(const QString& text)
{
    platform::Pasteboard* pasteboard = m_services.pasteboard.get();
    if (!pasteboard)
        return false;
    pasteboard->clearContents();
    return pasteboard->setString(text);
}

void MailReplySession::recordCopied(const QString& reply)
{
    m_composer->recordUse(reply);
    if (m_pick)
        m_composer->recordReplyChoice(*m_pick);
    recordActivity(RecentActivityAction::copied);
}

void MailReplySession::copyReply()
{
    assertMainThread();
    if (m_composer->isGenerating() || m_reply.isEmpty())
        return;
    notePick();
    // The text the user confirms, should the gate ask.
    const QString reply = m_reply;
    // With both flags false the gate rechecks the reply and may ask the user, except during
    // automatic drafting, when it decides without asking. It also returns false if the session was
    // destroyed meanwhile, so no member may be touched after a refusal.
    if (!confirmReplyUse(false, false))
        return;
    const bool accepted = writePasteboard(reply);
    setCopied(accepted);
    if (accepted)
        recordCopied(reply);
}

// Unlike copyReply this needs a compose target and copies the padded text, as the user may have to
// paste it by hand: "Thanks! " is copied as "Thanks!" followed by two line breaks.
void MailReplySession::copyAndOpenMail()
{
    assertMainThread();
    if (m_composer->isGenerating() || m_reply.isEmpty() || !m_composeTarget)
        return;
    notePick();
    const QString reply = m_reply;
    if (!confirmReplyUse(false, false))
        return;
    const bool accepted = writePasteboard(pastedText(reply));
    setCopied(accepted);
    if (!accepted)
        return;
    recordCopied(reply);
    // The target is tested again because other code can run while confirmReplyUse waits for an
    // answer. If Mail comes forward, no hint is shown.
    if (m_composeTarget && m_services.delivery && m_services.delivery->returnToDraft(*m_composeTarget))
        return;
    // The simulated Mail pastes with Ctrl+V.
    setInsertionMessage(
        u"Reply copied. Bring your Mail draft forward, place the cursor above the signature and press Ctrl+V."_s);
}

void MailReplySession::insertForReview()
{
    assertMainThread();
    if (m_reply.isEmpty() || busy())
        return;
    notePick();
    // Not direct, but asked for by the user: confirmReplyUse then accepts a reply that still has a
    // verification report, without asking.
    requestInsertion(false, true);
}

void MailReplySession::showOriginalDraft()
{
    assertMainThread();
    if (m_composeTarget && m_services.delivery && m_services.delivery->returnToDraft(*m_composeTarget))
        return;
    pauseAutomation(inspectMessage);
}

} // namespace scrivla
