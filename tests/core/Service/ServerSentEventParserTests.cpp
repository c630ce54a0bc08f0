#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/ServerSentEventParser.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

QList<ServerSentEvent> parse(const QByteArray& wire)
{
    ServerSentEventParser parser;
    QList<ServerSentEvent> events;
    for (const char byte : wire)
        if (auto event = parser.feed(byte))
            events.append(*event);
    return events;
}

// The number of bytes fed when the parser gave up, or -1 when it never did.
qsizetype failsAt(const QByteArray& wire)
{
    ServerSentEventParser parser;
    for (qsizetype i = 0; i < wire.size(); ++i) {
        try {
            parser.feed(wire[i]);
        } catch (const ManagedServiceError& error) {
            EXPECT_EQ(error.code(), ManagedServiceErrorCase::invalidResponse);
            return i + 1;
        }
    }
    return -1;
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

} // namespace
