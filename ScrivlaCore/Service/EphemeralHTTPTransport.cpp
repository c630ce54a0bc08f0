/*
 * Sends HTTP requests over a QNetworkAccessManager and turns Qt's signals into coroutine steps.
 * Each request runs as one coroutine that owns an exchange: it waits for the status, then either
 * collects a capped body or feeds an event stream to the receiver. Signals, time-outs,
 * cancellation and closing the transport all wake the same waiter, which then looks at the
 * exchange's state again. Requests share the state block and hold their own session, so they can
 * outlive both the transport and a session replacement. Everything runs on the thread that created
 * the transport, apart from cancellation, which may come from elsewhere.
 */
#include "EphemeralHTTPTransport.h"

#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/ServerSentEventParser.h"
#include "ScrivlaCore/Service/URLError.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>

#include <coroutine>
#include <set>

namespace scrivla {

namespace {

// How much of a reply Qt may hold before we read it.
constexpr qint64 readBufferBytes = 64 * 1024;

using Session = std::shared_ptr<QNetworkAccessManager>;

Session makeSession()
{
    auto session = std::make_shared<QNetworkAccessManager>();
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    session->setCache(nullptr);
    return session;
}

// Builds the Qt request so that nothing is taken from or left in a cache, cookie jar or stored
// login, and a redirect comes back as an ordinary 3xx reply. The caller owns the returned reply.
QNetworkReply* startReply(QNetworkAccessManager& session, const HTTPRequest& request, const QSslConfiguration& ssl)
{
    QNetworkRequest qtRequest(request.url);
    for (const auto& [name, value] : request.headers)
        qtRequest.setRawHeader(name, value);
    qtRequest.setSslConfiguration(ssl);
    qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    qtRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    qtRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    qtRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qtRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    qtRequest.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = request.body.isEmpty()
        ? session.sendCustomRequest(qtRequest, request.method)
        : session.sendCustomRequest(qtRequest, request.method, request.body);
    // With a full buffer Qt stops reading from the socket, so a slow reader slows the sender
    // instead of filling memory.
    reply->setReadBufferSize(readBufferBytes);
    return reply;
}

bool isHTTPURL(const QUrl& url)
{
    return url.scheme() == QLatin1StringView("https") || url.scheme() == QLatin1StringView("http");
}

// Callers of the two send methods expect different error types for the same failure, hence the
// flag.
[[noreturn]] void throwNotHTTP(bool streaming)
{
    if (streaming)
        throw ManagedServiceError(ManagedServiceErrorCase::invalidResponse);
    throw AIProviderError(AIProviderErrorCase::invalidResponse);
}

// Empty until the status line has arrived, and for a reply that never had one.
std::optional<qint64> statusCode(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toLongLong();
}

// Qt also reports some HTTP statuses as errors; those replies are replies.
bool isStatusError(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    // These ranges cover client and server statuses such as 404 and 503, whose bodies are still
    // worth reading.
    return error == E::AuthenticationRequiredError || error == E::ProxyAuthenticationRequiredError
        || error == E::ProtocolInvalidOperationError || (error >= E::ContentAccessDenied && error <= E::UnknownContentError)
        || (error >= E::InternalServerError && error <= E::UnknownServerError);
}

// One request in flight: its reply, its time-outs and the coroutine waiting
// on the reply. Signals of the reply resume the waiter through the event loop,
// never from inside Qt's own emission.
class Exchange : public QObject {
public:
    // Why the exchange was stopped from this side; `none` while it runs or when it ended by
    // itself.
    enum class End { none, cancelled, idleTimeout, totalTimeout, transportClosed };

    // Takes ownership of `reply`. The total time-out starts here and covers the whole exchange,
    // including the time a receiver spends on events; the idle time-out runs only during a wait.
    Exchange(QNetworkReply* reply, Clock& clock, Duration idleTimeout, Duration totalTimeout,
             const CancellationToken& token)
        : m_reply(reply), m_clock(clock), m_idleTimeout(idleTimeout), m_token(token)
    {
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Exchange::onActivity);
        connect(m_reply, &QNetworkReply::readyRead, this, &Exchange::onActivity);
        connect(m_reply, &QNetworkReply::uploadProgress, this, &Exchange::onActivity);
        connect(m_reply, &QNetworkReply::finished, this, &Exchange::onActivity);
        m_totalTimer = m_clock.startTimer(totalTimeout, [this] {
            // A fired timer's id is cleared so that the destructor does not cancel it again.
            m_totalTimer = 0;
            stopUnlessFinished(End::totalTimeout);
        });
        // The callback may run on another thread. AutoConnection then queues the stop to the
        // exchange's own thread, and calls it directly when already there.
        m_cancelId = m_token.onCancel([self = QPointer<Exchange>(this)] {
            if (Exchange* exchange = self.data())
                QMetaObject::invokeMethod(exchange, [exchange] { exchange->stop(End::cancelled); }, Qt::AutoConnection);
        });
    }

