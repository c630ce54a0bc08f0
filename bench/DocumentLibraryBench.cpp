/*
 * Times a full document library at two levels: the repository's save and load through a folder on
 * disk, and the store's work in memory when its list is replaced or read. The repository
 * benchmarks wait for each coroutine with QCoro::waitFor, which needs the application made first.
 * The store benchmarks put their documents in through the test access and bypass the repository's
 * save.
 */
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Library/LibraryRetentionStore.h"
#include "ScrivlaCore/Library/DocumentLibraryRepository.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/app/support/DocumentLibraryStoreTestAccess.h"

#include "BenchApplication.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

using namespace scrivla;
using bench::ensureApplication;

// Answers at once with one random key, drawn when the object is made. A save and the load that
// reads it back must use the same object, since another one would hold another key.
class FixedKey : public LearningKeyProvider {
public:
    QCoro::Task<QByteArray> key(bool) override
    {
        // A copy: QCoro's co_return moves from a non-const lvalue.
        const QByteArray key = m_key;
        co_return key;
    }

private:
    QByteArray m_key = crypto::randomBytes(crypto::keySize);
};

// The largest library: 300 items of 60,000 units each.
QList<ReferenceDocument> fullLibrary()
{
    QList<ReferenceDocument> documents;
    // The sentence is 23 units long, so 2,608 copies make 59,984 units and 16 full stops fill the
    // rest.
    const QString text = QStringLiteral("Order 12 ships Monday. ").repeated(60'000 / 23).leftJustified(60'000, u'.');
    for (int i = 0; i < ReferenceDocument::maximumLibraryCount; ++i)
        documents.append(ReferenceDocument(QUuid::createUuid(), QStringLiteral("Document %1").arg(i), text,
                                           QDateTime::currentDateTimeUtc(), false));
    return documents;
}

// The repository is built from the three members above it, so it must stay declared last. It is
// then also destroyed before the temporary folder is removed.
struct Library {
    QTemporaryDir folder;
    FixedKey keys;
    SystemClock clock;
    DocumentLibraryRepository repository{folder.path(), keys, [] { return std::nullopt; }, clock};
};

void BM_SaveFullLibrary(benchmark::State& state)
{
    ensureApplication();
    Library library;
    const QList<ReferenceDocument> documents = fullLibrary();
    for (auto _ : state)
        QCoro::waitFor(library.repository.save(documents, false));
}
BENCHMARK(BM_SaveFullLibrary)->Unit(benchmark::kMillisecond);

void BM_LoadFullLibrary(benchmark::State& state)
{
    ensureApplication();
    Library library;
    // Saved once before the timing starts, so the loop measures loading alone.
    QCoro::waitFor(library.repository.save(fullLibrary(), false));
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(library.repository.load(false)));
}
BENCHMARK(BM_LoadFullLibrary)->Unit(benchmark::kMillisecond);

// The largest library with a text of its own per item.
QList<ReferenceDocument> distinctFullLibrary()
{
    QList<ReferenceDocument> documents = fullLibrary();
    // The cut leaves room for the number: item 299 gets 4 units plus 59,992, which stays under
    // 60,000.
    for (qsizetype i = 0; i < documents.size(); ++i)
        documents[i].text = QStringLiteral("%1 ").arg(i) + documents[i].text.left(60'000 - 8);
    return documents;
}

// A loaded store (an empty folder needs no key) over a temporary folder.
struct Store {
    // The members are built before this body runs, `store` last because it takes the others.
    // Pumping events lets its first load finish, so that the load does not overlap with a
    // benchmark.
    Store()
    {
        while (store.isBusy())
            QCoreApplication::processEvents();
    }
    QTemporaryDir folder;
    FixedKey keys;
    SystemClock clock;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    LibraryRetentionStore retention{defaults, clock.now()};
    DocumentLibraryStore store{DocumentLibraryStore::Environment{
        .retention = retention,
        .defaults = defaults,
        .clock = clock,
        .keys = keys,
        .directory = folder.filePath(QStringLiteral("Documents")),
    }};
};

// The list saved again after one item's text was edited: only that text is
// normalised again.
void BM_DuplicatesAfterOneEdit(benchmark::State& state)
{
    ensureApplication();
    Store library;
    QList<ReferenceDocument> documents = distinctFullLibrary();
    DocumentLibraryStoreTestAccess::setStoredDocuments(library.store, documents);
    const QString first = documents[0].text;
    // The new prefix has 8 units, so the edited text is exactly 60,000 units long.
    const QString second = QStringLiteral("Edited. ") + first.left(60'000 - 8);
    bool edited = false;
    for (auto _ : state) {
        // Switching between the two texts makes each pass differ from the list stored before it;
        // the same text twice would be no edit.
        edited = !edited;
        documents[0].text = edited ? second : first;
        DocumentLibraryStoreTestAccess::setStoredDocuments(library.store, documents);
    }
}
BENCHMARK(BM_DuplicatesAfterOneEdit)->Unit(benchmark::kMillisecond);

void BM_VisibleDocuments(benchmark::State& state)
{
    ensureApplication();
    Store library;
    DocumentLibraryStoreTestAccess::setStoredDocuments(library.store, distinctFullLibrary());
    for (auto _ : state)
        benchmark::DoNotOptimize(library.store.documents());
}
BENCHMARK(BM_VisibleDocuments)->Unit(benchmark::kMicrosecond);

} // namespace
