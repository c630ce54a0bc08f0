/*
 * Checks how ManagedServiceClient turns a ServiceRequest into an HTTP request and how it reports
 * the outcome, using a transport that replays a TransportScript. A request passes the content gate
 * first, then the token check, and only then reaches the transport; a refusal on the way leaves
 * script->requests unchanged, which the tests use as proof that nothing was sent. On the way back,
 * a 2xx reply gives its body, while other statuses and transport errors become error cases. The
 * helpers send, failure and cancelled wrap these outcomes, and LogCapture shows what is logged for
 * them.
 */
#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Service/URLError.h"
#include "tests/support/FakeServiceTransport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Printers.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

using C = ManagedServiceErrorCase;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Given in lower case, but expected in upper case in the header and in log entries.
const QUuid requestID = QUuid::fromString(u"{6f1c2a4e-93b1-4d7e-a0f2-5c8d9e7b1a34}"_s);

class ManagedServiceClientTest : public ::testing::Test {
protected:
    // The script is shared by the test and the transport, so changing its reply or failure affects
    // the next request. client comes last because its initializer uses script, gate and clock.
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    AIContentPolicy gate{AIMode::cloud};
    SystemClock clock;
    ManagedServiceClient client{u"https://service.example"_s, std::make_shared<FakeStreamingTransport>(script), gate,
                                clock};

    QByteArray send(ServiceRequest request, CancellationToken token = {})
    {
        return runTask(client.sendRequest(std::move(request), token));
    }

    // Returns the case of the E that was thrown, or an empty optional if there was none, so
    // comparing with a case also fails when the request succeeds. The request is moved out of the
    // lambda's reach, so the lambda may run just once.
    template <typename E>
    std::optional<typename E::Case> failure(ServiceRequest request, CancellationToken token = {})
    {
        std::optional<typename E::Case> code;
        if (const auto error = errorThrown<E>([&] { send(std::move(request), token); }))
            code = error->code();
        return code;
    }

    bool cancelled(ServiceRequest request, CancellationToken token = {})
    {
        return errorThrown<CancellationError>([&] { send(std::move(request), token); }).has_value();
    }
};

} // namespace

TEST(ManagedServiceClientBaseURL, OnlyALowerCaseHttpsRootWithoutExtrasIsAccepted)
{
    AIContentPolicy gate(AIMode::cloud);
    TestClock clock;
    const auto transport = std::make_shared<FakeTransport>(std::make_shared<TransportScript>());
    // The constructor does the checking, so no request is needed. A refusal must also carry
    // notConfigured, which is checked for each refused URL.
    const auto accepted = [&](const QString& url) {
        try {
            ManagedServiceClient client(url, transport, gate, clock);
            return true;
        } catch (const ManagedServiceError& error) {
            EXPECT_EQ(error.code(), C::notConfigured);
            return false;
        }
    };
    // One trailing slash, the default port written out and capitals in the host are tolerated.
    for (const QString& url : {u"https://service.example"_s, u"https://service.example/"_s,
                              u"https://service.example:443"_s, u"https://Service.Example:443/"_s})
        EXPECT_TRUE(accepted(url)) << url.toStdString();
    // Capitals are refused in the scheme although URL schemes ignore case, so the text itself has
    // to be examined. The same holds for a bare "?", "#" or "@", which add nothing but are refused
    // too, as are other ports, paths, credentials and a missing host.
    for (const QString& url :
         {u"HTTPS://service.example"_s, u"Https://service.example/"_s, u"http://service.example"_s,
          u"https://service.example:8443"_s, u"https://service.example/v1"_s, u"https://service.example//"_s,
          u"https://service.example?"_s, u"https://service.example/?a=1"_s, u"https://service.example#"_s,
          u"https://user@service.example"_s, u"https://:secret@service.example"_s, u"https://@service.example"_s,
          u"https://"_s, u"https:///"_s,
          u""_s, u"service.example"_s, u"https://serv ice.example"_s})
        EXPECT_FALSE(accepted(url)) << url.toStdString();
}

TEST_F(ManagedServiceClientTest, EndpointPathsAreAppendedWithOneSlash)
{
    const auto transport = std::make_shared<FakeTransport>(script);
    // Whether or not the base ends in a slash, the result has exactly one before "auth/start".
    for (const QString& base : {u"https://service.example"_s, u"https://service.example/"_s})
        EXPECT_EQ(ManagedServiceClient(base, transport, gate, clock).endpointURL(u"auth/start"_s),
                  QUrl(u"https://service.example/auth/start"_s));
    // A port given explicitly stays in the URL even though it is the default one.
    EXPECT_EQ(ManagedServiceClient(u"https://service.example:443/"_s, transport, gate, clock).endpointURL(u"health"_s),
              QUrl(u"https://service.example:443/health"_s));
}

