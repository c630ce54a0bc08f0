#pragma once
// Texts that count something: the singular for exactly one, the plural for
// every other number, none included ("0 items", "1 item", "2 items").
//
//   counted(count, u"saved reference"_s, u"saved references"_s)   // "1 saved reference"
//   forCount(total, u"%1 of %2 item"_s, u"%1 of %2 items"_s).arg(shown).arg(total)

#include <QString>

namespace scrivla {

// `one` when `count` is exactly one, else `many`.
QString forCount(qint64 count, const QString& one, const QString& many);

// The count in digits, a blank, and the noun that fits it.
QString counted(qint64 count, const QString& one, const QString& many);

} // namespace scrivla
