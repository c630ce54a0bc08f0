#pragma once
// Dates written the way the user's locale writes them, through ICU's own
// date styles (the platform's abbreviated and shortened styles).

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace scrivla {

// The medium date style (the month as a short name), followed by the short
// time style (hours and minutes) when `withTime`, in `locale` and `zone`.
QString mediumDate(const QDateTime& when, bool withTime, const QLocale& locale, const QTimeZone& zone);

} // namespace scrivla
