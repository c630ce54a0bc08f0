#include "BenchApplication.h"

#include "Platform/Pasteboard/ClipboardPasteboard.h"
#include "Platform/Pasteboard/XcbClipboardReader.h"
#include "ScrivlaCore/Compose/NativePasteboardLease.h"
#include "tests/support/XClipboardOwner.h"

#include <QClipboard>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <exception>

// Taking the pasteboard lease over another program's large copy on X11, as a
// paste into Mail does: a 1920 x 1080 screenshot copied in a Qt program (every
// image type Qt writes, each encoded when asked) and 17 MB of text sent in
// pieces. Each iteration reads the whole copy; `stall_ms` is the longest the
// main thread's event loop went without turning meanwhile (a 1 ms timer).
// It needs an X server:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRIVLA_SANITIZE=OFF -DSCRIVLA_BUILD_BENCH=ON
//   cmake --build build/bench --target scrivla_bench
//   Xvfb :97 -nolisten tcp &
//   DISPLAY=:97 QT_QPA_PLATFORM=xcb build/bench/bench/scrivla_bench --benchmark_filter=ClipboardLease

namespace {

using namespace scrivla;
using namespace std::chrono_literals;
using test::XClipboardOwner;

void leaseOver(benchmark::State& state, const XClipboardOwner::Shape& shape)
{
    bench::ensureApplication();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs QT_QPA_PLATFORM=xcb and an X server");
        return;
    }
    // Copied in this program first, then in the other one: once Qt has seen
    // that copy, nothing changes while the lease is taken.
    QGuiApplication::clipboard()->setText(QStringLiteral("copied here first"));
    XClipboardOwner program(QString(), shape);
    QElapsedTimer settling;
    settling.start();
    while (QGuiApplication::clipboard()->ownsClipboard() && settling.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auto board = std::make_shared<platform::ClipboardPasteboard>(std::make_shared<platform::XcbClipboardReader>());

    double stall = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QEventLoop loop;
        bool done = false;
        std::exception_ptr error;
        QElapsedTimer sinceTick;
        QTimer ticking;
        ticking.setInterval(1ms);
        QObject::connect(&ticking, &QTimer::timeout, [&] {
            stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        sinceTick.start();
        ticking.start();
        auto run = [](std::shared_ptr<platform::ClipboardPasteboard> board, QEventLoop& loop, bool& done,
                      std::exception_ptr& error) -> QCoro::Task<void> {
            try {
                auto taking = NativePasteboardLease::take(std::move(board));
                const auto lease = co_await std::move(taking);
                benchmark::DoNotOptimize(lease);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            loop.quit();
        }(board, loop, done, error);
        if (!done)
            loop.exec();
        ticking.stop();
        if (error) {
            state.SkipWithError("the lease was refused");
            break;
        }
    }
    for (const auto& [name, data] : program.sent())
        bytes += data.size();
    state.counters["stall_ms"] = stall;
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_ClipboardLeaseQtScreenshot(benchmark::State& state)
{
    // The screenshot is drawn with the application's fonts.
    bench::ensureApplication();
    leaseOver(state, XClipboardOwner::qtImage(XClipboardOwner::screenshot(1920, 1080),
                                              XClipboardOwner::Encoding::whenAsked));
}
BENCHMARK(BM_ClipboardLeaseQtScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ClipboardLeaseLongText(benchmark::State& state)
{
    QString text;
    for (int line = 0; text.size() < 17'000'000; ++line)
        text += QStringLiteral("Line %1 of a long log pasted from a terminal, with Grüße and Děkuji.\n").arg(line);
    leaseOver(state, XClipboardOwner::qtText(text));
}
BENCHMARK(BM_ClipboardLeaseLongText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
