/*
 * Checks digests, keyed digests, random bytes and sealed boxes. Digests are compared with fixed
 * values, while sealing uses a new random key per test, so it is checked by round trip and by
 * size. A box opens only with the key and label it was sealed with; the failure test starts from
 * one good box and changes one thing at a time.
 */
#include "ScrivlaCore/Support/Crypto.h"

#include <gtest/gtest.h>

using namespace scrivla::crypto;

TEST(Crypto, Sha256IsLowerCaseHex)
{
    EXPECT_EQ(sha256Hex(QByteArray("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(sha256Hex(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // Text is digested as UTF-8.
    EXPECT_EQ(sha256Hex(QStringLiteral("é")), sha256Hex(QByteArray("\xc3\xa9")));
}

TEST(Crypto, HmacSha256MatchesRfc4231)
{
    // RFC 4231, test case 2.
    EXPECT_EQ(hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(Crypto, RandomBytesAreFreshEachCall)
{
    EXPECT_EQ(randomBytes(32).size(), 32);
    EXPECT_NE(randomBytes(32), randomBytes(32));
}

TEST(Crypto, SealedBoxRoundTripInCombinedForm)
{
    const QByteArray key = randomBytes(keySize);
    for (const QByteArray& plaintext : {QByteArray(), QByteArray("x"), QByteArray(100000, 'y')}) {
        const QByteArray box = seal(plaintext, key, "label");
        // The box grows by a fixed amount: one byte of plaintext gives nonceSize + 1 + tagSize,
        // and an empty one still carries nonce and tag.
        EXPECT_EQ(box.size(), nonceSize + plaintext.size() + tagSize);
        EXPECT_EQ(open(box, key, "label"), plaintext);
    }
    // A fresh nonce each time.
    EXPECT_NE(seal("same", key, "label"), seal("same", key, "label"));
}

TEST(Crypto, OpeningFailsOnEveryTamper)
{
    const QByteArray key = randomBytes(keySize);
    const QByteArray box = seal("secret personal data", key, "library");

    // Returning normally counts as a failure too, so a call that wrongly succeeds cannot pass
    // unnoticed.
    const auto expectCode = [](const std::function<void()>& f, CryptoErrorCase code) {
        try {
            f();
            ADD_FAILURE() << "opened";
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), code);
        }
    };
    expectCode([&] { open(box, randomBytes(keySize), "library"); }, CryptoErrorCase::authenticationFailed);
    expectCode([&] { open(box, key, "learning"); }, CryptoErrorCase::authenticationFailed);
    // Leaving the label out does not match a box sealed with one.
    expectCode([&] { open(box, key); }, CryptoErrorCase::authenticationFailed);
    // One flipped bit anywhere: nonce, ciphertext, tag.
    for (qsizetype i : {qsizetype(0), qsizetype(nonceSize), box.size() - 1}) {
        // Each round alters a new copy, so exactly one bit differs from the good box.
        QByteArray altered = box;
        altered[i] = char(altered[i] ^ 0x01);
        expectCode([&] { open(altered, key, "library"); }, CryptoErrorCase::authenticationFailed);
    }
    // Still long enough for a nonce and a tag, so it fails authentication; the next box is one
    // byte below that minimum and is malformed instead.
    expectCode([&] { open(box.left(box.size() - 1), key, "library"); }, CryptoErrorCase::authenticationFailed);
    expectCode([&] { open(box.left(nonceSize + tagSize - 1), key, "library"); }, CryptoErrorCase::malformedBox);
    expectCode([&] { open(box, key.left(16), "library"); }, CryptoErrorCase::invalidKeySize);
    expectCode([&] { seal("x", QByteArray(31, 'k')); }, CryptoErrorCase::invalidKeySize);
}
