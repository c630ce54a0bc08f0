#pragma once
// The name and text of one document given to a generation request.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QList>
#include <QString>

namespace scrivla {

struct ReferenceDocument;

struct DocumentContext {
    QString name;
    QString text;

    DocumentContext() = default;
    // Trims white space and line breaks from both values; the coded form is
    // read as it stands.
    DocumentContext(const QString& documentName, const QString& documentText);

    bool operator==(const DocumentContext&) const = default;

    json::Json toJson() const;
    static DocumentContext fromJson(const json::Json& value);

    static constexpr qsizetype maximumCount = 4;
    static constexpr qsizetype maximumCharacters = 40'000;
    static constexpr qsizetype maximumNameLength = 200;

    // Throws DocumentError(contextTooLong) unless the documents of one request
    // fit its limits.
    static void validate(const QList<DocumentContext>& documents);

    // The session's documents followed by those added whose text it does not
    // hold yet (by content identity); throws DocumentError(contextTooLong)
    // when either list or the result holds more than `maximumCount`.
    static QList<ReferenceDocument> mergeSessionDocuments(const QList<ReferenceDocument>& existing,
                                                          const QList<ReferenceDocument>& adding);
};

} // namespace scrivla
