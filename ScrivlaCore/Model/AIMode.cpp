/*
 * Converts the AI mode to and from its stored text, and reads the saved mode through the same
 * text, so the spellings stand in one place.
 */
#include "AIMode.h"

#include "ScrivlaCore/Support/UserDefaults.h"

namespace scrivla {

QString rawValue(AIMode mode)
{
    switch (mode) {
    case AIMode::cloud: return QStringLiteral("cloud");
    case AIMode::privateAI: return QStringLiteral("privateAI");
    }
    // Reached only by a value outside the enum.
    return {};
}

std::optional<AIMode> fromRawValue(std::type_identity<AIMode>, const QString& raw)
{
    return caseWithRawValue<AIMode>(raw);
}

AIMode storedAIMode(const UserDefaults& defaults)
{
    return defaults.stringValue(aiModeDefaultsKey) == rawValue(AIMode::privateAI) ? AIMode::privateAI : AIMode::cloud;
}

} // namespace scrivla
