#pragma once
// Turns the recognised lines and barcodes of one capture into its analysis:
// text in reading order (or the shipment-table or label blocks), secrets
// removed, a kind, labelled fields and the rows read with low confidence.
// Pure; any thread.

#include "CaptureAnalysis.h"
#include "CaptureBarcode.h"
#include "CaptureTextLine.h"

#include <QList>

namespace scrivla::CaptureParser {

inline constexpr int maximumFields = 16;
inline constexpr int maximumFieldValueLength = 500; // graphemes
inline constexpr float confidentLevel = 0.9f;

// Lines in any order. Saved text is analysed as one line of confidence 1
// with empty bounds and no barcodes.
CaptureAnalysis analyze(const QList<CaptureTextLine>& lines, const QList<CaptureBarcode>& barcodes);

} // namespace scrivla::CaptureParser
