#pragma once
// Barcode detection with ZXing-C++; its headers stay in the .cpp.

#include "BarcodeDetector.h"

namespace scrivla::platform {

class ZXingBarcodeDetector final : public BarcodeDetector {
public:
    QList<BarcodeObservation> detect(const QImage& image, const BarcodeDetectionOptions& options) const override;
};

} // namespace scrivla::platform
