#pragma once
// Reader of the event-stream wire format, fed one byte at a time so that the
// stream and line caps hold before anything more is buffered.
//
// Lines end with a line feed (one carriage return before it is dropped; a
// lone carriage return ends nothing). "event:" names the event, "data:" adds a
// data line, an empty line dispatches the event if it has data; any other line
// is ignored. Field names match case-sensitively at the start of the line.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

namespace scrivla {

struct ServerSentEvent {
    QString name;
    QByteArray data; // the data lines joined by line feeds

    bool operator==(const ServerSentEvent&) const = default;
};

class ServerSentEventParser {
public:
    static constexpr qint64 maximumStreamBytes = 1'048'576;
    static constexpr qsizetype maximumLineBytes = 128'000; // a carriage return before the line feed included

    // Throws `ManagedServiceError::invalidResponse` when the stream or a line
    // is too long or a line is not UTF-8.
    std::optional<ServerSentEvent> feed(char byte);

private:
    std::optional<ServerSentEvent> endLine();

    QByteArray m_lineBuffer;
    QByteArrayList m_dataLines;
    QString m_eventName = QStringLiteral("message");
    qint64 m_byteCount = 0;
};

} // namespace scrivla
