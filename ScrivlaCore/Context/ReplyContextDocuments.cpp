/*
 * Picks the library documents a reply is to use, either by hand or by ranking. documentsForReply
 * hands automatic requests straight to recommendedDocuments, which packs the texts and scope
 * values into one request and takes the document list the engine retrieves. Other requests are
 * settled here by filtering the authorized list. Neither path keeps state between calls.
 */
#include "ReplyContextPlan.h"

#include "ReplyContextPreparer.h"
#include "SmartContextEngine.h"

namespace scrivla {

QList<ReferenceDocument> ReplyContextPlan::documentsForReply(const QString& message, const QString& directions,
                                                             const QList<ReferenceDocument>& authorized,
                                                             const std::set<QUuid>& manualSelection, bool automatic,
                                                             const QString& accountID, const QString& recipient,
                                                             bool isComposeDraft, const Clock& clock,
                                                             const CancellationToken& token)
{
    if (automatic)
        return recommendedDocuments(message, directions, authorized, accountID, recipient, isComposeDraft, clock, token);
    QList<ReferenceDocument> chosen;
    // Walking the authorized list rather than the selection means that a selected id which is not
    // authorized drops out, as does an authorized document that is not available to the account.
    for (const ReferenceDocument& document : authorized)
        if (document.isAvailable(accountID) && manualSelection.contains(document.id))
            chosen.append(document);
    return chosen;
}

QList<ReferenceDocument> ReplyContextPlan::recommendedDocuments(const QString& message, const QString& directions,
                                                                const QList<ReferenceDocument>& authorized,
                                                                const QString& accountID, const QString& recipient,
                                                                bool isComposeDraft, const Clock& clock,
                                                                const CancellationToken& token)
{
    // A fresh engine each time: nothing is reused between calls.
    SmartContextEngine engine(nullptr, nullptr);
    ReplyContextPreparer::Request request(message, directions, authorized, clock);
    request.accountID = accountID;
    request.recipient = recipient;
    request.isComposeDraft = isComposeDraft;
    // An exception ends as an empty list, so the caller cannot tell a failed retrieval from one
    // that found nothing.
    try {
        return engine.retrieve(request, token).documents;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace scrivla
