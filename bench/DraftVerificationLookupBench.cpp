// What the reply panel pays on every change: looking up the report of the
// shown reply in a drafting model over a library of 1,000 documents.

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"

#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// A library whose documents are a plain public list, filled by the benchmark before the model is
// made. It is never busy, so the model has no loading to wait for.
class StaticLibrary final : public DocumentLibrarySource {
public:
    QList<ReferenceDocument> documents() const override { return saved; }
    bool isBusy() const override { return false; }
    LibraryRetentionPolicy retention() const override { return {LibraryStorageDuration::untilRemoved, {}}; }
    QList<ReferenceDocument> saved;
};


// Takes the place of the real context preparation: it hands the request's documents back with an
// empty plan and an empty personal context, and ignores the cancellation token.
QCoro::Task<ReplyContextPreparer::Result> echo(ReplyContextPreparer::Request request, CancellationToken)
{
    co_return ReplyContextPreparer::Result{request.documents, ReplyContextPlan::empty(),
                                           PersonalWritingContext::empty(), SmartReplyContext{}};
}

// Prepares a model over the whole library and has it verify one long reply, then times the lookup
// of that reply's report alone.
void VerificationReportLookup(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Stays null when another benchmark of the process has already made an application, as Qt
    // allows one at a time. The arguments are static because QCoreApplication keeps referring to
    // them.
    static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;

    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(u"defaults.json"_s));
    SystemClock clock;
    AIContentPolicy gate(AIMode::cloud);
    platform::InMemoryWorkspace workspace(platform::RunningApplication{
        4242, u"com.corvane.mac"_s, u"Scrivla"_s, std::nullopt, {}, std::nullopt});
    platform::ApplicationActivation activation;
    const platform::Cld2LanguageRecognizer recognizer;
    AccountStore store(defaults, clock,
                       std::make_unique<KeychainCredentialStore>(KeychainCredentialStore::accountService(),
                                                                 std::make_shared<platform::InMemoryKeychain>()),
                       std::nullopt, gate, workspace, activation, recognizer);

    StaticLibrary library;
    // arg() fills both %1 places of the text, so document 17 repeats "Order 17 shipped on Monday
    // with tracking number 1Z17." on 20 lines.
    for (int index = 0; index < 1'000; ++index)
        library.saved.append(ReferenceDocument(QUuid::createUuid(), u"Document %1"_s.arg(index),
                                               u"Order %1 shipped on Monday with tracking number 1Z%1.\n"_s.arg(index)
                                                   .repeated(20),
                                               clock.now(), false));
    DraftComposerModel::Workers workers;
    workers.preparer = [] { return DraftComposerModel::ContextPreparation(echo); };
    const platform::IcuSentenceTokenizer tokenizer;
    // The model gets the address of `library` and references to other locals. All of them are
    // declared before it and so are destroyed after it.
    DraftComposerModel model(store, &library, nullptr, ReplyPreferences{}, clock, tokenizer, workers);
    model.setMessage(u"Where is my order 17?"_s);
    // Setting the message starts the preparation, which needs the event loop to finish. Waiting
    // here keeps that work out of the timed loop.
    while (model.isPreparingContext()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    const QString reply = u"Your order shipped on Monday. "_s.repeated(400); // 12,000 units
    // The lookup below passes the same text that is verified here; another text would time a miss.
    model.verifySuggestions({{u"Natural"_s, reply}});

    for (auto _ : state)
        benchmark::DoNotOptimize(model.verificationReport(reply));
    // 1 when the timed lookups could find a report. With 0 the times describe misses and can't be
    // compared with earlier ones.
    state.counters["found"] = model.verificationReport(reply).has_value() ? 1 : 0;
}

} // namespace

BENCHMARK(VerificationReportLookup)->Unit(benchmark::kMicrosecond);
