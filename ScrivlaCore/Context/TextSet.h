#pragma once
// A set of words, identifiers or names, in code-unit order.

#include <QString>

#include <set>

namespace scrivla {

using TextSet = std::set<QString>;

} // namespace scrivla
