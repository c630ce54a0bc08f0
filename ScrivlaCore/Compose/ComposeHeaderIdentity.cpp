/*
 * Tags the texts of a header field by their source, packs them into one canonical JSON text and
 * turns that text back into something readable. Building sorts the tagged tokens and drops
 * repeats, so the order in which the texts were read does not affect the result. Reading back
 * selects tokens by the same three prefixes, so changing a prefix makes identities built earlier
 * unreadable.
 */
#include "ComposeHeaderIdentity.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace scrivla::ComposeHeaderIdentity {

namespace {

const QString valuePrefix = u"value:"_s;
const QString titlePrefix = u"title:"_s;
const QString addressPrefix = u"address:"_s;

const Regex& addressPattern()
{
    // The classes list capitals only and rely on the case-insensitive option for small letters.
    // The last label needs 2 to 63 letters after a dot, so "bob@localhost" gives no match.
    static const Regex pattern(u"[A-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Z0-9.-]+\\.[A-Z]{2,63}"_s, Regex::caseInsensitive);
    return pattern;
}

void appendTokens(std::vector<QString>& tokens, const QString& prefix, const QStringList& texts)
{
    for (const QString& text : texts)
        if (!text.isEmpty())
            tokens.push_back(prefix + text);
}

// The tokens after `prefix`, in token order, without it.
QStringList tokensAfter(const std::vector<QString>& tokens, const QString& prefix)
{
    QStringList result;
    for (const QString& token : tokens)
        if (token.startsWith(prefix))
            result.append(token.sliced(prefix.size()));
    return result;
}

} // namespace

QString field(const QStringList& values, const QStringList& titles, const QStringList& help)
{
    QStringList found;
    for (const QString& text : help)
        found.append(addresses(text));

    std::vector<QString> tokens;
    appendTokens(tokens, valuePrefix, values);
    appendTokens(tokens, titlePrefix, titles);
    appendTokens(tokens, addressPrefix, found);
    std::sort(tokens.begin(), tokens.end(), text::scalarLess);
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    try {
        return QString::fromUtf8(json::encodeToBytes(tokens));
    } catch (const std::exception&) {
        // A failed encoding gives the empty text, which stays distinct from the "[]" of a field
        // without texts.
        return {};
    }
}

QString displayValue(const QString& identity)
{
    std::vector<QString> tokens;
    try {
        tokens = json::decodeFromBytes<std::vector<QString>>(identity.toUtf8());
    } catch (const json::JsonError&) {
        return {};
    }
    const QStringList found = tokensAfter(tokens, addressPrefix);
    return (found.isEmpty() ? tokensAfter(tokens, valuePrefix) : found).join(u", "_s);
}

QStringList addresses(const QString& text)
{
    QStringList result;
    for (const RegexMatch& match : addressPattern().allMatches(text))
        result.append(match.captured(text));
    return result;
}

} // namespace scrivla::ComposeHeaderIdentity
