#include "SmartContextEngine.h"

#include <algorithm>

namespace scrivla {

SmartContextEngine::SmartContextEngine(const platform::WordEmbedding* embedding, const platform::NameTagger* tagger)
    : m_embedding(embedding), m_tagger(tagger)
{
}

void SmartContextEngine::pruneCaches(const IdSet& keeping)
{
    std::erase_if(m_index, [&keeping](const auto& entry) { return !keeping.contains(entry.first); });
    std::erase_if(m_metadata, [&keeping](const auto& entry) { return !keeping.contains(entry.first); });
}

} // namespace scrivla
