#include "ScrivlaCore/Usage/ActivityTime.h"

#include "ScrivlaCore/Support/LocalizedDate.h"

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

TEST(ActivityTime, TodayTimeYesterdayOrDayAndMonth)
{
    const QTimeZone newYork("America/New_York");
    const UserCalendar calendar{QCalendar(), newYork};
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    auto at = [&](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute), newYork);
    };
    // The clocks went forward on March 8: a day of 23 hours.
    const QDateTime now = at(3, 9, 0, 30);
    struct Case {
        const char* name;
        QDateTime date;
        QString expected;
    };
    const Case cases[] = {
        {"earlier today", at(3, 9, 0, 5), localizedTime(at(3, 9, 0, 5), english, newYork, LocalizedDateStyle::shortStyle)},
        {"yesterday, across the change", at(3, 8, 0, 10), QStringLiteral("Yesterday")},
        {"yesterday, late", at(3, 8, 23, 59), QStringLiteral("Yesterday")},
        {"two days ago", at(3, 7, 23, 59), QStringLiteral("Mar 7")},
        {"last year", QDateTime(QDate(2025, 12, 24), QTime(9, 0), newYork), QStringLiteral("Dec 24")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(activityTime(c.date, now, calendar, english), c.expected) << c.name;
    // Today's is the time alone.
    EXPECT_EQ(activityTime(at(3, 9, 0, 5), now, calendar, english).left(5), QStringLiteral("12:05"));
    // In the user’s zone: 03:00 UTC is still yesterday evening in New York.
    EXPECT_EQ(activityTime(QDateTime(QDate(2026, 3, 9), QTime(3, 0), QTimeZone::utc()), now, calendar, english),
              QStringLiteral("Yesterday"));
    // The locale's order: day before month in German.
    EXPECT_EQ(activityTime(at(3, 2, 9, 0), now, calendar, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("2. März"));
}

} // namespace
