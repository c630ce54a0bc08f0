#include "ScrivlaCore/Context/SmartContextEngine.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Retrieval over libraries of 250, 1,000 and 4,000 documents of a few KB: the
// goal is at most 100 ms cold and 20 ms warm over 1,000 on one core, and time
// that grows in proportion to the library. A cold run starts with empty
// caches; a warm run reuses one engine, as a preparer does from its second
// request on. A cancelled run should notice within 10 ms at any size.

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime(QDate(2024, 4, 10), QTime(12, 0), QTimeZone::utc());

QString paragraph(int seed)
{
    static const QStringList words{u"invoice"_s,  u"delivery"_s, u"warranty"_s, u"voltage"_s, u"refund"_s,
                                   u"parcel"_s,   u"adapter"_s,  u"cable"_s,    u"lorem"_s,   u"ipsum"_s,
                                   u"dolor"_s,    u"amet"_s,     u"tempor"_s,   u"magna"_s,   u"installation"_s,
                                   u"supported"_s, u"price"_s,   u"return"_s,   u"policy"_s,  u"customer"_s};
    QString text;
    for (int word = seed; text.size() < 3000; word += 7)
        text += words[word % words.size()] + u' ' + QString::number(word % 97) + (word % 11 == 0 ? u".\n"_s : u" "_s);
    return text;
}

QList<ReferenceDocument> library(qint64 count)
{
    QList<ReferenceDocument> documents;
    for (int number = 0; number < count; ++number) {
        ReferenceDocument document(QUuid::createUuidV5(QUuid(), QString::number(number)), u"Document %1"_s.arg(number),
                                   paragraph(number), now.addDays(-(number % 60)), number % 3 == 0);
        document.sharedAcrossAccounts = true;
        if (number % 10 == 0) {
            document.captureKind = number % 20 == 0 ? CaptureKind::order : CaptureKind::technical;
            document.text = u"Order %1\nRecipient: customer%2@example.com\n"_s.arg(100000 + number).arg(number)
                            + document.text.first(1200);
        } else if (number % 25 == 1) {
            QString table = u"Shipment number, Reference, Recipient\n"_s;
            for (int row = 0; row < 20; ++row)
                table += u"00340434%1, REF-%2, Customer %3\n"_s.arg(10000000 + number * 20 + row).arg(row).arg(row);
            document.text = table + document.text.first(1500);
        }
        documents.append(document);
    }
    return documents;
}

ReplyContextPreparer::Request request(const QList<ReferenceDocument>& documents)
{
    TestClock clock(now);
    ReplyContextPreparer::Request made(
        u"Hello,\nmy adapter arrived without the cable. Is it covered by the warranty, and what is the voltage?\n"
        u"Order 100020, customer20@example.com"_s,
        u"Offer a replacement."_s, documents, clock);
    made.recipient = u"customer20@example.com"_s;
    made.accountID = u"account-a"_s;
    return made;
}

void retrieveCold(benchmark::State& state)
{
    const ReplyContextPreparer::Request made = request(library(state.range(0)));
    for (auto _ : state) {
        SmartContextEngine engine(nullptr, nullptr);
        benchmark::DoNotOptimize(engine.retrieve(made, CancellationToken()));
    }
}
BENCHMARK(retrieveCold)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void retrieveWarm(benchmark::State& state)
{
    const ReplyContextPreparer::Request made = request(library(state.range(0)));
    SmartContextEngine engine(nullptr, nullptr);
    engine.retrieve(made, CancellationToken());
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.retrieve(made, CancellationToken()));
}
BENCHMARK(retrieveWarm)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// A cold run cancelled from another thread 5 ms in: the counters are the
// median and the longest time from the cancellation to the error (which
// include the wait for the core on a busy machine).
void retrieveCancelled(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const ReplyContextPreparer::Request made = request(library(state.range(0)));
    std::vector<double> waits;
    for (auto _ : state) {
        SmartContextEngine engine(nullptr, nullptr);
        const CancellationToken token;
        std::atomic<Clock::time_point> cancelledAt{Clock::time_point()};
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cancelledAt = Clock::now();
            token.cancel();
        });
        try {
            engine.retrieve(made, token);
        } catch (const CancellationError&) {
            const std::chrono::duration<double, std::milli> waited = Clock::now() - cancelledAt.load();
            waits.push_back(waited.count());
        }
        canceller.join();
    }
    std::ranges::sort(waits);
    state.counters["medianNoticeMs"] = waits.empty() ? 0 : waits[waits.size() / 2];
    state.counters["slowestNoticeMs"] = waits.empty() ? 0 : waits.back();
}
BENCHMARK(retrieveCancelled)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
