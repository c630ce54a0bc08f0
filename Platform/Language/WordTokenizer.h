#pragma once
// The platform's word tokenizer: the ranges of the words of a text, in UTF-16
// units, leaving out spaces and punctuation (a word holds a letter or a
// digit). Tokenizers keep no state and may be used from any thread.

#include <QString>

#include <functional>

namespace scrivla::platform {

class WordTokenizer {
public:
    virtual ~WordTokenizer() = default;
    // Calls `visit(start, length)` for each word in order until it returns
    // false.
    virtual void enumerateWords(const QString& text,
                                const std::function<bool(qsizetype start, qsizetype length)>& visit) const = 0;
};

} // namespace scrivla::platform
