#pragma once
// Compose snapshots for tests of the insertion rules and what builds on them.

#include "ScrivlaCore/Compose/ComposeSnapshot.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"

#include <QUuid>

#include <functional>
#include <optional>

namespace scrivla::test {

// The one state that takes an insertion: the caret at the start of a focused,
// writable, verified 100-unit body with no sheet open.
inline ComposeSnapshot insertableSnapshot()
{
    return ComposeSnapshot{
        .sessionID = QUuid(QStringLiteral("6F1C2A3B-0000-4000-8000-000000000001")),
        .processID = 4242,
        .revision = QString(64, u'a'),
        .kind = ComposeKind::reply,
        .account = QStringLiteral("tom@example.com"),
        .selection = TextSelection{0, 0},
        .bodyUTF16Length = 100,
        .bodyFocused = true,
        .selectedTextWritable = true,
        .preservationVerified = true,
        .hasModalSheet = false,
    };
}

// The refusal `rule` throws, or nothing when it passes.
inline std::optional<InsertionRefusalCase> refusalOf(const std::function<void()>& rule)
{
    try {
        rule();
        return std::nullopt;
    } catch (const InsertionRefusal& refusal) {
        return refusal.code();
    }
}

} // namespace scrivla::test
