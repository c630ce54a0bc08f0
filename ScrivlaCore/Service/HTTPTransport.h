#pragma once
// The transport interfaces: one request in, the reply's status and body out.
// Statuses outside 2xx are replies, not errors; a failed exchange throws
// `URLError`, an unreadable reply `AIProviderError::invalidResponse` or
// `ManagedServiceError::invalidResponse`, a cancelled one `CancellationError`.

#include "ScrivlaCore/Service/HTTPRequest.h"
#include "ScrivlaCore/Service/HTTPResult.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>

#include <functional>

namespace scrivla {

class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    virtual QCoro::Task<HTTPResult> send(HTTPRequest request, CancellationToken token) = 0;
};

// Called once per server-sent event (name, data), in arrival order; the next
// event waits until the task finishes. A thrown error ends the request with it.
using ServerSentEventReceiver = std::function<QCoro::Task<void>(QString name, QByteArray data)>;

class StreamingHTTPTransport : public HTTPTransport {
public:
    // For an event-stream reply, hands each event to `receive` and returns the
    // result of the terminating "complete" (its data, the reply's status) or
    // "error" event (its data, status 502); any other reply is read whole.
    virtual QCoro::Task<HTTPResult> sendStream(HTTPRequest request, ServerSentEventReceiver receive,
                                               CancellationToken token)
        = 0;
};

} // namespace scrivla
