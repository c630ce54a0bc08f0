#pragma once
// Barcode detection in images. Boxes are normalised to the image, x growing
// to the right and y growing upwards (0 is the bottom edge), as the text
// recognizer's are.

#include "TextRecognizer.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace scrivla::platform {

enum class BarcodeSymbology { code128 };

struct BarcodeDetectionOptions {
    QList<BarcodeSymbology> symbologies{BarcodeSymbology::code128};
    int maximumCount = 16;
};

struct BarcodeObservation {
    // None when the symbol's content cannot be read as text.
    std::optional<QString> payload;
    NormalizedBox box;

    bool operator==(const BarcodeObservation&) const = default;
};

class BarcodeDetector {
public:
    virtual ~BarcodeDetector() = default;
    // The barcodes found, at most `maximumCount`. Throws TextRecognitionError
    // when detection cannot run at all.
    virtual QList<BarcodeObservation> detect(const QImage& image, const BarcodeDetectionOptions& options) const = 0;
};

} // namespace scrivla::platform
