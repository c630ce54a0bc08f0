#pragma once
// The kind of a Mail compose window, stored by its case name.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>
#include <type_traits>

namespace scrivla {

enum class ComposeKind {
    newMessage,
    reply,
    replyAll,
    forward,
    // The body text is not readable, so the kind is not known.
    unknown,
};

inline constexpr std::array<ComposeKind, 5> allCases(std::type_identity<ComposeKind>)
{
    return {ComposeKind::newMessage, ComposeKind::reply, ComposeKind::replyAll, ComposeKind::forward,
            ComposeKind::unknown};
}

QString rawValue(ComposeKind kind);
std::optional<ComposeKind> fromRawValue(std::type_identity<ComposeKind>, const QString& raw);

// `reply` when the body carries a quoted conversation, else `newMessage`.
ComposeKind detectedComposeKind(const QString& body);

} // namespace scrivla
