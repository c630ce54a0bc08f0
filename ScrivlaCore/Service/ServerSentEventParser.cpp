#include "ServerSentEventParser.h"

#include "ScrivlaCore/Service/ManagedServiceError.h"

#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace scrivla {

namespace {

[[noreturn]] void unreadable()
{
    throw ManagedServiceError(ManagedServiceErrorCase::invalidResponse);
}

// The text after a field's prefix, one leading space removed.
QByteArrayView fieldValue(QByteArrayView line, qsizetype prefixLength)
{
    QByteArrayView value = line.sliced(prefixLength);
    if (value.startsWith(' '))
        value = value.sliced(1);
    return value;
}

const char* findLineFeed(QByteArrayView bytes)
{
    // memchr has a start-up cost that a few bytes (a slow network hands
    // them over one by one) do not repay.
    if (bytes.size() < 16) {
        for (const char& byte : bytes)
            if (byte == '\n')
                return &byte;
        return nullptr;
    }
    return static_cast<const char*>(std::memchr(bytes.data(), '\n', size_t(bytes.size())));
}

// An event name from valid UTF-8. Names are short and nearly always ASCII.
QString decodedName(QByteArrayView bytes)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char byte) { return uchar(byte) < 0x80; }))
        return QString::fromLatin1(bytes);
    // Not `QString::fromUtf8`, which drops a leading byte-order mark.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

std::optional<ServerSentEvent> ServerSentEventParser::feed(QByteArrayView& bytes)
{
    while (!bytes.isEmpty()) {
        const char* lineFeed = findLineFeed(bytes);
        const qsizetype run = lineFeed ? lineFeed - bytes.data() : bytes.size();
        // Every byte counts against the stream, the line feed too; the caps
        // fail on the first byte past them, before it is kept.
        if (m_byteCount + run + (lineFeed ? 1 : 0) > maximumStreamBytes)
            unreadable();
        if (qsizetype(m_lineBuffer.size()) + run > maximumLineBytes)
            unreadable();
        m_byteCount += run + (lineFeed ? 1 : 0);
        if (!lineFeed) {
            m_lineBuffer.append(bytes.data(), size_t(run));
            bytes = {};
            return std::nullopt;
        }

        QByteArrayView line = bytes.first(run);
        bytes = bytes.sliced(run + 1);
        if (!m_lineBuffer.empty()) {
            m_lineBuffer.append(line.data(), size_t(line.size()));
            line = QByteArrayView(m_lineBuffer.data(), qsizetype(m_lineBuffer.size()));
        }
        const auto reuse = qScopeGuard([this] { m_lineBuffer.clear(); });
        if (auto event = endLine(line))
            return event;
    }
    return std::nullopt;
}

std::optional<ServerSentEvent> ServerSentEventParser::endLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    // A byte-order mark is text like any other here.
    if (!line.isValidUtf8())
        unreadable();

    if (line.isEmpty()) {
        std::optional<ServerSentEvent> event;
        if (m_hasData)
            event = ServerSentEvent{m_eventName, std::exchange(m_data, {})};
        m_hasData = false;
        m_eventName = QStringLiteral("message");
        return event;
    }
    if (line.startsWith("event:")) {
        m_eventName = decodedName(fieldValue(line, 6));
    } else if (line.startsWith("data:")) {
        if (m_hasData)
            m_data.append('\n');
        m_data.append(fieldValue(line, 5));
        m_hasData = true;
    }
    return std::nullopt;
}

} // namespace scrivla
