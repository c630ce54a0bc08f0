#pragma once
// The on-device prompt of one e-mail: a generation request turned into
// compact prompt data (a JSON object of strings with sorted keys) that fits a
// byte budget, with the reply language, the output reserve and the user's own
// note. The standing instructions and the generation text frame it for the
// model. Everything here keeps no state and may run on any thread.

#include "Platform/Language/LanguageRecognizer.h"
#include "ScrivlaCore/Model/DraftInput.h"

#include <QString>

#include <map>
#include <optional>

namespace scrivla {

class LocalReplyPrompt {
public:
    // The prompt data: key to text.
    using Data = std::map<QString, QString>;

    static constexpr int assumedContextSize = 4'096;
    static constexpr int largestContextSize = 16'384;
    static constexpr int outputReserve = 768;
    static constexpr int runtimeByteBudget = 96'000;
    static constexpr int frameAllowance = 256;
    static constexpr int smallestByteBudget = 513;
    static constexpr int correspondentLines = 6;
    static constexpr int shortestIdentifierTerm = 4;

    // Throws the request's validation error, PrivateAIError(contextTooLong)
    // when the budget is too small or the data does not fit it,
    // PrivateAIError(qualityCheckFailed) when no language is found and
    // PrivateAIError(unsupportedLanguage) for a language other than English
    // or German, in that order. `clock` dates the request's checks.
    static LocalReplyPrompt build(const DraftInput& input, int contextSize, bool useRuntimeTokenCount,
                                  std::optional<int> maximumPromptBytes, const Clock& clock,
                                  const platform::LanguageRecognizer& recognizer);

    // A drafted body trimmed, without a sign-off on its last line.
    static QString emailBody(const QString& text);

    static const QString& version();
    // The English instructions.
    static const QString& instructions();
    // German for exactly "de", English for every other code.
    static const QString& instructions(const QString& language);

    // The fields of prompt data; none when the text is JSON but not an object
    // of strings. Throws json::JsonError when it is not JSON at all.
    static std::optional<Data> readData(const QString& text);
    // Compact JSON with sorted keys and raw UTF-8; "/" written as "\/" when
    // `escapeSlashes`.
    static QString writeData(const Data& data, bool escapeSlashes);

    // The prompt data and the note framed for the model; `text` unchanged
    // when it is not a JSON object of strings.
    QString generationText() const;

    const QString& text() const { return m_text; }
    // "en" or "de".
    const QString& language() const { return m_language; }
    int maximumOutputTokens() const { return m_maximumOutputTokens; }
    // Reference texts are never left out: always 0.
    int omittedReferenceCount() const { return m_omittedReferenceCount; }
    const QString& userDirections() const { return m_userDirections; }

    // A record with the given fields, for the operations that read one.
    LocalReplyPrompt(QString text, QString language, int maximumOutputTokens, QString userDirections);

private:
    QString m_text;
    QString m_language;
    int m_maximumOutputTokens = 0;
    int m_omittedReferenceCount = 0;
    QString m_userDirections;
};

} // namespace scrivla
