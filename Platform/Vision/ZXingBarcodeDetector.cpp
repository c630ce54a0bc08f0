/*
 * Finds barcodes in one image and reports each with its text and its place. The requested
 * symbologies become a ZXing format set, the image becomes an 8-bit grey view, and each valid
 * result becomes an observation with a normalised box. Nothing is kept between calls.
 */
#include "ZXingBarcodeDetector.h"

#define ZX_USE_UTF8 1
#include <ZXing/Content.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <limits>

namespace scrivla::platform {

namespace {

ZXing::BarcodeFormats formatsFor(const QList<BarcodeSymbology>& symbologies)
{
    // Starts as the empty set, so a symbology listed twice counts once and an empty list stays
    // empty.
    ZXing::BarcodeFormats formats;
    for (const BarcodeSymbology symbology : symbologies) {
        switch (symbology) {
        case BarcodeSymbology::code128:
            formats |= ZXing::BarcodeFormat::Code128;
            break;
        }
    }
    return formats;
}

// The box around the four corners, in the image's y-up normalised space.
NormalizedBox boxAround(const ZXing::Position& position, int width, int height)
{
    // Inverted extremes let the first corner set all four edges, whatever order or tilt the
    // corners have.
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    int top = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::min();
    for (const ZXing::PointI& corner : position) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    // For a 100 by 50 image with corners spanning x 10 to 29 and y 5 to 14, the box is x 0.1, y
    // 0.7, width 0.2, height 0.2.
    const double w = width;
    const double h = height;
    // Pixel rows grow downwards; the box's far edge is one pixel past the last row.
    return {left / w, 1.0 - (bottom + 1) / h, (right + 1 - left) / w, (bottom + 1 - top) / h};
}

} // namespace

QList<BarcodeObservation> ZXingBarcodeDetector::detect(const QImage& image, const BarcodeDetectionOptions& options) const
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 || options.maximumCount <= 0)
        return {};
    const ZXing::BarcodeFormats formats = formatsFor(options.symbologies);
    // ZXing reads an empty format set as every format, so it must not get that far.
    if (formats.empty())
        return {};
    // The view only borrows these pixels, so the grey image has to outlive the read. Its rows may
    // be padded, hence the explicit bytes per line.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    // The hint is 8 bits wide: without the cap, 256 would wrap to 0.
    hints.setMaxNumberOfSymbols(std::uint8_t(std::min(options.maximumCount, 255)));

    QList<BarcodeObservation> found;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        BarcodeObservation observation;
        // Binary content leaves the payload at its default, but its box is still reported.
        if (result.contentType() != ZXing::ContentType::Binary) {
            const std::string text = result.text();
            observation.payload = QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
        observation.box = boxAround(result.position(), gray.width(), gray.height());
        found.append(observation);
        if (found.size() >= options.maximumCount)
            break;
    }
    return found;
}

} // namespace scrivla::platform
