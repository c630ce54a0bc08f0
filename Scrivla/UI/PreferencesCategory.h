#pragma once
// The Preferences page's categories, in display order. The raw value is the
// title shown and the value stored for the selected category.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class PreferencesCategory { general, mailAI, shortcuts, advanced };

// The user-defaults key of the category the Preferences page shows; read
// each time the page is built.
inline const QString preferencesCategoryKey = QStringLiteral("preferences.selectedCategory.v1");

QString rawValue(PreferencesCategory category);
QString title(PreferencesCategory category);
// Exactly the four raw values, case-sensitive; anything else gives none.
std::optional<PreferencesCategory> fromRawValue(std::type_identity<PreferencesCategory>, const QString& raw);
constexpr std::array<PreferencesCategory, 4> allCases(std::type_identity<PreferencesCategory>)
{
    return {PreferencesCategory::general, PreferencesCategory::mailAI, PreferencesCategory::shortcuts,
            PreferencesCategory::advanced};
}

} // namespace scrivla
