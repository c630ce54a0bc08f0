#pragma once
// A stand-in for the hosted service: HTTP/1.1 over TLS on 127.0.0.1, with a
// certificate from the test authority, serving scripted replies.
//
//   StandInService service;
//   service.on("POST", "/v1/drafts", StandInReply::eventStream({"event: preview\n", "data: {}\n\n"}));
//   EphemeralHTTPTransport transport(clock, {.ssl = service.clientConfiguration(), ...});
//   ... request service.url("v1/drafts") ...
//   service.requests()  // what arrived, in order
//
// A reply's body is a list of steps written one by one, with a turn of the
// event loop between them (so a stream arrives in pieces): bytes, a hold
// (nothing more until `releaseHolds()`; never released is a stalled server) or
// a drop (the connection is cut). Request bodies are read by their
// Content-Length. Everything runs on the test's thread and moves while its
// event loop runs.

#include "tests/support/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class QSslServer;

namespace scrivla::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct StandInRequest {
    QByteArray method;
    QByteArray target; // path and query as sent, e.g. "/v1/drafts"
    HeaderList headers;
    QByteArray body;
    int connection = 0; // numbered from 1 in order of arrival

    std::optional<QByteArray> header(const QByteArray& name) const; // case-insensitive
};

struct StandInReply {
    // How the body is delimited: by a Content-Length of all written bytes
    // (unless a "Content-Length" header is given), as chunks (one per step),
    // or by closing the connection.
    enum class Framing { contentLength, chunked, untilClose };
    struct Step {
        enum class Kind { write, hold, drop };
        Kind kind = Kind::write;
        QByteArray bytes;
    };

    int status = 200;
    HeaderList headers;
    Framing framing = Framing::contentLength;
    bool answers = true; // false: the connection is cut as soon as the request is in
    QList<Step> steps;

    // A whole body with its content type.
    static StandInReply body(int status, const QByteArray& bytes, const QByteArray& contentType = "application/json");
    // The service's error document {"error":{"code":…}}.
    static StandInReply serviceError(int status, const QByteArray& code);
    // An event stream written in the given pieces, one chunk each.
    static StandInReply eventStream(const QList<QByteArray>& pieces, int status = 200,
                                    const QByteArray& contentType = "text/event-stream; charset=utf-8");
    static StandInReply redirect(int status, const QByteArray& location);
    static StandInReply noAnswer();

    StandInReply& header(const QByteArray& name, const QByteArray& value);
    StandInReply& write(const QByteArray& bytes);
    StandInReply& hold();
    StandInReply& drop();
};

class StandInService : public QObject {
public:
    using Handler = std::function<StandInReply(const StandInRequest&)>;

    StandInService();
    ~StandInService() override;

    QUrl baseUrl() const; // https://127.0.0.1:<port>/
    QUrl url(const QString& path) const; // `path` without a leading slash
    // A client configuration that trusts this service (and nothing else).
    QSslConfiguration clientConfiguration() const;

    // Requests to `path` (without its query) take the replies given for it in
    // turn; the last one answers every request after it. A handler answers
    // each request itself. Unrouted requests get 404 with the code "not_found".
    void on(const QByteArray& method, const QByteArray& path, StandInReply reply);
    void on(const QByteArray& method, const QByteArray& path, Handler handler);

    const QList<StandInRequest>& requests() const { return m_requests; }
    // Replies stopped at a hold right now.
    int heldReplies() const;
    void releaseHolds();
    // Replies whose connection the client closed before they were written in full.
    int abandonedReplies() const { return m_abandoned; }

private:
    struct Connection;
    struct Route {
        QList<StandInReply> replies;
        qsizetype next = 0; // the reply for the next request (the last one repeats)
        Handler handler;
    };

    void accept();
    void readFrom(int id);
    void serve(int id, const StandInRequest& request);
    void nextStep(int id);
    void finishReply(int id);
    void closed(int id);
    StandInReply replyFor(const StandInRequest& request);

    std::unique_ptr<QSslServer> m_server;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    std::map<std::pair<QByteArray, QByteArray>, Route> m_routes;
    QList<StandInRequest> m_requests;
    int m_nextConnection = 1;
    int m_abandoned = 0;
};

} // namespace scrivla::test
