// Insertion requests: eligibility, the verification gate and whether a
// reply may go to Mail without review.

#include "MailReplySession.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Policy/ReplyDeliveryPolicy.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QPointer>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString reviewChecksMessage = u"Review this reply’s factual checks before inserting."_s;

} // namespace

std::optional<QString> MailReplySession::draftOwner() const
{
    const std::optional<DraftUsageTiming>& timing = m_composer->usageTiming();
    return timing ? std::optional<QString>(timing->ownerID) : std::nullopt;
}

bool MailReplySession::effectiveUserRequest(bool userRequested) const
{
    // An automatic draft of an automatic opening runs unattended.
    return userRequested && m_phase.automation != ReplyPhase::Automation::background;
}

void MailReplySession::insertChosenReply()
{
    assertMainThread();
    if (busy())
        return;
    if (m_suggestions.isEmpty()) {
        setIntent(QuickReplyIntent::automatic);
        submit(std::nullopt, false);
        return;
    }
    if (m_insertionRecovery.requiresInspection() || pasteSucceeded())
        return;
    if (m_reply.isEmpty())
        setReply(m_suggestions.at(m_selection.index()).text);
    notePick();
    // The user may have edited it.
    m_composer->recheckEditedReply(m_reply);
    requestInsertion(m_insertRepliesAutomatically, true);
}

void MailReplySession::requestInsertion(bool direct, bool userRequested)
{
    assertMainThread();
    const bool tooLong = m_reply.size() > insertionLimit;
    if (m_reply.isEmpty() || tooLong || busy() || m_insertionRecovery.requiresInspection()) {
        if (!isAutomaticallyDrafting() && !isDeliveringDirectly())
            return;
        // Automatic work comes back here once the busy step is over.
        if (busy())
            return;
        if (tooLong)
            pauseAutomation(u"Shorten this reply before inserting it."_s);
        else if (const std::optional<QString> blocked = m_insertionRecovery.blockedMessage())
            pauseAutomation(*blocked);
        else
            pauseAutomation(u"Automatic insertion paused. Check the Mail draft and try again."_s);
        return;
    }
    const std::optional<QString> owner = draftOwner();
    if (direct) {
        if (!allowsDirectDelivery(owner, userRequested)) {
            pauseAutomation(m_composer->isVerifiedReady(m_reply)
                                ? u"Reply ready. Return to the intended Mail draft to insert it."_s
                                : reviewChecksMessage);
            return;
        }
        transition({ReplyEvent::directDeliveryChosen});
    }
    handOver(direct, userRequested, owner);
}

bool MailReplySession::confirmReplyUse(bool direct, bool userRequested)
{
    assertMainThread();
    if (userRequested && !direct) {
        m_composer->recheckEditedReply(m_reply);
        if (!m_composer->verificationReport(m_reply)) {
            pauseAutomation(u"The reply context changed. Recheck your Mail draft before using it."_s);
            return false;
        }
        // The user's own request stands for the confirmation.
        return true;
    }
    if (direct || (!userRequested && isAutomaticallyDrafting())) {
        if (!ReplyDeliveryPolicy::allowsDirectInsertion(m_composer->verificationReport(m_reply),
                                                        effectiveUserRequest(userRequested))) {
            pauseAutomation(reviewChecksMessage);
            return false;
        }
        return true;
    }
    const ReplyVerificationReport report = m_composer->recheckEditedReply(m_reply);
    if (report.state() == ReplyVerificationReport::State::ready)
        return true;
    // The confirmation waits for the user: the panel and this session can
    // be retired meanwhile, and then the use must not go on.
    const QPointer<MailReplySession> alive(this);
    const bool confirmed = m_services.delivery && m_services.delivery->confirmUse(report);
    return alive && confirmed;
}

bool MailReplySession::allowsDirectDelivery(const std::optional<QString>& owner, bool userRequested) const
{
    const std::optional<ReplyVerificationReport> report = m_composer->verificationReport(m_reply);
    if (!report)
        return false;
    if (!effectiveUserRequest(userRequested) && report->state() != ReplyVerificationReport::State::ready)
        return false;
    if (!m_insertRepliesAutomatically || !owner)
        return false;
    // A draft made for another account never goes in without review.
    if (signedInOwner() != owner)
        return false;
    return !m_services.delivery || m_services.delivery->mailInteractionAllowed();
}

} // namespace scrivla
