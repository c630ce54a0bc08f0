// English's rules beyond those all languages share.

#include "Platform/Language/HunspellNameTagging.h"

namespace scrivla::platform::nameTagging {

using namespace Qt::StringLiterals;

// English names a family by its name before the noun ("the White
// family", "the Sparrow household").
bool Tagging::beforeFamilyNoun(std::size_t at) const
{
    return m_loaded->language == english && sameLine(at + 1) && onlySpacesBefore(at + 1)
        && inFolded(familyNouns(), at + 1);
}

// An English word that takes a plural and is no verb ("period", "two",
// "you"): after a sentence's first word it makes that word a noun or a verb
// before its object ("Grace period ends", "Hope you are well"), where a
// name would have its verb ("Baker sent", "Baker calls").
bool Tagging::nounNotVerb(std::size_t at) const
{
    const HunspellDictionary& dictionary = *m_loaded->dictionary;
    const std::string word = normalCore(at).toLower().toStdString();
    return dictionary.knows(word) && dictionary.knows(word + "s") && !dictionary.knows(word + "ing")
        && !dictionary.knows(word + "ed") && !dictionary.knows(word + "d");
}

} // namespace scrivla::platform::nameTagging
