/*
 * Times the mail reader against a simulated inbox of 10,000 messages. Two benchmarks run the
 * reader's scripts directly on the simulated Mail, a third goes through the reader and so adds its
 * own handling of the rows, and the last looks for message ids in a long header without any
 * mailbox. The first three share one inbox, whose constructor also makes the application.
 */
#include "ScrivlaCore/PreDraft/InboxMailReader.h"

#include "Platform/SimulatedMail/SimulatedMail.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "ScrivlaCore/Support/Clock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// An inbox of 10,000 messages, the last 60 inside the six-hour window.
struct BigInbox {
    BigInbox()
    {
        static int argc = 1;
        static char name[] = "scrivla_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* application =
            QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
        (void)application;
        RunningApplication self;
        self.processIdentifier = 100;
        self.bundleIdentifier = u"com.corvane.mac"_s;
        workspace = std::make_shared<InMemoryWorkspace>(self);
        mail = std::make_shared<SimulatedMail>(workspace);
        // The hook keeps `this`, so a BigInbox must stay where it was built. `now` is declared
        // further down but already has its value, because member initialisers run before this
        // body.
        mail->setCurrentDate([this] { return now; });
        mail->launch(false);
        SimulatedMail::Account account;
        account.id = u"ACC"_s;
        mail->addAccount(account);
        const auto inbox = mail->addMailbox({u"Inbox"_s, u"ACC"_s});
        for (int i = 0; i < 10'000; ++i) {
            SimulatedMail::Message message;
            message.from = {u"Bob"_s, u"bob@example.org"_s};
            message.subject = u"Message %1"_s.arg(i);
            message.body = u"Could you send the report?"_s;
            message.messageIDHeader = u"<m%1@example.org>"_s.arg(i);
            // The first 9,940 messages are more than a day old. The last 60 are a minute apart,
            // from one hour (i = 9,940) to one minute (i = 9,999) before `now`, well inside the
            // window of 21,600 s.
            message.dateReceived = now.addSecs(i < 9'940 ? -86'400 - i : -(10'000 - i) * 60);
            last = mail->addMessage(inbox, message);
        }
    }
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    std::shared_ptr<InMemoryWorkspace> workspace;
    std::shared_ptr<SimulatedMail> mail;
    SimulatedMail::MessageID last = 0;
};

// Built on the first call and kept until the process ends, so the benchmarks read the same
// messages.
BigInbox& inbox()
{
    static BigInbox big;
    return big;
}

void BM_SimulatedMailRecent(benchmark::State& bench)
{
    const Script script = InboxMailReader::recentScript(u"ACC"_s, 21'600);
    for (auto _ : bench)
        benchmark::DoNotOptimize(inbox().mail->run(script));
    // The label is printed beside the result; nothing compares the time with it.
    bench.SetLabel("budget 1 ms");
}

void BM_SimulatedMailMessage(benchmark::State& bench)
{
    const Script script = InboxMailReader::messageScript(u"ACC"_s, inbox().last, false);
    for (auto _ : bench)
        benchmark::DoNotOptimize(inbox().mail->run(script));
    bench.SetLabel("budget 1 ms");
}

void BM_ReadSixtyRows(benchmark::State& bench)
{
    // Set to the inbox's own time, so that the six hours counted back below cover the 60 recent
    // messages.
    static TestClock clock(inbox().now);
    InboxMailReader reader(inbox().mail, *inbox().workspace, clock);
    for (auto _ : bench)
        benchmark::DoNotOptimize(QCoro::waitFor(reader.recent(u"ACC"_s, inbox().now.addSecs(-21'600))));
    bench.SetLabel("budget 1 ms, with the script");
}

void BM_RelatedMessageIDs(benchmark::State& bench)
{
    QString headers = u"References:"_s;
    for (int i = 0; headers.size() < 100'000; ++i)
        headers += u"\r\n <reference-%1@example.org>"_s.arg(i);
    // The loop ends at 100,023 units, after reference 3261. Cutting to 100,000 leaves just "<refe"
    // of that one, so the header ends in an unfinished id.
    headers.truncate(100'000);
    for (auto _ : bench)
        benchmark::DoNotOptimize(InboxMailReader::relatedMessageIDs(headers));
    bench.SetLabel("budget 2 ms");
}

BENCHMARK(BM_SimulatedMailRecent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimulatedMailMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSixtyRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelatedMessageIDs)->Unit(benchmark::kMicrosecond);

} // namespace
