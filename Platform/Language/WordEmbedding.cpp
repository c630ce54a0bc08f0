/*
 * Answers null as the system embedding, so callers must check the pointer first.
 */
#include "WordEmbedding.h"

namespace scrivla::platform {

const WordEmbedding* WordEmbedding::system()
{
    return nullptr;
}

} // namespace scrivla::platform
