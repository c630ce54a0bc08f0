/*
 * Holds the rules of a library item: its size limits, the key for comparing texts, the accounts it
 * may serve and its JSON form. Building an item and reading one from JSON both store the values as
 * they come, so the limits hold only where validate() is called as a separate step. The account
 * rules read three optional fields together: a capture kind or the shared flag opens the item to
 * every account, and otherwise the set of account IDs decides.
 */
#include "ReferenceDocument.h"

#include "DocumentError.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <QStringList>

namespace scrivla {

ReferenceDocument::ReferenceDocument(QUuid id, QString name, QString text, QDateTime importedAt, bool usedOCR)
    : id(id), name(std::move(name)), text(std::move(text)), importedAt(std::move(importedAt)), usedOCR(usedOCR)
{
}

void ReferenceDocument::validate() const
{
    // Throwing ends the check at the first broken rule. Sizes count UTF-16 units, so a character
    // outside the BMP counts as two.
    const auto refuse = [] { throw DocumentError(DocumentErrorCase::tooMuchText); };
    if (text::isBlank(name) || name.size() > maximumNameLength)
        refuse();
    if (originalName && originalName->size() > maximumNameLength)
        refuse();
    if (text::isBlank(text) || text.size() > maximumTextLength)
        refuse();
    // An absent set and an empty one both pass here.
    if (allowedAccountIDs) {
        if (qsizetype(allowedAccountIDs->size()) > maximumAccountCount)
            refuse();
        for (const QString& accountID : *allowedAccountIDs)
            if (accountID.isEmpty() || accountID.size() > maximumAccountIDLength)
                refuse();
    }
}

QString ReferenceDocument::contentIdentity() const
{
    // Every white-space and line-break character lies in the BMP, so the
    // text can be split unit by unit.
    const QString composed = text::nfc(text);
    QString identity;
    identity.reserve(composed.size());
    bool pendingSpace = false;
    for (const QChar unit : composed) {
        if (text::isWhitespaceOrNewline(unit.unicode())) {
            // The space is held back until another character follows, and is not noted before the
            // first one. So " a \n b " gives "a b".
            pendingSpace = !identity.isEmpty();
            continue;
        }
        if (pendingSpace)
            identity.append(u' ');
        pendingSpace = false;
        identity.append(unit);
    }
    return identity;
}

bool ReferenceDocument::isAvailable(const QString& accountID) const
{
    // Captures pass before the account is looked at, so even an empty account ID gets them.
    if (captureKind)
        return true;
    // An absent flag and a stored false both fall through to the account set.
    if (sharedAcrossAccounts == true)
        return true;
    if (accountID.isEmpty())
        return false;
    return allowedAccountIDs && allowedAccountIDs->contains(accountID);
}

bool ReferenceDocument::isAssigned() const
{
    // An empty account set counts as unassigned, just like an absent one.
    return captureKind || sharedAcrossAccounts == true || (allowedAccountIDs && !allowedAccountIDs->empty());
}

json::Json ReferenceDocument::toJson() const
{
    std::optional<QStringList> accounts;
    // The set iterates in sorted order, so equal sets are written as equal lists.
    if (allowedAccountIDs)
        accounts = QStringList(allowedAccountIDs->begin(), allowedAccountIDs->end());
    return json::ObjectWriter()
        .set("id", id)
        .set("name", name)
        .setOptional("originalName", originalName)
        .set("text", text)
        .set("importedAt", importedAt)
        .set("usedOCR", usedOCR)
        .setOptional("captureKind", captureKind)
        .setOptional("automaticUse", automaticUse)
        .setOptional("allowedAccountIDs", accounts)
        .setOptional("sharedAcrossAccounts", sharedAcrossAccounts)
        .take();
}

ReferenceDocument ReferenceDocument::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    ReferenceDocument document(reader.required<QUuid>("id"), reader.required<QString>("name"),
                               reader.required<QString>("text"), reader.required<QDateTime>("importedAt"),
                               reader.required<bool>("usedOCR"));
    document.originalName = reader.optional<QString>("originalName");
    document.captureKind = reader.optional<CaptureKind>("captureKind");
    document.automaticUse = reader.optional<bool>("automaticUse");
    if (const auto accounts = reader.optional<QStringList>("allowedAccountIDs"))
        document.allowedAccountIDs = std::set<QString>(accounts->begin(), accounts->end());
    document.sharedAcrossAccounts = reader.optional<bool>("sharedAcrossAccounts");
    return document;
}

} // namespace scrivla
