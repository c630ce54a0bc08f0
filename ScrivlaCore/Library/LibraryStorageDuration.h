#pragma once
// How long saved library items are kept. Stored as its number of days, 0 for
// keeping them until the user deletes them.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace scrivla {

enum class LibraryStorageDuration { sevenDays, thirtyDays, ninetyDays, untilRemoved };

int rawValue(LibraryStorageDuration duration);
std::optional<LibraryStorageDuration> fromRawValue(std::type_identity<LibraryStorageDuration>, int days);
constexpr std::array<LibraryStorageDuration, 4> allCases(std::type_identity<LibraryStorageDuration>)
{
    return {LibraryStorageDuration::sevenDays, LibraryStorageDuration::thirtyDays, LibraryStorageDuration::ninetyDays,
            LibraryStorageDuration::untilRemoved};
}
QString title(LibraryStorageDuration duration);
// Fixed days of 86,400 s; no value for `untilRemoved`.
std::optional<std::chrono::seconds> period(LibraryStorageDuration duration);

} // namespace scrivla
