#pragma once
// The style of a set of sent mails: a few means, the usual greeting,
// sign-off and language, and tone hints; with the user-facing summary and
// the style prompt for generation. Computed on demand from observations,
// never stored; ready from five observations on.

#include "StyleObservation.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace scrivla {

struct LearnedStyle {
    static constexpr qint64 minimumCount = 5;
    static constexpr qsizetype maximumPromptLength = 1'000; // characters

    qint64 count = 0;
    qint64 averageWords = 0;
    qint64 sentenceWords = 0;
    std::optional<QString> greeting;
    std::optional<QString> closing;
    std::optional<QString> language;
    // The hint sentences joined with single spaces.
    std::optional<QString> toneHint;
    qint64 paragraphCount = 1;

    LearnedStyle() = default;
    explicit LearnedStyle(const std::vector<StyleObservation>& observations);

    // The value occurring most often, at least 3 times; between equal counts
    // the smaller by code points. None otherwise.
    static std::optional<QString> mostCommon(const std::vector<QString>& values);

    bool ready() const { return count >= minimumCount; }
    QString summary() const;
    // The style instruction for generation; none below five observations.
    std::optional<QString> prompt() const;

    bool operator==(const LearnedStyle&) const = default;
};

} // namespace scrivla
