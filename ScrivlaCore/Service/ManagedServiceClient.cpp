/*
 * Carries the shared request path of the service client and its account, health and diagnostics
 * calls. An endpoint call fills a `ServiceRequest` and awaits `sendRequest`, which passes the
 * gate, builds the HTTP request and runs the transport as an operation handed to the gate. The
 * outcome comes back as body bytes or as an exception: transport failures go through
 * `throwConnectionError`, replies outside 2xx through `mapFailure`. Decoding happens only after
 * that, in the endpoint call.
 */
#include "ManagedServiceClient.h"

#include "ScrivlaCore/Service/ManagedServiceReply.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UrlComponents.h"

#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Service/ManagedServiceFailure.h"
#include "ScrivlaCore/Service/URLError.h"
#include "ScrivlaCore/Support/BuildConfiguration.h"
#include "ScrivlaCore/Support/Log.h"

// Awaited tasks are bound to named variables first (see Support/Task.h).

namespace scrivla {

namespace {

using C = ManagedServiceErrorCase;

const QString healthPath = QStringLiteral("health");
const QString accountPath = QStringLiteral("v1/account");
const QString diagnosticsPath = QStringLiteral("v1/diagnostics");

bool isAcceptedBaseURL(const QString& text)
{
    // Checked on the parts as written: QUrl lower-cases the scheme and drops
    // an empty user part.
    const auto url = UrlComponents::parse(text);
    if (!url || url->scheme != QStringLiteral("https"))
        return false;
    if (!url->host || url->host->isEmpty())
        return false;
    if (url->user || url->password || url->query || url->fragment)
        return false;
    // An explicit ":443" passes because it is the https default; ":8443" does not.
    if (url->port && *url->port != 443)
        return false;
    return url->percentEncodedPath.isEmpty() || url->percentEncodedPath == QStringLiteral("/");
}

// Printable ASCII without the space, 1 to 8,192 bytes.
bool followsTokenRule(const QString& token)
{
    if (token.isEmpty())
        return false;
    // Spaces, line breaks and other control characters fail here, so the token stays a single word
    // in the Authorization header. The scan also has to pass before the length below can count as
    // bytes.
    for (const QChar c : token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    return token.size() <= ManagedServiceClient::maximumTokenBytes; // ASCII: one byte per unit
}

ManagedServiceErrorCase connectionErrorCase(URLErrorCode code)
{
    switch (code) {
    case URLErrorCode::networkConnectionLost:
        return C::connectionLost;
    case URLErrorCode::timedOut:
        return C::timeout;
    case URLErrorCode::notConnectedToInternet:
    case URLErrorCode::dataNotAllowed:
    case URLErrorCode::internationalRoamingOff:
    case URLErrorCode::cannotFindHost:
    case URLErrorCode::dnsLookupFailed:
    case URLErrorCode::cannotConnectToHost:
        return C::offline;
    // Codes not listed above mean the exchange failed without showing that the device is offline.
    default:
        return C::unavailable;
    }
}

// The transport operations run inside the gate; each holds its transport for
// as long as it runs.
QCoro::Task<HTTPResult> sendWhole(std::shared_ptr<HTTPTransport> transport, HTTPRequest request,
                                  CancellationToken token)
{
    QCoro::Task<HTTPResult> sent = transport->send(std::move(request), token);
    co_return co_await std::move(sent);
}

QCoro::Task<HTTPResult> sendStreamed(std::shared_ptr<StreamingHTTPTransport> transport, HTTPRequest request,
                                     ServerSentEventReceiver receive, CancellationToken token)
{
    QCoro::Task<HTTPResult> sent = transport->sendStream(std::move(request), std::move(receive), token);
    co_return co_await std::move(sent);
}

} // namespace

ManagedServiceClient::Health ManagedServiceClient::Health::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("service"), reader.required<QString>("status"),
            reader.required<bool>("generationEnabled")};
}

ManagedServiceClient::ManagedServiceClient(const QString& baseURL, std::shared_ptr<HTTPTransport> transport,
                                           AIContentPolicy& contentPolicy, const Clock& clock)
    : m_baseURL(baseURL, QUrl::StrictMode), m_transport(std::move(transport)), m_contentPolicy(&contentPolicy),
      m_clock(&clock)
{
    // Checks the text as given, not the already parsed `m_baseURL`. Throwing from the constructor
    // means that no client exists with an unaccepted address.
    if (!isAcceptedBaseURL(baseURL))
        throw ManagedServiceError(C::notConfigured);
}

QUrl ManagedServiceClient::endpointURL(const QString& path) const
{
    // The base path is "" or "/", so the endpoint's path is the whole path.
    QUrl url = m_baseURL;
    url.setPath(QLatin1Char('/') + path);
    return url;
}

QString ManagedServiceClient::serviceName()
{
    return QString::fromUtf8(build::serviceName);
}

HTTPRequest ManagedServiceClient::makeRequest(const ServiceRequest& request, bool streamed) const
{
    HTTPRequest http;
    http.url = endpointURL(request.path);
    http.timeout = requestTimeout;
    // The presence of a body decides, not its size: an empty but present body is still a POST.
    http.method = request.body ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
    http.setHeader("Accept", "application/json");
    if (request.accessToken) {
        if (!followsTokenRule(*request.accessToken))
            throw ManagedServiceError(C::signInRequired);
        // Loses nothing, since the token rule admits ASCII only.
        http.setHeader("Authorization", "Bearer " + request.accessToken->toLatin1());
    }
    if (request.body) {
        http.setHeader("Content-Type", "application/json");
        http.body = *request.body;
    }
    if (request.requestID)
        http.setHeader("Idempotency-Key", json::uuidText(*request.requestID).toLatin1());
    // Replaces the Accept value set above, so the request carries one Accept field.
    if (streamed)
        http.setHeader("Accept", "text/event-stream");
    return http;
}