    // The cancel callback, timers and signals are detached before the abort, because abort emits
    // `finished` and would otherwise call back into an object being destroyed.
    ~Exchange() override
    {
        m_token.removeOnCancel(m_cancelId);
        if (m_totalTimer)
            m_clock.cancelTimer(m_totalTimer);
        if (m_idleTimer)
            m_clock.cancelTimer(m_idleTimer);
        disconnect(m_reply, nullptr, this, nullptr);
        // Ends the exchange: nothing more is read once the caller is done.
        if (!m_reply->isFinished())
            m_reply->abort();
        delete m_reply;
    }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    QNetworkReply& reply() const { return *m_reply; }

    void stop(End why)
    {
        // The first reason stays: a time-out followed by closing the transport is still reported
        // as a time-out.
        if (m_end == End::none)
            m_end = why;
        if (!m_reply->isFinished())
            m_reply->abort();
        // Needed when the reply had already finished and abort sent no signal. If abort did
        // signal, the queued flag merges both into one resume.
        onActivity();
    }

    // Throws when the exchange was cancelled, timed out or closed.
    void throwIfEnded() const
    {
        // Checked first, so a cancelled caller gets CancellationError even when a time-out was
        // recorded before it.
        m_token.throwIfCancelled();
        switch (m_end) {
        case End::none:
            return;
        case End::cancelled:
            throw CancellationError();
        case End::idleTimeout:
        case End::totalTimeout:
            throw URLError(URLErrorCode::timedOut);
        // Closing the transport is reported as a URL error, which keeps it apart from a
        // cancellation by the caller.
        case End::transportClosed:
            throw URLError(URLErrorCode::cancelled);
        }
    }

    // Waits for the reply's status line and headers; nothing when the reply
    // ended without being an HTTP reply.
    QCoro::Task<std::optional<qint64>> status()
    {
        for (;;) {
            // Comes before the reply's own error is read; an abort made here would otherwise look
            // like a network failure.
            throwIfEnded();
            // The status is tried before the error, so a 404 returns 404 although Qt also reports
            // an error for it.
            if (const auto code = statusCode(*m_reply))
                co_return code;
            if (m_reply->isFinished()) {
                if (m_reply->error() != QNetworkReply::NoError)
                    throwFailure();
                co_return std::nullopt;
            }
            co_await Activity{*this};
        }
    }

    // The next bytes of the body, at most `maxSize`; nothing at its end.
    QCoro::Task<std::optional<QByteArray>> nextChunk(qint64 maxSize)
    {
        for (;;) {
            throwIfEnded();
            // Buffered bytes are handed out before the finished check, so data that arrived
            // together with the end of the reply is not lost.
            if (const qint64 available = m_reply->bytesAvailable(); available > 0)
                co_return m_reply->read(std::min(available, maxSize));
            if (m_reply->isFinished()) {
                // A status error ends the body normally; a connection that broke midway throws, so
                // a truncated body is not taken for a complete one.
                if (m_reply->error() != QNetworkReply::NoError && !isStatusError(m_reply->error()))
                    throwFailure();
                co_return std::nullopt;
            }
            co_await Activity{*this};
        }
    }

private:
    // Suspends until the reply shows a sign of life or the exchange stops; the
    // idle time-out runs meanwhile.
    struct Activity {
        Exchange& exchange;
        // Callers have just inspected the reply and found nothing to do, so the wait suspends each
        // time. No signal can slip in between, as that needs the event loop of the same thread.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { exchange.suspend(waiter); }
        void await_resume() const noexcept {}
    };

    [[noreturn]] void throwFailure() const { throw URLError(urlErrorCode(m_reply->error())); }

    // Holds one waiter at a time. The idle timer starts afresh with each wait, so it measures a
    // single silence and not the sum of several.
    void suspend(std::coroutine_handle<> waiter)
    {
        m_waiter = waiter;
        m_idleTimer = m_clock.startTimer(m_idleTimeout, [this] {
            m_idleTimer = 0;
            stopUnlessFinished(End::idleTimeout);
        });
    }

