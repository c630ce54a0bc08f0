/*
 * Derives an inbox message's digests and its JSON form from the envelope's fields. key() names the
 * message itself and threadKey() ties one identifier to one account; conversationKey() and
 * threadKeys() build on both, and requestID() hashes key() together with an owner. The parts of a
 * joined digest have a fixed order and text form, and changing either changes the keys built from
 * them.
 */
#include "InboxEnvelope.h"

#include "InboxPreDraftPolicy.h"

#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <QByteArrayView>

#include <array>
#include <charconv>

namespace scrivla {

namespace {

// Separates the parts of a digest's input, so that account "a" with identifier "bc" and account
// "ab" with identifier "c" hash differently.
constexpr QChar nul = QChar(u'\0');
// Related ids beyond this many candidates add no thread key, so the set stays
// within 32 with the two keys every message has.
constexpr qsizetype candidateLimit = 30;

// Seconds since 1970 in the shortest fixed form that reads back to the same
// double, always with a fraction ("100.0", "100.25"), never an exponent.
QString unixSecondsText(const QDateTime& date)
{
    const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0;
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    // to_chars writes no terminating NUL, so the length comes from its end pointer.
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString InboxEnvelope::key() const
{
    // The Message-ID is digested without the account, so copies of one message in two accounts
    // share this key.
    if (!internetID.isEmpty())
        return InboxPreDraftPolicy::digest(internetID);
    return InboxPreDraftPolicy::digest(accountID + nul + QString::number(id) + nul + unixSecondsText(receivedAt));
}

QString InboxEnvelope::conversationKey() const
{
    return threadKey(accountID, conversationID.isEmpty() ? key() : conversationID);
}

QSet<QString> InboxEnvelope::threadKeys() const
{
    QStringList candidates{internetID, conversationID};
    if (relatedMessageIDs)
        candidates += *relatedMessageIDs;
    QSet<QString> keys;
    qsizetype taken = 0;
    for (const QString& candidate : std::as_const(candidates)) {
        if (candidate.isEmpty())
            continue;
        // Lets 30 non-empty candidates through and stops at the 31st; empty ones are skipped
        // before they count, repeated ones do count.
        if (taken++ == candidateLimit)
            break;
        keys.insert(threadKey(accountID, candidate));
    }
    const QString messageKey = key();
    // Added outside the limit, so a long list of references can't crowd them out. The second one
    // equals conversationKey().
    keys.insert(threadKey(accountID, messageKey));
    keys.insert(threadKey(accountID, conversationID.isEmpty() ? messageKey : conversationID));
    return keys;
}

QString InboxEnvelope::threadKey(const QString& accountID, const QString& identifier)
{
    return InboxPreDraftPolicy::digest(accountID + nul + text::trimmed(identifier));
}

QUuid InboxEnvelope::requestID(const QString& owner) const
{
    QByteArray hash = crypto::sha256((QStringLiteral("inbox-predraft-v1") + nul + owner + nul + key()).toUtf8());
    // A UUID takes 16 of the 32 hash bytes. The masks then set version 5 and the RFC 4122 variant:
    // 0xAB in byte 6 becomes 0x5B, 0xFF in byte 8 becomes 0xBF.
    hash.truncate(16);
    hash[6] = char((quint8(hash[6]) & 0x0F) | 0x50);
    hash[8] = char((quint8(hash[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(QByteArrayView(hash));
}

json::Json InboxEnvelope::toJson() const
{
    return json::ObjectWriter()
        .set("accountID", accountID)
        .set("id", id)
        .set("internetID", internetID)
        .set("receivedAt", receivedAt)
        .set("sender", sender)
        .set("subject", subject)
        .set("unread", unread)
        .set("replied", replied)
        .set("junk", junk)
        .set("conversationID", conversationID)
        .set("flagged", flagged)
        .setOptional("relatedMessageIDs", relatedMessageIDs)
        .take();
}

InboxEnvelope InboxEnvelope::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // Designated initialisers must keep the order in which the struct declares its members.
    return {
        .accountID = reader.required<QString>("accountID"),
        .id = reader.required<qint64>("id"),
        .internetID = reader.required<QString>("internetID"),
        .receivedAt = reader.required<QDateTime>("receivedAt"),
        .sender = reader.required<QString>("sender"),
        .subject = reader.required<QString>("subject"),
        .unread = reader.required<bool>("unread"),
        .replied = reader.required<bool>("replied"),
        .junk = reader.required<bool>("junk"),
        .conversationID = reader.required<QString>("conversationID"),
        .flagged = reader.required<bool>("flagged"),
        .relatedMessageIDs = reader.optional<QStringList>("relatedMessageIDs"),
    };
}

} // namespace scrivla
