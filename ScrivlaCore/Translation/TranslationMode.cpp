/*
 * Gives each translation mode its text, "read" or "reply", and finds the mode for such a text
 * again.
 */
#include "TranslationMode.h"

namespace scrivla {

QString rawValue(TranslationMode mode)
{
    switch (mode) {
    case TranslationMode::read: return QStringLiteral("read");
    case TranslationMode::reply: return QStringLiteral("reply");
    }
    // Reached only by a value outside the enumeration; a null string.
    return {};
}

std::optional<TranslationMode> fromRawValue(std::type_identity<TranslationMode>, const QString& raw)
{
    return caseWithRawValue<TranslationMode>(raw);
}

} // namespace scrivla
