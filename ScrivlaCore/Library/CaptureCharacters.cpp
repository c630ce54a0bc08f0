/*
 * Classifies characters through ICU and builds text clean-up, counting and line ordering on those
 * classes. The text-wide tests decode to whole code points first, so a character stored as a
 * surrogate pair is classified once and not as two halves.
 */
#include "CaptureCharacters.h"

#include "ScrivlaCore/Support/Text.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace scrivla::capturetext {

namespace {

using namespace Qt::Literals::StringLiterals;

template<typename Predicate>
bool anyCodePoint(const QString& text, Predicate predicate)
{
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [&](uint c) { return predicate(char32_t(c)); });
}

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

bool isNumeric(char32_t codePoint)
{
    // Wider than `isDecimalDigit`: "½" is numeric but no decimal digit.
    return u_getIntPropertyValue(UChar32(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isDecimalDigit(char32_t codePoint)
{
    return u_charType(UChar32(codePoint)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isLetter(char32_t codePoint)
{
    // Marks are included so that a combining accent stored apart from its base letter still counts
    // as a letter.
    const int mask = U_GC_L_MASK | U_GC_M_MASK;
    return (U_GET_GC_MASK(UChar32(codePoint)) & mask) != 0;
}

bool isWhiteSpace(char32_t codePoint)
{
    return u_isUWhiteSpace(UChar32(codePoint));
}

bool hasLetter(const QString& text)
{
    return anyCodePoint(text, isLetter);
}

bool hasDecimalDigit(const QString& text)
{
    return anyCodePoint(text, isDecimalDigit);
}

bool isAllNumeric(const QString& text)
{
    // The empty text is excluded explicitly, since a search for a non-numeric character finds none
    // there. "1½" passes, "12a" does not.
    return !text.isEmpty() && !anyCodePoint(text, [](char32_t c) { return !isNumeric(c); });
}

int numericCount(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    return int(std::count_if(scalars.begin(), scalars.end(), [](uint c) { return isNumeric(char32_t(c)); }));
}

QString withoutWhiteSpace(const QString& text, bool dropHyphens)
{
    QString kept;
    kept.reserve(text.size());
    for (const uint c : text.toUcs4()) {
        if (isWhiteSpace(char32_t(c)) || (dropHyphens && c == u'-'))
            continue;
        const char32_t scalar[] = {char32_t(c)};
        // Goes through UCS-4 because a code point above U+FFFF needs two UTF-16 units.
        kept.append(QString::fromUcs4(scalar, 1));
    }
    return kept;
}

QString trimmedSpacesAndTabs(const QString& text)
{
    // No space separator lies outside the Basic Multilingual Plane.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QStringList lines(const QString& text)
{
    QString unified = text;
    // Folded beforehand so that the pair reaches the splitter as a single break.
    unified.replace(u"\r\n"_s, u"\n"_s);
    return text::splitLines(unified);
}

bool isOversizedPayload(const QString& payload)
{
    // Bytes count, not characters: 4,096 still passes, and "€" takes three.
    return payload.toUtf8().size() > 4096;
}

QList<CaptureTextLine> topToBottom(QList<CaptureTextLine> lines)
{
    // y grows upwards, so the greater midpoint comes first; midpoints 0.2, 0.9, 0.9 come out as
    // second, third, first.
    std::stable_sort(lines.begin(), lines.end(), [](const CaptureTextLine& a, const CaptureTextLine& b) {
        return a.bounds.midY() > b.bounds.midY();
    });
    return lines;
}

} // namespace scrivla::capturetext
