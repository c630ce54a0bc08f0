/*
 * Turns a callback-style web authentication session into a coroutine that callers can await.
 * authorize ends the previous attempt, then suspends, and the suspension hands a shared
 * continuation to start, which opens the session. The host's answer is posted to the main thread,
 * matched by attempt ID in complete and passed to finish, which stores the result and schedules
 * the resumption. Cancelling and a failed start end in finish too, so the continuation it takes
 * out of m_continuation is the one gate to resuming.
 */
#include "BrowserSignIn.h"

#include "ScrivlaCore/Service/URLError.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/Error.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

struct BrowserSignIn::Continuation {
    std::coroutine_handle<> waiter;
    // Holds no value until finish stores the URL or the exception, before the waiter is resumed.
    Result result;
};

class BrowserSignIn::Suspension {
public:
    Suspension(BrowserSignIn& owner, std::shared_ptr<Continuation> continuation, QUrl url, QUuid attempt)
        : m_owner(owner), m_continuation(std::move(continuation)), m_url(std::move(url)), m_attempt(attempt)
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // Stored before start runs, because a missing host or a refused session makes start call
        // finish at once, and the resumption that schedules needs the handle.
        m_continuation->waiter = waiter;
        m_owner.start(m_continuation, std::move(m_url), m_attempt);
    }
    void await_resume() const noexcept {}

private:
    BrowserSignIn& m_owner;
    std::shared_ptr<Continuation> m_continuation;
    QUrl m_url;
    QUuid m_attempt;
};

BrowserSignIn::BrowserSignIn(std::shared_ptr<platform::WebAuthentication> host, QObject* parent)
    : QObject(parent), m_host(std::move(host))
{
}

BrowserSignIn::~BrowserSignIn()
{
    cancel();
}

QCoro::Task<QString> BrowserSignIn::authorize(QUrl url)
{
    assertMainThread();
    cancel();
    const QUuid attempt = m_attemptID;
    auto continuation = std::make_shared<Continuation>();
    Suspension suspension(*this, continuation, std::move(url), attempt);
    co_await suspension;
    // Read through the local continuation, not a member: when the destructor ended the attempt,
    // this object may be gone by now.
    if (const auto* failure = std::get_if<std::exception_ptr>(&continuation->result))
        std::rethrow_exception(*failure);
    const QString callbackURL = std::get<QString>(continuation->result);
    co_return callbackURL;
}

void BrowserSignIn::start(std::shared_ptr<Continuation> continuation, QUrl url, QUuid attempt)
{
    m_continuation = std::move(continuation);
    // The host may answer on any thread: the answer moves to the main thread
    // (this object's), and the pointer is only looked at there.
    auto completion = [self = QPointer(this), attempt](std::optional<QString> callbackURL,
                                                      std::optional<platform::WebAuthenticationSessionError> error) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, attempt, callbackURL = std::move(callbackURL), error]() {
                if (self)
                    self->complete(attempt, callbackURL, error);
            },
            Qt::QueuedConnection);
    };
    if (m_host)
        m_session = m_host->makeSession(std::move(url), BundleInfo::bundleIdentifier, std::move(completion));
    if (!m_session || !m_session->start())
        finish(std::make_exception_ptr(URLError(URLErrorCode::userAuthenticationRequired)));
}

void BrowserSignIn::complete(QUuid attempt, std::optional<QString> callbackURL,
                             std::optional<platform::WebAuthenticationSessionError> error)
{
    // An answer of an attempt that was cancelled or replaced.
    if (attempt != m_attemptID)
        return;
    if (callbackURL)
        finish(*callbackURL);
    else if (error == platform::WebAuthenticationSessionError::canceledLogin)
        finish(std::make_exception_ptr(CancellationError()));
    else
        finish(std::make_exception_ptr(URLError(URLErrorCode::userAuthenticationRequired)));
}

void BrowserSignIn::finish(Result result)
{
    // Taking the continuation out makes a second ending do nothing: if start fails and the host
    // answers as well, the attempt ID still matches, but finish finds nothing here and returns.
    const std::shared_ptr<Continuation> continuation = std::exchange(m_continuation, nullptr);
    m_session.reset();
    if (!continuation)
        return;
    continuation->result = std::move(result);
    // Resumed from the event loop, never inside the call that ended it.
    QTimer::singleShot(0, [continuation] { continuation->waiter.resume(); });
}

void BrowserSignIn::cancel()
{
    assertMainThread();
    m_attemptID = QUuid::createUuid();
    if (const std::unique_ptr<platform::WebAuthenticationSession> session = std::exchange(m_session, nullptr))
        session->cancel();
    // With nothing open this returns at the empty continuation, so authorize and the destructor
    // can cancel unconditionally.
    finish(std::make_exception_ptr(CancellationError()));
}

} // namespace scrivla
