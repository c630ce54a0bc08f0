/*
 * Runs a scripted HTTPS server on the loopback address, driven by the event loop of its thread.
 * `accept` gives each socket an id, `readFrom` gathers bytes until `parseRequest` finds a whole
 * request, and `serve` records it, asks `replyFor` for the scripted reply and writes the head.
 * `nextStep` then plays the reply's steps one event loop turn at a time until `finishReply` ends
 * it. Deferred callbacks carry the id and look it up in `m_connections` again, because the
 * connection may have closed in between.
 */
#include "StandInService.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace scrivla::test {

namespace {

bool sameField(const QByteArray& a, const QByteArray& b)
{
    // HTTP field names are case-insensitive, so "content-length" matches "Content-Length".
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<QByteArray> findHeader(const HeaderList& headers, const QByteArray& name)
{
    for (const auto& [field, value] : headers)
        if (sameField(field, name))
            return value;
    return std::nullopt;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A parsed request head and how many bytes of the buffer it used, once whole.
std::optional<std::pair<StandInRequest, qsizetype>> parseRequest(const QByteArray& buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.first(headEnd).split('\n');
    StandInRequest request;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() >= 2) {
        request.method = requestLine[0];
        request.target = requestLine[1];
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The split is on '\n' alone, so trimming also removes the '\r' left at the end of each
        // line.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.emplaceBack(line.first(colon), line.sliced(colon + 1).trimmed());
    }
    const qsizetype bodyLength = findHeader(request.headers, "Content-Length").value_or("0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": a head ending at 50 with a Content-Length of 5 makes
    // 59 bytes. Without that header the body counts as empty.
    const qsizetype total = headEnd + 4 + bodyLength;
    if (buffer.size() < total)
        return std::nullopt;
    request.body = buffer.sliced(headEnd + 4, bodyLength);
    return std::pair{request, total};
}

} // namespace

std::optional<QByteArray> StandInRequest::header(const QByteArray& name) const
{
    return findHeader(headers, name);
}

StandInReply StandInReply::body(int status, const QByteArray& bytes, const QByteArray& contentType)
{
    StandInReply reply;
    reply.status = status;
    reply.header("Content-Type", contentType);
    // An empty body adds no step, so `serve` computes a Content-Length of 0 where that framing
    // applies.
    if (!bytes.isEmpty())
        reply.write(bytes);
    return reply;
}

StandInReply StandInReply::serviceError(int status, const QByteArray& code)
{
    // The code is pasted in as it stands: "not_found" gives {"error":{"code":"not_found"}}.
    return body(status, R"({"error":{"code":")" + code + R"("}})");
}

StandInReply StandInReply::eventStream(const QList<QByteArray>& pieces, int status, const QByteArray& contentType)
{
    StandInReply reply;
    reply.status = status;
    reply.framing = Framing::chunked;
    reply.header("Content-Type", contentType);
    // Each piece is a step of its own and so goes out as a separate chunk in a separate event loop
    // turn.
    for (const QByteArray& piece : pieces)
        reply.write(piece);
    return reply;
}

StandInReply StandInReply::redirect(int status, const QByteArray& location)
{
    StandInReply reply = body(status, "moved", "text/plain");
    reply.header("Location", location);
    return reply;
}

StandInReply StandInReply::noAnswer()
{
    StandInReply reply;
    // `serve` checks this flag before it writes anything and aborts the connection; the request is
    // still recorded.
    reply.answers = false;
    return reply;
}

StandInReply& StandInReply::header(const QByteArray& name, const QByteArray& value)
{
    headers.emplaceBack(name, value);
    return *this;
}

StandInReply& StandInReply::write(const QByteArray& bytes)
{
    steps.append({Step::Kind::write, bytes});
    return *this;
}

StandInReply& StandInReply::hold()
{
    steps.append({Step::Kind::hold, {}});
    return *this;
}

StandInReply& StandInReply::drop()
{
    steps.append({Step::Kind::drop, {}});
    return *this;
}

// The state of one client connection. `buffer` holds bytes received but not yet parsed, `step` is
// the index of the next step to play, and a set `reply` means a request is being answered.
struct StandInService::Connection {
    QPointer<QSslSocket> socket;
    QByteArray buffer;
    std::optional<StandInReply> reply; // the reply being written
    qsizetype step = 0;
    bool held = false;
    bool closeAfterReply = false;
};

StandInService::StandInService() : m_server(std::make_unique<QSslServer>())
{
    m_server->setSslConfiguration(TestCertificates::shared().serverConfiguration());
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &StandInService::accept);
    // Port 0 lets the system choose a free port, which `baseUrl` reads back.
    const bool listening = m_server->listen(QHostAddress::LocalHost, 0);
    // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(listening) << m_server->errorString().toStdString();
}

StandInService::~StandInService()
{
    for (auto& [id, connection] : m_connections)
        if (connection->socket) {
            // `abort` can emit `disconnected` at once; still connected, that would run `closed`
            // and erase from the map this loop walks.
            connection->socket->disconnect(this);
            connection->socket->abort();
            delete connection->socket.data();
        }
}

QUrl StandInService::baseUrl() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_server->serverPort()));
}

