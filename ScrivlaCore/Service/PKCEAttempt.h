#pragma once
// One browser sign-in attempt: the PKCE verifier (S256) and the anti-forgery
// state, both fresh random values, and the reading of the callback URL that
// ends the attempt. Nothing of an attempt is stored; a new sign-in makes a
// new one. The verifier, state and code are secrets: never log them.

#include <QString>

namespace scrivla {

struct PKCEAttempt {
    QString verifier; // 43 characters of the base64url alphabet
    QString state;    // 43 characters of the same alphabet

    bool operator==(const PKCEAttempt&) const = default;

    static constexpr qsizetype maximumCodeBytes = 2'048;

    // Throws ManagedServiceError(unavailable) when the secure random source fails.
    static PKCEAttempt create();

    // Base64url (no padding) of the SHA-256 digest of the verifier.
    QString challenge() const;

    // The authorization code of a callback "com.corvane.mac://auth/callback?…"
    // that carries exactly one "state" equal to this attempt's, no "error" and
    // exactly one "code" of 1 to 2,048 UTF-8 bytes; any other callback throws
    // ManagedServiceError(invalidCallback).
    QString code(const QString& callbackURL) const;
};

} // namespace scrivla
