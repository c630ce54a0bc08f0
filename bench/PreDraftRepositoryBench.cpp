/*
 * Times one save of a pre-draft state followed by one load of it, through a repository on a
 * temporary folder. The state is built once, before the loop, close to the largest size a file may
 * have. Both calls are coroutines, each driven to its end before the next begins, so an
 * iteration's time is their sum.
 */
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftRepository.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class FixedKey final : public LearningKeyProvider {
public:
    QCoro::Task<QByteArray> key(bool) override
    {
        // The same 32 bytes on each call, so load works with the key that save used.
        const QByteArray key(32, '\x5A');
        co_return key;
    }
};

// Thirty replies of long suggestions and edits: just under the file limit.
InboxPreDraftState nearTheLimit()
{
    InboxPreDraftState state(u"0123456789abcdef"_s.repeated(4));
    for (int i = 0; i < 30; ++i) {
        InboxPreDraft reply;
        reply.id = QUuid::createUuid();
        reply.accountID = u"acc"_s;
        reply.messageID = i + 1;
        reply.contextDigest = QString(64, u'a');
        // In UTF-8 these letters take two bytes: 48,000 for the suggestions and 37,500 for the
        // edits, so 30 replies hold about 2.6 million bytes.
        reply.suggestions = {{u"Natural"_s, u"é"_s.repeated(12'000)}, {u"Alternative"_s, u"ü"_s.repeated(12'000)}};
        reply.createdAt = QDateTime::currentDateTimeUtc();
        reply.userEdits = std::map<QString, QString>{{u"0"_s, u"ö"_s.repeated(12'500)}, {u"1"_s, u"x"_s.repeated(12'500)}};
        state.replies.append(reply);
    }
    return state;
}

void BM_SaveAndLoadNearTheLimit(benchmark::State& bench)
{
    // Coroutines resume through the event loop, which needs an application.
    static int argc = 1;
    static char name[] = "scrivla_bench";
    static char* argv[] = {name, nullptr};
    // Only one application may exist, so one already there is reused. Qt keeps referring to argc
    // and argv, hence the statics.
    static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
    QTemporaryDir folder;
    FixedKey keys;
    InboxPreDraftRepository repository(folder.path(), keys);
    const InboxPreDraftState state = nearTheLimit();
    for (auto _ : bench) {
        QCoro::waitFor(repository.save(state));
        benchmark::DoNotOptimize(QCoro::waitFor(repository.load(state.ownerID, false)).replies.size());
    }
    bench.SetLabel("budget 150 ms each");
}

BENCHMARK(BM_SaveAndLoadNearTheLimit)->Unit(benchmark::kMillisecond);

} // namespace
