/*
 * Reads the text of one image, then its barcodes, holds both against the capture's limits and
 * passes them to the parser. The synchronous overloads work on the caller's thread; the coroutine
 * queues the same work on one shared worker thread and awaits it. Both sides of a coroutine call
 * share one RecognitionOperation: the token's callback sets its flag, and the work reads it
 * between its steps and during text recognition.
 */
#include "CaptureOCR.h"

#include "CaptureContextError.h"
#include "CaptureParser.h"

#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Text.h"

#include <QCoroFuture>
#include <QFuture>

#include <exception>

namespace scrivla::CaptureOCR {

namespace {

void checkCancelled(const RecognitionOperation& operation)
{
    if (operation.isCancelled())
        throw CancellationError();
}

CaptureBounds boundsOf(const platform::NormalizedBox& box)
{
    return {box.x, box.y, box.width, box.height};
}

// One lasting thread for every capture, one recognition at a time: a capture
// reuses the engines the one before it kept (starting them takes a second)
// instead of starting a second set beside them.
SerialWorker& recognitionWorker()
{
    static SerialWorker worker(QStringLiteral("Capture recognition"));
    return worker;
}

} // namespace

const QStringList& preferredLanguages()
{
    static const QStringList languages{QStringLiteral("de-DE"), QStringLiteral("en-US"), QStringLiteral("cs-CZ"),
                                       QStringLiteral("fr-FR"), QStringLiteral("es-ES"), QStringLiteral("it-IT")};
    return languages;
}

CaptureAnalysis recognize(const QImage& image, const Recognizers& recognizers)
{
    // This operation is local and nobody cancels it, so the checks in the other overload all pass.
    const RecognitionOperation operation;
    return recognize(image, recognizers, operation);
}

CaptureAnalysis recognize(const QImage& image, const Recognizers& recognizers, const RecognitionOperation& operation)
{
    checkCancelled(operation);
    // Widened to 64 bits before multiplying: 60,000 by 60,000 pixels is 3.6 billion, more than a
    // 32-bit int holds. A null image counts as 0 by 0 and is refused as tooLarge, not as empty.
    const qint64 width = image.isNull() ? 0 : qint64(image.width());
    const qint64 height = image.isNull() ? 0 : qint64(image.height());
    if (width < 1 || height < 1 || width * height > maximumImagePixels)
        throw CaptureContextError(CaptureContextErrorCase::tooLarge);

    platform::TextRecognitionOptions options;
    options.level = platform::RecognitionLevel::fast;
    options.languageCorrection = false;
    const QStringList supported = recognizers.text->supportedLanguages(options.level);
    for (const QString& language : preferredLanguages())
        if (supported.contains(language))
            options.languages.append(language);
    checkCancelled(operation);

    QList<platform::TextObservation> observations;
    try {
        observations = recognizers.text->recognize(image, options, [&operation] { return operation.isCancelled(); });
    } catch (const platform::TextRecognitionCancelled&) {
        throw CancellationError();
    }
    checkCancelled(operation);
    platform::BarcodeDetectionOptions barcodeOptions;
    barcodeOptions.symbologies = {platform::BarcodeSymbology::code128};
    barcodeOptions.maximumCount = int(maximumBarcodes);
    const QList<platform::BarcodeObservation> found = recognizers.barcodes->detect(image, barcodeOptions);
    checkCancelled(operation);

    // The capture is refused, not cut: 300 observations pass, 301 do not. Those with empty text
    // count too, as they are dropped only afterwards.
    if (observations.size() > maximumTextObservations)
        throw CaptureContextError(CaptureContextErrorCase::tooLarge);
    QList<CaptureTextLine> lines;
    for (const platform::TextObservation& observation : observations)
        if (!observation.text.isEmpty())
            lines.append({observation.text, observation.confidence, boundsOf(observation.box)});
    QList<CaptureBarcode> barcodes;
    // The cut to 16 comes before the payload check, so a barcode that is skipped for a missing or
    // oversized payload still uses up a place. Skipping one does not fail the capture.
    for (const platform::BarcodeObservation& barcode : found.mid(0, maximumBarcodes))
        if (barcode.payload && barcode.payload->toUtf8().size() <= maximumPayloadBytes)
            barcodes.append({*barcode.payload, boundsOf(barcode.box)});

    CaptureAnalysis analysis = CaptureParser::analyze(lines, barcodes);
    if (text::isBlank(analysis.text))
        throw CaptureContextError(CaptureContextErrorCase::empty);
    // Counted in UTF-16 units on the parser's result, so after secrets were replaced by their
    // markers.
    if (analysis.text.size() > maximumTextLength)
        throw CaptureContextError(CaptureContextErrorCase::tooLarge);
    return analysis;
}

QCoro::Task<CaptureAnalysis> recognizeCancellable(QImage image, Recognizers recognizers, CancellationToken token)
{
    token.throwIfCancelled();
    // Owned jointly by the job and the token's callback, so the flag lives as long as either of
    // them needs it.
    auto operation = std::make_shared<RecognitionOperation>();
    // The job holds everything it reads; nothing of the caller's is shared
    // with it but the operation's flag.
    QFuture<CaptureAnalysis> work = recognitionWorker().run(
        [operation, image = image.copy(), recognizers = std::move(recognizers)] {
            return recognize(image, recognizers, *operation);
        });
    // Cancelling only sets the flag; the job ends at its next check. A job still waiting behind
    // another one ends as soon as it starts, because its first step is such a check.
    const CancellationToken::CallbackId link = token.onCancel([operation] { operation->cancel(); });
    try {
        CaptureAnalysis analysis = co_await work;
        token.removeOnCancel(link);
        // Covers a cancel that came after the work's last check: the finished result is dropped.
        token.throwIfCancelled();
        co_return analysis;
    } catch (...) {
        token.removeOnCancel(link);
        token.throwIfCancelled();
        throw;
    }
}


} // namespace scrivla::CaptureOCR
