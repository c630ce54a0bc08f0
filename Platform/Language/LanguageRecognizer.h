#pragma once
// The platform's recognizer of the language of a text: its dominant language
// and the most probable languages with their probabilities. Tags are BCP 47
// as the platform writes them ("en", "de", "zh-Hans", "zh-Hant", "he").
// Every call stands alone; recognizers may be used from any thread.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace scrivla::platform {

struct LanguageRecognition {
    // None for a text too short, too mixed or not text at all.
    std::optional<QString> dominantLanguage;
    // Most probable first, each probability between 0 and 1.
    QList<std::pair<QString, double>> hypotheses;

    bool operator==(const LanguageRecognition&) const = default;
};

class LanguageRecognizer {
public:
    virtual ~LanguageRecognizer() = default;
    virtual LanguageRecognition recognize(const QString& text, int maximumHypotheses) const = 0;
};

} // namespace scrivla::platform
