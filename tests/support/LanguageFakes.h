#pragma once
// Small stand-ins for the platform's language services.

#include "Platform/Language/LanguageRecognizer.h"
#include "Platform/Language/NameTagger.h"
#include "Platform/Language/WordEmbedding.h"

#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace scrivla::test {

// Answers every text with the same recognition.
class FixedRecognizer final : public platform::LanguageRecognizer {
public:
    explicit FixedRecognizer(platform::LanguageRecognition recognition) : m_recognition(std::move(recognition)) {}
    platform::LanguageRecognition recognize(const QString&, int) const override { return m_recognition; }

private:
    platform::LanguageRecognition m_recognition;
};

// Tags every occurrence of the names it knows, in text order.
class FakeNameTagger final : public platform::NameTagger {
public:
    explicit FakeNameTagger(std::vector<platform::TaggedName> names) : m_names(std::move(names)) {}

    void enumerateNames(const QString& text,
                        const std::function<bool(const platform::TaggedName&)>& visit) const override
    {
        std::vector<std::pair<qsizetype, const platform::TaggedName*>> found;
        for (const platform::TaggedName& name : m_names)
            for (qsizetype at = text.indexOf(name.text); at >= 0; at = text.indexOf(name.text, at + 1))
                found.emplace_back(at, &name);
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : found)
            if (!visit(*entry.second))
                return;
    }

private:
    std::vector<platform::TaggedName> m_names;
};

// Makes taggers that know the same names.
class FakeNameTaggers final : public platform::NameTaggerFactory {
public:
    explicit FakeNameTaggers(std::vector<platform::TaggedName> names) : m_names(std::move(names)) {}

    std::unique_ptr<platform::NameTagger> makeTagger() const override
    {
        return std::make_unique<FakeNameTagger>(m_names);
    }

private:
    std::vector<platform::TaggedName> m_names;
};

// A word embedding over a fixed table.
class FakeWordEmbedding final : public platform::WordEmbedding {
public:
    explicit FakeWordEmbedding(std::map<QString, std::vector<double>> vectors) : m_vectors(std::move(vectors)) {}

    std::optional<std::vector<double>> vector(const QString& word) const override
    {
        const auto found = m_vectors.find(word);
        if (found == m_vectors.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::map<QString, std::vector<double>> m_vectors;
};

} // namespace scrivla::test
