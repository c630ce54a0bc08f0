#pragma once
// The program's icon: the picture of the tray's status item, which the
// desktop's notifications carry too.

#include <QImage>
#include <QSizeF>

namespace scrivla {

// Fitted into `size`, keeping its shape.
QImage programIcon(QSizeF size, qreal devicePixelRatio = 1.0);

} // namespace scrivla
