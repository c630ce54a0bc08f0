#pragma once
// The desktop's standard accent colours of the dark appearance, where views
// name them (blue, teal, indigo, orange, gray) rather than a palette colour.

#include <QColor>

namespace scrivla::SystemColors {

QColor blue();
QColor teal();
QColor indigo();
QColor orange();
QColor gray();

} // namespace scrivla::SystemColors
