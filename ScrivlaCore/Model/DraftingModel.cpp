/*
 * Maps each cloud model choice to the identifier that requests carry and to the name and
 * description a user reads. Display wording can change freely, but a changed identifier also
 * changes what requests send and which strings are recognised when read back.
 */
#include "DraftingModel.h"

namespace scrivla {

QString rawValue(DraftingModel model)
{
    switch (model) {
    case DraftingModel::automatic: return QStringLiteral("automatic");
    case DraftingModel::sol: return QStringLiteral("gpt-6.1-sol");
    case DraftingModel::luna: return QStringLiteral("gpt-6-luna");
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn about an unhandled case.
    return {};
}

std::optional<DraftingModel> fromRawValue(std::type_identity<DraftingModel>, const QString& raw)
{
    return caseWithRawValue<DraftingModel>(raw);
}

QString name(DraftingModel model)
{
    switch (model) {
    case DraftingModel::automatic: return QStringLiteral("Automatic");
    case DraftingModel::sol: return QStringLiteral("GPT-6.1 Sol");
    case DraftingModel::luna: return QStringLiteral("GPT-6 Luna");
    }
    return {};
}

QString detail(DraftingModel model)
{
    switch (model) {
    case DraftingModel::automatic: return QStringLiteral("Recommended · chooses the right engine for each reply");
    case DraftingModel::sol: return QStringLiteral("Thorough · complex requests and difficult reference material");
    case DraftingModel::luna: return QStringLiteral("Fast · lower-cost everyday replies");
    }
    return {};
}

} // namespace scrivla