    void stopUnlessFinished(End why)
    {
        // A timer can fire after the reply finished but before the queued resume ran; the finished
        // reply then counts and no time-out is recorded.
        if (!m_reply->isFinished())
            stop(why);
    }

    void onActivity()
    {
        // Activity without a waiter needs no record, since the reading loops inspect the reply
        // before they wait. Further signals before the resume add nothing.
        if (!m_waiter || m_resumeQueued)
            return;
        m_resumeQueued = true;
        // Queued because the resumed coroutine may destroy this exchange and delete the reply,
        // which must not happen while the reply is still emitting. With `this` as context, the
        // call is dropped if the exchange goes first.
        QMetaObject::invokeMethod(this, [this] { resume(); }, Qt::QueuedConnection);
    }

    void resume()
    {
        m_resumeQueued = false;
        if (!m_waiter)
            return;
        if (m_idleTimer)
            m_clock.cancelTimer(std::exchange(m_idleTimer, 0));
        // The handle is cleared before resuming, because the coroutine may wait again and store a
        // new one, or destroy the exchange. No member may be touched after this line.
        std::exchange(m_waiter, nullptr).resume();
    }

    QNetworkReply* m_reply;
    Clock& m_clock;
    Duration m_idleTimeout;
    CancellationToken m_token;
    CancellationToken::CallbackId m_cancelId = 0;
    Clock::TimerId m_totalTimer = 0;
    Clock::TimerId m_idleTimer = 0;
    std::coroutine_handle<> m_waiter;
    bool m_resumeQueued = false;
    End m_end = End::none;
};

// Reads the whole body into memory, refusing one above the cap by its announced length or, failing
// that, as soon as the bytes read exceed it.
QCoro::Task<QByteArray> collectBody(Exchange& exchange)
{
    const QVariant announced = exchange.reply().header(QNetworkRequest::ContentLengthHeader);
    // -1 stands for a length that was not announced; the loop's own check then does the limiting.
    const qint64 expectedLength = announced.isValid() ? announced.toLongLong() : -1;
    if (expectedLength > EphemeralHTTPTransport::maximumBodyBytes)
        throw AIProviderError(AIProviderErrorCase::invalidResponse);
    QByteArray body;
    if (expectedLength > 0)
        body.reserve(expectedLength);
    // Never asks for more than one byte past the cap.
    for (;;) {
        // With the body exactly at the cap this asks for 1 byte: the end of the reply accepts the
        // body, one more byte refuses it.
        auto reading = exchange.nextChunk(EphemeralHTTPTransport::maximumBodyBytes - body.size() + 1);
        const std::optional<QByteArray> chunk = co_await std::move(reading);
        if (!chunk)
            break;
        if (body.size() + chunk->size() > EphemeralHTTPTransport::maximumBodyBytes)
            throw AIProviderError(AIProviderErrorCase::invalidResponse);
        body.append(*chunk);
    }
    co_return body;
}

// Passes events to the receiver one after another until a `complete` or `error` event supplies the
// result. The receiver sees that last event as well, and bytes after it are ignored.
QCoro::Task<HTTPResult> readEvents(Exchange& exchange, const ServerSentEventReceiver& receive, qint64 status)
{
    // Lives across chunks because an event may be split between two of them.
    ServerSentEventParser parser;
    for (;;) {
        auto reading = exchange.nextChunk(readBufferBytes);
        const std::optional<QByteArray> chunk = co_await std::move(reading);
        if (!chunk)
            break;
        QByteArrayView unread(*chunk);
        // One chunk may hold several events, so the parser is asked until it has no further one.
        for (;;) {
            const std::optional<ServerSentEvent> event = parser.feed(unread);
            if (!event)
                break;
            auto received = receive(event->name, event->data);
            co_await std::move(received);
            // The exchange may have been stopped while the receiver ran; without this check a
            // final event already in the chunk would still be returned as a success.
            exchange.throwIfEnded();
            if (event->name == QLatin1StringView("complete"))
                co_return HTTPResult{event->data, status};
            // The HTTP status was already a success when the stream began, so the failure is
            // expressed as 502 with the event's data as the body.
            if (event->name == QLatin1StringView("error"))
                co_return HTTPResult{event->data, 502};
        }
    }
    // The stream ended before its terminating event.
    throw ManagedServiceError(ManagedServiceErrorCase::invalidResponse);
}

} // namespace

// Shared by the transport and its running requests, so it lasts until the last of them ends. The
// clock is held by reference and must outlive them too.
struct EphemeralHTTPTransport::State {
    State(Clock& timeClock, Configuration settings)
        : clock(timeClock), configuration(std::move(settings)), session(makeSession())
    {
    }

