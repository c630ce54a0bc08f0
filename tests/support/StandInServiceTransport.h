#pragma once
// The program's own HTTPS transport, pointed at a stand-in service: a request
// for the service's configured address goes to the stand-in on 127.0.0.1 (path
// and query kept), over TLS checked against the test authority.
//
//   StandInService service;
//   auto transport = std::make_shared<StandInServiceTransport>(service, clock);
//   // hand `transport` to what talks to "https://service.example"

#include "tests/support/StandInService.h"

#include "ScrivlaCore/Service/EphemeralHTTPTransport.h"

namespace scrivla::test {

class StandInServiceTransport final : public StreamingHTTPTransport {
public:
    StandInServiceTransport(StandInService& service, Clock& clock)
        : m_service(service), m_transport(clock, configuration(service))
    {
    }

    QCoro::Task<HTTPResult> send(HTTPRequest request, CancellationToken token) override
    {
        request.url = redirected(request.url);
        return m_transport.send(std::move(request), std::move(token));
    }

    QCoro::Task<HTTPResult> sendStream(HTTPRequest request, ServerSentEventReceiver receive,
                                       CancellationToken token) override
    {
        request.url = redirected(request.url);
        return m_transport.sendStream(std::move(request), std::move(receive), std::move(token));
    }

private:
    static EphemeralHTTPTransport::Configuration configuration(const StandInService& service)
    {
        EphemeralHTTPTransport::Configuration settings;
        settings.ssl = service.clientConfiguration();
        return settings;
    }

    QUrl redirected(const QUrl& url) const
    {
        QUrl target = m_service.baseUrl();
        target.setPath(url.path());
        target.setQuery(url.query());
        return target;
    }

    StandInService& m_service;
    EphemeralHTTPTransport m_transport;
};

} // namespace scrivla::test
