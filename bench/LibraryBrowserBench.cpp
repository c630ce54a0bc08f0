/*
 * Times `LibraryBrowser::items` on a library of the maximum count, once for a search and once for
 * name order. Each benchmark first makes one untimed call with the `LibrarySearchTexts` that the
 * timed calls then share, so the figures describe repeated calls and not the first one.
 */
#include "ScrivlaCore/Library/LibraryBrowser.h"

#include <benchmark/benchmark.h>

namespace {

using namespace scrivla;

// The largest library: 300 items of 60,000 units, mixed prose.
QList<ReferenceDocument> fullLibrary()
{
    QList<ReferenceDocument> documents;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < ReferenceDocument::maximumLibraryCount; ++i) {
        // The number goes in before repeating, so the sentence has 67 to 69 units and 857 copies
        // stay below 60,000. Item 5 gets 57,419 units of prose and 2,581 dots. A sentence over 70
        // units could pass the limit, because `leftJustified` pads but doesn't cut by default.
        const QString text = QStringLiteral("Order %1 ships Monday from the Köln depot; Rückfragen an Frau Weiß. ")
                                 .arg(i)
                                 .repeated(60'000 / 70)
                                 .leftJustified(60'000, u'.');
        // Each document is dated a minute before the one added ahead of it, so no two share a
        // time.
        documents.append(ReferenceDocument(QUuid::createUuid(), QStringLiteral("Document %1.pdf").arg(i), text,
                                           start.addSecs(-i * 60), false));
    }
    return documents;
}

const LibraryRetentionPolicy keepAll{LibraryStorageDuration::untilRemoved, QDateTime::currentDateTimeUtc()};

// A search that matches no item reads every text to its end: the worst
// keystroke.
void BM_SearchFullLibrary(benchmark::State& state)
{
    const QList<ReferenceDocument> documents = fullLibrary();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    LibrarySearchTexts texts;
    LibraryBrowser::items(documents, LibraryCategory::all, QStringLiteral("x"), LibrarySort::newest, keepAll, now,
                          &texts);
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryBrowser::items(documents, LibraryCategory::all, QStringLiteral("Tracking"),
                                                       LibrarySort::newest, keepAll, now, &texts));
}
BENCHMARK(BM_SearchFullLibrary)->Unit(benchmark::kMillisecond);

void BM_NameOrderFullLibrary(benchmark::State& state)
{
    const QList<ReferenceDocument> documents = fullLibrary();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    LibrarySearchTexts texts;
    // Same arguments as the timed call, so whatever the first call leaves in `texts` is there
    // before timing starts.
    LibraryBrowser::items(documents, LibraryCategory::all, {}, LibrarySort::name, keepAll, now, &texts);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LibraryBrowser::items(documents, LibraryCategory::all, {}, LibrarySort::name, keepAll, now, &texts));
}
BENCHMARK(BM_NameOrderFullLibrary)->Unit(benchmark::kMicrosecond);

} // namespace
