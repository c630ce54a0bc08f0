#pragma once
// The automated checks of one drafted reply of the writing evaluation,
// against the fixture it answers: its length, language, greeting and
// sign-off habits, the facts it must mention, stock filler the writer never
// uses, and how close its vocabulary is to the writer's own mails. And the
// word-level edit distance between a draft and the evaluator's edit of it.
// Indicators for a person, not a verdict. Pure; any thread.

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace scrivla::platform {
class LanguageRecognizer;
} // namespace scrivla::platform

namespace scrivla {

struct WritingEvaluationFixture;

struct WritingEvaluationScore {
    // Each text is cut to this many words before comparing.
    static constexpr qsizetype maximumEditWords = 500;

    // Lower case, precomposed; tried in this order.
    static const std::array<QString, 13>& greetingOpeners();
    static const std::array<QString, 8>& closingPhrases();
    static const std::array<QString, 6>& fillerPhrases();

    qint64 words = 0;
    // None when no language was recognised surely enough.
    std::optional<QString> language;
    // None exactly when `language` is none.
    std::optional<bool> languageMatches;
    bool greetingMatches = false;
    bool closingMatches = false;
    bool lengthMatches = false;
    bool anchorsCovered = false;
    // Filler phrases of the reply that the writer's own mails never use.
    qint64 unfamiliarFiller = 0;
    // Shared distinct words of three characters or more over all of them.
    double vocabularyOverlap = 0;

    static WritingEvaluationScore evaluate(const QString& text, const WritingEvaluationFixture& fixture,
                                           const platform::LanguageRecognizer& recognizer);
    // The fewest single-word insertions, deletions and substitutions that
    // turn `original` into `edited`, over their first 500 words each.
    static qint64 wordEdits(const QString& original, const QString& edited);
    // The pieces between runs of white space.
    static QStringList wordsOf(const QString& text);

    bool operator==(const WritingEvaluationScore&) const = default;
    json::Json toJson() const;
    static WritingEvaluationScore fromJson(const json::Json& value);
};

} // namespace scrivla
