/*
 * Reduces the panel's separate facts to one status and answers questions about that status. The
 * functions keep no state; replyMailDetection() returns at its first matching test, so the order
 * of its tests is the order of priority.
 */
#include "ReplyMailDetection.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

ReplyMailDetection replyMailDetection(bool loading, bool waitingForDraft, bool hasSource, bool readFailed,
                                      bool permissionRequired)
{
    if (waitingForDraft)
        return ReplyMailDetection::readingDraft;
    if (loading)
        return ReplyMailDetection::findingEmail;
    // Comes before the failed read, so that a panel with both facts set asks for access instead of
    // another email.
    if (permissionRequired)
        return ReplyMailDetection::accessRequired;
    // A failed read wins even when `hasSource` is set, so `ready` needs a source and no failure.
    if (readFailed)
        return ReplyMailDetection::needsEmail;
    if (hasSource)
        return ReplyMailDetection::ready;
    return ReplyMailDetection::needsEmail;
}

QString title(ReplyMailDetection detection, const std::optional<QString>& subject)
{
    switch (detection) {
    case ReplyMailDetection::findingEmail: return u"Finding your email…"_s;
    case ReplyMailDetection::readingDraft: return u"Reading your Mail draft…"_s;
    case ReplyMailDetection::needsEmail: return u"Select an email in Mail"_s;
    case ReplyMailDetection::accessRequired: return u"Mail access needs attention"_s;
    // A missing subject and an empty one both fall back to the fixed title.
    case ReplyMailDetection::ready: return subject && !subject->isEmpty() ? *subject : u"Mail reply"_s;
    }
    return {};
}

bool isSearching(ReplyMailDetection detection)
{
    return detection == ReplyMailDetection::findingEmail || detection == ReplyMailDetection::readingDraft;
}

bool needsAttention(ReplyMailDetection detection)
{
    return detection == ReplyMailDetection::needsEmail || detection == ReplyMailDetection::accessRequired;
}

bool allowsSelectionRetry(bool readFailed, bool hasSource, bool hasComposeTarget, bool hasReply,
                          bool requiresInspection)
{
    // Narrower than `needsEmail`, which also covers a panel where no read has failed and there is
    // simply no source yet.
    return readFailed && !hasSource && !hasComposeTarget && !hasReply && !requiresInspection;
}

} // namespace scrivla