TEST_F(ManagedServiceClientTest, BuildsGetAndPostRequestsWithTheirHeaders)
{
    script->reply = {"first", 200};
    // Leaving out the body is what makes this a GET.
    EXPECT_EQ(send({.path = u"v1/account"_s, .accessToken = u"token-1"_s}), "first");

    // This reply stays in the script, so the two later requests also receive "second".
    script->reply = {"second", 201};
    EXPECT_EQ(send({.path = u"v1/drafts"_s, .accessToken = u"token-2"_s, .body = R"({"a":1})", .requestID = requestID}),
              "second");

    EXPECT_EQ(send({.path = u"auth/exchange"_s, .body = QByteArray()}), "second");
    EXPECT_EQ(send({.path = u"health"_s}), "second");

    ASSERT_EQ(script->requests.size(), 4);
    const HTTPRequest& get = script->requests[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.url, QUrl(u"https://service.example/v1/account"_s));
    // The whole list is compared, so an additional header or a different order fails as well.
    EXPECT_EQ(get.headers, (Headers{{"Accept", "application/json"}, {"Authorization", "Bearer token-1"}}));
    EXPECT_TRUE(get.body.isEmpty());
    // The transport takes this value as its limit for silence, in place of its own 90 seconds.
    EXPECT_EQ(get.timeout, std::optional<Duration>(std::chrono::seconds(60)));

    const HTTPRequest& post = script->requests[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.url, QUrl(u"https://service.example/v1/drafts"_s));
    EXPECT_EQ(post.headers, (Headers{{"Accept", "application/json"},
                                     {"Authorization", "Bearer token-2"},
                                     {"Content-Type", "application/json"},
                                     {"Idempotency-Key", "6F1C2A4E-93B1-4D7E-A0F2-5C8D9E7B1A34"}}));
    EXPECT_EQ(post.body, R"({"a":1})");
    EXPECT_EQ(post.timeout, std::optional<Duration>(std::chrono::seconds(60)));

    // A present but empty body still makes a POST; no token, no Authorization.
    EXPECT_EQ(script->requests[2].method, "POST");
    EXPECT_EQ(script->requests[2].headers, (Headers{{"Accept", "application/json"}, {"Content-Type", "application/json"}}));
    EXPECT_EQ(script->requests[3].method, "GET");
    EXPECT_EQ(script->requests[3].headers, (Headers{{"Accept", "application/json"}}));
}

TEST_F(ManagedServiceClientTest, ATokenOutsidePrintableAsciiOrTooLongIsRefusedBeforeSending)
{
    QString longest;
    // Runs through the 94 characters from 0x21 to 0x7E and starts over: index 93 gives "~" and
    // index 94 gives "!" again. The result has exactly the maximum length and must be accepted.
    for (int i = 0; i < ManagedServiceClient::maximumTokenBytes; ++i)
        longest.append(QChar(0x21 + i % (0x7F - 0x21))); // every character from "!" to "~"
    send({.path = u"v1/account"_s, .accessToken = longest});
    ASSERT_EQ(script->requests.size(), 1);
    EXPECT_EQ(script->requests[0].header("Authorization"), "Bearer " + longest.toLatin1());

    // The first token is one character too long. An empty token is refused too, unlike a missing
    // one, which merely leaves out the Authorization header. A line feed must not get through,
    // because it would end the header line.
    for (const QString& token : {longest + u'a', QString(), u"two words"_s, u"caf\u00e9"_s, u"tab\there"_s,
                                u"del\u007f"_s, u"line\n"_s})
        EXPECT_EQ(failure<ManagedServiceError>({.path = u"v1/account"_s, .accessToken = token}), C::signInRequired)
            << token.left(20).toStdString();
    EXPECT_EQ(script->requests.size(), 1) << "a refused token sends nothing";
}

