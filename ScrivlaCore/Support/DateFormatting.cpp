/*
 * Formats an instant through ICU with the locale's medium date style, falling back to ISO text
 * when ICU supplies no formatter.
 */
#include "DateFormatting.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace scrivla {

QString mediumDate(const QDateTime& when, bool withTime, const QLocale& locale, const QTimeZone& zone)
{
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(
        withTime ? icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale)
                 : icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale));
    if (!format)
        return withTime ? when.toTimeZone(zone).toString(Qt::ISODate)
                        : when.toTimeZone(zone).date().toString(Qt::ISODate);
    // An invalid zone is formatted as UTC.
    const QByteArray zoneId = zone.isValid() ? zone.id() : QByteArray("UTC");
    // The formatter takes ownership of the zone, so nothing here deletes it.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString formatted;
    format->format(UDate(when.toMSecsSinceEpoch()), formatted);
    // Both libraries use UTF-16, so the units are copied unconverted, by length since the buffer
    // may lack a terminator.
    return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

} // namespace scrivla
