#pragma once
// The personalization of one generation, and the language a reply is
// expected in: the one the user's instructions ask for, else the one the
// message is written in.

#include "AuthorizedWritingExample.h"

#include "Platform/Language/LanguageRecognizer.h"

#include <QList>
#include <QString>

#include <optional>

namespace scrivla {

// The writing-style text, excerpts of the user's sent mail, the language the
// reply is expected in and the slice of history the profile was drawn from.
struct PersonalWritingContext {
    std::optional<QString> prompt; // at most 1,000 characters
    QList<AuthorizedWritingExample> examples;
    std::optional<QString> language;
    QString matchedScope;

    bool operator==(const PersonalWritingContext&) const = default;

    // No prompt, no examples, no language, "No learned profile".
    static const PersonalWritingContext& empty();
};

} // namespace scrivla

namespace scrivla::PersonalWriting {

// The language that `instructions` explicitly ask for ("reply in German",
// "antworte auf Deutsch"; a mention after "do not", "nicht"… does not count;
// the mention furthest into the text wins), else the language recognised in
// the newest part of `message` when the recognizer is at least 0.55 sure of
// it, else none. Any thread.
std::optional<QString> language(const QString& message, const QString& instructions,
                                const platform::LanguageRecognizer& recognizer);

} // namespace scrivla::PersonalWriting
