#include "DocumentContext.h"

#include "DocumentError.h"

#include "ScrivlaCore/Support/Text.h"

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
    if (total > maximumCharacters)
        throw DocumentError(DocumentErrorCase::contextTooLong);
    for (const DocumentContext& document : documents)
        if (document.name.isEmpty() || document.name.size() > maximumNameLength || document.text.isEmpty())
            throw DocumentError(DocumentErrorCase::contextTooLong);
}

} // namespace scrivla
