#pragma once
// Dates and times as the user reads them: ICU's localized formats for a
// locale and a time zone (an invalid zone counts as UTC).

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <optional>

namespace scrivla {

enum class LocalizedDateStyle { shortStyle, medium, longStyle };

// The date in `dateStyle`, followed by the time in `timeStyle` when given;
// without a date style, the time alone.
QString localizedDateTime(const QDateTime& at, const QLocale& locale, const QTimeZone& zone,
                          std::optional<LocalizedDateStyle> dateStyle, std::optional<LocalizedDateStyle> timeStyle);
// The time of day alone, in `timeStyle`.
QString localizedTime(const QDateTime& at, const QLocale& locale, const QTimeZone& zone, LocalizedDateStyle timeStyle);
// The fields an ICU skeleton names ("dMMM": day and abbreviated month), in
// the locale's order and with its separators.
QString localizedSkeleton(const QDateTime& at, const QLocale& locale, const QTimeZone& zone, const QString& skeleton);

} // namespace scrivla
