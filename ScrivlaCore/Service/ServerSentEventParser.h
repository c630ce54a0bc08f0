#pragma once
// Reader of the event-stream wire format. It takes the bytes as they arrive
// and stops after each event, so the caller handles events in order and the
// stream and line caps hold before anything more is buffered.
//
// Lines end with a line feed (one carriage return before it is dropped; a
// lone carriage return ends nothing). "event:" names the event, "data:" adds a
// data line, an empty line dispatches the event if it has data; any other line
// is ignored. Field names match case-sensitively at the start of the line.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string>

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

    // Reads `bytes` from the front up to the end of the first event it
    // completes and drops what it read from `bytes`; no event when all of
    // `bytes` was read without completing one. Throws
    // `ManagedServiceError::invalidResponse` when the stream or a line is too
    // long or a line is not UTF-8; the parser is not fed again after that.
    std::optional<ServerSentEvent> feed(QByteArrayView& bytes);

private:
    std::optional<ServerSentEvent> endLine(QByteArrayView line);

    std::string m_lineBuffer; // a line split across feeds; keeps its capacity
    QByteArray m_data;
    bool m_hasData = false;
    QString m_eventName = QStringLiteral("message");
    qint64 m_byteCount = 0;
};

} // namespace scrivla
