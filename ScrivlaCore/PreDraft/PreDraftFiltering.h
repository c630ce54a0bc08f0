#pragma once
// The work order of the pre-draft queue, the skip reason in the user's words
// and the rule priority of a message from its body. Pure; the caller gives
// the time.

#include "InboxEnvelope.h"
#include "InboxQueuedMessage.h"
#include "PreDraftAutomationSettings.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace scrivla::PreDraftFiltering {

// One message per linked conversation (the one received last; the larger
// Mail id at the same instant), then by priority, earlier date and message
// key.
QList<InboxQueuedMessage> ordered(const QList<InboxQueuedMessage>& messages);

// The explanation of the rule that would skip the message; none when the
// rules would prepare it or leave it for review.
std::optional<QString> skipReason(const InboxEnvelope& envelope, const QString& headers, const QString& body,
                                  const PreDraftAutomationSettings& settings);

// The rules' scores of the body alone (no headers, default settings), plus
// one point per ten minutes waited (0–36) and 100 when flagged.
qint64 priority(const InboxEnvelope& envelope, const QString& body, const QDateTime& now);

} // namespace scrivla::PreDraftFiltering