QUrl StandInService::url(const QString& path) const
{
    // The path is resolved against the root, so "v1/account" and "/v1/account" give the same URL.
    return baseUrl().resolved(QUrl(path));
}

QSslConfiguration StandInService::clientConfiguration() const
{
    return TestCertificates::shared().clientConfiguration();
}

void StandInService::on(const QByteArray& method, const QByteArray& path, StandInReply reply)
{
    Route& route = m_routes[{method, path}];
    // Scripted replies take over from an earlier handler, and repeated calls queue further replies
    // on the same route.
    route.handler = nullptr;
    route.replies.append(std::move(reply));
}

void StandInService::on(const QByteArray& method, const QByteArray& path, Handler handler)
{
    // Replaces the whole route, so replies queued before are dropped.
    m_routes[{method, path}] = Route{{}, 0, std::move(handler)};
}

int StandInService::heldReplies() const
{
    int held = 0;
    for (const auto& [id, connection] : m_connections)
        held += connection->held ? 1 : 0;
    return held;
}

void StandInService::releaseHolds()
{
    // Ids are collected first because `nextStep` can close a connection and erase it from the map
    // during the walk. The step index already points past the hold, so each reply resumes with
    // what follows it.
    QList<int> held;
    for (const auto& [id, connection] : m_connections)
        if (connection->held) {
            connection->held = false;
            held.append(id);
        }
    for (const int id : held)
        nextStep(id);
}

void StandInService::accept()
{
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        // Ids are not reused, so a late timer cannot reach a newer connection by mistake.
        const int id = m_nextConnection++;
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        m_connections.emplace(id, std::move(connection));
        connect(socket, &QIODevice::readyRead, this, [this, id] { readFrom(id); });
        connect(socket, &QAbstractSocket::disconnected, this, [this, id] { closed(id); });
        // Bytes may have arrived before `readyRead` was connected, and no signal would announce
        // them again.
        readFrom(id);
    }
}

void StandInService::readFrom(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end() || !it->second->socket)
        return;
    Connection& connection = *it->second;
    connection.buffer.append(connection.socket->readAll());
    if (connection.reply)
        return; // one request at a time; the next is read when this reply is done
    if (auto parsed = parseRequest(connection.buffer)) {
        // Only the parsed request is removed; bytes of a following one stay for `finishReply` to
        // pick up.
        connection.buffer.remove(0, parsed->second);
        serve(id, parsed->first);
    }
}

StandInReply StandInService::replyFor(const StandInRequest& request)
{
    // The query is cut off for the lookup, so "/a?x=1" uses the route "/a"; a handler still sees
    // the full target.
    const QByteArray path = request.target.split('?').first();
    const auto it = m_routes.find({request.method, path});
    if (it == m_routes.end())
        return StandInReply::serviceError(404, "not_found");
    Route& route = it->second;
    if (route.handler)
        return route.handler(request);
    // The last reply repeats: with two replies queued, successive requests get indexes 0, 1, 1.
    const qsizetype index = std::min(route.next++, route.replies.size() - 1);
    return route.replies[index];
}

