/*
 * Runs the fake transports' requests through one coroutine driven by a shared script. A plain send
 * passes no receiver, so the script's events are skipped and the request is not counted as
 * streamed. The test keeps its own pointer to the script and can change it between requests.
 */
#include "FakeServiceTransport.h"

namespace scrivla::test {

namespace {

QCoro::Task<HTTPResult> answer(std::shared_ptr<TransportScript> script, HTTPRequest request,
                               ServerSentEventReceiver receive)
{
    script->requests.append(std::move(request));
    // The request is already recorded here, and failure, events and reply are read afterwards, so
    // this hook can still change how the current request ends.
    if (script->whileSending)
        script->whileSending();
    if (script->failure)
        std::rethrow_exception(script->failure);
    if (receive) {
        ++script->streamedRequests;
        for (const ServerSentEvent& event : script->events) {
            QCoro::Task<void> received = receive(event.name, event.data);
            co_await std::move(received);
        }
    }
    const HTTPResult reply = script->reply; // co_return moves from a non-const lvalue
    co_return reply;
}

} // namespace

QCoro::Task<HTTPResult> FakeTransport::send(HTTPRequest request, CancellationToken)
{
    return answer(m_script, std::move(request), nullptr);
}

QCoro::Task<HTTPResult> FakeStreamingTransport::send(HTTPRequest request, CancellationToken)
{
    return answer(m_script, std::move(request), nullptr);
}

QCoro::Task<HTTPResult> FakeStreamingTransport::sendStream(HTTPRequest request, ServerSentEventReceiver receive,
                                                           CancellationToken)
{
    return answer(m_script, std::move(request), std::move(receive));
}

} // namespace scrivla::test
