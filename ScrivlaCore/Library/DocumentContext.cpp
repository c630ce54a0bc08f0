/*
 * Holds the name and text of documents for a generation request, moves them to and from JSON,
 * checks a request's list against its limits and merges new documents into a session. Nothing is
 * shortened to fit: validate and mergeSessionDocuments throw the same error case for whichever
 * limit is broken.
 */
#include "DocumentContext.h"

#include "DocumentError.h"
#include "ReferenceDocument.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <QSet>

namespace scrivla {

DocumentContext::DocumentContext(const QString& documentName, const QString& documentText)
    : name(text::trimmed(documentName)), text(text::trimmed(documentText))
{
}

json::Json DocumentContext::toJson() const
{
    return json::ObjectWriter().set("name", name).set("text", text).take();
}

DocumentContext DocumentContext::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // Filled member by member, because the constructor with two values would trim them.
    DocumentContext document;
    document.name = reader.required<QString>("name");
    document.text = reader.required<QString>("text");
    return document;
}

void DocumentContext::validate(const QList<DocumentContext>& documents)
{
    if (documents.size() > maximumCount)
        throw DocumentError(DocumentErrorCase::contextTooLong);
    qsizetype total = 0;
    for (const DocumentContext& document : documents)
        total += document.text.size();
    // Four documents of 10,000 UTF-16 units reach the limit exactly and pass; one unit more fails.
    if (total > maximumCharacters)
        throw DocumentError(DocumentErrorCase::contextTooLong);
    for (const DocumentContext& document : documents)
        if (document.name.isEmpty() || document.name.size() > maximumNameLength || document.text.isEmpty())
            throw DocumentError(DocumentErrorCase::contextTooLong);
}

QList<ReferenceDocument> DocumentContext::mergeSessionDocuments(const QList<ReferenceDocument>& existing,
                                                                 const QList<ReferenceDocument>& adding)
{
    if (existing.size() > maximumCount || adding.size() > maximumCount)
        throw DocumentError(DocumentErrorCase::contextTooLong);
    QSet<QString> identities;
    for (const ReferenceDocument& document : existing)
        identities.insert(document.contentIdentity());
    // Existing documents are taken over as they are, in their order, even if two of them share an
    // identity.
    QList<ReferenceDocument> result = existing;
    for (const ReferenceDocument& document : adding) {
        const QString identity = document.contentIdentity();
        if (identities.contains(identity))
            continue;
        // Recorded at once, so that a second copy within `adding` is skipped too.
        identities.insert(identity);
        result.append(document);
    }
    // Counted after duplicates are gone: three existing and two added, one of them already held,
    // give four and pass.
    if (result.size() > maximumCount)
        throw DocumentError(DocumentErrorCase::contextTooLong);
    return result;
}

} // namespace scrivla
