/*
 * Runs EphemeralHTTPTransport against a local StandInService and checks what a caller gets back
 * for whole replies and for event streams. A test scripts a reply for a method and path, sends a
 * request through the fixture's transport and compares the result, the recorded events or the
 * error case that failureOf extracts. Time comes from a TestClock, so the time-out tests first
 * wait for a sign that the exchange is under way, such as a first event or a held reply, and then
 * advance the clock by hand. sessionCount() shows which failures replace the session: time-outs
 * and lost or refused connections do, cancellation and over-long replies do not.
 */
#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Service/EphemeralHTTPTransport.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/ServerSentEventParser.h"
#include "ScrivlaCore/Service/URLError.h"
#include "tests/support/Printers.h"
#include "tests/support/StandInService.h"
#include "tests/support/TestHelpers.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace scrivla;
using namespace scrivla::test;
using namespace std::chrono_literals;

namespace {

constexpr qsizetype MiB = 1'048'576;
// Ends a stream successfully. Its 26 bytes count towards the size that streamOfSize has to hit.
const QByteArray completeEvent = "event: complete\ndata: {}\n\n";

// Waits for a started request and returns the case of the E it threw. An exception of another type
// passes through and fails the test, so a caller checks the error's type as well as its code.
template <typename E, typename T>
typename E::Case failureOf(StartedTask<T>& task)
{
    try {
        task.wait();
        task.get();
    } catch (const E& error) {
        return error.code();
    }
    // Stands outside the try block, so the handler above cannot catch it, whatever E is.
    throw std::logic_error("the request did not fail");
}

// Takes over a bare task. The local StartedTask owns it until the wait is over, and being a named
// variable it selects the overload above.
template <typename E, typename T>
typename E::Case failureOf(QCoro::Task<T>&& task)
{
    StartedTask<T> started(std::move(task));
    return failureOf<E>(started);
}

// An event stream of exactly `size` bytes: comment lines, then a "complete" event.
QList<QByteArray> streamOfSize(qsizetype size)
{
    QList<QByteArray> pieces;
    // A size below 26 leaves no filler and returns the event alone. For MiB the filler is
    // 1,048,550 bytes: ten lines of 100,000 and one of 48,550.
    qsizetype filler = size - completeEvent.size();
    while (filler > 0) {
        const qsizetype line = std::min<qsizetype>(filler, 100'000);
        // A comment line needs two bytes, the colon and the line feed, so a remainder of one byte
        // becomes a bare line feed. With no event pending, that blank line dispatches nothing.
        pieces.append(line == 1 ? QByteArray("\n") : ':' + QByteArray(line - 2, 'x') + '\n');
        filler -= line;
    }
    pieces.append(completeEvent);
    return pieces;
}

class EphemeralHTTPTransportTest : public ::testing::Test {
protected:
    // Supplies the TLS settings with which the client accepts the service. A transport built
    // without them is refused the connection, as the connection failure test shows.
    EphemeralHTTPTransport::Configuration configuration()
    {
        EphemeralHTTPTransport::Configuration settings;
        settings.ssl = service.clientConfiguration();
        return settings;
    }

    // An empty body leaves the method at its default, which must be GET for the replies registered
    // under that method. The path has no leading slash here, whereas service.on() takes one.
    HTTPRequest request(const QString& path, const QByteArray& body = {})
    {
        HTTPRequest result;
        result.url = service.url(path);
        if (!body.isEmpty()) {
            result.method = "POST";
            result.body = body;
            result.setHeader("Content-Type", "application/json");
        }
        return result;
    }

    // Appends in the order of the calls, so events shows the order of delivery. A test that counts
    // events over several streams has to clear the list in between.
    ServerSentEventReceiver recorder()
    {
        return [this](QString name, QByteArray data) -> QCoro::Task<void> {
            events.append({name, data});
            co_return;
        };
    }

    // Members are built in this order and destroyed in reverse. configuration() reads service and
    // the transport is given clock, so both must stand before transport.
    StandInService service;
    TestClock clock;
    std::unique_ptr<EphemeralHTTPTransport> transport = std::make_unique<EphemeralHTTPTransport>(clock, configuration());
    QList<ServerSentEvent> events;
};

TEST_F(EphemeralHTTPTransportTest, ReturnsTheStatusAndBodyOfEveryReplyAsSent)
{
    service.on("POST", "/v1/drafts", StandInReply::body(200, R"({"ok":true})"));
    HTTPRequest post = request("v1/drafts", R"({"message":"Hi"})");
    post.setHeader("Idempotency-Key", "0A1B");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(runTask(transport->send(post, {})), (HTTPResult{R"({"ok":true})", 200}));
    ASSERT_EQ(service.requests().size(), 1);
    const StandInRequest& sent = service.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/drafts");
    EXPECT_EQ(sent.body, R"({"message":"Hi"})");
    EXPECT_EQ(sent.header("Idempotency-Key"), "0A1B");
    // Set as "Content-Type" and looked up in lower case: the comparison must not depend on the
    // case of the name.
    EXPECT_EQ(sent.header("content-type"), "application/json");

    // Failure statuses are replies too: the client maps them.
    for (const int status : {204, 400, 401, 404, 500, 503}) {
        // Registering needs the leading slash, and sliced(1) cuts it off again for request():
        // "/status/204" is asked for as "status/204".
        const QByteArray path = "/status/" + QByteArray::number(status);
        // HTTP allows no body with status 204, so none is sent or expected there.
        const QByteArray body = status == 204 ? QByteArray() : R"({"error":{"code":"provider_busy"}})";
        service.on("GET", path, StandInReply::body(status, body));
        EXPECT_EQ(runTask(transport->send(request(QString::fromLatin1(path.sliced(1))), {})), (HTTPResult{body, status}))
            << status;
    }
}

TEST_F(EphemeralHTTPTransportTest, KeepsNoCookiesAndNoCache)
{
    // max-age=600 would let a cache answer the second request itself, and Path=/ makes the cookie
    // apply to it. Two arrivals at the service rule out a cache, and the missing Cookie header
    // rules out stored cookies.
    service.on("GET", "/v1/account",
               StandInReply::body(200, "{}").header("Set-Cookie", "session=abc; Path=/").header("Cache-Control", "max-age=600"));
    runTask(transport->send(request("v1/account"), {}));
    runTask(transport->send(request("v1/account"), {}));
    ASSERT_EQ(service.requests().size(), 2);
    EXPECT_FALSE(service.requests()[1].header("Cookie"));
}

TEST_F(EphemeralHTTPTransportTest, DeliversRedirectsAsRepliesWithoutFollowingThem)
{
    service.on("GET", "/health", StandInReply::body(200, "{}"));
    for (const int status : {301, 302, 307}) {
        const QByteArray path = "/moved/" + QByteArray::number(status);
        // The target is a path the service does answer, so following the redirect would show up as
        // status 200 with "{}" and as an extra request.
        service.on("GET", path, StandInReply::redirect(status, service.url("health").toEncoded()));
        EXPECT_EQ(runTask(transport->send(request(QString::fromLatin1(path.sliced(1))), {})), (HTTPResult{"moved", status}));
    }
    EXPECT_EQ(service.requests().size(), 3); // "/health" was never asked for
}

TEST_F(EphemeralHTTPTransportTest, CapsWholeBodiesAtOneMebibyte)
{
    // Builds a reply whose length is not announced, so the transport can find out that it is too
    // long only by counting the bytes it reads.
    const auto chunked = [](qsizetype size) {
        StandInReply reply = StandInReply::body(200, {}, "application/json");
        reply.framing = StandInReply::Framing::chunked;
        // MiB is written as three pieces of 300,000 bytes and one of 148,576. One byte more makes
        // the last piece 148,577, so the cap is crossed within the final piece.
        for (qsizetype written = 0; written < size; written += 300'000)
            reply.write(QByteArray(std::min<qsizetype>(300'000, size - written), 'a'));
        return reply;
    };
    // Exactly 1,048,576 bytes are still accepted, whether announced or not; the first refused size
    // is one byte more.
    service.on("GET", "/announced-exact", StandInReply::body(200, QByteArray(MiB, 'a')));
    service.on("GET", "/unannounced-exact", chunked(MiB));
    service.on("GET", "/unannounced-over", chunked(MiB + 1));

    EXPECT_EQ(runTask(transport->send(request("announced-exact"), {})).data.size(), MiB);
    EXPECT_EQ(runTask(transport->send(request("unannounced-exact"), {})).data.size(), MiB);
    EXPECT_EQ(failureOf<AIProviderError>(transport->send(request("unannounced-over"), {})),
              AIProviderErrorCase::invalidResponse);
    // The non-stream path of a streamed request has the same cap and error.
    EXPECT_EQ(failureOf<AIProviderError>(transport->sendStream(request("unannounced-over"), recorder(), {})),
              AIProviderErrorCase::invalidResponse);

    // An announced length over the cap fails before any body byte is sent.
    service.on("GET", "/announced-over", StandInReply::body(200, {}).header("Content-Length", "1048577").hold());
    EXPECT_EQ(failureOf<AIProviderError>(transport->send(request("announced-over"), {})),
              AIProviderErrorCase::invalidResponse);
    // At this moment the service may count the reply as still held or as already abandoned, and
    // the sum accepts both.
    EXPECT_EQ(service.heldReplies() + service.abandonedReplies(), 1);
    EXPECT_EQ(transport->sessionCount(), 1u);
}

TEST_F(EphemeralHTTPTransportTest, HandsEventsOverInOrderAndReturnsTheTerminatingOne)
{
    // Pieces cut through field names, values and line ends.
    service.on("POST", "/v1/drafts",
               StandInReply::eventStream({": keep-alive\n", "event: prev", "iew\ndata: {\"text\":\"Hi\"}\r\n\r", "\n",
                                          "data: one\ndata:two\n\n", "event: status\n\n", "event: complete\ndata: {\"done\":1}\n\n"})
                   .hold());
    // The hold keeps the connection open after the last piece, so it is the transport that has to
    // end the exchange.
    const HTTPResult result = runTask(transport->sendStream(request("v1/drafts", "{}"), recorder(), {}));
    EXPECT_EQ(result, (HTTPResult{R"({"done":1})", 200}));
    // The first event survives cuts inside "preview" and between the "\r" and "\n" of its blank
    // line. The second has no name and becomes "message", its two data lines joined by a line
    // feed, with or without a space after the colon. "status" has no data and is dropped. The
    // terminating event reaches the receiver and is returned as well.
    EXPECT_EQ(events, (QList<ServerSentEvent>{{"preview", R"({"text":"Hi"})"}, {"message", "one\ntwo"}, {"complete", R"({"done":1})"}}));
    // Nothing after the terminating event is read: the exchange is closed.
    EXPECT_TRUE(waitUntil([&] { return service.abandonedReplies() == 1; }));
}

TEST_F(EphemeralHTTPTransportTest, AnErrorEventEndsTheStreamWithStatus502)
{
    // The event's data becomes the body and 502 the status, so a caller that accepts only 2xx
    // replies handles it like a failed request.
    const QByteArray failure = R"({"error":{"code":"generation_failed"}})";
    service.on("POST", "/v1/drafts", StandInReply::eventStream({"event: stage\ndata: Drafting\n\n", "event: error\ndata: " + failure + "\n\n"}));
    EXPECT_EQ(runTask(transport->sendStream(request("v1/drafts", "{}"), recorder(), {})), (HTTPResult{failure, 502}));
    EXPECT_EQ(events, (QList<ServerSentEvent>{{"stage", "Drafting"}, {"error", failure}}));
}

TEST_F(EphemeralHTTPTransportTest, ReadsOtherRepliesWholeWithoutCallingTheReceiver)
{
    // This body is a complete stream in itself. If it were parsed, the result would be "{}" and
    // events would hold an entry, so getting the text back unchanged proves it was read whole.
    const QByteArray body = "event: complete\ndata: {}\n\n";
    const struct {
        int status;
        // Streaming needs both a suitable status and the exact type: the first case fails on the
        // status, the second on the type, the third on its upper case, and the last has no type.
        QByteArray contentType;
    } cases[] = {{400, "text/event-stream"}, {200, "application/json"}, {200, "TEXT/EVENT-STREAM"}, {200, ""}};
    for (const auto& c : cases) {
        StandInReply reply = StandInReply::body(c.status, body, c.contentType);
        if (c.contentType.isEmpty())
            reply.headers.clear();
        service.on("POST", "/v1/drafts", reply);
        EXPECT_EQ(runTask(transport->sendStream(request("v1/drafts", "{}"), recorder(), {})), (HTTPResult{body, c.status}))
            << c.contentType.constData();
    }
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(EphemeralHTTPTransportTest, AStreamWithoutItsTerminatingEventIsUnreadable)
{
    // In the first stream an ordinary event arrives intact, but the connection ends with neither
    // "complete" nor "error" seen.
    const QList<QList<QByteArray>> streams = {
        {"data: x\n\n"},
        {"event: complete\ndata: {}\n"},   // the dispatching blank line never came
        {"event: complete\ndata: {}\r\r"}, // carriage returns alone end no line
    };
    for (const auto& pieces : streams) {
        service.on("POST", "/v1/drafts", StandInReply::eventStream(pieces));
        EXPECT_EQ(failureOf<ManagedServiceError>(transport->sendStream(request("v1/drafts", "{}"), recorder(), {})),
                  ManagedServiceErrorCase::invalidResponse);
    }
}

TEST_F(EphemeralHTTPTransportTest, CapsEventStreamsAtOneMebibyte)
{
    service.on("POST", "/exact", StandInReply::eventStream(streamOfSize(MiB)));
    // The byte over the cap is the final line feed, the one that would dispatch "complete".
    // Comment lines count towards the cap although the receiver does not see them.
    service.on("POST", "/over", StandInReply::eventStream(streamOfSize(MiB + 1)));
    EXPECT_EQ(runTask(transport->sendStream(request("exact", "{}"), recorder(), {})), (HTTPResult{"{}", 200}));
    EXPECT_EQ(failureOf<ManagedServiceError>(transport->sendStream(request("over", "{}"), recorder(), {})),
              ManagedServiceErrorCase::invalidResponse);
}

TEST_F(EphemeralHTTPTransportTest, AnErrorOfTheReceiverEndsTheRequestUnchanged)
{
    service.on("POST", "/v1/drafts", StandInReply::eventStream({"data: a\n\ndata: b\n\n", completeEvent}));
    int calls = 0;
    // The co_return after the throw is not reached, but it makes the lambda a coroutine, so the
    // error travels through the returned task instead of leaving the call itself.
    const ServerSentEventReceiver refuse = [&calls](QString, QByteArray) -> QCoro::Task<void> {
        ++calls;
        throw GenericError(QStringLiteral("not now"));
        co_return;
    };
    try {
        runTask(transport->sendStream(request("v1/drafts", "{}"), refuse, {}));
        FAIL() << "the request did not fail";
    } catch (const GenericError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("not now"));
    }
    // Both events arrive in one piece, so the second could already be waiting when the first call
    // throws. It must not be delivered.
    EXPECT_EQ(calls, 1);
}

TEST_F(EphemeralHTTPTransportTest, CancellationAbortsTheExchangeAtOnce)
{
    service.on("POST", "/v1/drafts", StandInReply::eventStream({"data: a\n\n"}).hold());
    CancellationToken token;
    StartedTask<HTTPResult> task(transport->sendStream(request("v1/drafts", "{}"), recorder(), token));
    // Waiting for the first event makes sure the cancellation hits a running exchange rather than
    // a request still being set up.
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    token.cancel();
    ASSERT_TRUE(waitUntil([&] { return task.done(); }));
    EXPECT_THROW(task.get(), CancellationError);
    EXPECT_TRUE(waitUntil([&] { return service.abandonedReplies() == 1; }));

    // A receiver that cancels sees no further event, even one already received.
    service.on("POST", "/v1/drafts", StandInReply::eventStream({"data: a\n\ndata: b\n\n" + completeEvent}));
    CancellationToken second;
    QList<QByteArray> seen;
    // The token is captured by value, and cancelling this copy also cancels the one given to
    // sendStream, because copies share their state.
    const ServerSentEventReceiver cancelling = [&seen, second](QString, QByteArray data) -> QCoro::Task<void> {
        seen.append(data);
        second.cancel();
        co_return;
    };
    EXPECT_THROW(runTask(transport->sendStream(request("v1/drafts", "{}"), cancelling, second)), CancellationError);
    EXPECT_EQ(seen, QList<QByteArray>{"a"});
    EXPECT_EQ(transport->sessionCount(), 1u); // cancellation keeps the session
}

TEST_F(EphemeralHTTPTransportTest, IdleTimeOutEndsAStalledStream)
{
    // Without a time-out of its own a request may stay silent for 90 seconds; one that sets 60
    // seconds is held to that instead.
    const struct {
        std::optional<Duration> requestTimeout;
        Duration idle;
    } cases[] = {{std::nullopt, 90s}, {60s, 60s}};
    quint64 sessions = transport->sessionCount();
    for (const auto& c : cases) {
        events.clear();
        service.on("POST", "/v1/drafts", StandInReply::eventStream({"data: a\n\n"}).hold());
        HTTPRequest post = request("v1/drafts", "{}");
        post.timeout = c.requestTimeout;
        StartedTask<HTTPResult> task(transport->sendStream(post, recorder(), {}));
        ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
        clock.advance(c.idle - 1ms);
        // Lets a timer that fired too early take effect, so the next check would notice it.
        processEvents();
        EXPECT_FALSE(task.done());
        clock.advance(1ms);
        ASSERT_TRUE(waitUntil([&] { return task.done(); }));
        EXPECT_EQ(failureOf<URLError>(task), URLErrorCode::timedOut);
        EXPECT_EQ(transport->sessionCount(), ++sessions); // a time-out renews the session
    }
}

TEST_F(EphemeralHTTPTransportTest, IdleTimeOutEndsAStalledWholeBody)
{
    // Ten bytes are announced and none follow, so the reply has begun but its body stays
    // incomplete.
    service.on("GET", "/v1/account", StandInReply::body(200, {}).header("Content-Length", "10").hold());
    StartedTask<HTTPResult> task(transport->send(request("v1/account"), {}));
    // The clock moves only once the service holds the reply. Advancing it earlier would not test a
    // stalled body.
    ASSERT_TRUE(waitUntil([&] { return service.heldReplies() == 1; }));
    clock.advance(90s);
    ASSERT_TRUE(waitUntil([&] { return task.done(); }));
    EXPECT_EQ(failureOf<URLError>(task), URLErrorCode::timedOut);
}

TEST_F(EphemeralHTTPTransportTest, TotalTimeOutEndsAStreamThatKeepsTrickling)
{
    service.on("POST", "/v1/drafts",
               StandInReply::eventStream({"data: a\n\n"}).hold().write("data: b\n\n").hold());
    StartedTask<HTTPResult> task(transport->sendStream(request("v1/drafts", "{}"), recorder(), {}));
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    // The second event arrives after 50 seconds and restarts the 90-second idle limit, which would
    // then end at 140. The failure at 100 seconds can therefore come only from the limit on the
    // whole request.
    clock.advance(50s);
    service.releaseHolds();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    clock.advance(50s - 1ms);
    processEvents();
    EXPECT_FALSE(task.done());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return task.done(); }));
    EXPECT_EQ(failureOf<URLError>(task), URLErrorCode::timedOut);
}

TEST_F(EphemeralHTTPTransportTest, ConnectionFailuresAreURLErrorsAndSomeRenewTheSession)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // The port is read while the server still listens, since serverPort() gives 0 afterwards.
    // Closing the server leaves a port number that refuses connections.
    const QUrl refusedUrl(QStringLiteral("https://127.0.0.1:%1/health").arg(closed.serverPort()));
    closed.close();
    service.on("POST", "/v1/drafts", StandInReply::noAnswer());

    // Two requests failing on one session replace it once.
    StartedTask<HTTPResult> first(transport->send(request("v1/drafts", "{}"), {}));
    StartedTask<HTTPResult> second(transport->send(request("v1/drafts", "{}"), {}));
    ASSERT_TRUE(waitUntil([&] { return first.done() && second.done(); }));
    EXPECT_EQ(failureOf<URLError>(first), URLErrorCode::networkConnectionLost);
    EXPECT_EQ(failureOf<URLError>(second), URLErrorCode::networkConnectionLost);
    EXPECT_EQ(transport->sessionCount(), 2u);

    HTTPRequest refused;
    refused.url = refusedUrl;
    EXPECT_EQ(failureOf<URLError>(transport->send(refused, {})), URLErrorCode::cannotConnectToHost);
    EXPECT_EQ(transport->sessionCount(), 3u);

    // A server the configuration does not trust is refused, and nothing is sent.
    EphemeralHTTPTransport untrusting(clock);
    const qsizetype received = service.requests().size();
    // This transport lacks the settings from configuration(), so the TLS handshake fails before
    // the request is written. Unlike a lost or refused connection, that failure leaves the session
    // in place.
    EXPECT_EQ(failureOf<URLError>(untrusting.send(request("v1/drafts", "{}"), {})), URLErrorCode::secureConnectionFailed);
    EXPECT_EQ(service.requests().size(), received);
    EXPECT_EQ(untrusting.sessionCount(), 1u);
}

TEST_F(EphemeralHTTPTransportTest, DestroyingTheTransportAbortsItsRequests)
{
    service.on("GET", "/v1/account", StandInReply::body(200, {}).header("Content-Length", "10").hold());
    StartedTask<HTTPResult> task(transport->send(request("v1/account"), {}));
    ASSERT_TRUE(waitUntil([&] { return service.heldReplies() == 1; }));
    // The coroutine outlives the transport here and has to finish without it. It reports
    // URLErrorCode::cancelled, whereas a cancelled token gives CancellationError.
    transport.reset();
    ASSERT_TRUE(waitUntil([&] { return task.done(); }));
    EXPECT_EQ(failureOf<URLError>(task), URLErrorCode::cancelled);
}

TEST_F(EphemeralHTTPTransportTest, ARequestThatGetsNoHTTPReplyIsUnreadable)
{
    HTTPRequest file;
    file.url = QUrl(QStringLiteral("file:///etc/hostname"));
    // A file URL yields no HTTP status. The two entry points report that with different error
    // types, so a caller has to expect both.
    EXPECT_EQ(failureOf<AIProviderError>(transport->send(file, {})), AIProviderErrorCase::invalidResponse);
    EXPECT_EQ(failureOf<ManagedServiceError>(transport->sendStream(file, recorder(), {})),
              ManagedServiceErrorCase::invalidResponse);
}

} // namespace
