/*
 * Hands out access tokens for service requests, renewing the session when its token is refused or
 * close to expiry. authorizedRun gets a token from accessTokenFor, runs the operation, and on a
 * sign-in refusal asks again with that token marked as rejected before a second and last run.
 * accessTokenFor starts at most one renewal, held in m_renewal, and later callers join it;
 * renewSession does the exchange and stores the result through adoptSession. Work that spans a
 * wait compares its starting revision with m_revision, so results for a replaced session are
 * dropped. The account load uses the same token path.
 */
#include "AccountStore.h"

#include <cmath>
#include <exception>
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

namespace {

// Rethrows the stored exception because its type can only be examined in a handler. The pointer
// must not be null: rethrowing a null exception_ptr is undefined, so callers test for a failure
// first.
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

// Carries a failure as a value. C++ does not allow co_await inside a catch handler, so
// authorizedRun needs the exception outside one before it can wait for a renewal and try again.
struct Attempt {
    std::exception_ptr failure; // none when the operation succeeded
};

// Runs one attempt of an authorized operation; hands back its failure.
QCoro::Task<Attempt> attempt(AccountStore::AuthorizedOperation<void> operation, QString accessToken)
{
    Attempt outcome;
    try {
        // Called inside the try, so an operation that throws before it returns a task is recorded
        // like one that fails while awaited.
        QCoro::Task<void> run = operation(std::move(accessToken));
        co_await std::move(run);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace

// Not a coroutine itself, so the thread check runs at the call and not when the task is awaited.
QCoro::Task<QString> AccountStore::validAccessToken(std::optional<QString> rejecting, CancellationToken token)
{
    assertMainThread();
    return accessTokenFor(std::move(rejecting), std::move(token));
}

// Returns the stored token, joins a running renewal or starts one, in that order of tests after
// the sign-in state is checked. `rejecting` names a token the service has refused; without it only
// the expiry decides.
QCoro::Task<QString> AccountStore::accessTokenFor(std::optional<QString> rejecting, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    if (!m_client)
        throw ManagedServiceError(ManagedServiceErrorCase::notConfigured);
    if (m_isSigningOut || m_requiresReauthentication)
        throwSignInRequired();

    if (m_pendingSessionSave) {
        // A renewed session still waiting for the Keychain: try the save
        // again; a save that fails leaves it pending and the request goes on.
        QCoro::Task<void> adopted = adoptSession(*m_pendingSessionSave, m_revision);
        co_await std::move(adopted);
        // The wait may have outlasted the store or let a sign-out begin, so both are tested again
        // before members are read.
        if (alive.ownerGone())
            throw CancellationError();
        if (m_isSigningOut || m_requiresReauthentication)
            throwSignInRequired();
    }

    if (!m_session)
        throwSignInRequired();

    if (m_renewal) {
        // Joined renewals are waited for to their end, even by a caller that
        // is cancelled meanwhile: the renewal is not the caller's to stop.
        QCoro::Task<ServiceSession> joined = m_renewal->result();
        const ServiceSession renewed = co_await std::move(joined);
        token.throwIfCancelled();
        co_return renewed.accessToken;
    }

    // A copy, because m_session can be replaced while the renewal below is waiting.
    const ServiceSession session = *m_session;
    // Only a match with the current token forces a renewal. If the caller was refused "A" and the
    // store already holds "B", "B" is judged by its expiry alone.
    const bool refused = rejecting && *rejecting == session.accessToken;
    const double now = double(m_clock.now().toMSecsSinceEpoch()) / 1000.0;
    // With a margin of 60 s and now at 1000, an expiry of 1061 is still used, while 1060 or 1050
    // leads to a renewal.
    const double margin = std::chrono::duration<double>(renewalMargin).count();
    // A NaN expiry fails the comparison and is renewed.
    if (!refused && session.expiresAt > now + margin)
        co_return session.accessToken;

    if (!session.refreshToken || session.refreshToken->isEmpty()) {
        // Nothing can renew this session, so the flag makes later calls fail at the top until it
        // is cleared.
        setRequiresReauthentication(true);
        throwSignInRequired();
    }

    // The two IDs answer different questions: the revision tells whether the login is still the
    // same, the renewal ID whether m_renewal is still the one started here.
    const QUuid revision = m_revision;
    const QUuid renewalID = QUuid::createUuid();
    // The lambda takes copies of the client, refresh token and session, so the renewal works on
    // the values it began with. It receives its own cancellation token, not the caller's, since
    // other callers may be waiting for the same result.
    m_renewal = std::make_unique<SharedTask<ServiceSession>>(
        [this, client = *m_client, refreshToken = *session.refreshToken, revision,
         session](CancellationToken work) { return renewSession(client, refreshToken, revision, session, work); });
    m_renewalID = renewalID;
    setIsRenewingSession(true);

    QCoro::Task<ServiceSession> started = m_renewal->result();
    std::optional<ServiceSession> renewed;
    std::exception_ptr failure;
    try {
        renewed = co_await std::move(started);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the failure handling, which reads and writes members.
    if (alive.ownerGone())
        throw CancellationError();
    if (failure) {
        // A refusal that belongs to an earlier login must not demand a new sign-in for the current
        // one.
        if (m_revision == revision && isSignInRequired(failure))
            setRequiresReauthentication(true);
        finishRenewal(renewalID);
        std::rethrow_exception(failure);
    }
    // Cleared before the caller's cancellation is tested; otherwise a cancelled caller would leave
    // the finished renewal in place for others to join.
    finishRenewal(renewalID);
    token.throwIfCancelled();
    const QString renewedToken = renewed->accessToken;
    co_return renewedToken;
}

// Exchanges the refresh token for a new session and adopts it. The parameters are taken by value
// so that they live in the coroutine frame across the waits.
QCoro::Task<ServiceSession> AccountStore::renewSession(ManagedServiceClient client, QString refreshToken,
                                                       QUuid revision, ServiceSession current,
                                                       CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    QCoro::Task<ServiceSession> refreshed = client.refresh(std::move(refreshToken), token, m_clock);
    const ServiceSession answer = co_await std::move(refreshed);
    // Tested before adopting, so a late answer cannot overwrite a login that replaced this one.
    if (alive.ownerGone() || m_revision != revision)
        throw CancellationError();
    token.throwIfCancelled();

    ServiceSession renewed = answer;
    // An answer may leave out the refresh token or email. The old values are kept before adoption;
    // without the refresh token the next renewal would be impossible.
    if (!renewed.refreshToken)
        renewed.refreshToken = current.refreshToken;
    if (!renewed.email)
        renewed.email = current.email;
    QCoro::Task<void> adopted = adoptSession(renewed, revision);
    co_await std::move(adopted);
    co_return renewed;
}

// Clears the renewal only if it is still the current one. If renewal 1 was dropped and renewal 2
// has started, the late end of 1 finds a different ID and leaves 2 alone.
void AccountStore::finishRenewal(QUuid id)
{
    if (!m_renewalID || *m_renewalID != id)
        return;
    m_renewal.reset();
    m_renewalID.reset();
    setIsRenewingSession(false);
}

void AccountStore::cancelRenewal()
{
    if (m_renewal)
        m_renewal->cancel();
    // With the ID gone as well, the caller still waiting for this renewal gets no match in
    // finishRenewal and changes nothing there.
    m_renewal.reset();
    m_renewalID.reset();
}

QCoro::Task<void> AccountStore::authorizedRun(AuthorizedOperation<void> operation, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    token.throwIfCancelled();
    const QUuid revision = m_revision;

    QCoro::Task<QString> obtained = accessTokenFor(std::nullopt, token);
    const QString first = co_await std::move(obtained);
    token.throwIfCancelled();

    // The operation is passed as a copy, since a second run may need it.
    QCoro::Task<Attempt> firstRun = attempt(operation, first);
    std::exception_ptr failure = (co_await std::move(firstRun)).failure;
    if (!failure) {
        // Even a successful run counts as cancelled when the login changed under it, so its result
        // is not credited to the new one.
        if (alive.ownerGone() || m_revision != revision)
            throw CancellationError();
        co_return;
    }
    // Only a sign-in refusal is worth a new token; other failures go to the caller unchanged after
    // one run.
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
    // A new sign-in is demanded only if the token just refused is still the stored one. If it was
    // replaced during the run, the refusal says nothing about the current session.
    if (!alive.ownerGone() && m_revision == revision && m_session && m_session->accessToken == second
        && isSignInRequired(failure))
        setRequiresReauthentication(true);
    std::rethrow_exception(failure);
}

void AccountStore::cloudRequestEnded()
{
    refreshAccount(false, false);
}

// This and the following forwarders are not coroutines: they move their arguments on and return
// the task made by m_requests.
QCoro::Task<QList<DraftSuggestion>> AccountStore::generateCloudReplies(DraftInput input, QUuid requestID,
                                                                       ReplyEngine::ProgressCallback progress,
                                                                       CancellationToken token)
{
    return m_requests.generateCloudReplies(std::move(input), requestID, std::move(progress), std::move(token));
}

QCoro::Task<PreDraftQueueResponse> AccountStore::enqueuePreDrafts(QList<PreDraftQueueJob> jobs, qint64 dailyLimit,
                                                                  CancellationToken token)
{
    return m_requests.enqueuePreDrafts(std::move(jobs), dailyLimit, std::move(token));
}

QCoro::Task<QString> AccountStore::translateOnDevice(QString text, QString language, CancellationToken token)
{
    return m_requests.translateOnDevice(std::move(text), std::move(language), std::move(token));
}

QCoro::Task<EngineModelUsage> AccountStore::refreshModelUsage(CancellationToken token)
{
    return m_requests.refreshModelUsage(std::move(token));
}

QCoro::Task<TranslatedEmail> AccountStore::translate(DraftInput input, TranslationMode mode, QString targetLanguage,
                                                     QString replyLanguage, QUuid requestID, CancellationToken token)
{
    return m_requests.translate(std::move(input), mode, std::move(targetLanguage), std::move(replyLanguage),
                                requestID, std::move(token));
}

QCoro::Task<ResearchReply> AccountStore::research(DraftInput input, QString query, QUuid requestID,
                                                  bool privateConsent, CancellationToken token)
{
    return m_requests.research(std::move(input), std::move(query), requestID, privateConsent, std::move(token));
}

QCoro::Task<QByteArray> AccountStore::fetchDiagnostics(CancellationToken token)
{
    return m_requests.fetchDiagnostics(std::move(token));
}

// Fetches the account record and publishes the outcome. An interactive check also updates the
// connection state and shows a notice or error, while a background one leaves those alone.
QCoro::Task<void> AccountStore::loadAccount(QUuid revision, ManagedServiceClient client, bool interactive,
                                            CancellationToken token)
{
    const LinkedToken alive(m_lifetime, {});
    // Runs as its own main-thread task, after the request that started it.
    co_await nextEventLoopTurn();
    std::optional<ServiceAccount> record;
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        if (alive.ownerGone() || m_revision != revision)
            throw CancellationError();
        token.throwIfCancelled();
        // A check asked for by the user also proves that the saved login
        // still renews.
        if (interactive && m_session && m_session->refreshToken && !m_session->refreshToken->isEmpty()) {
            // Passing the current token as rejected forces a renewal even when its expiry is far
            // off.
            QCoro::Task<QString> renewed = validAccessToken(m_session->accessToken, token);
            co_await std::move(renewed);
        }
        if (alive.ownerGone())
            throw CancellationError();
        AuthorizedOperation<ServiceAccount> operation = [client, token](QString accessToken) {
            return client.account(std::move(accessToken), token);
        };
        QCoro::Task<ServiceAccount> fetched = authorizedRequest(std::move(operation), token);
        record = co_await std::move(fetched);
        token.throwIfCancelled();
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const Error& error) {
        failure = error.message();
    }
    // Newer work owns the displayed state by now, including the refreshing flag, so nothing is
    // touched.
    if (alive.ownerGone() || m_revision != revision)
        co_return;
    // Tested before the record, because a cancellation noticed just after the fetch leaves both
    // set and the record must then be dropped.
    if (cancelled) {
        setIsRefreshingUsage(false);
    } else if (record) {
        setAccountInfo(record);
        setUsageUpdatedAt(m_clock.now());
        setEmail(record->email);
        if (interactive) {
            setConnection(Connection::verified());
            setNotice(accountConnectedNotice);
        }
        setIsRefreshingUsage(false);
    } else {
        // Reached only through the Error handler, so `failure` holds a message here.
        setUsageError(failure);
        if (interactive) {
            setConnection(Connection::failed(*failure));
            setError(failure);
        }
        setIsRefreshingUsage(false);
    }
}

} // namespace scrivla
