/*
 * Moves the lock between locked, authenticating, approved but waiting for focus, and unlocked.
 * unlock() starts a request under a fresh attempt id, authenticationEnded() takes its answer, and
 * openIfApproved() is the only place that opens the lock. lock() resets all of this from whatever
 * state it finds and replaces the attempt id, so an answer still on its way no longer matches. The
 * coroutines share the members with these methods without a mutex, which holds only while
 * everything runs on the main thread.
 */
#include "KnowledgeAccess.h"

#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

namespace {

using platform::OwnerAuthenticationError;

const QString notCompleted = QStringLiteral("Authentication wasn’t completed. Inspection stays locked.");
const QString regainFocus =
    QStringLiteral("Authentication completed, but Scrivla didn’t regain focus. Bring it forward and unlock again.");

} // namespace

QString DeviceKnowledgeAuthentication::reason()
{
    return QStringLiteral("Unlock your Scrivla reply knowledge on this computer.");
}

DeviceKnowledgeAuthentication::DeviceKnowledgeAuthentication(std::shared_ptr<platform::OwnerAuthentication> owner)
    : m_owner(std::move(owner))
{
}

QCoro::Task<bool> DeviceKnowledgeAuthentication::authenticate()
{
    // Held here: the answer may come after this object has gone.
    const std::shared_ptr<platform::OwnerAuthentication> owner = m_owner;
    QCoro::Task<bool> asking = owner->authenticate(reason());
    const bool authenticated = co_await std::move(asking);
    co_return authenticated;
}

void DeviceKnowledgeAuthentication::cancel()
{
    m_owner->cancel();
}

QString KnowledgeAccess::message(const std::exception_ptr& error)
{
    const QString general =
        QStringLiteral("The unlock couldn’t be completed. Try again with your login password.");
    // Rethrowing is how the type behind the pointer is found. The pointer must not be null, since
    // rethrowing a null one is undefined; authenticationEnded() calls this only with an error set.
    try {
        std::rethrow_exception(error);
    } catch (const OwnerAuthenticationError& failure) {
        switch (failure.code()) {
        case OwnerAuthenticationError::failed:
            return QStringLiteral("Authentication wasn’t accepted. Try your login password again.");
        case OwnerAuthenticationError::userCancel:
        case OwnerAuthenticationError::systemCancel:
        case OwnerAuthenticationError::appCancel:
            return QStringLiteral("Unlock cancelled. Inspection stays locked; you can try again.");
        case OwnerAuthenticationError::passcodeNotSet:
            return QStringLiteral("A login password is required before you can unlock inspection.");
        case OwnerAuthenticationError::notInteractive:
            // No polkit agent answered, or the action is not installed.
            return QStringLiteral("No authentication dialog could be shown. Start your desktop’s authentication "
                                  "agent and install com.corvane.mac.unlock-knowledge.policy in "
                                  "/usr/share/polkit-1/actions (installing Scrivla puts it there), then try again.");
        default:
            return general;
        }
    } catch (...) {
        return general;
    }
}

KnowledgeAccess::KnowledgeAccess(std::shared_ptr<KnowledgeAuthenticating> authentication, Clock& clock,
                                 Duration reactivationTimeout, std::function<bool()> activityProvider, QObject* parent)
    : QObject(parent), m_authentication(std::move(authentication)), m_clock(clock),
      m_reactivationTimeout(reactivationTimeout), m_activityProvider(std::move(activityProvider))
{
}

// The task handles cancel their tasks: a late answer or timer finds its token
// cancelled and touches nothing.
KnowledgeAccess::~KnowledgeAccess() = default;

bool KnowledgeAccess::applicationActive() const
{
    return m_activityProvider ? m_activityProvider() : m_applicationIsActive;
}

