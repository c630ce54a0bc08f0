#pragma once
// How far back style learning reads the user's sent mail. Stored as its
// number of months.

#include "ScrivlaCore/Support/Enum.h"

#include <QString>

#include <array>
#include <optional>

namespace scrivla {

enum class HistoryWindow { month, sixMonths, year, threeYears };

// The number of months: 1, 6, 12 or 36.
int rawValue(HistoryWindow window);
std::optional<HistoryWindow> fromRawValue(std::type_identity<HistoryWindow>, int months);
constexpr std::array<HistoryWindow, 4> allCases(std::type_identity<HistoryWindow>)
{
    return {HistoryWindow::month, HistoryWindow::sixMonths, HistoryWindow::year, HistoryWindow::threeYears};
}
QString title(HistoryWindow window);

} // namespace scrivla
