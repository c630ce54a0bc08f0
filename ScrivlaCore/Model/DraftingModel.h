#pragma once
// The user's choice of cloud model, carried by every generation request under
// its raw value.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class DraftingModel { automatic, sol, luna };

QString rawValue(DraftingModel model);
std::optional<DraftingModel> fromRawValue(std::type_identity<DraftingModel>, const QString& raw);
constexpr std::array<DraftingModel, 3> allCases(std::type_identity<DraftingModel>)
{
    return {DraftingModel::automatic, DraftingModel::sol, DraftingModel::luna};
}
// The identity is the raw value.
inline QString id(DraftingModel model) { return rawValue(model); }
QString name(DraftingModel model);
QString detail(DraftingModel model);

} // namespace scrivla
