#include "Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace scrivla::text {

namespace {

icu::UnicodeString alias(const QString& text)
{
    // Read-only alias of the QString's UTF-16 buffer, no copy.
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::unique_ptr<icu::BreakIterator> graphemeIterator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return nullptr;
    return iterator;
}

// Calls `visit(boundary)` for each grapheme boundary after the start until it
// returns false.
template <typename Visit>
void forEachBoundary(const QString& text, Visit visit)
{
    auto iterator = graphemeIterator();
    if (!iterator) {
        // No ICU data: fall back to code points, never to a wrong crash.
        for (qsizetype i = 0; i < text.size();) {
            i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
            if (!visit(i))
                return;
        }
        return;
    }
    const icu::UnicodeString buffer = alias(text);
    iterator->setText(buffer);
    iterator->first();
    for (int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE; boundary = iterator->next())
        if (!visit(qsizetype(boundary)))
            return;
}

const icu::Normalizer2* normalizer(bool composed)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* result = composed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? result : nullptr;
}

QString normalize(const QString& text, bool composed)
{
    const icu::Normalizer2* n = normalizer(composed);
    if (!n)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = alias(text);
    if (n->isNormalized(source, status) && U_SUCCESS(status))
        return text;
    status = U_ZERO_ERROR;
    const icu::UnicodeString result = n->normalize(source, status);
    return U_SUCCESS(status) ? toQString(result) : text;
}

} // namespace

qsizetype graphemeCount(const QString& text)
{
    qsizetype count = 0;
    forEachBoundary(text, [&count](qsizetype) {
        ++count;
        return true;
    });
    return count;
}

QString graphemePrefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    qsizetype end = text.size();
    qsizetype seen = 0;
    forEachBoundary(text, [&](qsizetype boundary) {
        if (++seen == count) {
            end = boundary;
            return false;
        }
        return true;
    });
    return text.left(end);
}

QString graphemePrefixWithinUnits(const QString& text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    qsizetype end = 0;
    forEachBoundary(text, [&](qsizetype boundary) {
        if (boundary > maxUnits)
            return false;
        end = boundary;
        return true;
    });
    return text.left(end);
}

bool isNewline(char32_t codePoint)
{
    return (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029;
}

bool isWhitespaceOrNewline(char32_t codePoint)
{
    if ((codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x85)
        return true;
    const auto category = u_charType(UChar32(codePoint));
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

QString trimmed(const QString& text)
{
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype begin = 0;
    qsizetype end = text.size();
    // None of the trimmed characters is outside the Basic Multilingual Plane.
    while (begin < end && isWhitespaceOrNewline(data[begin]))
        ++begin;
    while (end > begin && isWhitespaceOrNewline(data[end - 1]))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

bool isBlank(const QString& text)
{
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!isWhitespaceOrNewline(data[i]))
            return false;
    return true;
}

QString nfc(const QString& text)
{
    return normalize(text, true);
}

QString nfd(const QString& text)
{
    return normalize(text, false);
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    return a == b || nfc(a) == nfc(b);
}

bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a && b ? canonicallyEqual(*a, *b) : a.has_value() == b.has_value();
}

bool canonicallyContains(const QString& haystack, const QString& needle)
{
    return nfc(haystack).contains(nfc(needle));
}

bool scalarLess(const QString& a, const QString& b)
{
    // Surrogates sort below U+E000–U+FFFF in units but above them as scalars:
    // lift the units at and above U+E000 below the surrogates.
    const auto rank = [](char16_t unit) -> int {
        if (unit < 0xD800)
            return unit;
        return unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
    };
    const auto* left = reinterpret_cast<const char16_t*>(a.utf16());
    const auto* right = reinterpret_cast<const char16_t*>(b.utf16());
    return std::lexicographical_compare(left, left + a.size(), right, right + b.size(),
                                        [&rank](char16_t x, char16_t y) { return rank(x) < rank(y); });
}

std::optional<QByteArray> strictBase64Decode(const QString& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    const qsizetype padding = text.endsWith(u"==") ? 2 : text.endsWith(u'=') ? 1 : 0;
    for (qsizetype index = 0; index < text.size() - padding; ++index) {
        const QChar c = text[index];
        const bool letterOrDigit = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!letterOrDigit && c != u'+' && c != u'/')
            return std::nullopt;
    }
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

} // namespace scrivla::text
