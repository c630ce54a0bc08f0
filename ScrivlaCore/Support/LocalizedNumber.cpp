/*
 * Writes a fraction as a whole percentage in the locale's form, through an ICU formatter made for
 * each call.
 */
#include "LocalizedNumber.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace scrivla {

QString localizedPercent(double fraction, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(icuLocale, status));
    if (U_FAILURE(status) || !format)
        return QString::number(qRound(fraction * 100)) + QLatin1Char('%');
    format->setMaximumFractionDigits(0);
    // Halves go to the even neighbour: 0.125 is 12.5 percent and shows 12, while 0.375 is 37.5 and
    // shows 38.
    format->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
    icu::UnicodeString formatted;
    format->format(fraction, formatted);
    return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

} // namespace scrivla
