/*
 * Checks the history window both as a stored value and as a span of time. The first test ties each
 * window to its number of months through the raw value, the JSON form and the way back. The second
 * takes a current time in a named zone, computes the cutoff and then asks contains() about the two
 * sides of that edge.
 */
#include "ScrivlaCore/Learning/HistoryWindow.h"
#include "ScrivlaCore/Support/Json.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace scrivla;

TEST(HistoryWindow, StoredAsItsMonths)
{
    const std::pair<HistoryWindow, int> months[] = {{HistoryWindow::month, 1},
                                                     {HistoryWindow::sixMonths, 6},
                                                     {HistoryWindow::year, 12},
                                                     {HistoryWindow::threeYears, 36}};
    // The loop indexes allCases() by table position, so the sizes have to agree first. A window
    // added without a row here stops the test at this point, and the order is compared too.
    ASSERT_EQ(allCases<HistoryWindow>().size(), std::size(months));
    for (size_t i = 0; i < std::size(months); ++i) {
        const auto [window, raw] = months[i];
        EXPECT_EQ(allCases<HistoryWindow>()[i], window);
        EXPECT_EQ(rawValue(window), raw);
        EXPECT_EQ(fromRawValue<HistoryWindow>(raw), window);
        EXPECT_EQ(json::encode(window), json::Json(raw));
    }
    // Numbers between or beyond the stored ones are refused, not rounded to the nearest window: 24
    // gives no value although 12 and 36 do.
    for (const int other : {0, 2, 3, 24, -6, 60})
        EXPECT_EQ(fromRawValue<HistoryWindow>(other), std::nullopt) << other;
    EXPECT_THROW(json::decode<HistoryWindow>(json::Json(2)), json::JsonError);
    EXPECT_EQ(title(HistoryWindow::year), QStringLiteral("1 year"));
}

TEST(HistoryWindow, ACutoffInTheHourClocksSkipFallsJustPastIt)
{
    // One month before 29 April 02:30 is 29 March 02:30, a time Berlin skips by going from 02:00
    // to 03:00. The cutoff keeps its distance into the gap and becomes 03:30.
    const struct {
        const char* zone;
        HistoryWindow window;
        QDateTime now;
        QDateTime cutoff;
    } cases[] = {
        {"Europe/Berlin", HistoryWindow::month, QDateTime(QDate(2026, 4, 29), QTime(2, 30)),
         QDateTime(QDate(2026, 3, 29), QTime(3, 30))},
        {"Europe/Berlin", HistoryWindow::year, QDateTime(QDate(2027, 3, 29), QTime(2, 0)),
         QDateTime(QDate(2026, 3, 29), QTime(3, 0))},
        {"America/New_York", HistoryWindow::month, QDateTime(QDate(2026, 4, 8), QTime(2, 15)),
         QDateTime(QDate(2026, 3, 8), QTime(3, 15))},
        // Outside the skipped hour the wall time is kept.
        {"Europe/Berlin", HistoryWindow::month, QDateTime(QDate(2026, 4, 29), QTime(3, 30)),
         QDateTime(QDate(2026, 3, 29), QTime(3, 30))},
        {"Europe/Berlin", HistoryWindow::month, QDateTime(QDate(2026, 4, 29), QTime(1, 59)),
         QDateTime(QDate(2026, 3, 29), QTime(1, 59))},
    };
    for (const auto& entry : cases) {
        const QTimeZone zone(entry.zone);
        ASSERT_TRUE(zone.isValid()) << entry.zone;
        // The table's times carry no zone of their own choosing; only their date and clock time
        // are used, read again in the zone under test.
        const QDateTime now(entry.now.date(), entry.now.time(), zone);
        const QDateTime expected(entry.cutoff.date(), entry.cutoff.time(), zone);
        const QDateTime found = cutoff(entry.window, now, zone);
        EXPECT_EQ(found, expected) << entry.zone << " " << entry.now.toString(Qt::ISODate).toStdString() << " gave "
                                   << found.toString(Qt::ISODate).toStdString();
        EXPECT_LT(found, now);
        // The cutoff itself belongs to the window, and one second earlier is already outside.
        EXPECT_TRUE(contains(entry.window, expected, now, zone));
        EXPECT_FALSE(contains(entry.window, expected.addSecs(-1), now, zone));
    }
}