TEST_F(ManagedServiceClientTest, AStreamedRequestUsesTheStreamingTransportWhenThereIsOne)
{
    // Events and reply are scripted separately: the receiver gets the events, and the caller gets
    // the reply's body.
    script->events = {{u"preview"_s, R"({"n":1})"}, {u"complete"_s, "{}"}};
    script->reply = {"{}", 200};
    QList<ServerSentEvent> received;
    const ServerSentEventReceiver receive = [&received](QString name, QByteArray data) -> QCoro::Task<void> {
        received.append({name, data});
        co_return;
    };

    EXPECT_EQ(send({.path = u"v1/drafts"_s, .body = "{}", .requestID = requestID, .receive = receive}), "{}");
    EXPECT_EQ(received, script->events);
    ASSERT_EQ(script->requests.size(), 1);
    EXPECT_EQ(script->streamedRequests, 1);
    EXPECT_EQ(script->requests[0].header("Accept"), "text/event-stream");
    // The three are Accept, Content-Type for the body and Idempotency-Key for the request ID;
    // without a token there is no Authorization.
    EXPECT_EQ(script->requests[0].headers.size(), 3) << "Accept is replaced, not added";

    // Without streaming, the reply is read whole and the callback never runs.
    received.clear();
    // Shares the script, so the same events are on offer, but a FakeTransport has no way to stream
    // them.
    ManagedServiceClient plain(u"https://service.example"_s, std::make_shared<FakeTransport>(script), gate, clock);
    EXPECT_EQ(runTask(plain.sendRequest({.path = u"v1/drafts"_s, .body = "{}", .receive = receive}, {})), "{}");
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(script->streamedRequests, 1);
    // The client must not ask for an event stream that it cannot read piece by piece.
    EXPECT_EQ(script->requests.last().header("Accept"), "application/json");

    // An error of the callback ends the request unchanged.
    const ServerSentEventReceiver refusing = [](QString, QByteArray) -> QCoro::Task<void> {
        // The unreachable co_return below makes this a coroutine, so the error arrives through the
        // task like one from a real receiver.
        throw AIProviderError(AIProviderErrorCase::refused);
        co_return;
    };
    EXPECT_EQ(failure<AIProviderError>({.path = u"v1/drafts"_s, .body = "{}", .receive = refusing}),
              AIProviderErrorCase::refused);
}

TEST_F(ManagedServiceClientTest, OnlyA2xxReplyReturnsItsBody)
{
    // An empty body is a valid success: the caller gets an empty array and no error.
    script->reply = {"", 204};
    EXPECT_EQ(send({.path = u"v1/account"_s}), QByteArray());

    // 199 and 300 lie directly outside the accepted range of 200 to 299. 401 is recognised by its
    // status alone, even with an empty body.
    const struct {
        qint64 status;
        QByteArray body;
        C expected;
    } failures[] = {
        {300, "", C::unavailable},
        {199, "", C::unavailable},
        {401, "", C::signInRequired},
        {429, R"({"error":{"code":"rate_limited"}})", C::limitReached},
    };
    for (const auto& row : failures) {
        // Created anew for each row, so the count of one applies to a single request.
        LogCapture log("scrivla.AIService");
        script->reply = {row.body, row.status};
        EXPECT_EQ(failure<ManagedServiceError>({.path = u"v1/account"_s, .requestID = requestID}), row.expected)
            << row.status;
        ASSERT_EQ(log.messages().size(), 1) << row.status;
        // Compares just the beginning, which fixes path and status and leaves the rest of the
        // entry open.
        EXPECT_TRUE(log.messages()[0].startsWith(u"Request failed: path=v1/account status=%1 "_s.arg(row.status)));
    }
}

TEST_F(ManagedServiceClientTest, ConnectionFailuresMapToTheirCaseWithOneLogEntry)
{
    // The codes fall into four groups. Failures to reach the network or the host count as offline,
    // a connection that breaks later and a time-out have cases of their own, and the remaining
    // codes here, "unknown" among them, give unavailable.
    const struct {
        URLErrorCode code;
        C expected;
    } rows[] = {
        {URLErrorCode::notConnectedToInternet, C::offline},
        {URLErrorCode::dataNotAllowed, C::offline},
        {URLErrorCode::internationalRoamingOff, C::offline},
        {URLErrorCode::cannotFindHost, C::offline},
        {URLErrorCode::dnsLookupFailed, C::offline},
        {URLErrorCode::cannotConnectToHost, C::offline},
        {URLErrorCode::networkConnectionLost, C::connectionLost},
        {URLErrorCode::timedOut, C::timeout},
        {URLErrorCode::secureConnectionFailed, C::unavailable},
        {URLErrorCode::badServerResponse, C::unavailable},
        {URLErrorCode::unknown, C::unavailable},
    };
    for (const auto& row : rows) {
        LogCapture log("scrivla.AIService");
        script->failure = std::make_exception_ptr(URLError(row.code));
        // Token and body are filled in on purpose: the log entry is compared in full below, so
        // neither can appear in it unnoticed.
        EXPECT_EQ(failure<ManagedServiceError>({.path = u"v1/translate"_s, .accessToken = u"secret-token"_s,
                                                .body = "private body", .requestID = requestID}),
                  row.expected)
            << int(row.code);
        const LogCapture::Entry expected{
            QtCriticalMsg,
            u"Connection failed: path=v1/translate urlError=%1 request=6F1C2A4E-93B1-4D7E-A0F2-5C8D9E7B1A34"_s.arg(int(row.code))};
        EXPECT_EQ(log.entries(), QList<LogCapture::Entry>{expected}) << int(row.code);
    }

    LogCapture log("scrivla.AIService");
    script->failure = std::make_exception_ptr(URLError(URLErrorCode::notConnectedToInternet));
    // The returned case is ignored here because the loop has covered it. Without a request ID the
    // entry says "none", and the code is written as its number, -1009.
    failure<ManagedServiceError>({.path = u"health"_s});
    EXPECT_EQ(log.messages(), QList<QString>{u"Connection failed: path=health urlError=-1009 request=none"_s});
}

