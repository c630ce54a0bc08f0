#pragma once
// Transports that answer the service client from a script, for tests that
// cannot use the stand-in service (the client accepts only https on port 443).
//
//   auto script = std::make_shared<TransportScript>();
//   script->reply = {R"({"ok":true})", 200};
//   ManagedServiceClient client(u"https://service.example"_s,
//                               std::make_shared<FakeStreamingTransport>(script), gate, clock);
//   ... script->requests  // what the client handed over, in order

#include "ScrivlaCore/Service/HTTPTransport.h"
#include "ScrivlaCore/Service/ServerSentEventParser.h"

#include <QList>

#include <exception>
#include <functional>
#include <memory>

namespace scrivla::test {

struct TransportScript {
    HTTPResult reply{"{}", 200};
    std::exception_ptr failure; // thrown instead of replying
    QList<ServerSentEvent> events; // given to `receive` before a streamed reply
    std::function<void()> whileSending; // runs once a request has arrived

    QList<HTTPRequest> requests;
    int streamedRequests = 0;
};

class FakeTransport final : public HTTPTransport {
public:
    explicit FakeTransport(std::shared_ptr<TransportScript> script) : m_script(std::move(script)) {}
    QCoro::Task<HTTPResult> send(HTTPRequest request, CancellationToken token) override;

private:
    std::shared_ptr<TransportScript> m_script;
};

class FakeStreamingTransport final : public StreamingHTTPTransport {
public:
    explicit FakeStreamingTransport(std::shared_ptr<TransportScript> script) : m_script(std::move(script)) {}
    QCoro::Task<HTTPResult> send(HTTPRequest request, CancellationToken token) override;
    QCoro::Task<HTTPResult> sendStream(HTTPRequest request, ServerSentEventReceiver receive,
                                       CancellationToken token) override;

private:
    std::shared_ptr<TransportScript> m_script;
};

} // namespace scrivla::test
