// What reaches the session when a generation ends, a research reply is
// taken over or a prepared pre-draft is offered after a read.

#include "MailReplySession.h"

#include "ScrivlaCore/Policy/ReplyDeliveryPolicy.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

// Returns one entry per suggestion in the same order, empty where the composer has no report. The
// delivery policy answers with an index into this list, so skipping an entry would select the
// wrong text.
QList<std::optional<ReplyVerificationReport>> MailReplySession::reportsFor(const QList<DraftSuggestion>& suggestions) const
{
    QList<std::optional<ReplyVerificationReport>> reports;
    for (const DraftSuggestion& suggestion : suggestions)
        reports.append(m_composer->verificationReport(suggestion.text));
    return reports;
}

// Drops blank suggestions, lets the delivery policy choose one, and then either leaves it for
// review or asks for its insertion. The chosen index counts within the filtered list: if the first
// of three is blank, index 0 means the second one received.
void MailReplySession::receiveSuggestions(const QList<DraftSuggestion>& suggestions)
{
    assertMainThread();
    QList<DraftSuggestion> usable;
    for (const DraftSuggestion& suggestion : suggestions)
        if (!text::isBlank(suggestion.text))
            usable.append(suggestion);
    using ReplyDeliveryPolicy::Trigger;
    const Trigger trigger = !isAutomaticallyDrafting() ? Trigger::user
                            : automaticFromShortcut()   ? Trigger::shortcut
                                                        : Trigger::background;
    const ReplyDeliveryPolicy::Completion completion =
        ReplyDeliveryPolicy::completion(reportsFor(usable), m_insertRepliesAutomatically, trigger);
    advance(completion.insertDirectly ? ReplyEvent::directDeliveryChosen : ReplyEvent::reviewChosen);
    setSuggestions(usable);
    // Covers an empty list too: with no usable suggestion, even index 0 is out of range.
    if (!completion.selectedIndex || *completion.selectedIndex >= usable.size()) {
        setReply({});
        pauseAutomation(u"No readable reply was returned. Try generating again."_s);
        return;
    }
    m_selection.move(*completion.selectedIndex);
    setReply(usable.at(*completion.selectedIndex).text);
    if (!completion.insertDirectly) {
        // Explained only to users who have automatic insertion on, since they would expect the
        // reply to be in the mail already.
        if (m_insertRepliesAutomatically)
            m_insertionMessage = u"Reply ready below. Check the highlighted facts before inserting."_s;
        transition({ReplyEvent::automaticDraftingEnded});
        return;
    }
    // Asked again because conditions may have changed while the reply was generated. The
    // suggestions and the reply are already set, so pausing loses no text.
    if (isAutomaticallyDrafting() && !automaticReplyStillAllowed()) {
        pauseAutomation(u"Automatic writing paused. Your reply is ready below."_s);
        return;
    }
    // The second argument is false only for a draft begun in the background; a draft from the user
    // or the shortcut passes true.
    requestInsertion(true, trigger != Trigger::background);
}

// Ignores a result that is no longer the composer's current research, for instance after another
// one has replaced it.
void MailReplySession::useResearchReply(const ResearchReply& research)
{
    assertMainThread();
    const DraftComposerModel& model = *m_composer;
    if (!model.currentResearch() || model.researchResult() != research)
        return;
    // Replacing the reply now would change the text under a running insertion, an outcome still to
    // be inspected, or a message being loaded.
    if (m_insertionRecovery.requiresInspection() || m_insertionRecovery.isInserting() || loading())
        return;
    transition({m_insertRepliesAutomatically ? ReplyEvent::directDeliveryChosen : ReplyEvent::reviewChosen});
    const DraftSuggestion natural{u"Natural"_s, research.emailText()};
    setSuggestions({natural});
    setReply(natural.text);
    // After the suggestions, whose observer drops it.
    publish(m_reviewedResearch, std::optional<ResearchReply>(research));
    if (m_insertRepliesAutomatically)
        requestInsertion(true, false);
}

// Takes a pre-draft only if it has exactly two suggestions; one or three are ignored and the panel
// stays as the read left it.
void MailReplySession::offerPreparedReply(const SelectedMailMessage& message)
{
    if (!m_services.preparedReplies)
        return;
    const std::optional<QList<DraftSuggestion>> offered = m_services.preparedReplies->preparedReply(message);
    if (!offered || offered->size() != 2)
        return;
    // Before completion() below, because reportsFor looks up the reports by suggestion text.
    m_composer->verifySuggestions(*offered);
    setSuggestions(*offered);
    publish(m_usingPreparedReply, true);
    // Never inserted directly: the user reviews a prepared reply first.
    const ReplyDeliveryPolicy::Completion completion =
        ReplyDeliveryPolicy::completion(reportsFor(*offered), false, ReplyDeliveryPolicy::Trigger::preview);
    // Without a valid index both suggestions are still listed, but none becomes the reply.
    if (completion.selectedIndex && *completion.selectedIndex < offered->size()) {
        m_selection.move(*completion.selectedIndex);
        setReply(offered->at(*completion.selectedIndex).text);
    }
}

} // namespace scrivla
