/*
 * Splits a URI reference into views of its text and copies each piece out unchanged, after
 * checking that it holds only characters allowed at that place. Parsing eats one shared view from
 * the front (scheme, then authority), cuts the fragment and the query off its end, and takes what
 * is left as the path. The first piece that fails ends the parse with no value. Percent escapes
 * are only checked there; decoding waits until the query items are asked for, and encoding is a
 * separate function working on UTF-8 bytes.
 */
#include "UrlComponents.h"

#include <QList>
#include <QStringDecoder>

namespace scrivla {

namespace {

// Plain ASCII ranges, so a letter such as "é" fails every check built on these and passes only
// when percent-encoded.
bool isAlpha(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isUnreserved(QChar c) { return isAlpha(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~'; }
bool isSubDelimiter(QChar c) { return QStringView(u"!$&'()*+,;=").contains(c); }

// Every character is unreserved, a sub-delimiter, one of `extra`, or part of
// a well-formed percent escape.
bool consistsOf(QStringView text, QStringView extra)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c == u'%') {
            // Two more characters must follow: "%4" at the end of the text fails before anything
            // past it is read.
            if (index + 2 >= text.size() || !isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2]))
                return false;
            index += 2;
        } else if (!isUnreserved(c) && !isSubDelimiter(c) && !extra.contains(c)) {
            return false;
        }
    }
    return true;
}

bool isScheme(QStringView text)
{
    if (text.isEmpty() || !isAlpha(text[0]))
        return false;
    for (const QChar c : text)
        if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return false;
    return true;
}

// Fills `result` as it goes, so after false it may hold some parts already; the caller then drops
// it whole.
bool parseAuthority(QStringView authority, UrlComponents& result)
{
    // With "a@b@c" the user info is "a@b", which the check below refuses because "@" is not
    // allowed in it.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QStringView userInfo = authority.left(at);
        if (!consistsOf(userInfo, u":"))
            return false;
        // The first colon ends the user, so "u:a:b" gives the password "a:b".
        const qsizetype colon = userInfo.indexOf(u':');
        result.user = (colon < 0 ? userInfo : userInfo.left(colon)).toString();
        if (colon >= 0)
            result.password = userInfo.mid(colon + 1).toString();
        authority = authority.mid(at + 1);
    }

    QStringView host = authority;
    std::optional<QStringView> port;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0 || !consistsOf(authority.mid(1, close - 1), u":"))
            return false;
        // The colons inside the brackets are passed over before a port is looked for: "[::1]:80"
        // gives the host "[::1]" and the port "80".
        host = authority.left(close + 1);
        const QStringView rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return false;
            port = rest.mid(1);
        }
    } else {
        const qsizetype colon = authority.lastIndexOf(u':');
        if (colon >= 0) {
            host = authority.left(colon);
            port = authority.mid(colon + 1);
        }
        // No colon is allowed here, so "a:b:80", split at its last colon, fails on the host "a:b".
        if (!consistsOf(host, {}))
            return false;
    }
    result.host = host.toString();

    if (port && !port->isEmpty()) {
        // Checked digit by digit because toInt would also take a sign, as in "+80".
        for (const QChar c : *port)
            if (!isDigit(c))
                return false;
        bool ok = false;
        const int number = port->toInt(&ok);
        if (!ok || number > 65'535)
            return false;
        result.port = number;
    }
    return true;
}

// Moves what follows the first `delimiter` (a query or fragment) from `rest`
// into `part`; false when it holds a character it may not.
bool takeTail(QStringView& rest, QChar delimiter, std::optional<QString>& part)
{
    const qsizetype start = rest.indexOf(delimiter);
    if (start < 0)
        return true;
    const QStringView tail = rest.mid(start + 1);
    // "#" is not among these, so a second one, as in "a#b#c", fails the parse.
    if (!consistsOf(tail, u":@/?"))
        return false;
    part = tail.toString();
    rest = rest.left(start);
    return true;
}

std::optional<QString> percentDecoded(QStringView text)
{
    // Storing the result as a QString runs the decoder, so the error flag is asked for only
    // afterwards. "%C3%A9" gives "é"; "%FF" gives no value.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(QByteArray::fromPercentEncoding(text.toUtf8()));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<UrlComponents> UrlComponents::parse(const QString& text)
{
    UrlComponents result;
    QStringView rest(text);

    const qsizetype schemeEnd = rest.indexOf(u':');
    // A colon after one of these belongs to a later part: in "a/b:c" the slash comes first, so
    // there is no scheme.
    const qsizetype firstDelimiter = [&] {
        for (qsizetype index = 0; index < rest.size(); ++index)
            if (rest[index] == u'/' || rest[index] == u'?' || rest[index] == u'#')
                return index;
        return rest.size();
    }();
    if (schemeEnd >= 0 && schemeEnd < firstDelimiter) {
        // A colon in the first segment can only end a scheme.
        const QStringView scheme = rest.left(schemeEnd);
        if (!isScheme(scheme))
            return std::nullopt;
        result.scheme = scheme.toString();
        rest = rest.mid(schemeEnd + 1);
    }

    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
            ++end;
        if (!parseAuthority(rest.left(end), result))
            return std::nullopt;
        rest = rest.mid(end);
    }

    // The fragment goes first since it may hold "?": "p#f?x" has the fragment "f?x" and no query.
    if (!takeTail(rest, u'#', result.fragment) || !takeTail(rest, u'?', result.query))
        return std::nullopt;
    if (!consistsOf(rest, u":@/"))
        return std::nullopt;
    result.percentEncodedPath = rest.toString();
    return result;
}

std::vector<UrlQueryItem> UrlComponents::queryItems() const
{
    std::vector<UrlQueryItem> items;
    if (!query || query->isEmpty())
        return items;
    // Split before decoding, so an escaped "%26" stays inside its item. "a&&b" yields an item with
    // an empty name in the middle.
    for (const QStringView item : QStringView(*query).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView name = equals < 0 ? item : item.left(equals);
        // A name that does not decode becomes the replacement character, so its item still counts.
        // "a=" has an empty value, "a" none.
        items.push_back({percentDecoded(name).value_or(QString(QChar::ReplacementCharacter)),
                         equals < 0 ? std::nullopt : percentDecoded(item.mid(equals + 1))});
    }
    return items;
}

QString percentEncoded(const QString& value, QByteArrayView kept)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = value.toUtf8();
    QString result;
    result.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // As a signed char, a byte above 0x7F would be negative and index outside `hex`; as 0xC3
        // it gives "C" and "3".
        const auto byte = static_cast<unsigned char>(c);
        // "%" is escaped too unless kept, so "%20" becomes "%2520".
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~' || kept.contains(c);
        if (unreserved) {
            result += QChar(byte);
        } else {
            result += u'%';
            result += QChar(hex[byte >> 4]);
            result += QChar(hex[byte & 0xF]);
        }
    }
    return result;
}

} // namespace scrivla
