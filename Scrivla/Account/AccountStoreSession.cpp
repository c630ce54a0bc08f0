// The saved login at start-up and afterwards: the silent restore, and keeping
// the session and its save in step on wake, session return and activation.

#include "AccountStore.h"

#include "ScrivlaCore/Support/MainThread.h"

#include <QCoroFuture>
#include <QFuture>

namespace scrivla {

void AccountStore::restoreAtStartup()
{
    assertMainThread();
    // The messages and the unlock offer stay until an outcome replaces them.
    m_startupRestoreFinished = false;
    m_restoreFallbackFired = false;
    setIsRestoringSession(true);
    const QUuid revision = m_keeper.revision();
    // Replaces a finished restore: a running one is never restarted here.
    m_work.start([this, revision](CancellationToken token) { return runStartupRestore(revision, token); });
    // Not kept, so no later work cancels it; it checks the revision instead.
    runStartupRestoreFallback(revision);
}

QCoro::Task<void> AccountStore::runStartupRestore(QUuid revision, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    // Silent: a locked keychain fails rather than prompting.
    QFuture<std::optional<QString>> read = m_keeper.vault().read(false);
    std::optional<QString> text;
    try {
        text = co_await read;
    } catch (const CancellationError&) {
        if (!alive.ownerGone())
            finishStartupRestore(revision);
        co_return;
    } catch (const std::exception& error) {
        // Locked, not UTF-8 text, or any other keychain status: offer the
        // unlock. Without a secret store there is nothing to unlock.
        if (alive.ownerGone())
            co_return;
        const auto* credential = dynamic_cast<const CredentialError*>(&error);
        const bool noStore = credential && credential->status() == qint32(platform::KeychainStatus::notAvailable);
        if (m_keeper.revision() == revision) {
            setCanRestoreSession(!noStore);
            setError(noStore ? platform::noSecretStoreMessage() : unlockSavedLoginMessage);
        }
        finishStartupRestore(revision);
        co_return;
    }
    if (alive.ownerGone())
        co_return;
    if (token.isCancelled()) {
        finishStartupRestore(revision);
        co_return;
    }
    // Superseded: the late result changes nothing.
    if (m_keeper.revision() != revision)
        co_return;
    if (!text) {
        restoreFoundNoUsableLogin();
        finishStartupRestore(revision);
        co_return;
    }
    const std::optional<AccountSessionKeeper::StoredSession> record = m_keeper.usableSavedLogin(*text);
    if (!record) {
        restoreFoundNoUsableLogin();
        finishStartupRestore(revision);
        co_return;
    }
    // The expiry is not examined: the first authorized request renews it.
    useRestoredSession(record->session);
    setError(std::nullopt);
    refreshAccount(false, false);
    finishStartupRestore(revision);
}

void AccountStore::restoreFoundNoUsableLogin()
{
    // The fallback offered an unlock while the read was open, but there is
    // nothing to unlock: take the offer and its message back.
    if (m_restoreFallbackFired && m_error == unlockSavedLoginMessage) {
        setCanRestoreSession(false);
        setError(std::nullopt);
    }
}

void AccountStore::secretStoreAppeared()
{
    assertMainThread();
    m_keeper.retryPendingSave();
    if (m_isSignedIn || m_isRestoringSession || m_connection == Connection::signingIn())
        return;
    if (m_error == platform::noSecretStoreMessage())
        restoreAtStartup();
}

void AccountStore::finishStartupRestore(QUuid revision)
{
    if (m_keeper.revision() != revision)
        return;
    m_startupRestoreFinished = true;
    setIsRestoringSession(false);
}

QCoro::Task<void> AccountStore::runStartupRestoreFallback(QUuid revision)
{
    const LinkedToken alive(m_lifetime, {});
    Clock& clock = m_clock;
    // Measured on the clock that runs through sleep.
    const Duration deadline = clock.continuousTime() + startupRestoreFallback;
    try {
        while (clock.continuousTime() < deadline) {
            auto wait = sleepFor(clock, deadline - clock.continuousTime(), alive);
            co_await std::move(wait);
        }
    } catch (const CancellationError&) {
        // The store is going; the test below finds it gone.
    }
    if (alive.ownerGone() || m_keeper.revision() != revision)
        co_return;
    if (m_isSignedIn || m_startupRestoreFinished)
        co_return;
    // The read goes on: a valid login it still returns signs in and clears
    // the message.
    m_restoreFallbackFired = true;
    setCanRestoreSession(true);
    setIsRestoringSession(false);
    setError(unlockSavedLoginMessage);
}

void AccountStore::maintainSession()
{
    assertMainThread();
    if (m_isSigningOut || m_requiresReauthentication || m_connection == Connection::signingIn()
        || m_isRestoringSession)
        return;
    m_keeper.retryPendingSave();
    if (!m_isSignedIn) {
        if (m_canRestoreSession && m_startupRestoreFinished)
            restoreAtStartup();
        return;
    }
    // A pending save forces the refresh past the throttle.
    refreshAccount(false, !m_keeper.pendingSessionSave().has_value());
}

QString AccountStore::sessionStatusText() const
{
    if (m_requiresReauthentication)
        return QStringLiteral("Your saved session needs a new sign-in.");
    if (m_keeper.pendingSessionSave())
        return QStringLiteral("Login active \u00B7 waiting to save in your keyring.");
    const std::optional<ServiceSession>& session = m_keeper.session();
    if (session && session->refreshToken && !session->refreshToken->isEmpty())
        return QStringLiteral("Saved in your keyring \u00B7 renews automatically.");
    return QStringLiteral("Sign in once more to enable automatic session renewal.");
}

} // namespace scrivla