TEST_F(ManagedServiceClientTest, CancellationAndUnreadableRepliesAreNotConnectionFailures)
{
    // Covers the whole test, so the check at the end applies to each of the failures below.
    LogCapture log("scrivla.AIService");

    // A transport destroyed during a request reports this code. The caller still sees a
    // CancellationError, the same as for a cancelled token.
    script->failure = std::make_exception_ptr(URLError(URLErrorCode::cancelled));
    EXPECT_TRUE(cancelled({.path = u"v1/drafts"_s}));
    script->failure = std::make_exception_ptr(CancellationError());
    EXPECT_TRUE(cancelled({.path = u"v1/drafts"_s}));

    // The transport raises this type for a whole body over its cap, and the client turns it into
    // its own invalidResponse. The time-out further down shows that another case of the same type
    // passes through unchanged.
    script->failure = std::make_exception_ptr(AIProviderError(AIProviderErrorCase::invalidResponse));
    EXPECT_EQ(failure<ManagedServiceError>({.path = u"v1/drafts"_s}), C::invalidResponse);
    script->failure = std::make_exception_ptr(ManagedServiceError(C::invalidResponse));
    EXPECT_EQ(failure<ManagedServiceError>({.path = u"v1/drafts"_s}), C::invalidResponse);
    script->failure = std::make_exception_ptr(AIProviderError(AIProviderErrorCase::timeout));
    EXPECT_EQ(failure<AIProviderError>({.path = u"v1/drafts"_s}), AIProviderErrorCase::timeout);

    EXPECT_TRUE(log.entries().isEmpty());
}

TEST_F(ManagedServiceClientTest, PrivateModeRefusesContentBeforeAnythingIsSent)
{
    // The mode changes after the client was built, so the client has to consult the gate for each
    // request and not once at construction.
    runTask(gate.setMode(AIMode::privateAI));
    // The token contains a space and would give signInRequired by itself, so cloudBlocked proves
    // which check runs first.
    EXPECT_EQ(failure<PrivateAIError>({.path = u"v1/drafts"_s, .accessToken = u"bad token"_s, .body = "{}",
                                       .requestID = requestID}),
              PrivateAIErrorCase::cloudBlocked)
        << "the gate decides before the token is looked at";
    EXPECT_TRUE(script->requests.isEmpty());

    // The health check carries no content and goes through even in private mode.
    send({.path = u"health"_s});
    EXPECT_EQ(script->requests.size(), 1);
}

TEST_F(ManagedServiceClientTest, ACancelledCallerGetsTheCancellationErrorAndNoReply)
{
    const CancellationToken early;
    early.cancel();
    // A token cancelled beforehand stops the request before the transport is called.
    EXPECT_TRUE(cancelled({.path = u"health"_s}, early));
    EXPECT_TRUE(script->requests.isEmpty());

    // Cancelled while the request was out: the 200 reply is dropped.
    for (const QString& path : {u"health"_s, u"v1/drafts"_s}) {
        const CancellationToken during;
        // Runs while the transport is sending. The captured copy shares its state with the token
        // given to the client, so the cancellation arrives between request and reply.
        script->whileSending = [during] { during.cancel(); };
        script->reply = {"{}", 200};
        EXPECT_TRUE(cancelled({.path = path}, during)) << path.toStdString();
    }
    // Both requests did go out, unlike the early one, so it is the finished reply that gets
    // dropped here.
    EXPECT_EQ(script->requests.size(), 2);
}
