#pragma once
// The platform's sentence tokenizer: the ranges of the sentences of a text,
// in UTF-16 units. A range keeps the spaces after its sentence; callers trim.
// Tokenizers keep no state and may be used from any thread.

#include <QString>

#include <functional>

namespace scrivla::platform {

class SentenceTokenizer {
public:
    virtual ~SentenceTokenizer() = default;
    // Calls `visit(start, length)` for each sentence in order until it
    // returns false.
    virtual void enumerateSentences(const QString& text,
                                    const std::function<bool(qsizetype start, qsizetype length)>& visit) const = 0;
};

} // namespace scrivla::platform
