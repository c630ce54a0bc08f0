#pragma once
// What the smart context found for one reply request: what was read from the
// request, one evidence record per saved document that backs the reply, the
// issues drafting and verification must respect, the narrowed documents and
// the plan of what is sent. Evidence and issue records are stored with
// prepared inbox replies, so they have a fixed JSON form.

#include "ReplyContextPlan.h"
#include "TextSet.h"

#include "ScrivlaCore/Library/ReferenceDocument.h"
#include "ScrivlaCore/Support/Enum.h"
#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace scrivla {

struct SmartReplyContext {
    // What was read from the request.
    struct Analysis {
        QString accountID;
        QString correspondent;
        TextSet identifiers; // of the query: the message's focus and the user's own directions
        TextSet entities;    // names of the query, plus the identifiers
        TextSet intents;     // concepts of the query's terms
        QList<QString> questions;
        QString conversationDigest; // of the request's message
        QString instructionsDigest; // of the request's directions

        bool operator==(const Analysis&) const = default;
    };

    // One saved document that backs the reply.
    struct Evidence {
        static inline const QString libraryDocumentKind = QStringLiteral("Library document");
        static inline const QString savedCaptureKind = QStringLiteral("Saved capture");

        QUuid id;
        QString kind;
        QDateTime savedAt;
        std::optional<QDateTime> validUntil; // read from the narrowed text
        TextSet accountIDs;
        bool shared = false;
        TextSet exactIdentifiers;
        double relevance = 0;
        QList<QString> signals;
        QString sourceDigest; // of the document as offered, not the narrowed copy
        QString excerpt;      // what was actually sent

        bool operator==(const Evidence&) const = default;

        // "validUntil" is left out when absent; every other key is required.
        // Sets are written sorted.
        json::Json toJson() const;
        static Evidence fromJson(const json::Json& value);
    };

    // A problem that drafting and verification must respect.
    struct Issue {
        enum class Kind { missing, conflict, historical, ambiguous };

        Kind kind = Kind::missing;
        QString detail;
        QList<QUuid> sourceIDs;

        bool operator==(const Issue&) const = default;

        // Every key is required; an unknown kind fails.
        json::Json toJson() const;
        static Issue fromJson(const json::Json& value);
    };

    Analysis analysis;
    QList<Evidence> evidence;      // in rank order
    QList<Issue> issues;           // at most 32, by kind rank
    QList<ReferenceDocument> documents; // the top documents as narrowed, in rank order
    ReplyContextPlan plan;

    bool operator==(const SmartReplyContext&) const = default;
};

QString rawValue(SmartReplyContext::Issue::Kind kind);
std::optional<SmartReplyContext::Issue::Kind> fromRawValue(std::type_identity<SmartReplyContext::Issue::Kind>,
                                                           const QString& raw);
constexpr std::array<SmartReplyContext::Issue::Kind, 4> allCases(std::type_identity<SmartReplyContext::Issue::Kind>)
{
    using K = SmartReplyContext::Issue::Kind;
    return {K::missing, K::conflict, K::historical, K::ambiguous};
}

} // namespace scrivla
