/*
 * Times DocumentImporter::extract on one Word file that is built in memory before the timed loop.
 * The expected end of each pass is a DocumentError, so the refusal is what gets measured, and a
 * successful import marks the benchmark as failed.
 */
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Library/DocumentImporter.h"
#include "ScrivlaCore/Support/Clock.h"

#include "BenchApplication.h"

#include "Platform/Documents/LinuxDocumentText.h"
#include "Platform/Pdf/PopplerPdf.h"
#include "Platform/Vision/HeifImageSource.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "tests/support/ZipFixture.h"

#include <QCoroTask>

#include <benchmark/benchmark.h>

// A Word document of about 30 KB holding 3.3 million empty paragraphs: the
// goal is an answer within 100 ms, however many paragraphs follow the text
// limit.

namespace {

using namespace scrivla;

void importWordOfEmptyParagraphs(benchmark::State& state)
{
    bench::ensureApplication();
    SystemClock clock;
    const platform::LinuxDocumentText documents;
    const platform::PopplerPdf pdf;
    const platform::HeifImageSource images;
    const platform::TesseractTextRecognizer recognizer;
    DocumentImporter importer(clock, {documents, pdf, images, recognizer});
    // Six bytes repeated 3.3 million times make 19.8 MB of paragraph markup; the counter below
    // shows the size of the finished file instead.
    const QByteArray bytes = test::wordDocument(QByteArray("<w:p/>").repeated(3'300'000));
    state.counters["bytes"] = double(bytes.size());
    for (auto _ : state) {
        try {
            // waitFor rethrows what the coroutine threw, which is how the error reaches the catch
            // below.
            QCoro::waitFor(importer.extract(bytes, QStringLiteral("blank.docx")));
            state.SkipWithError("an empty document was imported");
        } catch (const DocumentError& error) {
            benchmark::DoNotOptimize(error.code());
        }
    }
}
BENCHMARK(importWordOfEmptyParagraphs)->Unit(benchmark::kMillisecond);

} // namespace
