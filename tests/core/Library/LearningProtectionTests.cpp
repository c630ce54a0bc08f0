/*
 * Checks how LearningProtection seals data into a header and an encrypted box, refuses altered or
 * foreign bytes, and turns addresses and reply texts into keyed digests. Digests are worked out a
 * second time with the crypto functions and the same key, and a sealed box is opened without the
 * class, so a change to the stored form shows up here. Failures are compared with two fixed
 * errors: locked for a key of the wrong length, damaged for bytes that do not verify.
 */
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;

namespace {

// Random on each run, so no expected digest can be written as a literal; hmacHex() works it out
// anew.
const QByteArray key = crypto::randomBytes(32);
// The label is part of the stored format: files sealed under another one
// would no longer open.
const QByteArray storedLabel("com.corvane.mac.personal-data.1");

const LearningPrivacyError locked(LearningPrivacyErrorCase::locked);
const LearningPrivacyError damaged(LearningPrivacyErrorCase::damaged);

std::optional<LearningPrivacyError> failure(const std::function<void()>& action)
{
    return test::errorThrown<LearningPrivacyError>(action);
}

QString hmacHex(const QString& message)
{
    return QString::fromLatin1(crypto::hmacSha256(key, message.toUtf8()).toHex());
}

TEST(LearningProtection, SealsIntoHeaderAndCombinedBox)
{
    const LearningProtection protection(key);
    EXPECT_EQ(LearningProtection::header(), QByteArray::fromHex("53435057320a"));

    const QByteArray empty = protection.seal({});
    // The 6 header bytes and the 28 that a box adds make 34, so the 15 bytes of JSON below come to
    // 49.
    EXPECT_EQ(empty.size(), 34);
    EXPECT_TRUE(empty.startsWith(LearningProtection::header()));
    EXPECT_EQ(protection.open(empty), QByteArray());

    const QByteArray json(R"({"profiles":[]})");
    const QByteArray first = protection.seal(json);
    const QByteArray second = protection.seal(json);
    EXPECT_EQ(first.size(), json.size() + 34);
    EXPECT_NE(first, second); // a fresh nonce each time
    EXPECT_EQ(protection.open(first), json);
    EXPECT_EQ(protection.open(second), json);
    // After the header: the standard combined box under the fixed label.
    EXPECT_EQ(storedLabel.size(), 31);
    // Opening the box without the class catches a changed label or header length even when seal
    // and open still agree with each other.
    EXPECT_EQ(crypto::open(first.mid(6), key, storedLabel), json);
}

TEST(LearningProtection, OpensNothingButItsOwnFormUnderItsKey)
{
    const LearningProtection protection(key);
    const QByteArray plaintext("{\"a\":1}");
    const QByteArray sealed = protection.seal(plaintext);

    // The 27 bytes after the header are one short of the 28 a box adds to its text, so they cannot
    // hold even an empty one.
    std::vector<std::pair<const char*, QByteArray>> cases = {
        {"last byte removed", sealed.chopped(1)},
        {"plain JSON", plaintext},
        {"shorter than the header", QByteArray("SCPW")},
        {"header and less than a box", LearningProtection::header() + QByteArray(27, 'x')},
        {"another label", LearningProtection::header() + crypto::seal(plaintext, key, "com.corvane.mac.personal-data.2")},
        {"no label", LearningProtection::header() + crypto::seal(plaintext, key)},
    };
    // The plaintext has 7 bytes, so sealed has 41, and each is altered in turn: offsets 0 to 5 hit
    // the header, 6 to 40 the box.
    for (qsizetype offset = 0; offset < sealed.size(); ++offset) {
        QByteArray altered = sealed;
        altered[offset] = char(altered[offset] ^ 0x01);
        cases.emplace_back("one byte changed", altered);
    }
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(failure([&] { protection.open(bytes); }), damaged) << name;
    }

    // A key of the right length that does not fit gives damaged, not locked.
    const LearningProtection other(crypto::randomBytes(32));
    EXPECT_EQ(failure([&] { other.open(sealed); }), damaged);
}

