// Czech's rules beyond those all languages share.

#include "Platform/Language/HunspellNameTagging.h"

namespace scrivla::platform::nameTagging {

// Czech has no articles: a word after a noun, a verb or an adjective
// rather than after a preposition or a conjunction stands in its
// noun phrase ("v aplikaci Notes", not "s Rose", "i Svoboda").
bool Tagging::czechNounPhrase(std::size_t at) const
{
    return m_loaded->language == czech && at > 0 && onlySpacesBefore(at) && !m_words[at - 1].capitalised
        && !m_words[at - 1].hasDigit && !inFolded(functionWords(czech), at - 1)
        && !inFolded(listConjunctions(czech), at - 1);
}

} // namespace scrivla::platform::nameTagging
