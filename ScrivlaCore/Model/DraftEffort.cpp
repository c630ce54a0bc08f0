/*
 * Gives each draft effort a fixed string and finds the effort for a string again, with no value
 * possible.
 */
#include "DraftEffort.h"

namespace scrivla {

QString rawValue(DraftEffort effort)
{
    switch (effort) {
    case DraftEffort::standard: return QStringLiteral("standard");
    case DraftEffort::careful: return QStringLiteral("careful");
    }
    return {};
}

std::optional<DraftEffort> fromRawValue(std::type_identity<DraftEffort>, const QString& raw)
{
    return caseWithRawValue<DraftEffort>(raw);
}

} // namespace scrivla
