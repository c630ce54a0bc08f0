#pragma once
// The transport over Qt Network: one ephemeral session (no cache, no cookies,
// no stored credentials), redirects delivered as replies, every body capped at
// 1 MiB before it is buffered, and a new session after a connection-level
// failure.
//
// The transport belongs to the thread that creates it; requests run on that
// thread's event loop and may overlap, each keeping the session it started on.
// Time-outs run on the configured clock: the idle one bounds every wait for
// the next bytes of an exchange, the total one the whole exchange. Destroying
// the transport aborts every running request (they end with
// `URLError::cancelled`).

#include "ScrivlaCore/Service/HTTPTransport.h"
#include "ScrivlaCore/Support/Clock.h"

#include <QSslConfiguration>

#include <chrono>
#include <memory>

namespace scrivla {

class EphemeralHTTPTransport final : public StreamingHTTPTransport {
public:
    struct Configuration {
        Duration idleTimeout = std::chrono::seconds(90);
        Duration totalTimeout = std::chrono::seconds(100);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    };

    static constexpr qint64 maximumBodyBytes = 1'048'576;

    // The time-outs run on `clock`, which must outlive the transport.
    explicit EphemeralHTTPTransport(Clock& clock);
    EphemeralHTTPTransport(Clock& clock, Configuration configuration);
    ~EphemeralHTTPTransport() override;
    EphemeralHTTPTransport(const EphemeralHTTPTransport&) = delete;
    EphemeralHTTPTransport& operator=(const EphemeralHTTPTransport&) = delete;

    QCoro::Task<HTTPResult> send(HTTPRequest request, CancellationToken token) override;
    QCoro::Task<HTTPResult> sendStream(HTTPRequest request, ServerSentEventReceiver receive,
                                       CancellationToken token) override;

    // How many sessions the transport has made (1 until the first reset).
    quint64 sessionCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace scrivla
