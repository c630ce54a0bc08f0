/*
 * Runs CLD2 once over a text and turns its summary language and its three ranked guesses into
 * platform language tags. Summary and guesses pass through the same mapping, so a language carries
 * the same tag in both places.
 */
#include "Cld2LanguageRecognizer.h"

#include <cld2/public/compact_lang_det.h>

namespace scrivla::platform {

namespace {

// CLD2 writes a few languages under older or broader codes.
std::optional<QString> platformTag(CLD2::Language language)
{
    if (language == CLD2::UNKNOWN_LANGUAGE)
        return std::nullopt;
    const QString code = QString::fromLatin1(CLD2::LanguageCode(language));
    // "xx-Qaai"-style codes name a script, not a language.
    if (code.isEmpty() || code == u"un" || code.startsWith(u"xx"))
        return std::nullopt;
    // Plain "zh" is CLD2's Simplified Chinese; Traditional has its own code and falls through
    // unchanged.
    if (code == u"zh")
        return QStringLiteral("zh-Hans");
    if (code == u"iw")
        return QStringLiteral("he");
    if (code == u"jw")
        return QStringLiteral("jv");
    return code;
}

} // namespace

LanguageRecognition Cld2LanguageRecognizer::recognize(const QString& text, int maximumHypotheses) const
{
    LanguageRecognition recognition;
    // toUtf8 replaces lone surrogates, so CLD2 always sees valid UTF-8.
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return recognition;
    // CLD2 fills exactly three slots, so these arrays must not shrink with maximumHypotheses.
    CLD2::Language languages[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percents[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    // The `true` marks the input as plain text, so angle brackets are not skipped as HTML tags.
    const CLD2::Language summary = CLD2::ExtDetectLanguageSummary(bytes.constData(), int(bytes.size()), true,
                                                                  languages, percents, &textBytes, &reliable);
    if (reliable)
        recognition.dominantLanguage = platformTag(summary);
    // A skipped slot does not count towards the maximum; a maximum of zero or less yields no
    // hypotheses, even when a dominant language is set.
    for (int i = 0; i < 3 && recognition.hypotheses.size() < maximumHypotheses; ++i) {
        const std::optional<QString> tag = platformTag(languages[i]);
        // A share of 62 percent becomes 0.62.
        if (tag && percents[i] > 0)
            recognition.hypotheses.append({*tag, percents[i] / 100.0});
    }
    return recognition;
}

} // namespace scrivla::platform
