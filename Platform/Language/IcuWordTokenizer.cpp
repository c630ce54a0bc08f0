/*
 * Splits a text at ICU's root-locale word boundaries and hands the caller, in text order, the
 * start and length in UTF-16 units of each segment that holds a letter or digit.
 */
#include "IcuWordTokenizer.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <memory>

namespace scrivla::platform {

namespace {

bool holdsLetterOrDigit(const QString& text, int32_t start, int32_t end)
{
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    for (int32_t at = start; at < end;) {
        UChar32 c = 0;
        // Reads a whole code point and moves past it, so a letter outside the BMP is tested as one
        // character, not as two surrogates.
        U16_NEXT(units, at, end, c);
        if (u_isalnum(c))
            return true;
    }
    return false;
}

} // namespace

void IcuWordTokenizer::enumerateWords(const QString& text,
                                      const std::function<bool(qsizetype, qsizetype)>& visit) const
{
    if (text.isEmpty())
        return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // Without an iterator no word is reported, unlike the sentence tokenizer, which then passes
    // the whole text.
    if (U_FAILURE(status) || !iterator)
        return;
    // Aliases the QString's buffer, which outlives this walk.
    const icu::UnicodeString buffer(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    iterator->setText(buffer);
    int32_t start = iterator->first();
    // "Hi, Bob" gives (0, 2) and (4, 3); the comma and space are skipped without calling visit,
    // whose false ends the walk.
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        if (holdsLetterOrDigit(text, start, end) && !visit(qsizetype(start), qsizetype(end - start)))
            return;
}

} // namespace scrivla::platform
