#include "ScrivlaCore/Library/DocumentLibraryRepository.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Crypto.h"

#include "BenchApplication.h"

#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

using namespace scrivla;
using bench::ensureApplication;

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
    const QString text = QStringLiteral("Order 12 ships Monday. ").repeated(60'000 / 23).leftJustified(60'000, u'.');
    for (int i = 0; i < ReferenceDocument::maximumLibraryCount; ++i)
        documents.append(ReferenceDocument(QUuid::createUuid(), QStringLiteral("Document %1").arg(i), text,
                                           QDateTime::currentDateTimeUtc(), false));
    return documents;
}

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
    QCoro::waitFor(library.repository.save(fullLibrary(), false));
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(library.repository.load(false)));
}
BENCHMARK(BM_LoadFullLibrary)->Unit(benchmark::kMillisecond);

} // namespace
