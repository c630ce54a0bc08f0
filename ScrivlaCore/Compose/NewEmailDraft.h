#pragma once
// A new e-mail written from the user's instructions rather than in answer to a
// message, and the fixed rules around it: the mailto hand-off to Mail, the
// address test, recipient candidates and subject found in the user's
// documents, and the context the drafting model receives in place of a
// message. Pure functions, any thread.

#include "ScrivlaCore/Library/ReferenceDocument.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <set>

namespace scrivla {

struct NewEmailDraft {
    static constexpr qsizetype subjectLimit = 180; // UTF-16 units
    static constexpr qsizetype bodyLimit = 12'000; // UTF-16 units
    static constexpr qsizetype addressLimit = 254; // UTF-8 bytes
    static constexpr qsizetype candidateLimit = 30;
    static constexpr qsizetype subjectSearchLines = 100;
    static constexpr qint64 excerptBudget = 8'000;

    QString recipient;
    QString subject;
    QString body;

    NewEmailDraft() = default;
    // Each value trimmed of white space and line breaks; nothing else.
    NewEmailDraft(const QString& recipient, const QString& subject, const QString& body);

    bool operator==(const NewEmailDraft&) const = default;

    // "mailto:<recipient>?subject=…&body=…" with every byte of the values
    // outside the unreserved set percent-encoded, so no text of the draft can
    // add a header or decode into a line break Mail would act on. None when
    // the draft breaks a hand-off rule.
    std::optional<QUrl> mailURL() const;

    static bool validAddress(const QString& address);
    // Addresses in the documents' texts, in order of occurrence, each once
    // whatever its case (the form found first), without the excluded ones and
    // no-reply senders; at most `candidateLimit`.
    static QStringList recipientCandidates(const QList<ReferenceDocument>& documents,
                                           const std::set<QString>& excluding);
    // The first subject header among each document's first lines, else the
    // first non-blank line of the instructions; "" when there is neither.
    static QString suggestedSubject(const QList<ReferenceDocument>& documents, const QString& problem);
    // Trimmed, without line breaks and NUL characters, cut at a whole
    // character within `subjectLimit` units.
    static QString singleLineSubject(const QString& subject);
    // Each trimmed and lower-cased.
    static QStringList normalizedAddresses(const std::set<QString>& addresses);
    // The text the drafting model answers in place of a message: the header
    // lines and, with documents, an excerpt of the first one.
    static QString context(const QList<ReferenceDocument>& documents, const QString& subject,
                           const QString& recipient, const QString& problem);

    // Put directly in front of the user's request to form the directions of a
    // new e-mail; ends with a space. The context plan owns the text, as it
    // reads the request back out of the directions.
    static const QString& directionPrefix();
};

} // namespace scrivla
