#pragma once
// Exactly which saved documents, and which of their passages, one request
// sends, with the notes the retrieval attached to them. A plain value with a
// strict JSON form. Lengths are UTF-16 units unless said otherwise.

#include "TextSet.h"

#include "ScrivlaCore/Library/DocumentContext.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/JsonFwd.h"
#include "ScrivlaCore/Support/Task.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <set>

namespace scrivla {

struct ReplyContextPlan {
    // One document as sent.
    struct Source {
        QUuid id;
        QString name; // after secret removal, untrimmed
        qint64 originalCharacters = 0;
        DocumentContext context;
        bool isPartial = false;
        bool hasMatch = false;
        qint64 redactionCount = 0;

        bool operator==(const Source&) const = default;

        json::Json toJson() const;
        static Source fromJson(const json::Json& value);
    };

    QList<Source> sources;
    QList<QString> verificationNotes;

    bool operator==(const ReplyContextPlan&) const = default;

    static const ReplyContextPlan& empty();

    qint64 originalCharacters() const;
    // The text lengths of `documents()`, each note prefix included.
    qint64 sentCharacters() const;
    qint64 redactionCount() const;
    bool isPartial() const;
    // Some document was cut and none of its passages matched the request.
    bool needsReview() const;
    // What generation receives: with notes, each text behind
    // "[Local retrieval verification: …]".
    QList<DocumentContext> documents() const;
    // Lower-case labels whose numeric values differ between two sources (only
    // the value a label had last is compared), sorted.
    QList<QString> conflictingLabels() const;

    // Every key is required on reading.
    json::Json toJson() const;
    static ReplyContextPlan fromJson(const json::Json& value);

    // The user's own instruction within a request's full directions: the
    // tone and length preamble, fixed directions of requests nobody worded,
    // the new-email prefix and the short-answer wrapping are taken away.
    // Comparisons are exact; nothing is trimmed.
    static QString retrievalDirections(const QString& directions);
    // The new-email prefix: put directly in front of the user's request to
    // form the directions of a new e-mail; ends with a space.
    static const QString& newEmailDirectionPrefix();

    // The folded words of a text (not stop words, at least two characters),
    // their synonyms and the topic concepts of the text.
    static TextSet tokenTerms(const QString& text);
    // Non-empty lines gathered into passages of at most 800 units; a longer
    // line is cut at character boundaries.
    static QStringList splitPassages(const QString& text);
    // One document as sent, from its id, name and context text: secrets are
    // removed from the name and text (and counted); the text goes whole when
    // it fits `budget` (or `fullText`), else its passages most relevant to
    // `queryTerms` go behind the partial-reference note.
    static Source selectPassages(const QUuid& id, const QString& name, const QString& contextText, bool fullText,
                                 qint64 budget, const TextSet& queryTerms);
    // One library item as sent: its context text (a capture's behind the
    // note that it is an old, recognised snapshot) selected as above.
    static Source selectPassages(const ReferenceDocument& document, bool fullText, qint64 budget,
                                 const TextSet& queryTerms);
    // One source per document, in order, each within its share of
    // `characterBudget` (never below 400), chosen for the message and the
    // directions as given; no notes. No documents give `empty()`.
    static ReplyContextPlan build(const QString& message, const QString& directions,
                                  const QList<ReferenceDocument>& documents, bool fullText, qint64 characterBudget);

    // The authorized documents a reply would use: with `automatic`, those a
    // fresh engine without embedding or name tagger ranks best (hand-picked
    // ids are ignored); otherwise the selected ones the account may use, in
    // the order of `authorized`. Any failure, cancellation included, gives
    // none.
    static QList<ReferenceDocument> documentsForReply(const QString& message, const QString& directions,
                                                      const QList<ReferenceDocument>& authorized,
                                                      const std::set<QUuid>& manualSelection, bool automatic,
                                                      const QString& accountID, const QString& recipient,
                                                      bool isComposeDraft, const Clock& clock,
                                                      const CancellationToken& token = CancellationToken());
    static QList<ReferenceDocument> recommendedDocuments(const QString& message, const QString& directions,
                                                         const QList<ReferenceDocument>& authorized,
                                                         const QString& accountID, const QString& recipient,
                                                         bool isComposeDraft, const Clock& clock,
                                                         const CancellationToken& token = CancellationToken());
};

} // namespace scrivla
