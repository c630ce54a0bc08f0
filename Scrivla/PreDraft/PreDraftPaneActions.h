#pragma once
// What each control of the Pre-Drafts page asks of the pre-draft store: one
// entry per control, with the precondition the page tests and what the page
// does afterwards. The page and its sections change nothing themselves.
// Main thread only.

#include "ScrivlaCore/PreDraft/InboxAccount.h"
#include "ScrivlaCore/PreDraft/InboxPreDraft.h"
#include "ScrivlaCore/PreDraft/PreDraftAccountOptions.h"

#include <QColor>

namespace scrivla {

class InboxPreDraftView;
enum class PreDraftActivity;

// The header's colour for the store's state: coral for an error, lavender
// while paused, teal while active or processing.
QColor statusColor(PreDraftActivity activity);

class PreDraftPaneActions {
public:
    explicit PreDraftPaneActions(InboxPreDraftView& pane) : m_pane(pane) {}

    // "Enable Pre-Drafts" in the enable confirmation.
    void enablePreDrafts();
    // "Unlock settings & choose inboxes" and "Refresh Accounts": Mail's
    // accounts and the owner's state read as the store's operation; nothing
    // while signed out.
    void unlockSettings();
    void refreshAccounts();
    void retry();
    // The account options popover's "Apply"; closes the popover.
    void applyAccountOptions(const InboxAccount& account, const PreDraftAccountOptions& options);
    void setNotifications(bool on);
    // The copy signature's "Save": the field's text at this moment.
    void saveDefaultSignature();
    // "Clear replies" in the clear confirmation.
    void clearReplies();
    // A queue row: the detail opens only once the store confirms the reply
    // still applies.
    void openReply(const InboxPreDraft& reply);
    // The detail sheet went away.
    void finishEditing();
    // "Copy reply": the text as it is at the press.
    void copyReply(const InboxPreDraft& reply, const QString& text);
    void openInMail(const InboxPreDraft& reply);

private:
    InboxPreDraftView& m_pane;
};

} // namespace scrivla
