#pragma once
// When a recent activity happened, as the overview lists it: the time of day
// for today, "Yesterday", else the day and abbreviated month in the locale's
// order ("Mar 7"), without a year. Days are the user's calendar days in the
// user's time zone.

#include "ScrivlaCore/Usage/TimeSavingsLedger.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace scrivla {

QString activityTime(const QDateTime& date, const QDateTime& now, const UserCalendar& calendar, const QLocale& locale);

} // namespace scrivla
