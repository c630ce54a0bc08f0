#pragma once
// Prepares the context of one reply: the documents, passages, evidence and
// personalization a generation request may use.

#include "ScrivlaCore/Library/LibraryRetentionPolicy.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"
#include "ScrivlaCore/Support/Clock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <set>

namespace scrivla {

class ReplyContextPreparer {
public:
    // What a caller knows about the reply being prepared. Made with the three
    // main fields; the others start at their defaults and are set one by one.
    struct Request {
        QString message;    // the message answered, or the body of the draft written
        QString directions; // the whole directions, fixed lines included
        QList<ReferenceDocument> documents; // offered library items, in the caller's order
        std::set<QUuid> selection;          // ids picked by hand
        bool automaticDocuments = true;     // may choose documents of its own accord
        QString accountID;                  // the sending account
        bool fullText = false;              // send chosen documents whole
        std::optional<QString> recipientKey;
        QString recipient;
        bool allowExamples = false;
        bool isComposeDraft = false; // the message is the body of a compose window
        bool isNewMessage = false;
        std::optional<LibraryRetentionPolicy> retention;
        QDateTime now;

        // `now` is the clock's time at this moment.
        Request(QString message, QString directions, QList<ReferenceDocument> documents, const Clock& clock);
    };
};

} // namespace scrivla
