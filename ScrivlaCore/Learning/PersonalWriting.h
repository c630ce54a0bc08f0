#pragma once
// The personalization of one generation: the writing-style text, excerpts of
// the user's sent mail, the language the reply is expected in and the slice
// of history the profile was drawn from; and the language a reply is asked
// for. Every operation is pure and may run on any thread.

#include "AuthorizedWritingExample.h"

#include "Platform/Language/LanguageRecognizer.h"

#include <QList>
#include <QString>

#include <optional>

namespace scrivla {

struct PersonalWritingContext {
    std::optional<QString> prompt; // at most 1,000 characters
    QList<AuthorizedWritingExample> examples;
    std::optional<QString> language;
    QString matchedScope;

    bool operator==(const PersonalWritingContext&) const = default;

    // No prompt, no examples, no language, "No learned profile".
    static const PersonalWritingContext& empty();
};

namespace PersonalWriting {

// The language the instructions ask for ("reply in German", "antworte auf
// Deutsch", the latest mention that no "not" or "nicht" just before it
// negates), else the language the recognizer finds in the message's latest
// part with a probability of at least 0.55, else none.
std::optional<QString> language(const QString& message, const QString& instructions,
                                const platform::LanguageRecognizer& recognizer);

} // namespace PersonalWriting

} // namespace scrivla
