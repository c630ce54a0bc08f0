#include "Scrivla/Library/NativeContextCapture.h"

#include "BenchApplication.h"

#include "Platform/ScreenCapture/InMemoryScreenCapture.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "Platform/Vision/ZXingBarcodeDetector.h"
#include "Platform/Workspace/InMemoryWorkspace.h"

#include <QCoroTask>
#include <QFile>
#include <QPainter>

#include <benchmark/benchmark.h>

// One capture of a 1440 × 900 screen: the screenshot read by text
// recognition in the capture's languages and parsed, as the capture hot key
// runs it (the first iteration also starts the recognition engines). The
// goal is at most 5 s on one core in a Release build, also for a capture
// that finds the engines given back after an idle minute:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRIVLA_BUILD_BENCH=ON -DSCRIVLA_BUILD_TESTS=OFF
//   cmake --build build/release --target scrivla_bench
//   taskset -c 0 build/release/bench/scrivla_bench --benchmark_filter=capture
// Measured: 3.7–4.4 s a capture in the six capture languages on a quiet
// machine. Two thirds of it is Tesseract's line recognition, which grows
// with the languages (about 1.6 s with English alone, 2.3 s with English and
// German). On a machine busy with other builds: 4.1 s a capture, 4.5 s after
// the engines were given back. `captureMemory` (run alone) gives the resident
// memory before the first capture, right after it and after the release.

namespace {

using namespace scrivla;

// A mail client filling the screen: a mailbox list, a message list and a
// long message in English and German, in the desktop's usual text sizes.
QImage mailScreen()
{
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));

    const QStringList mailboxes{QStringLiteral("Inbox"), QStringLiteral("Drafts"), QStringLiteral("Sent"),
                                QStringLiteral("Archive"), QStringLiteral("Junk"), QStringLiteral("Projects")};
    for (qsizetype i = 0; i < mailboxes.size(); ++i)
        painter.drawText(QPoint(24, 60 + int(i) * 26), mailboxes[i]);

    painter.fillRect(QRect(180, 0, 1, 900), QColor(210, 210, 210));
    for (int i = 0; i < 16; ++i) {
        const int top = 40 + i * 52;
        painter.drawText(QPoint(200, top), QStringLiteral("Anna Becker %1").arg(i + 1));
        painter.drawText(QPoint(200, top + 18), QStringLiteral("Invoice INV-2024-%1 and delivery date").arg(100 + i));
    }

    painter.fillRect(QRect(520, 0, 1, 900), QColor(210, 210, 210));
    const QStringList paragraph{
        QStringLiteral("Dear Peter, thank you for sending the revised offer for the spring workshop."),
        QStringLiteral("We would like to confirm two sessions on 14 March and 21 March, each from 9:00 to 12:30."),
        QStringLiteral("Please send the invoice to accounts@example.com with order number PO-88213."),
        QStringLiteral("Sehr geehrte Frau Neumann, vielen Dank für Ihre Nachricht vom Dienstag."),
        QStringLiteral("Die Lieferung ist für Freitag geplant; die Rechnung folgt mit getrennter Post."),
        QStringLiteral("Bei Fragen erreichen Sie uns werktags zwischen 8 und 17 Uhr unter +49 30 1234567."),
    };
    int line = 0;
    for (int top = 48; top < 880; top += 20, ++line)
        painter.drawText(QPoint(548, top), paragraph[line % paragraph.size()]);
    return image;
}

struct CaptureSetup {
    std::shared_ptr<platform::InMemoryScreenCapture> screens = std::make_shared<platform::InMemoryScreenCapture>();
    std::shared_ptr<platform::InMemoryWorkspace> workspace = std::make_shared<platform::InMemoryWorkspace>(
        platform::RunningApplication{1, QStringLiteral("com.corvane.mac"), QStringLiteral("Scrivla"), std::nullopt,
                                     QUrl(), std::nullopt});

    CaptureSetup()
    {
        bench::ensureApplication();
        screens->screenList = {{1, QStringLiteral("Screen"), QRectF(0, 0, 1440, 900), 1}};
        screens->mainId = 1;
        screens->image = mailScreen();
    }
    std::shared_ptr<platform::TesseractTextRecognizer> recognizer
        = std::make_shared<platform::TesseractTextRecognizer>();

    NativeContextCapture capture() const
    {
        return NativeContextCapture(screens, workspace,
                                    {recognizer, std::make_shared<platform::ZXingBarcodeDetector>()});
    }
    static qsizetype captureOnce(const NativeContextCapture& capture)
    {
        const NativeContextCapture::Result result = QCoro::waitFor(capture.capture(1, std::nullopt, {}));
        return result.analysis.text.size();
    }
};

// The process's resident memory in MiB: all of it, or only the anonymous
// part (the heap, without the mapped code of the libraries a capture runs).
struct Resident {
    double total = 0;
    double anonymous = 0;
};
Resident resident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    Resident found;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const double mebibytes = fields[1].toDouble() / 1024.0;
        if (fields[0] == "VmRSS:")
            found.total = mebibytes;
        else if (fields[0] == "RssAnon:")
            found.anonymous = mebibytes;
    }
    return found;
}

void captureFullScreen(benchmark::State& state)
{
    const CaptureSetup setup;
    const NativeContextCapture capture = setup.capture();
    qsizetype characters = 0;
    for (auto _ : state) {
        characters = CaptureSetup::captureOnce(capture);
        benchmark::DoNotOptimize(characters);
    }
    state.counters["characters"] = double(characters);
}
BENCHMARK(captureFullScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

// A capture after the engines were given back, as the first capture after
// an idle minute runs: it starts them again.
void captureAfterEnginesReleased(benchmark::State& state)
{
    const CaptureSetup setup;
    const NativeContextCapture capture = setup.capture();
    qsizetype characters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.recognizer->releaseEngines();
        state.ResumeTiming();
        characters = CaptureSetup::captureOnce(capture);
        benchmark::DoNotOptimize(characters);
    }
    state.counters["characters"] = double(characters);
}
BENCHMARK(captureAfterEnginesReleased)->Unit(benchmark::kMillisecond)->Iterations(3);

// Resident memory before the first capture, right after it, and once the
// idle minute has given the engines back. Run alone, so that no other
// benchmark has loaded anything before.
void captureMemory(benchmark::State& state)
{
    const CaptureSetup setup;
    const NativeContextCapture capture = setup.capture();
    for (auto _ : state) {
        const Resident idle = resident();
        benchmark::DoNotOptimize(CaptureSetup::captureOnce(capture));
        const Resident captured = resident();
        setup.recognizer->releaseEngines();
        const Resident released = resident();
        state.counters["idleMiB"] = idle.total;
        state.counters["afterCaptureMiB"] = captured.total;
        state.counters["afterReleaseMiB"] = released.total;
        state.counters["idleHeapMiB"] = idle.anonymous;
        state.counters["afterCaptureHeapMiB"] = captured.anonymous;
        state.counters["afterReleaseHeapMiB"] = released.anonymous;
    }
}
BENCHMARK(captureMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
