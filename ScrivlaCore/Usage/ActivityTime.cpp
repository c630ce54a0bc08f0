/*
 * Words the time of an activity by comparing its calendar day with today's, both taken in one time
 * zone; an invalid zone in the calendar falls back to UTC.
 */
#include "ActivityTime.h"

#include "ScrivlaCore/Support/LocalizedDate.h"

namespace scrivla {

QString activityTime(const QDateTime& date, const QDateTime& now, const UserCalendar& calendar, const QLocale& locale)
{
    const QTimeZone zone = calendar.timeZone.isValid() ? calendar.timeZone : QTimeZone::utc();
    // Calendar days, whatever their length across a daylight-saving change.
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    if (day == today)
        return localizedTime(date, locale, zone, LocalizedDateStyle::shortStyle);
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Dates after today end here too, as do older ones.
    return localizedSkeleton(date, locale, zone, QStringLiteral("dMMM"));
}

} // namespace scrivla
