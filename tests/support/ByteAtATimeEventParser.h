#pragma once
// The event-stream reader as first written, one byte per call with a full
// UTF-8 decode of every line: the reference the span reader is compared
// with (events, caps and failures) in tests and beside it in the benchmark.

#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/ServerSentEventParser.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringDecoder>

#include <optional>
#include <utility>

namespace scrivla::test {

class ByteAtATimeEventParser {
public:
    // Out of line, as the reader it stands for was, so that a benchmark
    // compares calls with calls.
    [[gnu::noinline]] std::optional<ServerSentEvent> feed(char byte)
    {
        if (++m_byteCount > ServerSentEventParser::maximumStreamBytes)
            unreadable();
        if (byte != '\n') {
            m_lineBuffer.append(byte);
            if (m_lineBuffer.size() > ServerSentEventParser::maximumLineBytes)
                unreadable();
            return std::nullopt;
        }
        return endLine();
    }

private:
    [[noreturn]] static void unreadable() { throw ManagedServiceError(ManagedServiceErrorCase::invalidResponse); }

    static QByteArray fieldValue(const QByteArray& line, qsizetype prefixLength)
    {
        QByteArray value = line.sliced(prefixLength);
        if (value.startsWith(' '))
            value.remove(0, 1);
        return value;
    }

    static std::optional<QString> decodeUtf8(const QByteArray& bytes)
    {
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }

    std::optional<ServerSentEvent> endLine()
    {
        QByteArray line = std::exchange(m_lineBuffer, {});
        if (line.endsWith('\r'))
            line.chop(1);
        if (!decodeUtf8(line))
            unreadable();
        if (line.isEmpty()) {
            std::optional<ServerSentEvent> event;
            if (!m_dataLines.isEmpty())
                event = ServerSentEvent{m_eventName, m_dataLines.join('\n')};
            m_dataLines.clear();
            m_eventName = QStringLiteral("message");
            return event;
        }
        if (line.startsWith("event:"))
            m_eventName = *decodeUtf8(fieldValue(line, 6));
        else if (line.startsWith("data:"))
            m_dataLines.append(fieldValue(line, 5));
        return std::nullopt;
    }

    QByteArray m_lineBuffer;
    QByteArrayList m_dataLines;
    QString m_eventName = QStringLiteral("message");
    qint64 m_byteCount = 0;
};

} // namespace scrivla::test
