#pragma once
// The fixed rules of inbox pre-drafts that belong to no stored type: digests,
// the machine-sent header test, a sender's address, eligibility, the day key
// and the directions of every prepared reply.

#include <QDateTime>
#include <QString>

#include <optional>

namespace scrivla {
struct InboxEnvelope;
}

namespace scrivla::InboxPreDraftPolicy {

// The directions given to every prepared reply's generation.
const QString& directions();

// The lower-case hexadecimal SHA-256 of the text's UTF-8 bytes: equal texts,
// and only they, give equal digests.
QString digest(const QString& text);

// The digest of the text without surrounding white space and line breaks.
QString requestDigest(const QString& text);

// The first e-mail address in the text, in lower case.
std::optional<QString> address(const QString& text);

// A header of the raw block marks the message as automatic or bulk mail.
// Lines end at CR LF, CR or LF alike.
bool automated(const QString& headers);

// The message may get a prepared reply: a Mail id, unread, not replied, not
// junk, received in [since, now + 60 s] and at most six hours ago, and a
// sender that names no no-reply or delivery-system address.
bool eligible(const InboxEnvelope& envelope, const QDateTime& since, const QDateTime& now);

// The day key of all daily counting: the UTC date of the moment as
// "yyyy-MM-dd", never the local date.
QString day(const QDateTime& date);

// An owner id as it may name a file and a settings key: exactly 64
// characters, each 0–9 or a–f.
bool isOwner(const QString& text);

} // namespace scrivla::InboxPreDraftPolicy
