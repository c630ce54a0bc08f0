/*
 * Sets up the engine around borrowed language services and trims its two caches by document id.
 * The standard identity scoring only forwards to CapturedReference and holds no state, so one
 * shared instance is enough.
 */
#include "SmartContextEngine.h"

#include <algorithm>

namespace scrivla {

namespace {

class StandardIdentityScoring final : public SmartContextEngine::IdentityScoring {
public:
    int score(const QString& text, const CapturedReference::MailIdentity& mail, bool* timedOut) const override
    {
        return CapturedReference::identityScore(text, mail, timedOut);
    }
};

} // namespace

const SmartContextEngine::IdentityScoring& SmartContextEngine::standardIdentityScoring()
{
    static const StandardIdentityScoring scoring;
    return scoring;
}

// From here on m_identity is never null, while the other two pointers may be; none of the three is
// owned.
SmartContextEngine::SmartContextEngine(const platform::WordEmbedding* embedding, const platform::NameTagger* tagger,
                                       const IdentityScoring* identity)
    : m_embedding(embedding), m_tagger(tagger), m_identity(identity ? identity : &standardIdentityScoring())
{
}

void SmartContextEngine::pruneCaches(const IdSet& keeping)
{
    std::erase_if(m_index, [&keeping](const auto& entry) { return !keeping.contains(entry.first); });
    std::erase_if(m_metadata, [&keeping](const auto& entry) { return !keeping.contains(entry.first); });
}

} // namespace scrivla
