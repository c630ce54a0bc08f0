/*
 * Gives paged sources a default for the whole-period query: after the cancellation check it
 * answers none, which callers must tell apart from an empty list of ids.
 */
#include "MailHistorySource.h"

namespace scrivla {

QCoro::Task<std::optional<std::vector<int>>> PagedMailHistorySource::eligibleMessageIDs(MailFolder, QDateTime,
                                                                                        QDateTime,
                                                                                        CancellationToken token)
{
    token.throwIfCancelled();
    co_return std::nullopt;
}

} // namespace scrivla
