/*
 * Works out the seconds one draft saved from word counts and a generation time, counts the words
 * of a text with ICU, and formats seconds as a short label. The constructor takes counts, not
 * texts, so a caller runs wordCount first and can hand the resulting savedSeconds to
 * durationLabel. Input that can't be used gives zero instead of an error.
 */
#include "WritingTimeEstimate.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace scrivla {

WritingTimeEstimate::WritingTimeEstimate(qint64 replyWords, qint64 instructionWords, double generationSeconds)
    : replyWords(replyWords > 0 ? replyWords : 0)
{
    // The parameter hides the member of the same name, so `this->` reads the clamped value. On
    // this early return replyWords stays set and savedSeconds stays 0.
    if (this->replyWords <= 0 || instructionWords < 0 || !std::isfinite(generationSeconds) || generationSeconds < 0)
        return;
    const double reply = double(this->replyWords);
    const double instructions = double(instructionWords);
    // For example, 120 reply words, 20 instruction words and 10 s of generation give 180 - 30 - 40
    // - 10 = 100 s.
    const double raw = (reply * 60) / writingWordsPerMinute - (instructions * 60) / writingWordsPerMinute
                       - (reply * 60) / readingWordsPerMinute - generationSeconds;
    // A NaN fails the comparison and gives 0 too.
    savedSeconds = raw >= 0 ? raw : 0;
}

qint64 WritingTimeEstimate::wordCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return 0;
    // Aliases the units of `text` without copying them, so `text` must stay unchanged while
    // `words` is in use.
    const icu::UnicodeString buffer(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    words->setText(buffer);
    words->first();
    qint64 count = 0;
    // Each segment's rule status tells a word (letters, numbers, kana,
    // ideographs) from spaces and punctuation.
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; end = words->next())
        if (words->getRuleStatus() >= UBRK_WORD_NONE_LIMIT)
            ++count;
    return count;
}

QString WritingTimeEstimate::durationLabel(double seconds)
{
    if (!std::isfinite(seconds) || !(seconds > 0))
        return QStringLiteral("0 min");
    if (seconds < 60)
        return QStringLiteral("<1 min");
    // Capped before the cast, because converting a double beyond the range of qint64 is undefined.
    // 3,725 s gives 62 minutes, shown as "1 h 2 min".
    const qint64 minutes = qint64(std::min(seconds / 60, 1e9));
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

} // namespace scrivla
