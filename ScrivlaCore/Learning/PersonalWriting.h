#pragma once
// The language a reply is expected in: the one the user's instructions ask
// for, else the one the message is written in.

#include "Platform/Language/LanguageRecognizer.h"

#include <QString>

#include <optional>

namespace scrivla::PersonalWriting {

// The language that `instructions` explicitly ask for ("reply in German",
// "antworte auf Deutsch"; a mention after "do not", "nicht"… does not count;
// the mention furthest into the text wins), else the language recognised in
// the newest part of `message` when the recognizer is at least 0.55 sure of
// it, else none. Any thread.
std::optional<QString> language(const QString& message, const QString& instructions,
                                const platform::LanguageRecognizer& recognizer);

} // namespace scrivla::PersonalWriting