void KnowledgeAccess::unlock()
{
    assertMainThread();
    // A request in progress is not replaced by a second call, and an open lock does not get a
    // longer opening time.
    if (m_isAuthenticating || m_isUnlocked)
        return;
    const QUuid attempt = QUuid::createUuid();
    m_attempt = attempt;
    m_isAuthenticating = true;
    m_waitingForActivation = false;
    m_approvedAttempt.reset();
    m_error.reset();
    Q_EMIT changed();

    // The closure holds its own share of the authentication, so the awaited call does not reach it
    // through this object, which may be gone by then.
    const std::shared_ptr<KnowledgeAuthenticating> authentication = m_authentication;
    m_task.start([this, attempt, authentication](CancellationToken token) -> QCoro::Task<void> {
        std::optional<bool> result;
        std::exception_ptr error;
        // Exceptions are kept as a value so that success and failure both pass the token check
        // before this object is touched.
        try {
            QCoro::Task<bool> asking = authentication->authenticate();
            result = co_await std::move(asking);
        } catch (...) {
            error = std::current_exception();
        }
        // A cancelled token: the lock was locked again or is gone.
        if (token.isCancelled())
            co_return;
        // Exactly one of result and error is set here, which is why authenticationEnded() may
        // dereference the result once it has ruled out an error.
        authenticationEnded(attempt, result, error);
    });
}

void KnowledgeAccess::authenticationEnded(const QUuid& attempt, std::optional<bool> result, std::exception_ptr error)
{
    if (m_attempt != attempt)
        return;
    if (error) {
        m_isAuthenticating = false;
        m_waitingForActivation = false;
        m_approvedAttempt.reset();
        m_error = message(error);
        Q_EMIT changed();
        return;
    }
    if (!*result) {
        m_isAuthenticating = false;
        m_error = notCompleted;
        Q_EMIT changed();
        return;
    }
    // The approval carries the attempt it belongs to. openIfApproved() compares the two and uses
    // the approval up, so one authentication opens the lock once.
    m_approvedAttempt = attempt;
    if (applicationActive()) {
        openIfApproved();
        return;
    }
    // m_isAuthenticating stays true during the wait: it keeps unlock() from starting another
    // request, and openIfApproved() requires it.
    m_waitingForActivation = true;
    Q_EMIT changed();
    m_activationDeadline.start([this, attempt](CancellationToken token) -> QCoro::Task<void> {
        QCoro::Task<void> waiting = sleepFor(m_clock, m_reactivationTimeout, token);
        co_await std::move(waiting);
        if (token.isCancelled() || m_attempt != attempt || !m_waitingForActivation)
            co_return;
        // lock() clears m_error, so the message must be set after it and announced by a second
        // signal. It also cancels this task's own handle, so no token check may follow.
        lock();
        m_error = regainFocus;
        Q_EMIT changed();
    });
}

void KnowledgeAccess::openIfApproved()
{
    // Every activation of the program ends up here, so the usual case is that nothing was approved
    // and nothing happens.
    if (!applicationActive() || !m_isAuthenticating || !m_approvedAttempt || *m_approvedAttempt != m_attempt)
        return;
    m_activationDeadline.cancel();
    m_approvedAttempt.reset();
    m_waitingForActivation = false;
    m_isAuthenticating = false;
    m_isUnlocked = true;
    Q_EMIT changed();
    // The time runs from the opening, not from the last use: opened at 10:00:00, it locks at
    // 10:05:00 by m_clock unless something locks it sooner.
    m_expiry.start([this](CancellationToken token) -> QCoro::Task<void> {
        QCoro::Task<void> waiting = sleepFor(m_clock, openTime, token);
        co_await std::move(waiting);
        if (!token.isCancelled())
            lock();
    });
}

void KnowledgeAccess::lock()
{
    assertMainThread();
    // The id changes before the cancels below, so an answer arriving during them already fails the
    // comparison.
    m_attempt = QUuid::createUuid();
    m_task.cancel();
    m_expiry.cancel();
    m_activationDeadline.cancel();
    m_approvedAttempt.reset();
    // This runs even when no authentication is in progress, so an implementation must accept a
    // cancel with nothing to close.
    m_authentication->cancel();
    m_isUnlocked = false;
    m_isAuthenticating = false;
    m_waitingForActivation = false;
    m_error.reset();
    Q_EMIT changed();
}

void KnowledgeAccess::applicationActivityChanged(bool isActive)
{
    assertMainThread();
    m_applicationIsActive = m_activityProvider ? m_activityProvider() : isActive;
    // Losing focus closes an open lock but leaves a running request alone, because an
    // authentication dialog may itself take the focus.
    if (!m_applicationIsActive) {
        if (m_isUnlocked)
            lock();
        return;
    }
    openIfApproved();
}

} // namespace scrivla
