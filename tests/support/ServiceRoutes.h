#pragma once
// A scripted hosted service for account-store tests: answers per endpoint
// path, records every request with its bearer token, and can hold the
// requests of a path until the test releases them.
//
//   test::ServiceRoutes service;
//   service.on(u"auth/refresh"_s, {{sessionJSON, 200}});
//   service.hold(u"auth/refresh"_s);
//   ManagedServiceClient client(u"https://service.example"_s, service.transport(), gate, clock);
//   ... service.count(u"auth/refresh"_s), service.release()

#include "ScrivlaCore/Service/HTTPTransport.h"
#include "ScrivlaCore/Service/ServerSentEventParser.h"
#include "ScrivlaCore/Support/Clock.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>

namespace scrivla::test {

class ServiceRoutes {
public:
    ServiceRoutes();
    ~ServiceRoutes();
    ServiceRoutes(const ServiceRoutes&) = delete;
    ServiceRoutes& operator=(const ServiceRoutes&) = delete;

    // Replies to `path` in this order; the last one repeats. A path without
    // replies answers 404.
    void on(const QString& path, QList<HTTPResult> replies);
    // Every request to `path` is answered by `handler`.
    using Handler = std::function<HTTPResult(const HTTPRequest& request)>;
    void answer(const QString& path, Handler handler);
    // Streamed requests to `path` receive `events`, in order, before their
    // reply; `beforeEach` runs ahead of every event (to move a test clock).
    void stream(const QString& path, QList<ServerSentEvent> events, std::function<void()> beforeEach = {});
    // Requests to `path` fail with `failure` instead (a connection error).
    void fail(const QString& path, std::exception_ptr failure);
    // Requests to `path` that arrive from now on wait until `release()` (or
    // until their request is cancelled).
    void hold(const QString& path);
    // Lets every waiting request answer; later ones answer at once.
    void release();
    // Requests waiting now.
    int waiting() const;

    const QList<HTTPRequest>& requests() const;
    // Forgets the requests recorded so far.
    void clearRequests();
    int count(const QString& path) const;
    // The bearer tokens of the requests to `path`, in order.
    QStringList tokens(const QString& path) const;

    // A streaming transport over these routes.
    std::shared_ptr<StreamingHTTPTransport> transport();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The endpoint path of a request ("v1/account").
QString requestPath(const HTTPRequest& request);

} // namespace scrivla::test
