#pragma once
// How much writing time one used draft saved: typing the reply by hand, less
// typing the instructions, reading the reply and waiting for the generation.

#include <QString>

namespace scrivla {

struct WritingTimeEstimate {
    static constexpr double writingWordsPerMinute = 40.0;
    static constexpr double readingWordsPerMinute = 180.0;

    // Never negative.
    qint64 replyWords = 0;
    // Never negative, never NaN.
    double savedSeconds = 0;

    WritingTimeEstimate() = default;
    WritingTimeEstimate(qint64 replyWords, qint64 instructionWords, double generationSeconds);

    // Word tokens of `text`; white space and punctuation are not words.
    static qint64 wordCount(const QString& text);
    // "0 min", "<1 min", "59 min", "1 h 0 min": plain digits, not localized;
    // minutes are capped at a billion.
    static QString durationLabel(double seconds);

    bool operator==(const WritingTimeEstimate&) const = default;
};

} // namespace scrivla
