#pragma once
// The user's AI mode: the cloud, or Private Mode in which no message content
// leaves the machine. Stored in the user defaults as its raw value text.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

class UserDefaults;

enum class AIMode { cloud, privateAI };

QString rawValue(AIMode mode);
std::optional<AIMode> fromRawValue(std::type_identity<AIMode>, const QString& raw);
constexpr std::array<AIMode, 2> allCases(std::type_identity<AIMode>)
{
    return {AIMode::cloud, AIMode::privateAI};
}

inline const QString aiModeDefaultsKey = QStringLiteral("aiMode.v1");

// The stored mode: Private Mode only for the exact text "privateAI", the cloud
// for anything else (nothing stored, "cloud", another text or type).
AIMode storedAIMode(const UserDefaults& defaults);

} // namespace scrivla
