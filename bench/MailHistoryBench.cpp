#include "ScrivlaCore/Learning/AppleMailHistorySource.h"
#include "ScrivlaCore/Learning/MailIndexCheckpoint.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QCoreApplication>
#include <QEventLoop>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using platform::AppleEventDescriptor;

namespace {

const MailFolder sent{u"A1"_s, u"Work"_s, {u"ann@example.com"_s}, {u"Sent"_s}};
const QDateTime started = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// Counting a folder of 100,000 messages in pages of 100: 1,000 `accept` calls.
void countFolder(benchmark::State& state)
{
    constexpr int total = 100'000;
    std::vector<MailMetadataPage> pages;
    // Each page after the first begins with the last message of the page before: positions 1 to
    // 100, then 100 to 200, then 200 to 300. The pages thus hold 100,999 entries for 100,000
    // distinct messages.
    for (int checked = 0; checked < total; checked += 100) {
        // Ids come from the position alone, so the message shared by two pages looks the same in
        // both. The modulus is prime and larger than any position, so no two positions share an
        // id: 126 gives 997,795 and 127 wraps round to 5,711. The largest product, 791,900,000,
        // still fits an `int`.
        MailMetadataPage page{total, {}};
        // Mail's ids come in no particular order: interleave them.
        for (int position = checked == 0 ? 1 : checked; position <= checked + 100; ++position)
            page.messages.push_back({(position * 7919) % 1'000'003 + 1, started.addSecs(-position).toUTC(), false});
        pages.push_back(std::move(page));
    }
    for (auto _ : state) {
        // `accept` builds up state, so each iteration needs a fresh checkpoint.
        MailIndexCheckpoint checkpoint(sent, HistoryWindow::threeYears, started, total);
        for (const MailMetadataPage& page : pages)
            checkpoint.accept(page, 100, std::nullopt);
        benchmark::DoNotOptimize(checkpoint.idCount());
    }
}
BENCHMARK(countFolder)->Unit(benchmark::kMillisecond);

// Answers every tone batch with 12 rows of 20,000-unit bodies.
class ToneBatchScripting final : public platform::Scripting {
public:
    int permissionToAutomate(const QString&, bool, std::stop_token = {}) override { return 0; }
    ToneBatchScripting()
    {
        AppleEventDescriptor::List rows;
        for (int i = 1; i <= 12; ++i) {
            AppleEventDescriptor::List recipients;
            for (int r = 0; r < 3; ++r)
                recipients.emplace_back(u"person%1@example.com"_s.arg(r));
            rows.emplace_back(AppleEventDescriptor::List{
                AppleEventDescriptor(i), AppleEventDescriptor(started.addDays(-i)),
                AppleEventDescriptor(u"Ann <ann@example.com>"_s), AppleEventDescriptor(QString(20'000, u'w')),
                AppleEventDescriptor(std::move(recipients)), AppleEventDescriptor(u"Plans"_s),
                AppleEventDescriptor(false), AppleEventDescriptor(u"<m@example.com>"_s)});
        }
        // The leading 1000 and 12 match the total and the batch size that `decodeToneBatch` asks
        // for. Change them together with that call.
        m_answer = AppleEventDescriptor(AppleEventDescriptor::List{AppleEventDescriptor(1000), AppleEventDescriptor(12),
                                                                   AppleEventDescriptor(std::move(rows))});
    }
    platform::ScriptResult run(const platform::Script&, std::stop_token = {}) override { return m_answer; }
    const AppleEventDescriptor& answer() const { return m_answer; }

private:
    AppleEventDescriptor m_answer;
};

// Decoding and checking one tone batch (the script's own building included).
void decodeToneBatch(benchmark::State& state)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    AppleMailHistorySource source(std::make_shared<ToneBatchScripting>());
    for (auto _ : state) {
        ToneSampleBatch batch;
        bool done = false;
        QEventLoop loop;
        // Captures of a coroutine lambda die with the lambda: pass by parameter.
        QCoro::Task<void> runner = [](AppleMailHistorySource* reader, ToneSampleBatch* into, bool* finished,
                                      QEventLoop* quit) -> QCoro::Task<void> {
            // The rows fit this request: they are dated 1 to 12 days before `started`, inside the
            // year asked for, and their sender has the address of the `sent` folder's account.
            auto reading = reader->toneSamples(sent, 1, 12, 1000, started.addYears(-1), started, {});
            *into = co_await std::move(reading);
            *finished = true;
            quit->quit();
        }(&source, &batch, &done, &loop);
        // The coroutine runs as soon as it is created and may have finished by now. A `quit` sent
        // before `exec` is lost, so the loop is entered only while the work is pending.
        if (!done)
            loop.exec();
        benchmark::DoNotOptimize(batch.samples.size());
    }
}
BENCHMARK(decodeToneBatch)->Unit(benchmark::kMillisecond);

} // namespace
