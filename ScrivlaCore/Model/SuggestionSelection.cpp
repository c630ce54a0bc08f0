/*
 * Keeps the selection within the suggestions by clamping, so stepping past an end stops there
 * without wrapping.
 */
#include "SuggestionSelection.h"

#include <algorithm>

namespace scrivla {

namespace {
constexpr qsizetype maximumCount = 2;
}

SuggestionSelection::SuggestionSelection(qsizetype count) : m_count(std::clamp<qsizetype>(count, 0, maximumCount)) {}

void SuggestionSelection::move(qsizetype step)
{
    // Without this return the upper bound below would be -1, under the lower bound 0, which
    // std::clamp does not allow.
    if (m_count == 0)
        return;
    m_index = std::clamp<qsizetype>(m_index + step, 0, m_count - 1);
}

} // namespace scrivla
