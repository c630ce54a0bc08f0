/*
 * Plays a service inside the process: requests are answered by path from a table the test fills
 * in, without a network. ServiceRoutes is the test's side and RoutedTransport the client's; both
 * work on one shared State. A request is logged, waits if its path is held, gets its stream
 * events, and then ends in a failure, a handler's answer, a listed reply or a 404. A failure wins
 * over a handler, and on() and answer() replace each other.
 */
#include "ServiceRoutes.h"

#include "ScrivlaCore/Support/Task.h"

namespace scrivla::test {

namespace {
// release() moves the hold clock by this same span, so a sleep begun before it is due by then.
constexpr Duration holdTime = std::chrono::hours(24);
} // namespace

// Shared ownership lets a transport, or a request still under way, outlive the ServiceRoutes that
// made it.
struct ServiceRoutes::State {
    struct Route {
        QList<HTTPResult> replies;
        // Index of the next listed reply; failures do not move it.
        int answered = 0;
        std::exception_ptr failure;
        ServiceRoutes::Handler handler;
        QList<ServerSentEvent> events;
        std::function<void()> beforeEach;
    };
    std::map<QString, Route> routes;
    QSet<QString> held;
    QList<HTTPRequest> requests;
    int waiting = 0;
    // Held requests sleep on a clock of their own, so the store's clock
    // stays where the test put it.
    TestClock holdClock;
};

namespace {

class RoutedTransport final : public StreamingHTTPTransport {
public:
    explicit RoutedTransport(std::shared_ptr<ServiceRoutes::State> state) : m_state(std::move(state)) {}
    QCoro::Task<HTTPResult> send(HTTPRequest request, CancellationToken token) override
    {
        return answer(m_state, std::move(request), nullptr, std::move(token));
    }
    QCoro::Task<HTTPResult> sendStream(HTTPRequest request, ServerSentEventReceiver receive,
                                       CancellationToken token) override
    {
        return answer(m_state, std::move(request), std::move(receive), std::move(token));
    }

private:
    static QCoro::Task<HTTPResult> answer(std::shared_ptr<ServiceRoutes::State> state, HTTPRequest request,
                                          ServerSentEventReceiver receive, CancellationToken token)
    {
        const QString path = requestPath(request);
        // A copy for the handler, as the request itself moves into the log before any wait.
        const HTTPRequest asked = request;
        state->requests.append(std::move(request));
        if (state->held.contains(path)) {
            ++state->waiting;
            std::exception_ptr cancelled;
            try {
                QCoro::Task<void> held = sleepFor(state->holdClock, holdTime, token);
                co_await std::move(held);
            } catch (...) {
                // A cancelled hold is kept and thrown again below, so that the waiting count goes
                // down on that path too.
                cancelled = std::current_exception();
            }
            --state->waiting;
            if (cancelled)
                std::rethrow_exception(cancelled);
        }
        // Looked up after the hold, so a test can set the answer while the request waits. The
        // iterator stays valid over later waits, since routes are added to the map but not
        // removed.
        auto found = state->routes.find(path);
        if (found != state->routes.end() && receive) {
            // Copies, because beforeEach or the receiver may call stream() for this path while the
            // loop is running.
            const QList<ServerSentEvent> events = found->second.events;
            const std::function<void()> beforeEach = found->second.beforeEach;
            for (const ServerSentEvent& event : events) {
                if (beforeEach)
                    beforeEach();
                QCoro::Task<void> received = receive(event.name, event.data);
                co_await std::move(received);
            }
        }
        if (found != state->routes.end() && found->second.handler && !found->second.failure) {
            ++found->second.answered;
            co_return found->second.handler(asked);
        }
        // A path given just events through stream() also ends here, with a 404 after its events.
        if (found == state->routes.end() || (found->second.replies.isEmpty() && !found->second.failure))
            co_return HTTPResult{R"({"error":{"code":"not_found"}})", 404};
        ServiceRoutes::State::Route& route = found->second;
        if (route.failure)
            std::rethrow_exception(route.failure);
        // The last reply repeats: with two replies, the first three requests get index 0, 1 and 1.
        const HTTPResult reply = route.replies.at(std::min<qsizetype>(route.answered, route.replies.size() - 1));
        ++route.answered;
        co_return reply;
    }

    std::shared_ptr<ServiceRoutes::State> m_state;
};

} // namespace

QString requestPath(const HTTPRequest& request)
{
    // Drops the leading slash and leaves out the query, so a route for /v1/drafts is named
    // "v1/drafts".
    return request.url.path().mid(1);
}

ServiceRoutes::ServiceRoutes() : m_state(std::make_shared<State>()) {}

ServiceRoutes::~ServiceRoutes() = default;

void ServiceRoutes::on(const QString& path, QList<HTTPResult> replies)
{
    // Starts the replies from the first again and lifts an earlier failure, but keeps the events
    // set by stream().
    State::Route& route = m_state->routes[path];
    route.replies = std::move(replies);
    route.answered = 0;
    route.failure = nullptr;
    route.handler = nullptr;
}

void ServiceRoutes::answer(const QString& path, Handler handler)
{
    State::Route& route = m_state->routes[path];
    route.replies.clear();
    route.answered = 0;
    route.failure = nullptr;
    route.handler = std::move(handler);
}

void ServiceRoutes::stream(const QString& path, QList<ServerSentEvent> events, std::function<void()> beforeEach)
{
    State::Route& route = m_state->routes[path];
    route.events = std::move(events);
    route.beforeEach = std::move(beforeEach);
}

void ServiceRoutes::fail(const QString& path, std::exception_ptr failure)
{
    // Stays in force until on() or answer() is called for the path; the replies and handler are
    // kept beneath it.
    m_state->routes[path].failure = std::move(failure);
}

void ServiceRoutes::hold(const QString& path)
{
    m_state->held.insert(path);
}

void ServiceRoutes::release()
{
    // Cleared before the clock moves: a resumed request may lead to another one for the same path,
    // which would otherwise be held again.
    m_state->held.clear();
    m_state->holdClock.advance(holdTime);
}

int ServiceRoutes::waiting() const
{
    return m_state->waiting;
}

const QList<HTTPRequest>& ServiceRoutes::requests() const
{
    return m_state->requests;
}

void ServiceRoutes::clearRequests()
{
    // Forgets the log only; each route goes on from the reply it had reached.
    m_state->requests.clear();
}

int ServiceRoutes::count(const QString& path) const
{
    return int(std::count_if(m_state->requests.begin(), m_state->requests.end(),
                             [&path](const HTTPRequest& request) { return requestPath(request) == path; }));
}

QStringList ServiceRoutes::tokens(const QString& path) const
{
    QStringList tokens;
    for (const HTTPRequest& request : m_state->requests) {
        if (requestPath(request) != path)
            continue;
        // "Bearer abc" gives "abc". A request without the header adds an empty string, so the list
        // keeps one entry for each request to the path.
        const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
        tokens.append(QString::fromUtf8(authorization.startsWith("Bearer ") ? authorization.mid(7) : authorization));
    }
    return tokens;
}

std::shared_ptr<StreamingHTTPTransport> ServiceRoutes::transport()
{
    return std::make_shared<RoutedTransport>(m_state);
}

} // namespace scrivla::test
