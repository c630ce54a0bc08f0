#pragma once
// Reads AppleScript string literals back out of script sources, as
// AppleScript's compiler does, to show what text a literal really holds and
// where it really ends.

#include <QString>

#include <optional>

namespace scrivla::test {

struct AppleScriptLiteral {
    QString text;
    // The position just past the closing double quote.
    qsizetype end = 0;
};

// The literal that opens at `from`; none when `from` holds no double quote,
// the literal is not closed or it holds an escape AppleScript rejects.
inline std::optional<AppleScriptLiteral> readAppleScriptLiteral(const QString& source, qsizetype from)
{
    if (from >= source.size() || source[from] != QLatin1Char('"'))
        return std::nullopt;
    QString text;
    for (qsizetype at = from + 1; at < source.size(); ++at) {
        const QChar c = source[at];
        if (c == QLatin1Char('"'))
            return AppleScriptLiteral{text, at + 1};
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        if (++at == source.size())
            return std::nullopt;
        switch (source[at].unicode()) {
        case u'\\': text += QLatin1Char('\\'); break;
        case u'"': text += QLatin1Char('"'); break;
        case u'n': text += QLatin1Char('\n'); break;
        case u'r': text += QLatin1Char('\r'); break;
        case u't': text += QLatin1Char('\t'); break;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace scrivla::test
