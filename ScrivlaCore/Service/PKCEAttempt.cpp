/*
 * Makes the two random secrets of a browser sign-in and takes the authorization code out of the
 * callback URL that ends it. create() draws verifier and state; challenge() hashes the verifier,
 * and code() returns a code only from a callback with the right address and this attempt's state.
 * Both must be called on the attempt that began the sign-in, because another one holds different
 * values. Each refused callback gives the same error, so a caller cannot tell which check failed.
 */
#include "PKCEAttempt.h"

#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/UrlComponents.h"

#include <optional>

namespace scrivla {

namespace {

using C = ManagedServiceErrorCase;

// 32 bytes become 43 characters: the first 30 give 40, and the last two give 3 once the "=" is
// omitted.
constexpr int randomTokenBytes = 32;

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomToken()
{
    try {
        return base64Url(crypto::randomBytes(randomTokenBytes));
    } catch (const crypto::CryptoError&) {
        throw ManagedServiceError(C::unavailable);
    }
}

// The value of the one item named `name`, when there is exactly one and it
// has a value.
std::optional<QString> singleValue(const std::vector<UrlQueryItem>& items, const QString& name)
{
    std::optional<QString> found;
    int count = 0;
    for (const UrlQueryItem& item : items) {
        if (item.name == name) {
            ++count;
            found = item.value;
        }
    }
    if (count != 1)
        return std::nullopt;
    return found;
}

bool isAcceptedCallback(const UrlComponents& url)
{
    // An absent scheme or host is an empty optional and equals no text, so it is refused here too.
    return url.scheme == BundleInfo::bundleIdentifier && url.host == QStringLiteral("auth")
        && url.percentEncodedPath == QStringLiteral("/callback") && !url.user
        && !url.password && !url.port && !url.fragment;
}

} // namespace

PKCEAttempt PKCEAttempt::create()
{
    QString verifier = randomToken();
    QString state = randomToken();
    return {std::move(verifier), std::move(state)};
}

QString PKCEAttempt::challenge() const
{
    return base64Url(crypto::sha256(verifier.toUtf8()));
}

QString PKCEAttempt::code(const QString& callbackURL) const
{
    const auto url = UrlComponents::parse(callbackURL);
    if (!url || !isAcceptedCallback(*url))
        throw ManagedServiceError(C::invalidCallback);

    const std::vector<UrlQueryItem> items = url->queryItems();
    // A missing or repeated state yields nullopt, which differs from any string, so this one
    // comparison also covers those cases.
    if (singleValue(items, QStringLiteral("state")) != state)
        throw ManagedServiceError(C::invalidCallback);
    for (const UrlQueryItem& item : items)
        if (item.name == QStringLiteral("error"))
            throw ManagedServiceError(C::invalidCallback);

    const std::optional<QString> code = singleValue(items, QStringLiteral("code"));
    if (!code || code->isEmpty() || code->toUtf8().size() > maximumCodeBytes)
        throw ManagedServiceError(C::invalidCallback);
    return *code;
}

} // namespace scrivla
