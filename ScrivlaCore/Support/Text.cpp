/*
 * Measures, cuts, compares and normalises text, with ICU supplying grapheme boundaries, character
 * categories, normal forms and case folding. The grapheme functions share one boundary walk, which
 * has a short path for ASCII, borrows a per-thread iterator for other text and falls back to code
 * points without one. ICU reads a QString through an alias of its buffer, so the string must stay
 * alive and unchanged while the alias is in use; results are copied out. Positions and sizes are
 * in UTF-16 units unless a function counts graphemes.
 */
#include "Text.h"

#include "Platform/Language/ThreadLocalLoan.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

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

// The root locale keeps the boundaries the same whatever the user's language. Null on failure,
// which the walk below handles.
std::unique_ptr<icu::BreakIterator> graphemeIterator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return nullptr;
    return iterator;
}

// Making an iterator costs far more than walking a text, and callers walk
// thousands: each thread keeps one.
using BorrowedIterator = platform::ThreadLocalLoan<icu::BreakIterator, &graphemeIterator>;

bool isAscii(const QString& text)
{
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    return std::all_of(data, data + text.size(), [](char16_t unit) { return unit < 0x80; });
}

// Calls `visit(boundary)` for each grapheme boundary after the start until it
// returns false.
template <typename Visit>
void forEachBoundary(const QString& text, Visit visit)
{
    // In ASCII every unit is a character of its own, but for CR LF: the same
    // boundaries the iterator finds, without its cost.
    if (isAscii(text)) {
        const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
        for (qsizetype i = 0; i < text.size();) {
            // "a\r\nb" gives the boundaries 1, 3 and 4; a CR at the very end steps by one.
            i += (data[i] == u'\r' && i + 1 < text.size() && data[i + 1] == u'\n') ? 2 : 1;
            if (!visit(i))
                return;
        }
        return;
    }
    // Named, so that the loan lasts for the whole walk.
    const BorrowedIterator borrowed;
    icu::BreakIterator* iterator = borrowed.get();
    if (!iterator) {
        // No ICU data: fall back to code points, never to a wrong crash.
        for (qsizetype i = 0; i < text.size();) {
            // Surrogate pairs stay whole, but a base letter and its combining accent count as two
            // here.
            i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
            if (!visit(i))
                return;
        }
        return;
    }
    const icu::UnicodeString buffer = alias(text);
    // The iterator refers to `buffer` without copying it, so the alias must be a local that
    // outlives the loop. A borrowed iterator may still hold an earlier text, hence setting it on
    // each walk.
    iterator->setText(buffer);
    iterator->first();
    // Empty text has no boundary after the start, so `visit` is then not called at all.
    for (int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE; boundary = iterator->next())
        if (!visit(qsizetype(boundary)))
            return;
}

// The instances belong to ICU and must not be deleted.
const icu::Normalizer2* normalizer(bool composed)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* result = composed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? result : nullptr;
}

// Gives the text back unchanged when ICU has no data or fails, so a caller cannot tell failure
// from text that was already normal.
QString normalize(const QString& text, bool composed)
{
    const icu::Normalizer2* n = normalizer(composed);
    if (!n)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = alias(text);
    if (n->isNormalized(source, status) && U_SUCCESS(status))
        return text;
    // ICU functions return at once when handed a failed status, so an error from the check above
    // must not reach `normalize`.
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

std::vector<qsizetype> graphemeBoundaries(const QString& text)
{
    std::vector<qsizetype> boundaries;
    forEachBoundary(text, [&boundaries](qsizetype boundary) {
        boundaries.push_back(boundary);
        return true;
    });
    return boundaries;
}

QString graphemePrefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    // Stays at the full length when the text has fewer than `count` graphemes, so the whole text
    // is returned.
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

QString graphemeSuffix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    // The walk only goes forward, so counting from the end needs all the boundaries first.
    std::vector<qsizetype> ends;
    forEachBoundary(text, [&ends](qsizetype boundary) {
        ends.push_back(boundary);
        return true;
    });
    const auto clusters = qsizetype(ends.size());
    // For "abcd" and a count of 1 the ends are 1, 2, 3, 4; ends[4 - 1 - 1] is 3, and the text from
    // 3 is "d". The first test keeps the index from going negative.
    return count >= clusters ? text : text.mid(ends[std::size_t(clusters - count - 1)]);
}

QString graphemePrefixWithinUnits(const QString& text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    // The last boundary that still fits: "a\r\nb" within 2 units has boundaries 1 and 3, so only
    // "a" is kept. If even the first grapheme is too long, the result is empty.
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
    // Line feed, vertical tab, form feed and carriage return, then next line, line separator and
    // paragraph separator.
    return (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029;
}

bool isWhitespaceOrNewline(char32_t codePoint)
{
    // These are control characters by category, so the separator test below would miss them.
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
    // Text that is all whitespace has `begin` at `end` already, so this loop does not run and the
    // result is empty.
    while (end > begin && isWhitespaceOrNewline(data[end - 1]))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype start = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        // Each newline unit ends a line of its own: "a\r\nb" gives "a", "" and "b".
        if (isNewline(data[index])) {
            lines.append(text.sliced(start, index - start));
            start = index + 1;
        }
    }
    // The rest is added even when empty, so the list has at least one entry and "a\n" gives "a"
    // and "".
    lines.append(text.sliced(start));
    return lines;
}

bool hasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            return true;
    }
    return false;
}

// Each lone unit is swapped for a single replacement character, so the length and the positions of
// everything else stay the same.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// Empty text counts as blank.
bool isBlank(const QString& text)
{
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!isWhitespaceOrNewline(data[i]))
            return false;
    return true;
}

