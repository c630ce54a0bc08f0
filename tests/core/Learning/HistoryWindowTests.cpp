#include "ScrivlaCore/Learning/HistoryWindow.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;

TEST(HistoryWindow, StoredAsItsMonths)
{
    const std::pair<HistoryWindow, int> months[] = {{HistoryWindow::month, 1},
                                                     {HistoryWindow::sixMonths, 6},
                                                     {HistoryWindow::year, 12},
                                                     {HistoryWindow::threeYears, 36}};
    ASSERT_EQ(allCases<HistoryWindow>().size(), std::size(months));
    for (size_t i = 0; i < std::size(months); ++i) {
        const auto [window, raw] = months[i];
        EXPECT_EQ(allCases<HistoryWindow>()[i], window);
        EXPECT_EQ(rawValue(window), raw);
        EXPECT_EQ(fromRawValue<HistoryWindow>(raw), window);
        EXPECT_EQ(json::encode(window), json::Json(raw));
    }
    for (const int other : {0, 2, 3, 24, -6, 60})
        EXPECT_EQ(fromRawValue<HistoryWindow>(other), std::nullopt) << other;
    EXPECT_THROW(json::decode<HistoryWindow>(json::Json(2)), json::JsonError);
    EXPECT_EQ(title(HistoryWindow::year), QStringLiteral("1 year"));
}
