/*
 * Checks how an inbox message gets the identifiers that tie it to its conversation and to its
 * draft request. The message key feeds the conversation key, the set of thread keys and the
 * request identifier, so a change in its input text changes all of them. The expected digests are
 * rebuilt here by hand from their parts, and the JSON tests make sure that a stored envelope still
 * yields the same key.
 */
#include "ScrivlaCore/PreDraft/InboxAccount.h"
#include "ScrivlaCore/PreDraft/InboxEnvelope.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/TestHelpers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

QDateTime unix(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

InboxEnvelope envelope(QString internetID = {}, QString conversationID = {})
{
    return {.accountID = u"acc-1"_s,
            .id = 7,
            .internetID = std::move(internetID),
            .receivedAt = unix(100'000),
            .sender = u"Ada <ada@example.com>"_s,
            .subject = u"Hello"_s,
            .unread = true,
            .conversationID = std::move(conversationID)};
}

QString sha(const QString& text)
{
    return crypto::sha256Hex(text);
}

} // namespace

TEST(InboxEnvelope, MessageKeyIsTheMessageIDDigestOrTheCompositeOfAccountIdAndDate)
{
    EXPECT_EQ(envelope(u"<a@b>"_s).key(), sha(u"<a@b>"_s));
    EXPECT_EQ(envelope(u"   "_s).key(), sha(u"   "_s)); // white space is not empty

    struct Row {
        qint64 ms;
        QString seconds;
    };
    // Seconds keep at least one decimal and no needless zeros: 100,000 ms gives "100.0" and
    // 100,250 ms gives "100.25". Large values appear in full, without an exponent.
    for (const Row& row : {Row{100'000, u"100.0"_s}, Row{100'250, u"100.25"_s},
                           Row{1'700'000'000'000, u"1700000000.0"_s}, Row{1'700'000'000'001, u"1700000000.001"_s}}) {
        InboxEnvelope value = envelope();
        value.receivedAt = unix(row.ms);
        // The NUL characters keep the parts apart. Joined directly, account "acc-1" with id 7 and
        // account "acc-" with id 17 would both begin "acc-17".
        EXPECT_EQ(value.key(), sha(u"acc-1"_s + QChar(0) + u"7"_s + QChar(0) + row.seconds)) << row.seconds.toStdString();
    }
    InboxEnvelope negative = envelope();
    negative.id = -3;
    EXPECT_EQ(negative.key(), sha(u"acc-1"_s + QChar(0) + u"-3"_s + QChar(0) + u"100.0"_s));
}

TEST(InboxEnvelope, ConversationAndThreadKeys)
{
    const QChar nul(0);
    // One Message-ID in two accounts: one message key, two conversations.
    InboxEnvelope first = envelope(u"<m@x>"_s);
    InboxEnvelope second = first;
    second.accountID = u"acc-2"_s;
    EXPECT_EQ(first.key(), second.key());
    EXPECT_NE(first.conversationKey(), second.conversationKey());
    EXPECT_FALSE(first.threadKeys().intersects(second.threadKeys()));

    // A conversation id of spaces counts and is trimmed to nothing.
    EXPECT_EQ(envelope({}, u"  "_s).conversationKey(), sha(u"acc-1"_s + nul));

    // Nothing to go by: exactly one key, the conversation key.
    InboxEnvelope bare = envelope();
    // Empty related ids add no keys; hashed, they would link unrelated messages of the same
    // account.
    bare.relatedMessageIDs = QStringList{QString(), QString()};
    EXPECT_EQ(bare.threadKeys(), QSet<QString>{bare.conversationKey()});
    EXPECT_EQ(bare.conversationKey(), sha(u"acc-1"_s + nul + bare.key()));

    // 40 related ids: the first 28 count next to the Message-ID and the
    // conversation, plus the two keys of every message.
    InboxEnvelope many = envelope(u"<m@x>"_s, u"<c@x>"_s);
    QStringList related;
    for (int i = 0; i < 40; ++i)
        related << u"<r%1@x>"_s.arg(i);
    many.relatedMessageIDs = related;
    const QSet<QString> keys = many.threadKeys();
    // 28 related ids, the Message-ID and the conversation make 30 keys. The key made from the
    // message key is the 31st.
    EXPECT_EQ(keys.size(), 31); // the conversation key is the thread key of "<c@x>"
    EXPECT_TRUE(keys.contains(InboxEnvelope::threadKey(u"acc-1"_s, u"<r27@x>"_s)));
    EXPECT_FALSE(keys.contains(InboxEnvelope::threadKey(u"acc-1"_s, u"<r28@x>"_s)));
    EXPECT_TRUE(keys.contains(InboxEnvelope::threadKey(u"acc-1"_s, many.key())));
    EXPECT_LE(keys.size(), 32);

    InboxEnvelope repeated = envelope(u"<m@x>"_s);
    repeated.relatedMessageIDs = QStringList{u"<r@x>"_s, u"<r@x>"_s};
    // The Message-ID, the one distinct related id and the message key. With no conversation id,
    // the conversation key equals the last of these.
    EXPECT_EQ(repeated.threadKeys().size(), 3);

    // Trimmed, but letter case and angle brackets kept.
    const QString plain = InboxEnvelope::threadKey(u"a"_s, u"<id@x>"_s);
    EXPECT_EQ(InboxEnvelope::threadKey(u"a"_s, u" <id@x>\n"_s), plain);
    EXPECT_NE(InboxEnvelope::threadKey(u"a"_s, u"<ID@X>"_s), plain);
    EXPECT_NE(InboxEnvelope::threadKey(u"a"_s, u"id@x"_s), plain);
    EXPECT_EQ(plain, sha(u"a"_s + nul + u"<id@x>"_s));
}

TEST(InboxEnvelope, RequestIDIsStableVersion5PerOwner)
{
    const InboxEnvelope value = envelope(u"<m@x>"_s);
    const QString owner = u"f"_s.repeated(64);
    EXPECT_EQ(value.requestID(owner), value.requestID(owner));
    EXPECT_NE(value.requestID(owner), value.requestID(u"e"_s.repeated(64)));

    QByteArray expected = crypto::sha256((u"inbox-predraft-v1"_s + QChar(0) + owner + QChar(0) + value.key()).toUtf8());
    // A UUID holds 16 bytes, so the digest is cut to its first half. The version takes the high
    // four bits of byte 6 and the variant the top two of byte 8, hence the masks below.
    expected.truncate(16);
    const QByteArray bytes = value.requestID(owner).toRfc4122();
    EXPECT_EQ(bytes.first(6), expected.first(6));
    EXPECT_EQ(bytes[6] & 0x0F, expected[6] & 0x0F);
    EXPECT_EQ(bytes[8] & 0x3F, expected[8] & 0x3F);
    EXPECT_EQ(bytes.sliced(9), expected.sliced(9));

    // One identifier could carry the right version and variant bits by chance; 200 different
    // owners make that practically impossible.
    for (int i = 0; i < 200; ++i) {
        const QByteArray id = value.requestID(QString::number(i)).toRfc4122();
        // Without the cast a signed char would be shifted as a negative number and not give 5.
        EXPECT_EQ(quint8(id[6]) >> 4, 0x5) << i;
        EXPECT_EQ(quint8(id[8]) >> 6, 0x2) << i;
    }
}

TEST(InboxEnvelope, JsonKeepsTheKeyAndRequiresEveryKeyButTheRelatedIDs)
{
    InboxEnvelope value = envelope();
    value.receivedAt = unix(1'700'000'000'123);
    // An empty list is written out while an absent one is not, so there is a key to remove below
    // and the two cases stay distinct.
    value.relatedMessageIDs = QStringList{};
    const json::Json written = json::encode(value);
    const auto read = json::decode<InboxEnvelope>(written);
    EXPECT_EQ(read, value);
    EXPECT_EQ(read.key(), value.key());

    json::Json withoutRelated = written;
    withoutRelated.erase("relatedMessageIDs");
    EXPECT_FALSE(json::decode<InboxEnvelope>(withoutRelated).relatedMessageIDs.has_value());
    EXPECT_FALSE(json::encode(json::decode<InboxEnvelope>(withoutRelated)).contains("relatedMessageIDs"));

    for (const auto& [key, unused] : written.items()) {
        if (key == "relatedMessageIDs")
            continue;
        json::Json missing = written;
        missing.erase(key);
        EXPECT_THROW(json::decode<InboxEnvelope>(missing), json::JsonError) << key;
    }
    EXPECT_THROW(json::decode<InboxAccount>(json::Json::parse(R"({"id":"a"})")), json::JsonError);
    EXPECT_EQ(json::decode<InboxAccount>(json::encode(InboxAccount{u"a"_s, u"Work"_s})), (InboxAccount{u"a"_s, u"Work"_s}));
}
