#pragma once
// Numbers as the user reads them, through ICU's formats for a locale.

#include <QLocale>
#include <QString>

namespace scrivla {

// `fraction` (0.25 for 25 %) in the locale's percent pattern, without
// fraction digits, halves rounded to the even neighbour.
QString localizedPercent(double fraction, const QLocale& locale);

} // namespace scrivla
