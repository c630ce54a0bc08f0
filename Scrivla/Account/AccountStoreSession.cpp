// The saved session: the silent start-up restore, adopting and saving new
// sessions, and keeping both in step on wake, session return and activation.

#include "AccountStore.h"

#include "ScrivlaCore/Support/Json.h"

#include <QCoroFuture>
#include <QFuture>

namespace scrivla {

json::Json AccountStore::StoredSession::toJson() const
{
    return json::ObjectWriter().set("origin", origin).set("session", session).take();
}

AccountStore::StoredSession AccountStore::StoredSession::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {
        .origin = reader.required<QString>("origin"),
        .session = reader.required<ServiceSession>("session"),
    };
}

void AccountStore::restoreAtStartup()
{
    // The messages and the unlock offer stay until an outcome replaces them.
    m_startupRestoreFinished = false;
    m_restoreFallbackFired = false;
    setIsRestoringSession(true);
    const QUuid revision = m_revision;
    // Replaces a finished restore: a running one is never restarted here.
    m_work.start([this, revision](CancellationToken token) { return runStartupRestore(revision, token); });
    // Not kept, so no later work cancels it; it checks the revision instead.
    runStartupRestoreFallback(revision);
}

QCoro::Task<void> AccountStore::runStartupRestore(QUuid revision, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    // Silent: a locked keychain fails rather than prompting.
    QFuture<std::optional<QString>> read = m_vault.read(false);
    std::optional<QString> text;
    try {
        text = co_await read;
    } catch (const CancellationError&) {
        if (!alive.ownerGone())
            finishStartupRestore(revision);
        co_return;
    } catch (const std::exception&) {
        // Locked, not UTF-8 text, or any other keychain status: offer the unlock.
        if (alive.ownerGone())
            co_return;
        if (m_revision == revision) {
            setCanRestoreSession(true);
            setError(unlockSavedLoginMessage);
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
    if (m_revision != revision)
        co_return;
    if (!text) {
        restoreFoundNoUsableLogin();
        finishStartupRestore(revision);
        co_return;
    }
    const std::optional<StoredSession> record = usableSavedLogin(*text);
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

void AccountStore::finishStartupRestore(QUuid revision)
{
    if (m_revision != revision)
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
    if (alive.ownerGone() || m_revision != revision)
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
    if (m_isSigningOut || m_requiresReauthentication || m_connection == Connection::signingIn()
        || m_isRestoringSession)
        return;
    if (m_pendingSessionSave && !m_sessionMaintenance) {
        m_sessionMaintenance.emplace();
        m_sessionMaintenance->start([this, session = *m_pendingSessionSave, revision = m_revision](CancellationToken) {
            return retryPendingSave(session, revision);
        });
    }
    if (!m_isSignedIn) {
        if (m_canRestoreSession && m_startupRestoreFinished)
            restoreAtStartup();
        return;
    }
    // A pending save forces the refresh past the throttle.
    refreshAccount(false, !m_pendingSessionSave.has_value());
}

QCoro::Task<void> AccountStore::retryPendingSave(ServiceSession session, QUuid revision)
{
    const LinkedToken alive(m_lifetime, {});
    try {
        auto adoption = adoptSession(std::move(session), revision);
        co_await std::move(adoption);
    } catch (const std::exception&) {
        // A failed retry leaves the session pending for the next one.
    }
    if (!alive.ownerGone() && m_revision == revision)
        m_sessionMaintenance.reset();
}

QCoro::Task<void> AccountStore::adoptSession(ServiceSession session, QUuid revision)
{
    if (m_revision != revision || !m_client)
        throw CancellationError();
    setSession(session);
    setEmail(session.email);
    setRequiresReauthentication(false);
    setPendingSessionSave(session);
    const QString text = savedLoginText(session);

    const LinkedToken alive(m_lifetime, {});
    // Silent: a locked Mac keeps the session pending instead of prompting.
    QFuture<void> save = m_vault.save(text, false);
    bool saved = true;
    try {
        co_await save;
    } catch (const std::exception&) {
        saved = false;
    }
    if (alive.ownerGone() || m_revision != revision)
        throw CancellationError();
    if (!saved) {
        // The keychain's status is not shown: the notice says what to do.
        setNotice(pendingSaveNotice);
        co_return;
    }
    // A newer session adopted meanwhile stays pending until its own save.
    if (m_pendingSessionSave == session) {
        setPendingSessionSave(std::nullopt);
        if (m_notice == pendingSaveNotice)
            setNotice(std::nullopt);
    }
}

QString AccountStore::sessionStatusText() const
{
    if (m_requiresReauthentication)
        return QStringLiteral("Your saved session needs a new sign-in.");
    if (m_pendingSessionSave)
        return QStringLiteral("Login active \u00B7 waiting to save in your Mac\u2019s Keychain.");
    if (m_session && m_session->refreshToken && !m_session->refreshToken->isEmpty())
        return QStringLiteral("Saved in this Mac\u2019s Keychain \u00B7 renews automatically.");
    return QStringLiteral("Sign in once more to enable automatic session renewal.");
}

} // namespace scrivla
