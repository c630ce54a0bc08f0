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

} // namespace scrivla::platform::nameTagging