// The order of the steps decides which error wins: an earlier cancellation, then a failure of
// `authorize`, then a malformed token found by `makeRequest`, and only then anything from the
// exchange itself.
QCoro::Task<QByteArray> ManagedServiceClient::sendRequest(ServiceRequest request, CancellationToken token) const
{
    token.throwIfCancelled();

    QCoro::Task<void> authorized = m_contentPolicy->authorize(request.path, request.requestID, request.researchConsent);
    co_await std::move(authorized);

    // Null when no receiver was given or the transport cannot stream. The Accept header and the
    // choice of operation both follow this one value, so they cannot disagree.
    const auto streaming = request.receive ? std::dynamic_pointer_cast<StreamingHTTPTransport>(m_transport) : nullptr;
    HTTPRequest http = makeRequest(request, streaming != nullptr);

    AIContentPolicy::Operation operation;
    if (streaming) {
        // A plain lambda that calls a coroutine taking its arguments by value: the task owns its
        // copies and does not depend on the closure staying alive. Making the lambda itself a
        // coroutine would lose that, since its captures live in the closure.
        operation = [streaming, http, receive = request.receive](CancellationToken operationToken) {
            return sendStreamed(streaming, http, receive, operationToken);
        };
    } else {
        operation = [transport = m_transport, http](CancellationToken operationToken) {
            return sendWhole(transport, http, operationToken);
        };
    }

    QCoro::Task<HTTPResult> sent = m_contentPolicy->send(request.path, request.requestID, request.researchConsent,
                                                         std::move(operation), token);
    std::optional<HTTPResult> result;
    std::exception_ptr failure;
    try {
        result = co_await std::move(sent);
    } catch (...) {
        failure = std::current_exception();
    }
    // Does not return, so `result` holds a value from here on.
    if (failure)
        throwConnectionError(failure, request.path, request.requestID);

    // A reply that arrives after the caller was cancelled is dropped.
    token.throwIfCancelled();
    // Redirects such as 302 count as failures here, and so does a stream that ended with an
    // "error" event, which arrives as status 502.
    if (result->statusCode >= 200 && result->statusCode <= 299)
        co_return std::move(result->data);
    mapFailure(request.path, *result, request.requestID);
}

void ManagedServiceClient::throwConnectionError(std::exception_ptr failure, const QString& path,
                                                const std::optional<QUuid>& requestID)
{
    try {
        // Returns the failure as a `URLError` or throws. What it throws leaves this function
        // unchanged, except an `AIProviderError` with `invalidResponse`, which becomes the
        // service's own `invalidResponse`.
        const URLError error = connectionFailure(std::move(failure));
        aiServiceLog().error(QStringLiteral("Connection failed: path=%1 urlError=%2 request=%3")
                                 .arg(Log::pub(path), Log::pub(error.value()), Log::pub(loggableRequestID(requestID))));
        throw ManagedServiceError(connectionErrorCase(error.code()));
    } catch (const AIProviderError& error) {
        if (error.code() == AIProviderErrorCase::invalidResponse)
            throw ManagedServiceError(C::invalidResponse);
        throw;
    }
}

void ManagedServiceClient::throwInvalidResponse()
{
    throw ManagedServiceError(C::invalidResponse);
}

QCoro::Task<ServiceAccount> ManagedServiceClient::account(QString accessToken, CancellationToken token) const
{
    // Without a body and a request id this goes out as a GET with no Idempotency-Key.
    QCoro::Task<QByteArray> sent = sendRequest({.path = accountPath, .accessToken = std::move(accessToken)}, token);
    const QByteArray body = co_await std::move(sent);
    co_return decodeServiceReply<ServiceAccount>(body);
}

QCoro::Task<bool> ManagedServiceClient::generationEnabled(CancellationToken token) const
{
    QCoro::Task<QByteArray> sent = sendRequest({.path = healthPath}, token);
    const QByteArray body = co_await std::move(sent);
    const Health health = decodeServiceReply<Health>(body);
    // The reply must come from this service and say it is up.
    if (health.service != serviceName() || health.status != QStringLiteral("ok"))
        throwInvalidResponse();
    // False is a normal answer, meaning that the service is up but not generating; a service that
    // is not "ok" throws instead.
    co_return health.generationEnabled;
}

QCoro::Task<QByteArray> ManagedServiceClient::diagnostics(QString accessToken, CancellationToken token) const
{
    QCoro::Task<QByteArray> sent = sendRequest({.path = diagnosticsPath, .accessToken = std::move(accessToken)}, token);
    // Not decoded, so a malformed document reaches the caller as it came.
    co_return co_await std::move(sent);
}

QCoro::Task<EngineModelUsage> ManagedServiceClient::modelUsage(QString accessToken, CancellationToken token) const
{
    // Asks the same endpoint as `diagnostics` but decodes the body, so an unreadable document
    // fails here.
    QCoro::Task<QByteArray> sent = sendRequest({.path = diagnosticsPath, .accessToken = std::move(accessToken)}, token);
    const QByteArray body = co_await std::move(sent);
    co_return decodeServiceReply<EngineModelUsage>(body);
}

} // namespace scrivla
