#include "LocalizedDate.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace scrivla {

namespace {

icu::DateFormat::EStyle icuStyle(LocalizedDateStyle style)
{
    switch (style) {
    case LocalizedDateStyle::shortStyle:
        return icu::DateFormat::kShort;
    case LocalizedDateStyle::medium:
        return icu::DateFormat::kMedium;
    case LocalizedDateStyle::longStyle:
        return icu::DateFormat::kLong;
    }
    return icu::DateFormat::kMedium;
}

} // namespace

QString localizedDateTime(const QDateTime& at, const QLocale& locale, const QTimeZone& zone,
                          std::optional<LocalizedDateStyle> dateStyle, std::optional<LocalizedDateStyle> timeStyle)
{
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        dateStyle ? icuStyle(*dateStyle) : icu::DateFormat::kNone, timeStyle ? icuStyle(*timeStyle) : icu::DateFormat::kNone, icuLocale));
    if (!format)
        return at.toTimeZone(zone.isValid() ? zone : QTimeZone::utc()).toString(Qt::ISODate);
    const QByteArray zoneId = zone.isValid() ? zone.id() : QByteArray("UTC");
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString formatted;
    format->format(UDate(at.toMSecsSinceEpoch()), formatted);
    return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

} // namespace scrivla
