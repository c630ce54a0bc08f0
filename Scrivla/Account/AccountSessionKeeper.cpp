/*
 * Hands requests an access token, renews it when it is refused or close to expiry, and keeps the
 * renewed session both in use and in the keychain. A request enters through authorizedRun, which
 * asks accessTokenFor; that returns the session's own token, joins a renewal under way or starts
 * one through renewSession, whose answer reaches m_session and the vault through adoptSession.
 * Work carries the m_revision it began under and ends as cancelled when it finds another. After a
 * wait the lifetime token is read before members are touched, since the keeper may be gone by
 * then.
 */
#include "AccountSessionKeeper.h"

#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/ServiceOriginPolicy.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QCoroFuture>

#include <exception>

namespace scrivla {

namespace {

// A different error code or exception type gives false. `failure` must not be null, because
// rethrowing a null exception_ptr is undefined; callers test it first.
bool isSignInRequired(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ManagedServiceError& error) {
        return error.code() == ManagedServiceErrorCase::signInRequired;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void throwSignInRequired()
{
    throw ManagedServiceError(ManagedServiceErrorCase::signInRequired);
}

struct Attempt {
    std::exception_ptr failure; // none when the operation succeeded
};

// Runs one attempt of an authorized operation; hands back its failure.
QCoro::Task<Attempt> attempt(AccountAuthorizer::AuthorizedOperation<void> operation, QString accessToken)
{
    // The failure leaves as a value because co_await is not allowed inside a catch handler, and
    // authorizedRun has to wait for a renewal after a failed run. The operation is called inside
    // the try too, so a throw before its first suspension is also caught.
    Attempt outcome;
    try {
        QCoro::Task<void> run = operation(std::move(accessToken));
        co_await std::move(run);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace

json::Json AccountSessionKeeper::StoredSession::toJson() const
{
    // These member names are the stored format. They must match the ones fromJson reads, or logins
    // already in the keychain no longer decode.
    return json::ObjectWriter().set("origin", origin).set("session", session).take();
}

AccountSessionKeeper::StoredSession AccountSessionKeeper::StoredSession::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {
        .origin = reader.required<QString>("origin"),
        .session = reader.required<ServiceSession>("session"),
    };
}

AccountSessionKeeper::AccountSessionKeeper(const Account& account, Clock& clock,
                                           std::unique_ptr<CredentialStore> credentials,
                                           std::optional<ManagedServiceClient> client, QObject* parent)
    : QObject(parent), m_account(account), m_clock(clock), m_vault(std::move(credentials)), m_client(std::move(client))
{
}

AccountSessionKeeper::~AccountSessionKeeper()
{
    // Runs before the members are destroyed, so a coroutine that resumes later sees ownerGone()
    // and stops before it reads them.
    m_lifetime.cancel();
}

void AccountSessionKeeper::setSession(std::optional<ServiceSession> value)
{
    // Stored before the signal, so a slot that calls session() reads the new value. The signal
    // also goes out when the value is unchanged.
    m_session = std::move(value);
    Q_EMIT sessionChanged();
}

void AccountSessionKeeper::setPendingSessionSave(std::optional<ServiceSession> value)
{
    m_pendingSessionSave = std::move(value);
    Q_EMIT sessionChanged();
}

QFuture<void> AccountSessionKeeper::saveLogin(const ServiceSession& session, bool allowInteraction)
{
    // The address is saved beside the session so that usableSavedLogin can later compare it with
    // the client then in use.
    const StoredSession record{.origin = m_client->baseURL().toString(QUrl::FullyEncoded), .session = session};
    return m_vault.save(QString::fromUtf8(json::serialize(record.toJson())), allowInteraction);
}

std::optional<AccountSessionKeeper::StoredSession> AccountSessionKeeper::usableSavedLogin(const QString& text) const
{
    std::optional<StoredSession> record;
    try {
        record = json::decode<StoredSession>(json::parse(text.toUtf8()));
    } catch (const json::JsonError&) {
        // Text that does not decode counts as no usable login, not as an error for the caller.
        return std::nullopt;
    }
    if (!m_client || !ServiceOriginPolicy().canRestore(record->origin, m_client->baseURL()))
        return std::nullopt;
    return record;
}

void AccountSessionKeeper::useSession(const ServiceSession& session)
{
    assertMainThread();
    setSession(session);
}

void AccountSessionKeeper::forgetSession()
{
    assertMainThread();
    // The revision stays as it is, so this alone does not stop a renewal under way;
    // cancelPendingWork does that.
    setSession(std::nullopt);
    setPendingSessionSave(std::nullopt);
}

QCoro::Task<void> AccountSessionKeeper::adoptSession(ServiceSession session, QUuid revision)
{
    assertMainThread();
    // Checked before anything changes, so a session obtained under an older revision never
    // replaces the current one.
    if (m_revision != revision || !m_client)
        throw CancellationError();
    setSession(session);
    Q_EMIT sessionAdopted(session);
    // Marked pending before the save starts. A failed save then needs no further step to stay
    // available to retryPendingSave or the next token request.
    setPendingSessionSave(session);

    const LinkedToken alive(m_lifetime, {});
    // Silent: a locked keyring keeps the session pending instead of prompting.
    QFuture<void> save = saveLogin(session, false);
    bool saved = true;
    bool noSecretStore = false;
    try {
        co_await save;
    } catch (const CredentialError& error) {
        saved = false;
        noSecretStore = error.status() == qint32(platform::KeychainStatus::notAvailable);
    } catch (const std::exception&) {
        saved = false;
    }
    // The order of the test matters: m_revision may be read only once the keeper is known to
    // exist.
    if (alive.ownerGone() || m_revision != revision)
        throw CancellationError();
    if (!saved) {
        Q_EMIT sessionSaveFailed(noSecretStore);
        co_return;
    }
    // A newer session adopted meanwhile stays pending until its own save.
    if (m_pendingSessionSave == session) {
        setPendingSessionSave(std::nullopt);
        Q_EMIT pendingSessionSaved();
    }
}

void AccountSessionKeeper::retryPendingSave()
{
    assertMainThread();
    if (!m_pendingSessionSave || m_saveRetry)
        return;
    // Filled before the work starts, so a second call meanwhile meets the check above and returns.
    m_saveRetry.emplace();
    // The session and revision are captured by value, because the pending save can be replaced or
    // cleared while the retry waits.
    m_saveRetry->start([this, session = *m_pendingSessionSave, revision = m_revision](CancellationToken) {
        return runSaveRetry(session, revision);
    });
}

QCoro::Task<void> AccountSessionKeeper::runSaveRetry(ServiceSession session, QUuid revision)
{
    const LinkedToken alive(m_lifetime, {});
    try {
        auto adoption = adoptSession(std::move(session), revision);
        co_await std::move(adoption);
    } catch (const std::exception&) {
        // A failed retry leaves the session pending for the next one.
    }
    // After a revision change cancelPendingWork has already dropped this handle, and m_saveRetry
    // may hold a newer retry that must not be cleared from here.
    if (!alive.ownerGone() && m_revision == revision)
        m_saveRetry.reset();
}

void AccountSessionKeeper::cancelPendingWork()
{
    assertMainThread();
    // Changed before the renewal is cancelled, so a coroutine that resumes because of the cancel
    // already finds a different revision.
    m_revision = QUuid::createUuid();
    // Every waiter of the renewal ends as cancelled; nothing it brings back
    // is adopted under the new revision.
    if (m_renewal)
        m_renewal->cancel();
    m_renewal.reset();
    m_renewalID.reset();
    setPendingSessionSave(std::nullopt);
    m_saveRetry.reset();
}

QCoro::Task<QString> AccountSessionKeeper::validAccessToken(std::optional<QString> rejecting, CancellationToken token)
{
    // This wrapper is not itself a coroutine, so the thread check runs at the call.
    assertMainThread();
    return accessTokenFor(std::move(rejecting), std::move(token));
}

QCoro::Task<QString> AccountSessionKeeper::accessTokenFor(std::optional<QString> rejecting, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    if (!m_client)
        throw ManagedServiceError(ManagedServiceErrorCase::notConfigured);
    if (sessionBarred())
        throwSignInRequired();

    if (m_pendingSessionSave) {
        // A renewed session still waiting for the Keychain: try the save
        // again; a save that fails leaves it pending and the request goes on.
        QCoro::Task<void> adopted = adoptSession(*m_pendingSessionSave, m_revision);
        // A failed save does not throw here, but a revision changed during the wait does, and that
        // ends the request. The bars are tested again below because a sign-out may have begun
        // meanwhile.
        co_await std::move(adopted);
        if (alive.ownerGone())
            throw CancellationError();
        if (sessionBarred())
            throwSignInRequired();
    }

    if (!m_session)
        throwSignInRequired();

    if (m_renewal) {
        // Joined renewals are waited for to their end, even by a caller that
        // is cancelled meanwhile: the renewal is not the caller's to stop.
        QCoro::Task<ServiceSession> joined = m_renewal->result();
        // Only the caller that started the renewal clears it and reports its end; one that joined
        // just takes the token or the failure.
        const ServiceSession renewed = co_await std::move(joined);
        token.throwIfCancelled();
        co_return renewed.accessToken;
    }

    const ServiceSession session = *m_session;
    // Refusal is judged against the token now in use. If a request was refused with A and another
    // has already renewed to B, `refused` is false and B can be handed out without a second
    // renewal.
    const bool refused = rejecting && *rejecting == session.accessToken;
    const double now = double(m_clock.now().toMSecsSinceEpoch()) / 1000.0;
    const double margin = std::chrono::duration<double>(renewalMargin).count();
    // A NaN expiry fails the comparison and is renewed.
    if (!refused && session.expiresAt > now + margin)
        co_return session.accessToken;

    // Without a refresh token no renewal is possible, so the user is asked to sign in before any
    // request goes out.
    if (!session.refreshToken || session.refreshToken->isEmpty()) {
        Q_EMIT reauthenticationRequired();
        throwSignInRequired();
    }

    const QUuid revision = m_revision;
    // Tells this renewal from one begun after cancelPendingWork, when this caller may still be
    // waiting to resume.
    const QUuid renewalID = QUuid::createUuid();
    m_renewal = std::make_unique<SharedTask<ServiceSession>>(
        [this, client = *m_client, refreshToken = *session.refreshToken, revision,
         session](CancellationToken work) { return renewSession(client, refreshToken, revision, session, work); });
    m_renewalID = renewalID;
    Q_EMIT renewingChanged(true);

    QCoro::Task<ServiceSession> started = m_renewal->result();
    std::optional<ServiceSession> renewed;
    std::exception_ptr failure;
    // The failure is kept so that the renewal can be cleared before it is rethrown.
    try {
        renewed = co_await std::move(started);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.ownerGone())
        throw CancellationError();
    if (failure) {
        // A renewal dropped by a revision change must not ask for a new sign-in on behalf of the
        // session that followed.
        if (m_revision == revision && isSignInRequired(failure))
            Q_EMIT reauthenticationRequired();
        finishRenewal(renewalID);
        std::rethrow_exception(failure);
    }
    // Comes before the caller's own cancellation is looked at. Otherwise a cancelled starter would
    // leave a finished renewal in place for later callers to join.
    finishRenewal(renewalID);
    token.throwIfCancelled();
    const QString renewedToken = renewed->accessToken;
    co_return renewedToken;
}

QCoro::Task<ServiceSession> AccountSessionKeeper::renewSession(ManagedServiceClient client, QString refreshToken,
                                                               QUuid revision, ServiceSession current,
                                                               CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    QCoro::Task<ServiceSession> refreshed = client.refresh(std::move(refreshToken), token, m_clock);
    const ServiceSession answer = co_await std::move(refreshed);
    if (alive.ownerGone() || m_revision != revision)
        throw CancellationError();
    token.throwIfCancelled();

    // An answer may leave out the refresh token or the email. The earlier values are carried over,
    // since without a refresh token the next renewal would end in signInRequired.
    ServiceSession renewed = answer;
    if (!renewed.refreshToken)
        renewed.refreshToken = current.refreshToken;
    if (!renewed.email)
        renewed.email = current.email;
    // Adopted inside the shared work, so the session is in use before waiters get their token. A
    // failed keychain save does not fail the renewal.
    QCoro::Task<void> adopted = adoptSession(renewed, revision);
    co_await std::move(adopted);
    co_return renewed;
}

void AccountSessionKeeper::finishRenewal(QUuid id)
{
    // If renewal X was cancelled and Y has started since, the starter of X arrives here with X's
    // id and must leave Y alone.
    if (!m_renewalID || *m_renewalID != id)
        return;
    m_renewal.reset();
    m_renewalID.reset();
    Q_EMIT renewingChanged(false);
}

QCoro::Task<void> AccountSessionKeeper::authorizedRun(AuthorizedOperation<void> operation, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    token.throwIfCancelled();
    // Taken before the first wait, so that a change at any later point counts, even while the
    // token is being obtained.
    const QUuid revision = m_revision;

    QCoro::Task<QString> obtained = accessTokenFor(std::nullopt, token);
    const QString first = co_await std::move(obtained);
    token.throwIfCancelled();

    // The operation is passed as a copy because it may be needed for a second run, and `first` is
    // kept to name the refused token.
    QCoro::Task<Attempt> firstRun = attempt(operation, first);
    std::exception_ptr failure = (co_await std::move(firstRun)).failure;
    if (!failure) {
        // Even a successful run is reported as cancelled when the revision changed, so its result
        // is not taken for the current session's.
        if (alive.ownerGone() || m_revision != revision)
            throw CancellationError();
        co_return;
    }
    // Only a refused sign-in earns a second run; other failures reach the caller unchanged, and
    // the operation is not repeated.
    if (!isSignInRequired(failure))
        std::rethrow_exception(failure);

    // The service refused the token: renew it (unless another request did
    // meanwhile) and run the operation once more.
    token.throwIfCancelled();
    if (alive.ownerGone() || m_revision != revision)
        throw CancellationError();
    QCoro::Task<QString> renewed = accessTokenFor(first, token);
    const QString second = co_await std::move(renewed);
    token.throwIfCancelled();
    if (alive.ownerGone() || m_revision != revision)
        throw CancellationError();

    QCoro::Task<Attempt> secondRun = attempt(operation, second);
    failure = (co_await std::move(secondRun)).failure;
    if (!failure) {
        if (alive.ownerGone() || m_revision != revision)
            throw CancellationError();
        co_return;
    }
    // A new sign-in is asked for only if the refused token is still the one in use. If the second
    // run used B and the session has moved on to C, the refusal says nothing about C.
    if (!alive.ownerGone() && m_revision == revision && m_session && m_session->accessToken == second
        && isSignInRequired(failure))
        Q_EMIT reauthenticationRequired();
    std::rethrow_exception(failure);
}

void AccountSessionKeeper::cloudRequestEnded()
{
    Q_EMIT cloudRequestFinished();
}

} // namespace scrivla