void StandInService::serve(int id, const StandInRequest& received)
{
    StandInRequest request = received;
    request.connection = id;
    // Recorded before the reply is chosen, so requests without a route are listed too.
    m_requests.append(request);
    Connection& connection = *m_connections.at(id);
    StandInReply reply = replyFor(request);
    if (!reply.answers) {
        connection.socket->abort();
        return;
    }
    // Under `untilClose` framing the end of the connection is what marks the end of the body.
    connection.closeAfterReply = sameField(request.header("Connection").value_or(""), "close")
        || reply.framing == StandInReply::Framing::untilClose;

    HeaderList headers = reply.headers;
    if (reply.framing == StandInReply::Framing::chunked) {
        headers.emplaceBack("Transfer-Encoding", "chunked");
    } else if (reply.framing == StandInReply::Framing::contentLength && !findHeader(headers, "Content-Length")) {
        // Counts the writes after a hold or drop as well: "ab", drop, "cd" announces 4 bytes but
        // sends 2, so the client sees a truncated body.
        qsizetype length = 0;
        for (const auto& step : reply.steps)
            length += step.bytes.size();
        headers.emplaceBack("Content-Length", QByteArray::number(length));
    }
    if (connection.closeAfterReply)
        headers.emplaceBack("Connection", "close");
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    connection.socket->write(head);
    connection.socket->flush();
    // A flush can find the peer gone and close the connection there and then.
    const auto still = m_connections.find(id);
    if (still == m_connections.end())
        return;
    // Stored only after the head is out, so a peer lost during that flush is not counted as
    // abandoned.
    still->second->reply = std::move(reply);
    still->second->step = 0;
    QTimer::singleShot(0, this, [this, id] { nextStep(id); });
}

void StandInService::nextStep(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end() || !it->second->socket || !it->second->reply)
        return;
    Connection& connection = *it->second;
    if (connection.held)
        return;
    const StandInReply& reply = *connection.reply;
    if (connection.step >= reply.steps.size()) {
        finishReply(id);
        return;
    }
    // The index advances before the step runs, which lets a hold return here and later continue
    // with the next step.
    const StandInReply::Step& step = reply.steps[connection.step++];
    switch (step.kind) {
    case StandInReply::Step::Kind::write:
        if (reply.framing == StandInReply::Framing::chunked) {
            if (step.bytes.isEmpty())
                break; // an empty chunk would end the body
            // A chunk is its size in hexadecimal, then the data: 26 bytes are announced as "1a".
            connection.socket->write(QByteArray::number(step.bytes.size(), 16) + "\r\n" + step.bytes + "\r\n");
        } else {
            connection.socket->write(step.bytes);
        }
        connection.socket->flush();
        break;
    case StandInReply::Step::Kind::hold:
        connection.held = true;
        return;
    case StandInReply::Step::Kind::drop:
        // Cleared before the abort so that `closed` does not count a scripted drop as a reply the
        // client abandoned.
        connection.reply.reset();
        connection.socket->abort();
        return;
    }
    QTimer::singleShot(0, this, [this, id] { nextStep(id); });
}

void StandInService::finishReply(int id)
{
    Connection& connection = *m_connections.at(id);
    // A chunk of size zero ends a chunked body.
    if (connection.reply->framing == StandInReply::Framing::chunked)
        connection.socket->write("0\r\n\r\n");
    connection.socket->flush();
    // The flush may have run `closed`, which destroys the object `connection` refers to, so the id
    // is checked before it is used again.
    if (!m_connections.contains(id))
        return;
    connection.reply.reset();
    if (connection.closeAfterReply) {
        // Unlike `abort`, this lets bytes still waiting to be written go out first.
        connection.socket->disconnectFromHost();
        return;
    }
    // A request that came in during the reply has already been read from the socket, so
    // `readyRead` may not fire for it again.
    if (!connection.buffer.isEmpty())
        QTimer::singleShot(0, this, [this, id] { readFrom(id); });
}

void StandInService::closed(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // A reply still set here means the connection ended before `finishReply` was through with it.
    if (it->second->reply)
        ++m_abandoned;
    // Deferred because this runs inside the socket's own `disconnected` signal, where deleting it
    // at once would be invalid.
    if (it->second->socket)
        it->second->socket->deleteLater();
    m_connections.erase(it);
}

} // namespace scrivla::test
