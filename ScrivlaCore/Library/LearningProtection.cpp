/*
 * Seals and opens byte blocks under one key, and turns texts into keyed digests with that same
 * key. A sealed block is a plain header followed by the cipher's box, and open tests the header
 * before it tries the key. Both digest methods end in keyedDigest, each with its own domain, so
 * the same text gives unrelated values for the two uses.
 */
#include "LearningProtection.h"

#include "Platform/Keychain/Keychain.h"

#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Regex.h"

#include <memory>

namespace scrivla {

QString userMessage(LearningPrivacyErrorCase code)
{
    switch (code) {
    case LearningPrivacyErrorCase::locked:
        return QStringLiteral("Your local encryption key is locked. Choose Unlock to try again. ")
            + LearningPrivacyError::keychainHelp();
    case LearningPrivacyErrorCase::damaged:
        return QStringLiteral("The encrypted writing profile could not be verified. It has not been replaced.");
    case LearningPrivacyErrorCase::noSecretStore: return platform::noSecretStoreMessage();
    }
    // Reached by a value that no case above names; the message is then empty.
    return {};
}

QString LearningPrivacyError::keychainHelp()
{
    // The Secret Service's own unlock prompt asks on Linux; it has no
    // "always allow" choice to point at.
    return QStringLiteral("Your desktop keyring may ask for its password, usually your login password\u2014not "
                          "your Scrivla password. Unlock it when it asks.");
}

namespace {

// Bound to every seal and open and never stored. The document library uses a
// label of its own, so neither kind of file opens as the other.
constexpr char authenticatedLabel[] = "com.corvane.mac.personal-data.1";
static_assert(sizeof(authenticatedLabel) - 1 == 31);

QByteArray label()
{
    return QByteArray::fromRawData(authenticatedLabel, sizeof(authenticatedLabel) - 1);
}

// The first e-mail address in a text. Null when the pattern cannot be compiled.
const Regex* emailPattern()
{
    // Compiled once, on first use. A failure is kept as well, and address then finds nothing for
    // the rest of the run.
    static const std::unique_ptr<Regex> pattern = []() -> std::unique_ptr<Regex> {
        try {
            return std::make_unique<Regex>(
                QStringLiteral(R"([A-Z0-9.!#\$%\&'*+/=?\^_`\{\|\}~\-]+@[A-Z0-9.\-]+\.[A-Z]{2,})"), Regex::caseInsensitive);
        } catch (const RegexError&) {
            return nullptr;
        }
    }();
    return pattern.get();
}

} // namespace

// Refusing a wrong length here means that no object exists with a key the cipher cannot use.
LearningProtection::LearningProtection(const QByteArray& key) : m_key(key)
{
    if (key.size() != crypto::keySize)
        throw LearningPrivacyError(LearningPrivacyErrorCase::locked);
}

const QByteArray& LearningProtection::header()
{
    static const QByteArray value("SCPW2\n");
    return value;
}

QByteArray LearningProtection::seal(const QByteArray& plaintext) const
{
    return header() + crypto::seal(plaintext, m_key, label());
}

QByteArray LearningProtection::open(const QByteArray& sealed) const
{
    if (!sealed.startsWith(header()))
        throw LearningPrivacyError(LearningPrivacyErrorCase::damaged);
    // Only the cipher's own errors become damaged; others pass through unchanged.
    try {
        return crypto::open(sealed.mid(header().size()), m_key, label());
    } catch (const crypto::CryptoError&) {
        throw LearningPrivacyError(LearningPrivacyErrorCase::damaged);
    }
}

std::optional<QString> LearningProtection::address(const QString& text)
{
    const Regex* pattern = emailPattern();
    if (pattern == nullptr)
        return std::nullopt;
    const std::optional<RegexMatch> match = pattern->firstMatch(text);
    if (!match)
        return std::nullopt;
    return match->captured(text).toLower();
}

std::optional<QString> LearningProtection::recipientKey(const QString& text) const
{
    const std::optional<QString> found = address(text);
    if (!found)
        return std::nullopt;
    return keyedDigest(QStringLiteral("recipient-v1"), *found);
}

// The text is used exactly as given, so a different case or an extra space yields another key.
QString LearningProtection::replyChoiceKey(const QString& text) const
{
    return keyedDigest(QStringLiteral("reply-choice-v1"), text);
}

QString LearningProtection::keyedDigest(const QString& domain, const QString& text) const
{
    // The zero character marks where the domain ends; without it, "a" with "bc" and "ab" with "c"
    // would give the same message. The result is 64 hexadecimal digits.
    const QString message = domain + QChar(u'\0') + text;
    return QString::fromLatin1(crypto::hmacSha256(m_key, message.toUtf8()).toHex());
}

} // namespace scrivla
