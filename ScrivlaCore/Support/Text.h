#pragma once
// Text helpers with the platform's rules.
//
// Lengths and limits are UTF-16 units (`QString::size()`); "characters" are
// extended grapheme clusters (ICU break iterator); white space is trimmed by
// Unicode category Z*, U+0009–U+000D and U+0085; strings compared "as strings"
// are compared after NFC (canonical equivalence).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace scrivla::text {

inline qsizetype utf16Length(const QString& text) { return text.size(); }

qsizetype graphemeCount(const QString& text);
// The end of each grapheme cluster, in order (the last is the text's size).
std::vector<qsizetype> graphemeBoundaries(const QString& text);
// The first `count` grapheme clusters (the whole text when it has fewer).
QString graphemePrefix(const QString& text, qsizetype count);
// The last `count` grapheme clusters (the whole text when it has fewer).
QString graphemeSuffix(const QString& text, qsizetype count);
// The longest prefix of whole grapheme clusters that is at most `maxUnits`
// UTF-16 units long (the whole text when it fits).
QString graphemePrefixWithinUnits(const QString& text, qsizetype maxUnits);

// U+000A–U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t codePoint);
bool isWhitespaceOrNewline(char32_t codePoint);
QString trimmed(const QString& text);
// The pieces between newline characters, empty ones included: a CR LF pair
// is two breaks with an empty piece between them.
QStringList splitLines(const QString& text);
// True when the text is empty after trimming.
bool isBlank(const QString& text);
// True when a surrogate unit stands without its partner.
bool hasLoneSurrogate(const QString& text);
// The text with every surrogate unit that stands without its partner
// replaced by U+FFFD, as UTF-8 would store it.
QString withoutLoneSurrogates(QString text);

QString nfc(const QString& text);
QString nfd(const QString& text);
bool canonicallyEqual(const QString& a, const QString& b);
// Two absent texts are equal; an absent and a present one are not.
bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b);
bool canonicallyContains(const QString& haystack, const QString& needle);

// Folding with fixed rules that never depend on the user's locale (the
// "en_US_POSIX" folding of word matching): full Unicode case folding
// (ß → "ss", ﬁ → "fi", İ → "i" + U+0307), then NFD, then the nonspacing marks
// (category Mn) removed when diacritics fold, then NFC. So "Rückgabe" folds
// to "rückgabe" by case and to "ruckgabe" by case and diacritics, and
// İ folds to "i" only when diacritics fold too.
QString folded(const QString& text, bool caseInsensitive, bool diacriticInsensitive);

// Full Unicode lower-case mapping under the root locale, whatever the user's
// locale.
QString lowercased(const QString& text);

// The runs of characters of the general categories L, M and N, in order; every
// other character splits, and empty runs are left out.
QStringList alphanumericPieces(const QString& text);

// The label and value of a "label: value" line: split at the first colon
// that has text before it (colons at the very start are skipped), both pieces
// trimmed of spaces and tabs only. None when nothing follows that colon.
std::optional<std::pair<QString, QString>> labelledLine(const QString& line);

// Unicode scalar (code point) order, which UTF-16 unit order is not for
// characters beyond U+FFFF.
bool scalarLess(const QString& a, const QString& b);

// Standard Base64 in its padded form and nothing else: no white space, line
// breaks, URL-safe letters or missing padding. No value otherwise.
std::optional<QByteArray> strictBase64Decode(const QString& text);

} // namespace scrivla::text
