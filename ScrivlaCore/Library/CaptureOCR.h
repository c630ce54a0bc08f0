#pragma once
// Text recognition and barcode detection of one screenshot, handed to the
// capture parser, within the size limits of a capture.

#include "CaptureAnalysis.h"

#include "Platform/Vision/BarcodeDetector.h"
#include "Platform/Vision/TextRecognizer.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QImage>
#include <QStringList>

#include <atomic>
#include <memory>

namespace scrivla::CaptureOCR {

inline constexpr qint64 maximumImagePixels = 12'000'000;
inline constexpr qsizetype maximumTextObservations = 300;
inline constexpr qsizetype maximumBarcodes = 16;
inline constexpr qsizetype maximumPayloadBytes = 4096;
inline constexpr qsizetype maximumTextLength = 12'000;

// The languages asked for, in this order, when the recognizer supports them.
const QStringList& preferredLanguages();

// One recognition's cancel flag, shared by the work and the canceller; the
// recognizer's monitor and the checks around the barcode call read it.
class RecognitionOperation {
public:
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

struct Recognizers {
    std::shared_ptr<const platform::TextRecognizer> text;
    std::shared_ptr<const platform::BarcodeDetector> barcodes;
};

// On the caller's thread. Throws CaptureContextError (tooLarge, empty), the
// recognizers' own errors unchanged, or CancellationError.
CaptureAnalysis recognize(const QImage& image, const Recognizers& recognizers);
CaptureAnalysis recognize(const QImage& image, const Recognizers& recognizers, const RecognitionOperation& operation);

// The work runs on a thread of its own with a copy of the image; cancelling
// `token` stops it, and a cancelled caller never gets a result (nor the
// work's error): it gets CancellationError.
QCoro::Task<CaptureAnalysis> recognizeCancellable(QImage image, Recognizers recognizers, CancellationToken token);

} // namespace scrivla::CaptureOCR
