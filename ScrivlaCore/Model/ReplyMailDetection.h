#pragma once
// The status of the reply panel while it looks for the mail to answer.

#include <QString>

#include <optional>

namespace scrivla {

enum class ReplyMailDetection {
    findingEmail,
    readingDraft,
    needsEmail,
    accessRequired,
    ready,
};

// The status for the panel's current facts; waiting for the draft wins over
// loading, loading over a missing permission, and so on.
ReplyMailDetection replyMailDetection(bool loading, bool waitingForDraft, bool hasSource, bool readFailed,
                                      bool permissionRequired);

// What the panel shows; `ready` shows the subject when there is one.
QString title(ReplyMailDetection detection, const std::optional<QString>& subject);

bool isSearching(ReplyMailDetection detection);
bool needsAttention(ReplyMailDetection detection);

// Whether the panel may offer to read the selected mail again: only after a
// failed read with nothing else to work from.
bool allowsSelectionRetry(bool readFailed, bool hasSource, bool hasComposeTarget, bool hasReply,
                          bool requiresInspection);

} // namespace scrivla
