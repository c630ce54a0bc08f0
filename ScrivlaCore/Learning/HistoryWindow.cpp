/*
 * Ties each window to its stored number of months and its label, and finds where a period starts.
 * `cutoff` subtracts the months that `rawValue` gives in the zone's calendar, and `contains` tests
 * a date against that start and `now`.
 */
#include "HistoryWindow.h"

namespace scrivla {

int rawValue(HistoryWindow window)
{
    switch (window) {
    case HistoryWindow::month: return 1;
    case HistoryWindow::sixMonths: return 6;
    case HistoryWindow::year: return 12;
    case HistoryWindow::threeYears: return 36;
    }
    return 0;
}

std::optional<HistoryWindow> fromRawValue(std::type_identity<HistoryWindow>, int months)
{
    return caseWithRawValue<HistoryWindow>(months);
}

QString title(HistoryWindow window)
{
    switch (window) {
    case HistoryWindow::month: return QStringLiteral("1 month");
    case HistoryWindow::sixMonths: return QStringLiteral("6 months");
    case HistoryWindow::year: return QStringLiteral("1 year");
    case HistoryWindow::threeYears: return QStringLiteral("3 years");
    }
    return {};
}

QDateTime cutoff(HistoryWindow window, const QDateTime& from, const QTimeZone& zone)
{
    const QDateTime local = from.toTimeZone(zone);
    // 31 March less one month gives the last day of February.
    const QDate day = local.date().addMonths(-rawValue(window));
    if (!day.isValid())
        return from;
    const QDateTime result(day, local.time(), zone);
    if (result.isValid())
        return result;
    // A wall time the clocks skip: read it with the offset in force before
    // the change, which lands as far past the skipped hour as it lay inside it.
    const QDateTime wall(day, local.time(), QTimeZone::utc());
    if (!wall.isValid())
        return from;
    // Where clocks jump from 02:00 at +1 to 03:00 at +2, a wall time of 02:30 is read at +1, the
    // offset of a day earlier: 01:30 UTC, shown as 03:30.
    const int offsetBefore = zone.offsetFromUtc(wall.addDays(-1));
    const QDateTime after = wall.addSecs(-offsetBefore).toTimeZone(zone);
    return after.isValid() ? after : from;
}

bool contains(HistoryWindow window, const QDateTime& date, const QDateTime& now, const QTimeZone& zone)
{
    return cutoff(window, now, zone) <= date && date <= now;
}

} // namespace scrivla
