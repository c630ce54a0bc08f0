#pragma once
// What the pre-draft engine knows of one inbox message without its body:
// Mail's identifiers, sender, subject, date received, flags and the
// identifiers of its conversation, with every key derived from them.
//
// The keys are never stored in the envelope: each is computed again on every
// use, so envelopes with equal identifying fields always give equal keys.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace scrivla {

struct InboxEnvelope {
    QString accountID{};
    qint64 id = 0;
    QString internetID{}; // the Message-ID as Mail reports it; may be empty
    QDateTime receivedAt{};
    QString sender{};
    QString subject{};
    bool unread = false;
    bool replied = false;
    bool junk = false;
    QString conversationID{}; // from the headers; empty when none or not read
    bool flagged = false;
    // The Message-IDs this one refers to, in header order; none until the
    // headers have been read (an empty list is another value).
    std::optional<QStringList> relatedMessageIDs{};

    bool operator==(const InboxEnvelope&) const = default;

    // The message key: the digest of the Message-ID when Mail gave one,
    // else of the account, Mail's id and the date received.
    QString key() const;
    // The thread key of the conversation identifier, else of the message key.
    QString conversationKey() const;
    // Every thread key of the message: 1 to 32.
    QSet<QString> threadKeys() const;
    // The thread key of one identifier within one account (trimmed; letter
    // case and angle brackets kept).
    static QString threadKey(const QString& accountID, const QString& identifier);
    // The id under which the service's queue knows this message for `owner`:
    // stable across runs, different per owner.
    QUuid requestID(const QString& owner) const;

    json::Json toJson() const;
    static InboxEnvelope fromJson(const json::Json& value);
};

} // namespace scrivla
