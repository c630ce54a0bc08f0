#pragma once
// Turns captured parcel labels (DHL, DPD) into one self-contained label block
// per parcel: carrier, tracking number and the recipient or the label's own
// lines. Every doubt gives nothing for the whole capture. Pure; any thread.

#include "CaptureBarcode.h"
#include "CaptureTextLine.h"

#include <QList>
#include <QString>

#include <optional>

namespace scrivla::ShippingLabelLayout {

// One DPD tracking number and the line it was read on.
struct Candidate {
    QString number;
    CaptureTextLine line;

    bool operator==(const Candidate&) const = default;
};

inline constexpr int maximumLabels = 5;

// The DHL reading, then the DPD one.
std::optional<QString> textFromLines(const QList<CaptureTextLine>& lines, const QList<CaptureBarcode>& barcodes);
// One DHL label in a saved text, as block 1.
std::optional<QString> textFromPlainText(const QString& text);
// The text holds the DHL mark and a Sendungsnummer line.
bool looksLikeDHLLabel(const QString& text);

std::optional<QString> dhlTextFromLines(const QList<CaptureTextLine>& lines, const QList<CaptureBarcode>& barcodes);
std::optional<QString> dpdTextFromLines(const QList<CaptureTextLine>& lines, const QList<CaptureBarcode>& barcodes);
// The 20 symbols of a DHL number in the text's first column.
std::optional<QString> dhlNumber(const QString& text);
std::optional<QString> confirmedDHLNumber(const QString& number, const CaptureTextLine& line,
                                          const QList<CaptureBarcode>& barcodes);
QString dhlBlock(int index, const QString& recipient, const QString& tracking);
std::optional<QString> confirmedDPDNumber(const QString& number, const CaptureTextLine& line,
                                          const QList<CaptureBarcode>& barcodes);
// `index` counts from 1; `columnStarts` are the candidates' left edges.
QString dpdBlock(int index, const Candidate& candidate, const QList<double>& columnStarts, double spacing,
                 const QList<CaptureTextLine>& lines);
QString firstColumn(const QString& text);
bool isRecipientName(const QString& text);
std::optional<QString> plainTextRecipient(qsizetype index, const QStringList& lines);

} // namespace scrivla::ShippingLabelLayout
