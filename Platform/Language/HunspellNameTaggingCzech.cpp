// Czech's rules beyond those all languages share.

#include "Platform/Language/HunspellNameTagging.h"

#include <algorithm>
#include <string>
#include <vector>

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

// Czech declines its nouns, names too, and no preposition takes the
// nominative: after one, a person's name takes its case ("s Novákem",
// "pro Svobodu", "od Vrby"), and a word as the dictionary has it is a
// product's or a title's name left undeclined ("přes Dropbox", "na
// Kalendář").
bool Tagging::undeclinedAfterCzechPreposition(std::size_t at) const
{
    if (m_loaded->language != czech || at == 0 || !onlySpacesBefore(at) || !inFolded(czechPrepositions(), at - 1))
        return false;
    const std::string word = normalCore(at).toLower().toStdString();
    const std::string own = " st:" + word;
    const std::vector<std::string> analyses = m_loaded->dictionary->analyses(word);
    return std::any_of(analyses.begin(), analyses.end(), [&own](const std::string& analysis) {
        return analysis.starts_with(own) && (analysis.size() == own.size() || analysis[own.size()] == ' ')
            && analysis.find(" fl:") == std::string::npos;
    });
}

} // namespace scrivla::platform::nameTagging
