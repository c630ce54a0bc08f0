#include "ServerSentEventParser.h"

#include "ScrivlaCore/Service/ManagedServiceError.h"

#include <QStringDecoder>

namespace scrivla {

namespace {

[[noreturn]] void unreadable()
{
    throw ManagedServiceError(ManagedServiceErrorCase::invalidResponse);
}

// The text after a field's prefix, one leading space removed.
QByteArray fieldValue(const QByteArray& line, qsizetype prefixLength)
{
    QByteArray value = line.sliced(prefixLength);
    if (value.startsWith(' '))
        value.remove(0, 1);
    return value;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    // A byte-order mark is text like any other here.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<ServerSentEvent> ServerSentEventParser::feed(char byte)
{
    if (++m_byteCount > maximumStreamBytes)
        unreadable();
    if (byte != '\n') {
        m_lineBuffer.append(byte);
        if (m_lineBuffer.size() > maximumLineBytes)
            unreadable();
        return std::nullopt;
    }
    return endLine();
}

std::optional<ServerSentEvent> ServerSentEventParser::endLine()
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

} // namespace scrivla
