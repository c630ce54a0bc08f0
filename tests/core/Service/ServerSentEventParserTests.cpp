#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/ServerSentEventParser.h"
#include "tests/support/ByteAtATimeEventParser.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <random>

using namespace scrivla;

namespace {

// What a reader gave for a stream cut into chunks: the events in order, and
// the chunk it failed in (-1 when it never did).
struct Reading {
    QList<ServerSentEvent> events;
    qsizetype failedInChunk = -1;
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& reading, std::ostream* out)
{
    *out << testing::PrintToString(reading.events) << ", failed in chunk " << reading.failedInChunk;
}

Reading read(const QByteArray& wire, const QList<qsizetype>& chunkSizes)
{
    ServerSentEventParser parser;
    Reading reading;
    qsizetype offset = 0;
    for (qsizetype chunk = 0; offset < wire.size(); ++chunk) {
        QByteArrayView unread = QByteArrayView(wire).sliced(offset, std::min(chunkSizes[chunk % chunkSizes.size()], wire.size() - offset));
        offset += unread.size();
        try {
            while (auto event = parser.feed(unread))
                reading.events.append(*event);
        } catch (const ManagedServiceError& error) {
            EXPECT_EQ(error.code(), ManagedServiceErrorCase::invalidResponse);
            reading.failedInChunk = chunk;
            break;
        }
        EXPECT_TRUE(unread.isEmpty());
    }
    return reading;
}

// The same through the reference reader, which takes one byte at a time.
Reading readByteAtATime(const QByteArray& wire, const QList<qsizetype>& chunkSizes)
{
    test::ByteAtATimeEventParser parser;
    Reading reading;
    qsizetype offset = 0;
    for (qsizetype chunk = 0; offset < wire.size(); ++chunk) {
        const qsizetype size = std::min(chunkSizes[chunk % chunkSizes.size()], wire.size() - offset);
        try {
            for (qsizetype i = offset; i < offset + size; ++i)
                if (auto event = parser.feed(wire[i]))
                    reading.events.append(*event);
        } catch (const ManagedServiceError&) {
            reading.failedInChunk = chunk;
            break;
        }
        offset += size;
    }
    return reading;
}

QList<ServerSentEvent> parse(const QByteArray& wire)
{
    const Reading whole = read(wire, {wire.size()});
    EXPECT_EQ(read(wire, {1}), whole) << "fed byte by byte";
    return whole.events;
}

// The number of bytes fed, one at a time, when the parser gave up, or -1
// when it never did.
qsizetype failsAt(const QByteArray& wire)
{
    const qsizetype chunk = read(wire, {1}).failedInChunk;
    return chunk < 0 ? -1 : chunk + 1;
}

TEST(ServerSentEventParser, ReadsTheEventGrammar)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const struct {
        QByteArray wire;
        QList<ServerSentEvent> events;
    } cases[] = {
        {"event: preview\ndata: {\"a\":1}\n\n", {{"preview", "{\"a\":1}"}}},
        {"event: preview\r\ndata: {\"a\":1}\r\n\r\n", {{"preview", "{\"a\":1}"}}},
        {"data: one\ndata: two\n\n", {{"message", "one\ntwo"}}},
        {"data:x\n\ndata: x\n\ndata:  x\n\n", {{"message", "x"}, {"message", "x"}, {"message", " x"}}},
        // A named event without data dispatches nothing and the name resets.
        {"event: status\n\ndata: y\n\n", {{"message", "y"}}},
        {"event: a\ndata: 1\n\ndata: 2\n\n", {{"a", "1"}, {"message", "2"}}},
        {"data:\n\n", {{"message", ""}}},
        {"event:\ndata: x\n\n", {{"", "x"}}},
        // Comments, other fields and field names without a colon are ignored.
        {": keep-alive\nid: 7\nretry: 10\nfoo: bar\ndata\nevent\n\n", {}},
        // Names match case-sensitively at the very start of the line.
        {"Data: x\n\n data: x\nEVENT: e\n\n", {}},
        // Only one carriage return before the line feed goes; a lone one ends nothing.
        {"data: a\r\r\n\n", {{"message", "a\r"}}},
        {"data: a\rdata: b\r\n\r\n", {{"message", "a\rdata: b"}}},
        // A byte-order mark is an ordinary character.
        {bom + "data: x\n\n", {}},
        {"event: " + bom + "e\ndata: " + bom + "y\n\n", {{QStringLiteral("\uFEFFe"), bom + "y"}}},
        // A line or event that is never finished gives nothing.
        {"data: x\n", {}},
        {"data: x\n\ndata: partial", {{"message", "x"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.wire), c.events) << c.wire.toStdString();
}

TEST(ServerSentEventParser, CapsLinesAt128000Bytes)
{
    const QByteArray longest(128'000, 'x');
    EXPECT_EQ(parse("data: " + longest.sliced(6) + "\n\n"), (QList<ServerSentEvent>{{"message", longest.sliced(6)}}));
    EXPECT_EQ(failsAt(longest + "\n"), -1);
    EXPECT_EQ(failsAt(longest.sliced(1) + "\r\n"), -1);
    // The 128,001st byte fails at once, before any line feed arrives.
    EXPECT_EQ(failsAt(longest + "x\n"), 128'001);
    EXPECT_EQ(failsAt(longest + "\r\n"), 128'001);
}

TEST(ServerSentEventParser, CapsTheStreamAtOneMebibyteLineFeedsIncluded)
{
    constexpr qsizetype cap = 1'048'576;
    QByteArray stream;
    while (stream.size() + 100'001 <= cap - 3)
        stream += ':' + QByteArray(99'999, 'x') + '\n';
    stream += ':' + QByteArray(cap - 3 - stream.size() - 2, 'x') + "\n";
    stream += "\n\n\n"; // three empty lines: the stream is now exactly at the cap
    ASSERT_EQ(stream.size(), cap);
    EXPECT_EQ(failsAt(stream), -1);
    EXPECT_EQ(failsAt(stream + "\n"), cap + 1);
}

TEST(ServerSentEventParser, RefusesLinesThatAreNotUTF8)
{
    const QByteArray lines[] = {
        "data: \xFF\n",
        ": \xC3\n",              // a comment is decoded too
        "data: \xED\xA0\x80\n",  // a surrogate
        "data: \xC0\xAF\n",      // an overlong form
        "data: \xF4\x90\x80\x80\n", // beyond U+10FFFF
    };
    for (const QByteArray& line : lines)
        EXPECT_EQ(failsAt(line), line.size()) << line.toHex().toStdString();
    EXPECT_EQ(parse("data: \xF0\x9F\x98\x80\n\n"), (QList<ServerSentEvent>{{"message", "\xF0\x9F\x98\x80"}}));
}

// Streams like the service's, and damaged ones, cut into chunks at random:
// the span reader gives the events of the byte-at-a-time reference, and
// fails in the same chunk when the reference fails.
TEST(ServerSentEventParser, ReadsEveryChunkingLikeTheByteAtATimeReference)
{
    std::mt19937 random(20261214);
    const auto pick = [&](const auto& items) { return items[random() % std::size(items)]; };
    const QByteArray lines[] = {
        "event: preview", "event: status", "event: complete", "event:error", "event: \xEF\xBB\xBF" "e",
        "data: {\"label\":\"Natural\",\"text\":\"Hi Anna, thanks \xE2\x80\x94 see you.\"}", "data:", "data:x",
        "data:  two spaces", "data: \xF0\x9F\x98\x80", ": keep-alive", "id: 7", "retry: 10", "Data: x", " data: x",
        "data", "event", "", "", "",
    };
    const QByteArray endings[] = {"\n", "\n", "\n", "\r\n", "\r\r\n", "\r"};
    const QByteArray damage[] = {"\xFF", "\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "\xEF\xBF\xBF", "\x00", "\r"};
    const qsizetype chunkSizes[] = {1, 2, 3, 7, 64, 1000, 16384};

    QList<QByteArray> streams;
    for (int i = 0; i < 400; ++i) {
        QByteArray stream;
        const int count = int(random() % 40);
        for (int line = 0; line < count; ++line) {
            stream += pick(lines);
            if (random() % 25 == 0)
                stream += pick(damage);
            stream += pick(endings);
        }
        streams.append(stream);
    }
    // Near and past the caps.
    streams.append("data: " + QByteArray(127'992, 'x') + "\r\n\n" + "data: y\n\n");
    streams.append("data: " + QByteArray(127'994, 'x') + "\r\n\n");
    streams.append("data: a\n\n" + QByteArray(127'999, 'x') + "\n" + QByteArray(128'001, 'y') + "\n");
    QByteArray full;
    while (full.size() < ServerSentEventParser::maximumStreamBytes - 100'000)
        full += "data: " + QByteArray(99'000, 'z') + "\n\n";
    full += "event: last\ndata: end\n\n";
    streams.append(full + QByteArray(ServerSentEventParser::maximumStreamBytes - full.size(), '\n'));
    streams.append(full + QByteArray(ServerSentEventParser::maximumStreamBytes - full.size() + 1, '\n'));

    for (const QByteArray& stream : streams) {
        for (int cut = 0; cut < 3; ++cut) {
            QList<qsizetype> sizes;
            for (int i = 0; i < 16; ++i)
                sizes.append(pick(chunkSizes));
            const Reading expected = readByteAtATime(stream, sizes);
            ASSERT_EQ(read(stream, sizes), expected) << stream.left(200).toStdString();
        }
    }
}

} // namespace
