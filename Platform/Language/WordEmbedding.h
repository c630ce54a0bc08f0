#pragma once
// The platform's English word embedding: a word gives a vector of one fixed
// length, or none when the embedding does not hold the word. Embeddings keep
// no state of their own and may be used from any thread. No embedding serves
// Linux: none is passed there.

#include <QString>

#include <optional>
#include <vector>

namespace scrivla::platform {

class WordEmbedding {
public:
    virtual ~WordEmbedding() = default;
    virtual std::optional<std::vector<double>> vector(const QString& word) const = 0;
};

} // namespace scrivla::platform
