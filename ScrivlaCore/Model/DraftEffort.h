#pragma once
// How much work a generation may spend: a standard or a careful draft.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class DraftEffort { standard, careful };

QString rawValue(DraftEffort effort);
std::optional<DraftEffort> fromRawValue(std::type_identity<DraftEffort>, const QString& raw);
constexpr std::array<DraftEffort, 2> allCases(std::type_identity<DraftEffort>)
{
    return {DraftEffort::standard, DraftEffort::careful};
}

} // namespace scrivla
