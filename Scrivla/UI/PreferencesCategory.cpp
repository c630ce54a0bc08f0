/*
 * Turns the Preferences categories into text and back. rawValue() holds the strings, title()
 * reuses them, and fromRawValue() leaves the reverse lookup to caseWithRawValue().
 */
#include "PreferencesCategory.h"

namespace scrivla {

QString rawValue(PreferencesCategory category)
{
    switch (category) {
    case PreferencesCategory::general:
        return QStringLiteral("General");
    case PreferencesCategory::mailAI:
        return QStringLiteral("Mail & AI");
    case PreferencesCategory::shortcuts:
        return QStringLiteral("Shortcuts");
    case PreferencesCategory::advanced:
        return QStringLiteral("Advanced");
    }
    // Reached by a value outside the enumerators, which gives a null string.
    return {};
}

QString title(PreferencesCategory category)
{
    return rawValue(category);
}

std::optional<PreferencesCategory> fromRawValue(std::type_identity<PreferencesCategory>, const QString& raw)
{
    return caseWithRawValue<PreferencesCategory>(raw);
}

} // namespace scrivla
