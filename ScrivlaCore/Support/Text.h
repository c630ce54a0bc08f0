#pragma once
// Text helpers with the platform's rules.
//
// Lengths and limits are UTF-16 units (`QString::size()`); "characters" are
// extended grapheme clusters (ICU break iterator); white space is trimmed by
// Unicode category Z*, U+0009–U+000D and U+0085; strings compared "as strings"
// are compared after NFC (canonical equivalence).

#include <QByteArray>
#include <QString>

#include <optional>

namespace scrivla::text {

inline qsizetype utf16Length(const QString& text) { return text.size(); }

qsizetype graphemeCount(const QString& text);
// The first `count` grapheme clusters (the whole text when it has fewer).
QString graphemePrefix(const QString& text, qsizetype count);
// The longest prefix of whole grapheme clusters that is at most `maxUnits`
// UTF-16 units long (the whole text when it fits).
QString graphemePrefixWithinUnits(const QString& text, qsizetype maxUnits);

// U+000A–U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t codePoint);
bool isWhitespaceOrNewline(char32_t codePoint);
QString trimmed(const QString& text);
// True when the text is empty after trimming.
bool isBlank(const QString& text);

QString nfc(const QString& text);
QString nfd(const QString& text);
bool canonicallyEqual(const QString& a, const QString& b);
// Two absent texts are equal; an absent and a present one are not.
bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b);
bool canonicallyContains(const QString& haystack, const QString& needle);

// Unicode scalar (code point) order, which UTF-16 unit order is not for
// characters beyond U+FFFF.
bool scalarLess(const QString& a, const QString& b);

// Standard Base64 in its padded form and nothing else: no white space, line
// breaks, URL-safe letters or missing padding. No value otherwise.
std::optional<QByteArray> strictBase64Decode(const QString& text);

} // namespace scrivla::text
