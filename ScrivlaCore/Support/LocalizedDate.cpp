/*
 * Turns a moment into text for the user through ICU's date formats, with Qt's ISO text as the
 * fallback. The public functions build an ICU formatter for the locale, from styles or from a
 * skeleton, and hand it to formatted, which sets the zone and converts the result. A null
 * formatter passed there is the signal for the fallback, so an ICU failure still yields readable
 * text. Nothing is cached: a formatter lives for one call.
 */
#include "LocalizedDate.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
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

// QLocale's name, such as de_DE, is a form ICU reads as language and region.
icu::Locale icuLocale(const QLocale& locale)
{
    return icu::Locale(locale.name().toUtf8().constData());
}

QString formatted(std::unique_ptr<icu::DateFormat> format, const QDateTime& at, const QTimeZone& zone)
{
    if (!format)
        return at.toTimeZone(zone.isValid() ? zone : QTimeZone::utc()).toString(Qt::ISODate);
    const QByteArray zoneId = zone.isValid() ? zone.id() : QByteArray("UTC");
    // adoptTimeZone takes ownership of the new zone object, so it is not freed here. Without this
    // step the text would use ICU's default zone.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString text;
    format->format(UDate(at.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString localizedDateTime(const QDateTime& at, const QLocale& locale, const QTimeZone& zone,
                          std::optional<LocalizedDateStyle> dateStyle, std::optional<LocalizedDateStyle> timeStyle)
{
    // A missing style becomes kNone, which leaves that half out: no date style with a short time
    // style gives the time alone.
    return formatted(std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                         dateStyle ? icuStyle(*dateStyle) : icu::DateFormat::kNone, timeStyle ? icuStyle(*timeStyle) : icu::DateFormat::kNone,
                         icuLocale(locale))),
                     at, zone);
}

QString localizedTime(const QDateTime& at, const QLocale& locale, const QTimeZone& zone, LocalizedDateStyle timeStyle)
{
    return localizedDateTime(at, locale, zone, std::nullopt, timeStyle);
}

QString localizedSkeleton(const QDateTime& at, const QLocale& locale, const QTimeZone& zone, const QString& skeleton)
{
    const icu::Locale where = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status))
        return formatted(nullptr, at, zone);
    const icu::UnicodeString pattern = generator->getBestPattern(
        icu::UnicodeString(reinterpret_cast<const UChar*>(skeleton.utf16()), int32_t(skeleton.size())), status);
    if (U_FAILURE(status))
        return formatted(nullptr, at, zone);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
    if (U_FAILURE(status))
        return formatted(nullptr, at, zone);
    return formatted(std::move(format), at, zone);
}

} // namespace scrivla
