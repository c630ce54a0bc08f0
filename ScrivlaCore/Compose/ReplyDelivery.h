#pragma once
// What a quick reply asks of Mail and of the program around it to get its
// reply into the draft: reading the draft again, having Mail open a reply,
// pasting, returning to the draft after a copy, and the two permissions
// that decide whether it may work unattended. Main thread.
//
// The reply session holds one without owning it; the program's one lives as
// long as every session. Each task runs on the main thread.

#include "ComposeSnapshot.h"
#include "ReplyInsertionOutcome.h"
#include "SelectedMailMessage.h"

#include "ScrivlaCore/Context/ReplyVerificationReport.h"
#include "ScrivlaCore/Model/DraftSuggestion.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace scrivla {

class ReplyDelivery {
public:
    virtual ~ReplyDelivery() = default;

    // Brings the draft of `target` forward and reads it again (`recheck`: the
    // user asked again after a refused insertion); the fresh snapshot. Throws
    // `InsertionRefusal` or `ComposeReadiness::Failure` when the draft can no
    // longer be used.
    virtual QCoro::Task<ComposeSnapshot> recheck(ComposeSnapshot target, bool recheck) = 0;
    // Has Mail open a reply to `message` and waits until its draft can take
    // a paste; its snapshot.
    virtual QCoro::Task<ComposeSnapshot> openReply(SelectedMailMessage message) = 0;
    // The program has a way to paste into Mail's drafts at all (a pasteboard
    // to paste from); without one no insertion starts.
    virtual bool canInsert() const = 0;
    // Pastes `text` once into the draft of `target`; every result, a refusal
    // included, is an outcome.
    virtual QCoro::Task<ReplyInsertionOutcome> insert(QString text, ComposeSnapshot target) = 0;
    // Brings the draft of `target` forward after a copy; false, changing
    // nothing, when it cannot be raised.
    virtual bool returnToDraft(const ComposeSnapshot& target) = 0;

    // Mail or this program is in front (not another application).
    virtual bool mailInteractionAllowed() const = 0;
    // A reply may be drafted, and inserted, without the user asking.
    virtual bool automaticReplyAllowed(bool fromShortcut) const = 0;
    // Asks the user whether to use a reply whose check needs review; true
    // to use it. May run a modal alert.
    virtual bool confirmUse(const ReplyVerificationReport& report) = 0;
};

// Replies prepared earlier for a message (inbox pre-drafts).
class PreparedReplySource {
public:
    virtual ~PreparedReplySource() = default;
    // The two suggestions prepared for `message`, if any.
    virtual std::optional<QList<DraftSuggestion>> preparedReply(const SelectedMailMessage& message) const = 0;
};

} // namespace scrivla
