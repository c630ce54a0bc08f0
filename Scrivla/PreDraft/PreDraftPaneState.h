#pragma once
// The Pre-Drafts page's own transient state: which dialog, sheet or popover
// is up, the drafts of its text fields and the disclosures. Everything else
// the page shows is read from the stores on each redraw.

#include "ScrivlaCore/PreDraft/InboxAccount.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace scrivla {

struct PreDraftPaneState {
    // The enable confirmation is up.
    bool consent = false;
    // The account search text, as typed.
    QString search;
    // The account whose writing defaults are open in the popover.
    std::optional<InboxAccount> accountOptions;
    // The prepared reply open in the detail sheet.
    std::optional<QUuid> selected;
    // The suggestion shown in the detail: 0 "Natural", 1 "Alternative".
    int choice = 0;
    // The detail editor's text: what "Copy reply" copies.
    QString editedText;
    // The user chose "Custom" in the daily limit picker.
    bool customLimit = false;
    QString limitText;
    // Drafts of the excluded senders and copy signature fields.
    QString exclusions;
    QString defaultSignature;
    bool showAutomationSettings = false;
    bool showProcessingHistory = false;
    // The clear confirmation is up.
    bool confirmClear = false;
    // The user's explicit choice of the accounts card's form; none follows
    // the selection.
    std::optional<bool> showAccounts;
    // The saved-sources sheet of the detail is up.
    bool inspectPreparedContext = false;
};

} // namespace scrivla
