// The account operations the user starts: browser sign-in with PKCE, the
// explicit unlock of the saved login, and sign-out.

#include "AccountStore.h"

#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/PKCEAttempt.h"

#include <QCoroFuture>
#include <QFuture>
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

AccountStore::Connection AccountStore::connectionWithoutSignIn() const
{
    return m_isSignedIn ? Connection::signedIn() : Connection::signedOut();
}

void AccountStore::useRestoredSession(const ServiceSession& session)
{
    m_keeper.useSession(session);
    setEmail(session.email);
    setIsSignedIn(true);
    setConnection(Connection::signedIn());
    setCanRestoreSession(false);
    setRequiresReauthentication(false);
}

void AccountStore::signIn()
{
    assertMainThread();
    if (m_connection == Connection::signingIn() || m_isSigningOut)
        return;
    if (!client()) {
        setError(ManagedServiceError(ManagedServiceErrorCase::notConfigured).message());
        return;
    }
    cancelPendingWork();
    setConnection(Connection::signingIn());
    setError(std::nullopt);
    setNotice(std::nullopt);
    m_work.start([this, client = *client(), revision = revision()](CancellationToken token) {
        return signInWithBrowser(client, revision, token);
    });
}

QCoro::Task<void> AccountStore::signInWithBrowser(ManagedServiceClient client, QUuid revision,
                                                  CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    // Runs as its own main-thread task, after the call that started it.
    co_await nextEventLoopTurn();
    if (alive.ownerGone())
        co_return;
    try {
        const PKCEAttempt attempt = PKCEAttempt::create();
        auto callback = m_browser.authorize(client.authorizationURL(attempt));
        const QString callbackURL = co_await std::move(callback);
        token.throwIfCancelled();
        if (alive.ownerGone())
            co_return;
        // The attempt's own state decides whether the callback is ours.
        const QString code = attempt.code(callbackURL);
        auto exchange = client.exchange(code, attempt.verifier, token, m_clock);
        const ServiceSession session = co_await std::move(exchange);
        token.throwIfCancelled();
        if (alive.ownerGone() || m_keeper.revision() != revision)
            co_return; // superseded: the session is dropped, nothing saved
        auto saving = saveSignedInSession(session, revision, token);
        co_await std::move(saving);
        if (alive.ownerGone())
            co_return;
        setConnection(Connection::verified());
        setNotice(signedInNotice);
        refreshAccount(false, false);
    } catch (const CancellationError&) {
        if (!alive.ownerGone() && m_keeper.revision() == revision)
            setConnection(connectionWithoutSignIn());
    } catch (const Error& error) {
        if (!alive.ownerGone() && m_keeper.revision() == revision) {
            const QString message = error.message();
            setConnection(Connection::failed(message));
            setError(message);
        }
    }
}

QCoro::Task<void> AccountStore::saveSignedInSession(ServiceSession session, QUuid revision,
                                                    CancellationToken token)
{
    if (m_keeper.revision() != revision)
        throw CancellationError();
    if (!client())
        throw ManagedServiceError(ManagedServiceErrorCase::notConfigured);

    const LinkedToken alive(m_lifetime, {});
    // The user started this: the keychain may ask to be unlocked. A refusal
    // fails the sign-in and the session is not used.
    QFuture<void> save = m_keeper.saveLogin(session, true);
    co_await save;
    // The item is saved by now, but superseded work must not sign in.
    if (token.isCancelled() || alive.ownerGone() || m_keeper.revision() != revision)
        throw CancellationError();
    m_keeper.useSession(session);
    setEmail(session.email);
    setIsSignedIn(true);
    setCanRestoreSession(false);
    setRequiresReauthentication(false);
}

void AccountStore::cancelSignIn()
{
    assertMainThread();
    cancelPendingWork();
    setConnection(connectionWithoutSignIn());
}

void AccountStore::restoreSavedLogin()
{
    assertMainThread();
    if (m_isRestoringSession || m_isSigningOut)
        return;
    cancelPendingWork();
    setIsRestoringSession(true);
    setError(std::nullopt);
    m_work.start([this, revision = revision()](CancellationToken token) {
        return runSavedLoginRestore(revision, token);
    });
}

QCoro::Task<void> AccountStore::runSavedLoginRestore(QUuid revision, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    co_await nextEventLoopTurn();
    if (alive.ownerGone())
        co_return;
    bool restored = false;
    bool failed = false;
    try {
        // The user asked: the keychain may show its unlock prompt.
        QFuture<std::optional<QString>> read = m_keeper.vault().read(true);
        const std::optional<QString> text = co_await read;
        token.throwIfCancelled();
        if (alive.ownerGone() || m_keeper.revision() != revision)
            co_return;
        const std::optional<AccountSessionKeeper::StoredSession> record
            = text ? m_keeper.usableSavedLogin(*text) : std::nullopt;
        if (!record)
            throw ManagedServiceError(ManagedServiceErrorCase::signInRequired);
        useRestoredSession(record->session);
        setNotice(savedLoginRestoredNotice);
        refreshAccount(false, false);
        restored = true;
    } catch (const CancellationError&) {
    } catch (const std::exception&) {
        failed = true;
    }
    // Work that superseded this restore owns the messages and the connection.
    if (alive.ownerGone() || m_keeper.revision() != revision)
        co_return;
    if (failed)
        setError(savedLoginLockedMessage);
    // A sign-in this restore replaced no longer runs: do not show it as
    // running (which would also refuse the next sign-in).
    if (!restored && m_connection == Connection::signingIn())
        setConnection(connectionWithoutSignIn());
    setIsRestoringSession(false);
}

void AccountStore::signOut()
{
    assertMainThread();
    if (m_isSigningOut)
        return;
    cancelPendingWork();
    setIsSigningOut(true);
    m_work.start([this](CancellationToken) { return runSignOut(); });
}

QCoro::Task<void> AccountStore::runSignOut()
{
    const LinkedToken alive(m_lifetime, {});
    // Once started it always ends in one of the two outcomes below.
    co_await nextEventLoopTurn();
    if (alive.ownerGone())
        co_return;
    std::optional<QString> failure;
    try {
        QFuture<void> removal = m_keeper.vault().remove();
        co_await removal;
    } catch (const Error& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (alive.ownerGone())
        co_return;
    if (failure) {
        // The user stays signed in.
        setError(failure);
        setIsSigningOut(false);
        co_return;
    }
    m_keeper.forgetSession();
    setEmail(std::nullopt);
    setIsSignedIn(false);
    setRequiresReauthentication(false);
    setConnection(Connection::signedOut());
    setError(std::nullopt);
    setNotice(signedOutNotice);
    setIsSigningOut(false);
}

} // namespace scrivla
