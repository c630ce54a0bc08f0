#pragma once
// The value assistive tools read from a control ("On", "Ctrl+Alt+R"), which Qt
// Widgets has no setter for. A widget given one is presented as a button
// (its accessible name and description as set) with that value.

#include <QString>

class QWidget;

namespace scrivla {

void setAccessibleValue(QWidget* widget, const QString& value);
// The value set, or an empty text.
QString accessibleValue(const QWidget* widget);

} // namespace scrivla
