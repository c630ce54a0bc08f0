// The feature requests, handed to `AccountRequests`, and the account
// refresh, which runs through the session keeper like them.

#include "AccountStore.h"

#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

// The forwarders below check the thread at the call itself, before m_requests creates its task, so
// a call from the wrong thread is caught at its source.
QCoro::Task<QList<DraftSuggestion>> AccountStore::generateCloudReplies(DraftInput input, QUuid requestID,
                                                                       ReplyEngine::ProgressCallback progress,
                                                                       CancellationToken token)
{
    assertMainThread();
    return m_requests.generateCloudReplies(std::move(input), requestID, std::move(progress), std::move(token));
}

QCoro::Task<PreDraftQueueResponse> AccountStore::enqueuePreDrafts(QList<PreDraftQueueJob> jobs, qint64 dailyLimit,
                                                                  CancellationToken token)
{
    assertMainThread();
    return m_requests.enqueuePreDrafts(std::move(jobs), dailyLimit, std::move(token));
}

QCoro::Task<QString> AccountStore::translateOnDevice(QString text, QString language, CancellationToken token)
{
    assertMainThread();
    return m_requests.translateOnDevice(std::move(text), std::move(language), std::move(token));
}

QCoro::Task<EngineModelUsage> AccountStore::refreshModelUsage(CancellationToken token)
{
    assertMainThread();
    return m_requests.refreshModelUsage(std::move(token));
}

QCoro::Task<TranslatedEmail> AccountStore::translate(DraftInput input, TranslationMode mode, QString targetLanguage,
                                                     QString replyLanguage, QUuid requestID, CancellationToken token)
{
    assertMainThread();
    return m_requests.translate(std::move(input), mode, std::move(targetLanguage), std::move(replyLanguage),
                                requestID, std::move(token));
}

QCoro::Task<ResearchReply> AccountStore::research(DraftInput input, QString query, QUuid requestID,
                                                  bool privateConsent, CancellationToken token)
{
    assertMainThread();
    return m_requests.research(std::move(input), std::move(query), requestID, privateConsent, std::move(token));
}

QCoro::Task<QByteArray> AccountStore::fetchDiagnostics(CancellationToken token)
{
    assertMainThread();
    return m_requests.fetchDiagnostics(std::move(token));
}

// Loads the account through m_keeper, which supplies the token, and then publishes one of three
// outcomes: cancelled, loaded or failed. `revision` is the login the load was started for; a
// different one at the end means the result is discarded.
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
        // Throwing inside the try sends a superseded start down the same path as a cancellation,
        // and the test after the handlers then ends it without changes.
        if (alive.ownerGone() || m_keeper.revision() != revision)
            throw CancellationError();
        token.throwIfCancelled();
        // A check asked for by the user also proves that the saved login
        // still renews.
        const std::optional<ServiceSession>& session = m_keeper.session();
        if (interactive && session && session->refreshToken && !session->refreshToken->isEmpty()) {
            // The stored token is presented as a refused one, so the keeper has to renew it or
            // fail. This is skipped without a usable refresh token, and the check then rests on
            // the account request alone.
            QCoro::Task<QString> renewed = m_keeper.validAccessToken(session->accessToken, token);
            co_await std::move(renewed);
        }
        if (alive.ownerGone())
            throw CancellationError();
        // The client and token are captured by copy, since the keeper may run the operation after
        // this statement and more than once.
        AccountAuthorizer::AuthorizedOperation<ServiceAccount> operation = [client, token](QString accessToken) {
            return client.account(std::move(accessToken), token);
        };
        QCoro::Task<ServiceAccount> fetched = m_keeper.authorizedRequest(std::move(operation), token);
        record = co_await std::move(fetched);
        token.throwIfCancelled();
    } catch (const CancellationError&) {
        // Kept apart from `failure` so that a cancelled load ends quietly, with no usage error
        // shown.
        cancelled = true;
    } catch (const Error& error) {
        failure = error.message();
    }
    // This has to precede the setters: after the waits the store may be gone, or another login may
    // be in use whose account must not be overwritten.
    if (alive.ownerGone() || m_keeper.revision() != revision)
        co_return;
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
        // The setters above run before this signal, and the store may have been let go in the
        // course of them, so it is tested once more before emitting.
        if (alive.ownerGone())
            co_return;
        Q_EMIT accountRecordChanged();
    } else {
        setUsageError(failure);
        if (interactive) {
            setConnection(Connection::failed(*failure));
            setError(failure);
        }
        setIsRefreshingUsage(false);
    }
}

// Finds the owner ID for pre-drafts. In Private Mode it comes from the account already loaded and
// no request is made; otherwise the account is fetched anew. It either returns an ID or throws, so
// callers need no check for a missing one.
QCoro::Task<QString> AccountStore::preDraftOwner(CancellationToken token)
{
    assertMainThread();
    if (m_privateAI.mode() == AIMode::privateAI) {
        if (m_accountInfo && m_accountInfo->ownerID) {
            // A copy: QCoro's co_return moves from a non-const lvalue, and
            // this one is the published account's.
            const QString owner = *m_accountInfo->ownerID;
            co_return owner;
        }
        // With no loaded account, or one without an owner, this fails rather than contact the
        // service in Private Mode.
        throw ManagedServiceError(ManagedServiceErrorCase::invalidResponse);
    }
    const std::optional<ManagedServiceClient> client = m_keeper.client();
    if (!client)
        throw ManagedServiceError(ManagedServiceErrorCase::notConfigured);
    if (!m_isSignedIn)
        throw ManagedServiceError(ManagedServiceErrorCase::signInRequired);
    // Linked to the caller's token, unlike in loadAccount, so one test after the wait covers both
    // the caller's cancellation and the store's end.
    const LinkedToken alive(m_lifetime, token);
    const QUuid revision = m_keeper.revision();
    AccountAuthorizer::AuthorizedOperation<ServiceAccount> operation = [client = *client,
                                                                        token = alive.token()](QString accessToken) {
        return client.account(std::move(accessToken), token);
    };
    QCoro::Task<ServiceAccount> fetched = m_keeper.authorizedRequest(std::move(operation), alive.token());
    const ServiceAccount record = co_await std::move(fetched);
    // The cancellation test stands first, because m_keeper may be read only while the store
    // exists.
    if (alive.isCancelled() || m_keeper.revision() != revision)
        throw CancellationError();
    // Published before the owner is checked, so a record without an owner ID still refreshes the
    // account although this call then fails.
    setAccountInfo(record);
    if (!record.ownerID)
        throw ManagedServiceError(ManagedServiceErrorCase::invalidResponse);
    co_return *record.ownerID;
}

} // namespace scrivla
