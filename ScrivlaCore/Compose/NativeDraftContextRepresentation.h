#pragma once
// Which reading of a draft's body a saved body context was taken from, so the
// same reading is repeated when the context is compared again. Mail exposes
// some bodies only as visible lines; a context read that way never equals the
// body's complete text.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <type_traits>

namespace scrivla {

enum class NativeDraftContextRepresentation {
    // The body's complete text.
    exact,
    // The text of the body's visible text elements.
    visible,
};

inline constexpr std::array<NativeDraftContextRepresentation, 2> allCases(std::type_identity<NativeDraftContextRepresentation>)
{
    return {NativeDraftContextRepresentation::exact, NativeDraftContextRepresentation::visible};
}

QString rawValue(NativeDraftContextRepresentation representation);
std::optional<NativeDraftContextRepresentation> fromRawValue(std::type_identity<NativeDraftContextRepresentation>,
                                                             const QString& raw);

using DraftTextReading = std::function<std::optional<QString>()>;

// Runs only the reading that matches `representation` and returns its text
// (an empty text is a result). Throws `InsertionRefusal` `contextUnavailable`
// when that reading yields nothing.
QString read(NativeDraftContextRepresentation representation, const DraftTextReading& exact,
             const DraftTextReading& visible);

} // namespace scrivla
