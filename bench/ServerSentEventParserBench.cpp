/*
 * Compares three ways through the same event stream: the span parser, a parser fed single bytes,
 * and a bare memchr scan for line feeds. Each cuts the stream into chunks of 1, 64 or 16,384 bytes
 * and starts afresh every iteration. All three report the stream's size as bytes processed, so
 * their rates compare directly.
 */
#include "ScrivlaCore/Service/ServerSentEventParser.h"
#include "tests/support/ByteAtATimeEventParser.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstring>

namespace {

// A streamed reply as the service sends it: previews of a growing text,
// status lines and keep-alives, just under the stream cap.
QByteArray recordedStream()
{
    QByteArray stream;
    QByteArray text;
    // A pass adds at most 708 bytes, so the 40,000 held back leave ample room for the last pass
    // and the closing event.
    for (int i = 0; stream.size() < scrivla::ServerSentEventParser::maximumStreamBytes - 40'000; ++i) {
        text += "Thanks for the update on the delivery schedule, that works for us. ";
        if (i % 25 == 0)
            stream += "event: status\ndata: {\"stage\":\"Drafting\"}\n\n: keep-alive\n\n";
        // The text grows by 67 bytes a pass: previews carry all of it up to the eighth pass (536
        // bytes), and from the ninth only its last 600.
        stream += "event: preview\ndata: {\"label\":\"Natural\",\"text\":\"" + text.right(600) + "\"}\n\n";
    }
    stream += "event: complete\ndata: {\"done\":true}\n\n";
    return stream;
}

const QByteArray& stream()
{
    // Built on the first call and shared by all later runs. The benchmarks call stream() before
    // their loops, so building it is not timed.
    static const QByteArray bytes = recordedStream();
    return bytes;
}

void BM_EventStreamSpans(benchmark::State& state)
{
    const QByteArray& bytes = stream();
    const qsizetype chunk = state.range(0);
    for (auto _ : state) {
        // An event can be split across chunks, so one parser has to live through the whole stream.
        scrivla::ServerSentEventParser parser;
        qsizetype events = 0;
        for (qsizetype offset = 0; offset < bytes.size(); offset += chunk) {
            QByteArrayView unread(bytes.constData() + offset, std::min(chunk, bytes.size() - offset));
            // One chunk can complete several events: 16,384 bytes hold about 25 previews of 652
            // bytes. So feed() is called on the same view until it returns no event.
            while (const auto event = parser.feed(unread))
                ++events;
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The reader as it was: each chunk handed over one byte per call.
void BM_EventStreamByteAtATime(benchmark::State& state)
{
    const QByteArray& bytes = stream();
    const qsizetype chunk = state.range(0);
    for (auto _ : state) {
        scrivla::test::ByteAtATimeEventParser parser;
        qsizetype events = 0;
        for (qsizetype offset = 0; offset < bytes.size(); offset += chunk) {
            const QByteArrayView received(bytes.constData() + offset, std::min(chunk, bytes.size() - offset));
            for (const char byte : received)
                if (parser.feed(byte))
                    ++events;
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The floor: finding the line ends of the same bytes and nothing else.
void BM_EventStreamMemchrLines(benchmark::State& state)
{
    const QByteArray& bytes = stream();
    const qsizetype chunk = state.range(0);
    for (auto _ : state) {
        qsizetype lines = 0;
        for (qsizetype offset = 0; offset < bytes.size(); offset += chunk) {
            const char* at = bytes.constData() + offset;
            const char* end = at + std::min(chunk, bytes.size() - offset);
            // After a line feed at the very end of a chunk, memchr searches zero bytes and returns
            // null, which ends the loop. A line split across chunks counts once, at its line feed.
            while (const auto* lineFeed = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) {
                ++lines;
                at = lineFeed + 1;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(BM_EventStreamSpans)->Arg(1)->Arg(64)->Arg(16'384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventStreamByteAtATime)->Arg(1)->Arg(64)->Arg(16'384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventStreamMemchrLines)->Arg(1)->Arg(64)->Arg(16'384)->Unit(benchmark::kMicrosecond);

} // namespace
