#pragma once
// Recognised lines and barcodes placed the way a screen shows them: the left
// edge and the top edge in the capture's y-up space (1 is the top of the
// image), then the width and the height.

#include "ScrivlaCore/Library/CaptureBarcode.h"
#include "ScrivlaCore/Library/CaptureTextLine.h"

namespace scrivla::test {

inline CaptureBounds boxAt(double left, double top, double width, double height)
{
    return {left, top - height, width, height};
}

inline CaptureTextLine lineAt(const QString& text, double left, double top, double width = 0.2,
                              double height = 0.02, float confidence = 0.95f)
{
    return {text, confidence, boxAt(left, top, width, height)};
}

inline CaptureBarcode barcodeAt(const QString& payload, double left, double top, double width = 0.3,
                                double height = 0.05)
{
    return {payload, boxAt(left, top, width, height)};
}

} // namespace scrivla::test