QString folded(const QString& text, bool caseInsensitive, bool diacriticInsensitive)
{
    if (!caseInsensitive && !diacriticInsensitive)
        return text;
    // ASCII has no marks, and its folding is its lower case.
    if (isAscii(text))
        return caseInsensitive ? text.toLower() : text;
    // ICU copies an aliased buffer before its first change, so `text` itself is not altered.
    icu::UnicodeString work(alias(text));
    if (caseInsensitive)
        work.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::Normalizer2* decompose = normalizer(false);
    const icu::Normalizer2* compose = normalizer(true);
    UErrorCode status = U_ZERO_ERROR;
    // Decomposing splits a letter from its marks, which the filter below needs: "É" folds to "é",
    // becomes "e" plus U+0301, loses the mark and ends as "e".
    if (decompose)
        work = decompose->normalize(work, status);
    if (diacriticInsensitive && U_SUCCESS(status)) {
        icu::UnicodeString kept;
        for (int32_t index = 0; index < work.length();) {
            const UChar32 scalar = work.char32At(index);
            // Only non-spacing marks go; spacing and enclosing marks are kept.
            if (u_charType(scalar) != U_NON_SPACING_MARK)
                kept.append(scalar);
            index += U16_LENGTH(scalar);
        }
        work = kept;
    }
    // Recomposing also runs when marks are kept, so canonically equal inputs fold to the same
    // units.
    if (compose && U_SUCCESS(status))
        work = compose->normalize(work, status);
    return toQString(work);
}

QString lowercased(const QString& text)
{
    if (isAscii(text))
        return text.toLower();
    icu::UnicodeString work(alias(text));
    // The root locale keeps language rules out, such as the Turkish dotless i. Unlike folding,
    // this leaves "ß" as it is.
    work.toLower(icu::Locale::getRoot());
    return toQString(work);
}

std::optional<std::pair<QString, QString>> labelledLine(const QString& line)
{
    const auto spaceOrTab = [](QChar c) { return c == u' ' || c == u'\t'; };
    const auto trimmedBlanks = [&spaceOrTab](QStringView piece) {
        while (!piece.isEmpty() && spaceOrTab(piece.front()))
            piece = piece.sliced(1);
        while (!piece.isEmpty() && spaceOrTab(piece.back()))
            piece.chop(1);
        return piece.toString();
    };
    // Leading colons belong to neither part: ":path: value" starts at 1, finds its colon at 5 and
    // gives "path" and "value".
    qsizetype start = 0;
    while (start < line.size() && line.at(start) == u':')
        ++start;
    const qsizetype colon = line.indexOf(u':', start);
    // A colon that ends the line makes it no labelled line, but "a: " passes with an empty value.
    // Later colons stay in the value.
    if (colon < 0 || colon + 1 == line.size())
        return std::nullopt;
    const QStringView view(line);
    return std::pair{trimmedBlanks(view.sliced(start, colon - start)), trimmedBlanks(view.sliced(colon + 1))};
}

QStringList alphanumericPieces(const QString& text)
{
    QStringList pieces;
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype start = 0;
    for (qsizetype index = 0; index < text.size();) {
        char32_t scalar = data[index];
        qsizetype width = 1;
        // Letters outside the Basic Multilingual Plane take two units and must be joined before
        // their category is looked up. A lone surrogate is no letter, mark or number, so it
        // separates.
        if (QChar::isHighSurrogate(scalar) && index + 1 < text.size() && QChar::isLowSurrogate(data[index + 1])) {
            scalar = QChar::surrogateToUcs4(data[index], data[index + 1]);
            width = 2;
        }
        const auto mask = U_GET_GC_MASK(UChar32(scalar));
        // Letters, marks and numbers stay together and anything else separates: "don't 42" gives
        // "don", "t" and "42".
        if (!(mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))) {
            // Neighbouring separators leave nothing between them, and no empty piece is added.
            if (index > start)
                pieces.append(text.sliced(start, index - start));
            start = index + width;
        }
        index += width;
    }
    if (text.size() > start)
        pieces.append(text.sliced(start));
    return pieces;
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
    // The plain comparison comes first, so identical strings are not normalised.
    return a == b || nfc(a) == nfc(b);
}

bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Two absent values are equal; an absent and a present one are not, even when the present one
    // is empty.
    return a && b ? canonicallyEqual(*a, *b) : a.has_value() == b.has_value();
}

bool canonicallyContains(const QString& haystack, const QString& needle)
{
    // Both sides are composed first, so "e" is not found in "e" plus U+0301, which has become the
    // single letter "é".
    return nfc(haystack).contains(nfc(needle));
}

bool scalarLess(const QString& a, const QString& b)
{
    // Surrogates sort below U+E000–U+FFFF in units but above them as scalars:
    // lift the units at and above U+E000 below the surrogates.
    const auto rank = [](char16_t unit) -> int {
        if (unit < 0xD800)
            return unit;
        // U+E000 to U+FFFF move down to 0xD800 to 0xF7FF and surrogates up to 0xF800 to 0xFFFF. So
        // U+FFFD ranks 0xF7FD, below U+1F600, whose first unit 0xD83D ranks 0xF83D.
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
    // At most two closing "=" count as padding. The loop below refuses one anywhere else, so
    // "QQ==" passes it and "Q=Q=" does not.
    const qsizetype padding = text.endsWith(u"==") ? 2 : text.endsWith(u'=') ? 1 : 0;
    for (qsizetype index = 0; index < text.size() - padding; ++index) {
        const QChar c = text[index];
        const bool letterOrDigit = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!letterOrDigit && c != u'+' && c != u'/')
            return std::nullopt;
    }
    // Only ASCII is left after the check above, so the Latin-1 conversion loses nothing. Empty
    // text gets here too and gives empty bytes, not an absent value.
    auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

} // namespace scrivla::text
