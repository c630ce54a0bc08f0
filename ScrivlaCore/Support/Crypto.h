#pragma once
// Digests, message authentication and sealed boxes (OpenSSL 3).
//
// Sealed boxes use AES-256-GCM in the combined form: 12-byte nonce, then the
// ciphertext, then the 16-byte tag, with optional authenticated data (the
// "label"). Opening never yields data unless the key, the label and every
// byte are right.

#include "Error.h"

#include <QByteArray>
#include <QString>

namespace scrivla::crypto {

enum class CryptoErrorCase {
    invalidKeySize,       // a key that is not 32 bytes
    malformedBox,         // too short to be a sealed box
    authenticationFailed, // wrong key, wrong label or altered data
    internalFailure,      // the crypto library itself failed
};
QString userMessage(CryptoErrorCase code);

class CryptoError : public CaseError<CryptoErrorCase> {
public:
    using CaseError::CaseError;
};

constexpr int keySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

QByteArray sha256(const QByteArray& bytes);
QString sha256Hex(const QByteArray& bytes); // lower-case hexadecimal
QString sha256Hex(const QString& text);     // of the text's UTF-8 bytes
QByteArray hmacSha256(const QByteArray& key, const QByteArray& message);

// Cryptographically secure random bytes; throws internalFailure if none.
QByteArray randomBytes(int count);

QByteArray seal(const QByteArray& plaintext, const QByteArray& key, const QByteArray& authenticatedData = {});
QByteArray open(const QByteArray& combined, const QByteArray& key, const QByteArray& authenticatedData = {});

} // namespace scrivla::crypto
