/*
 * Draws the named symbol at the wanted size, leaving the optional argument empty.
 */
#include "ProgramIcon.h"

#include "Scrivla/UI/SymbolImage.h"

namespace scrivla {

QImage programIcon(QSizeF size, qreal devicePixelRatio)
{
    return NamedImage::render(QStringLiteral("ScrivlaIcon"), size, std::nullopt, devicePixelRatio);
}

} // namespace scrivla