TEST(LearningProtection, TakesOnlyA32ByteKey)
{
    for (const int size : {0, 16, 31, 33}) {
        EXPECT_EQ(failure([&] { LearningProtection(QByteArray(size, 'k')); }), locked) << size;
    }
}

TEST(LearningProtection, FindsTheFirstAddress)
{
    const struct {
        QString text;
        std::optional<QString> address;
    } cases[] = {
        {QStringLiteral("Anna Berg <Anna.Berg@Example.COM>, other@example.org"), QStringLiteral("anna.berg@example.com")},
        {QStringLiteral("to: first.o'neil+tag@mail.server.co.uk;"), QStringLiteral("first.o'neil+tag@mail.server.co.uk")},
        {QStringLiteral("{odd}!`#$%&*/=?^_|~-x@Host-1.Example"), QStringLiteral("{odd}!`#$%&*/=?^_|~-x@host-1.example")},
        {QStringLiteral("x@host.c, then y@z.de"), QStringLiteral("y@z.de")},
        {QStringLiteral("a@b.c"), std::nullopt},
        {QStringLiteral("no address here"), std::nullopt},
    };
    for (const auto& item : cases)
        EXPECT_EQ(LearningProtection::address(item.text), item.address) << item.text.toStdString();
}

TEST(LearningProtection, RecipientKeyIsTheKeyedDigestOfTheFirstAddress)
{
    const LearningProtection protection(key);
    // The digest input is a purpose prefix, a zero byte and the lower-case address, so the display
    // name and capitals do not change the key.
    const std::optional<QString> expected =
        hmacHex(QStringLiteral("recipient-v1") + QChar(u'\0') + QStringLiteral("anna.berg@example.com"));
    EXPECT_EQ(protection.recipientKey(QStringLiteral("Anna Berg <Anna.Berg@EXAMPLE.com>, Bo <bo@example.com>")), expected);
    EXPECT_EQ(protection.recipientKey(QStringLiteral("anna.berg@example.com")), expected);
    EXPECT_EQ(protection.recipientKey(QStringLiteral("Anna Berg")), std::nullopt);
    EXPECT_EQ(protection.recipientKey(QStringLiteral("anna@example.c")), std::nullopt);
    // Another Mac's key gives another pseudonym.
    EXPECT_NE(LearningProtection(crypto::randomBytes(32)).recipientKey(QStringLiteral("anna.berg@example.com")), expected);
}

TEST(LearningProtection, ReplyChoiceKeyKeepsTheTextAsItIs)
{
    const LearningProtection protection(key);
    // Unlike an address, this text is neither trimmed nor put in lower case, so its spaces and
    // capitals count. The 32 digest bytes give 64 hex digits.
    const QString situation = QStringLiteral("  Thanks — Reply ");
    const QString choice = protection.replyChoiceKey(situation);
    EXPECT_EQ(choice, hmacHex(QStringLiteral("reply-choice-v1") + QChar(u'\0') + situation));
    EXPECT_EQ(choice, protection.replyChoiceKey(situation));
    EXPECT_NE(choice, protection.replyChoiceKey(situation.toLower()));
    EXPECT_EQ(choice.size(), 64);
    EXPECT_TRUE(std::all_of(choice.begin(), choice.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    }));
}

TEST(LearningProtection, ErrorMessages)
{
    // The help text is joined to the locked message; the damaged message comes without it.
    const QString help = QStringLiteral("Your desktop keyring may ask for its password, usually your login "
                                        "password\u2014not your Scrivla password. Unlock it when it asks.");
    EXPECT_EQ(LearningPrivacyError::keychainHelp(), help);
    EXPECT_EQ(locked.message(),
              QStringLiteral("Your local encryption key is locked. Choose Unlock to try again. ") + help);
    EXPECT_EQ(damaged.message(),
              QStringLiteral("The encrypted writing profile could not be verified. It has not been replaced."));
}

} // namespace
