#pragma once
// One barcode found in a captured image.

#include "CaptureBounds.h"

#include <QString>

namespace scrivla {

struct CaptureBarcode {
    QString payload;
    CaptureBounds bounds;

    bool operator==(const CaptureBarcode&) const = default;
};

} // namespace scrivla
