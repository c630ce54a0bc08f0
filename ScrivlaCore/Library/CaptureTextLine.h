#pragma once
// One line of text recognised in a capture.

#include "CaptureBounds.h"

#include <QString>

namespace scrivla {

struct CaptureTextLine {
    QString text;
    // From 0 to 1; compared in single precision, as the recogniser reports it.
    float confidence = 0;
    CaptureBounds bounds;

    bool operator==(const CaptureTextLine&) const = default;
};

} // namespace scrivla