    // Replaces the session after a connection-level failure, once per session.
    // The old one lives on while its requests run and goes with the last.
    void resetSession(const URLError& error, const Session& used)
    {
        // If two requests on one session both lose the connection, the first replaces it and the
        // count goes from 1 to 2; the second finds another session in place and changes nothing.
        // An empty session means the transport is gone.
        if (!session || session != used)
            return;
        switch (error.code()) {
        case URLErrorCode::networkConnectionLost:
        case URLErrorCode::timedOut:
        case URLErrorCode::cannotConnectToHost:
            session = makeSession();
            ++sessionCount;
            return;
        default:
            return;
        }
    }

    // Static, with its arguments taken by value, because the coroutine may go on after the
    // transport was destroyed and must own what it uses.
    static QCoro::Task<HTTPResult> run(std::shared_ptr<State> state, HTTPRequest request,
                                       ServerSentEventReceiver receive, CancellationToken token)
    {
        Q_ASSERT(QThread::currentThread() == state->thread);
        token.throwIfCancelled();
        const bool streaming = bool(receive);
        if (!isHTTPURL(request.url))
            throwNotHTTP(streaming);

        // Keeps the manager alive if the session is replaced meanwhile. Declared before the
        // exchange so that it is released after it: the reply is deleted before its manager.
        const Session session = state->session;
        Exchange exchange(startReply(*session, request, state->configuration.ssl), state->clock,
                          request.timeout.value_or(state->configuration.idleTimeout),
                          state->configuration.totalTimeout, token);
        state->running.insert(&exchange);
        // Declared after the exchange, so the pointer leaves the set before the exchange is
        // destroyed.
        const auto unregister = qScopeGuard([&] { state->running.erase(&exchange); });
        try {
            auto waiting = exchange.status();
            const std::optional<qint64> reply = co_await std::move(waiting);
            if (!reply)
                throwNotHTTP(streaming);
            const qint64 status = *reply;
            // A streaming request answered with another status or content type, such as a 404 with
            // a JSON body, is collected like a plain reply and the receiver is not called.
            const bool eventStream = streaming && status >= 200 && status <= 299
                && exchange.reply().hasRawHeader("Content-Type")
                && exchange.reply().rawHeader("Content-Type").contains("text/event-stream");
            if (eventStream) {
                auto reading = readEvents(exchange, receive, status);
                HTTPResult result = co_await std::move(reading);
                co_return result;
            }
            auto collecting = collectBody(exchange);
            QByteArray body = co_await std::move(collecting);
            co_return HTTPResult{std::move(body), status};
        } catch (const URLError& error) {
            // Just URL errors are examined here; refused bodies and cancellations pass through and
            // leave the session in use.
            state->resetSession(error, session);
            throw;
        }
    }

    Clock& clock;
    Configuration configuration;
    QThread* thread = QThread::currentThread();
    Session session;
    quint64 sessionCount = 1;
    // The exchanges the transport's destructor has to stop; each is owned by its coroutine, not by
    // this set.
    std::set<Exchange*> running;
};

EphemeralHTTPTransport::EphemeralHTTPTransport(Clock& clock) : EphemeralHTTPTransport(clock, Configuration{}) {}

EphemeralHTTPTransport::EphemeralHTTPTransport(Clock& clock, Configuration configuration)
    : m_state(std::make_shared<State>(clock, std::move(configuration)))
{
}

EphemeralHTTPTransport::~EphemeralHTTPTransport()
{
    // Dropped first, so a request that fails from now on cannot create a new session.
    m_state->session.reset();
    // Stopping only queues the waiters' resumption; they end later from the event loop, each on
    // its own share of the state.
    for (Exchange* exchange : std::set(m_state->running))
        exchange->stop(Exchange::End::transportClosed);
}

QCoro::Task<HTTPResult> EphemeralHTTPTransport::send(HTTPRequest request, CancellationToken token)
{
    // The empty receiver is what marks a request as non-streaming.
    return State::run(m_state, std::move(request), {}, std::move(token));
}

QCoro::Task<HTTPResult> EphemeralHTTPTransport::sendStream(HTTPRequest request, ServerSentEventReceiver receive,
                                                           CancellationToken token)
{
    return State::run(m_state, std::move(request), std::move(receive), std::move(token));
}

quint64 EphemeralHTTPTransport::sessionCount() const
{
    // Starts at 1 and grows by one with each replaced session.
    return m_state->sessionCount;
}

} // namespace scrivla
