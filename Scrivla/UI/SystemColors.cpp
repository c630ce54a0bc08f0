/*
 * Supplies five fixed, opaque accent colours as plain RGB values that do not follow the palette.
 */
#include "SystemColors.h"

namespace scrivla::SystemColors {

QColor blue()
{
    return QColor(10, 132, 255);
}

QColor teal()
{
    return QColor(64, 200, 224);
}

QColor indigo()
{
    return QColor(94, 92, 230);
}

QColor orange()
{
    return QColor(255, 159, 10);
}

QColor gray()
{
    return QColor(152, 152, 157);
}

} // namespace scrivla::SystemColors
