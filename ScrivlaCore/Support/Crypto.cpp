/*
 * Wraps OpenSSL's digests, HMAC, random generator and AES-256-GCM in functions that work on byte
 * arrays. seal() draws a nonce from randomBytes() and writes nonce, ciphertext and tag into one
 * array; open() cuts that array apart at the same offsets and returns the plaintext only after the
 * tag has matched. Library calls go through check(), so a failure reaches the caller as a
 * CryptoError and not as a return code.
 */
#include "Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace scrivla::crypto {

QString userMessage(CryptoErrorCase code)
{
    switch (code) {
    case CryptoErrorCase::invalidKeySize: return QStringLiteral("The encryption key is not valid.");
    case CryptoErrorCase::malformedBox: return QStringLiteral("The encrypted data is damaged.");
    case CryptoErrorCase::authenticationFailed:
        return QStringLiteral("The encrypted data could not be opened. It was damaged or sealed with another key.");
    case CryptoErrorCase::internalFailure: return QStringLiteral("Encryption is not available right now.");
    }
    return {};
}

namespace {
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

// Turns a failed OpenSSL call into internalFailure. open() tests its final call by hand, since a
// failure there means a tag mismatch and not a library fault.
void check(bool ok)
{
    if (!ok)
        throw CryptoError(CryptoErrorCase::internalFailure);
}
} // namespace

QByteArray sha256(const QByteArray& data)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    check(EVP_Digest(data.constData(), size_t(data.size()), bytes(digest), &length, EVP_sha256(), nullptr) == 1);
    return digest;
}

QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

QString sha256Hex(const QString& text)
{
    return sha256Hex(text.toUtf8());
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message)
{
    QByteArray mac(32, Qt::Uninitialized);
    unsigned int length = 0;
    check(HMAC(EVP_sha256(), key.constData(), int(key.size()), bytes(message), size_t(message.size()), bytes(mac), &length)
          != nullptr);
    return mac;
}

QByteArray randomBytes(int count)
{
    QByteArray result(count, Qt::Uninitialized);
    // Asking for no bytes succeeds without touching the generator.
    check(count == 0 || RAND_bytes(bytes(result), count) == 1);
    return result;
}

QByteArray seal(const QByteArray& plaintext, const QByteArray& key, const QByteArray& authenticatedData)
{
    if (key.size() != keySize)
        throw CryptoError(CryptoErrorCase::invalidKeySize);
    // Each box gets a new nonce: under GCM, reusing one with the same key exposes relations
    // between plaintexts and permits forged tags.
    const QByteArray nonce = randomBytes(nonceSize);
    CipherContext context(EVP_CIPHER_CTX_new());
    check(context != nullptr);
    // The cipher is chosen first and the key and nonce are given last, because the nonce length
    // has to be set in between.
    check(EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1);
    check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1);
    check(EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1);
    int length = 0;
    // A null output pointer marks the input as authenticated data: it enters the tag but is not
    // stored in the box, so open() needs the same bytes again.
    if (!authenticatedData.isEmpty())
        check(EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(authenticatedData), int(authenticatedData.size())) == 1);

    // A 5-byte plaintext makes 12 + 5 + 16 = 33 bytes: the ciphertext starts at offset 12 and the
    // tag at offset 17.
    QByteArray combined(nonceSize + plaintext.size() + tagSize, Qt::Uninitialized);
    std::copy(nonce.begin(), nonce.end(), combined.begin());
    unsigned char* out = bytes(combined) + nonceSize;
    int written = 0;
    if (!plaintext.isEmpty()) {
        check(EVP_EncryptUpdate(context.get(), out, &length, bytes(plaintext), int(plaintext.size())) == 1);
        written = length;
    }
    // GCM has no padding, so this adds no bytes; it completes the tag, which can be read only
    // afterwards.
    check(EVP_EncryptFinal_ex(context.get(), out + written, &length) == 1);
    written += length;
    check(written == plaintext.size());
    check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, out + written) == 1);
    return combined;
}

QByteArray open(const QByteArray& combined, const QByteArray& key, const QByteArray& authenticatedData)
{
    if (key.size() != keySize)
        throw CryptoError(CryptoErrorCase::invalidKeySize);
    // The smallest box is 28 bytes and holds an empty plaintext; its tag is still checked below.
    if (combined.size() < nonceSize + tagSize)
        throw CryptoError(CryptoErrorCase::malformedBox);
    const qsizetype cipherSize = combined.size() - nonceSize - tagSize;
    const unsigned char* nonce = bytes(combined);
    const unsigned char* cipher = nonce + nonceSize;
    QByteArray tag = combined.right(tagSize);

    CipherContext context(EVP_CIPHER_CTX_new());
    check(context != nullptr);
    check(EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1);
    check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1);
    check(EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), nonce) == 1);
    int length = 0;
    if (!authenticatedData.isEmpty())
        check(EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(authenticatedData), int(authenticatedData.size())) == 1);
    QByteArray plaintext(cipherSize, Qt::Uninitialized);
    int written = 0;
    if (cipherSize > 0) {
        check(EVP_DecryptUpdate(context.get(), bytes(plaintext), &length, cipher, int(cipherSize)) == 1);
        written = length;
    }
    // The expected tag has to be in place before the final call, which compares it with the
    // computed one.
    check(EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, bytes(tag)) == 1);
    if (EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &length) != 1) {
        // Never hand out unauthenticated plaintext.
        plaintext.fill('\0');
        throw CryptoError(CryptoErrorCase::authenticationFailed);
    }
    return plaintext;
}

} // namespace scrivla::crypto

