#pragma once
// The account's session and what keeps it usable: the session in use, the
// saved login in the keychain, a renewed session whose save is still pending
// (and its retry), the one token renewal every request shares, and the runner
// that hands each request a valid access token. It is the authorizer of the
// feature requests.
//
// Main thread. The account store owns it and publishes what it does: the
// keeper asks the store about the sign-in through `Account` and tells it of
// its events through its signals. Work it starts ends with it (its coroutines
// wait on its lifetime token) and drops its result when `revision()` changed
// meanwhile.

#include "Scrivla/Account/AccountAuthorizer.h"
#include "Scrivla/Account/CredentialVault.h"
#include "Scrivla/Account/KeychainCredentialStore.h"

#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Service/ServiceSession.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/JsonFwd.h"
#include "ScrivlaCore/Support/SharedTask.h"
#include "ScrivlaCore/Support/Task.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace scrivla {

class AccountSessionKeeper final : public QObject, public AccountAuthorizer {
    Q_OBJECT

public:
    // What the keeper reads of the account whose session it keeps.
    class Account {
    public:
        virtual bool isSignedIn() const = 0;
        virtual bool isSigningOut() const = 0;
        virtual bool requiresReauthentication() const = 0;

    protected:
        ~Account() = default;
    };

    // The saved login: the keychain item's text is this record as JSON.
    struct StoredSession {
        // The service client's base address when the login was saved.
        QString origin;
        ServiceSession session;

        bool operator==(const StoredSession&) const = default;
        // Both members required; other members are ignored.
        json::Json toJson() const;
        static StoredSession fromJson(const json::Json& value);
    };

    // A token is handed out only while it stays valid for more than this.
    static constexpr Duration renewalMargin = std::chrono::seconds(45);

    // `account` outlives the keeper. `credentials` holds the saved login;
    // without `client` no session can be used.
    AccountSessionKeeper(const Account& account, Clock& clock, std::unique_ptr<CredentialStore> credentials,
                         std::optional<ManagedServiceClient> client, QObject* parent = nullptr);
    ~AccountSessionKeeper() override;

    // As the authorizer.
    const std::optional<ManagedServiceClient>& client() const override { return m_client; }
    bool isSignedIn() const override { return m_account.isSignedIn(); }
    QUuid revision() const override { return m_revision; }
    QCoro::Task<void> authorizedRun(AuthorizedOperation<void> operation, CancellationToken token) override;
    void cloudRequestEnded() override;

    const std::optional<ServiceSession>& session() const { return m_session; }
    // The session most recently adopted whose keychain save has not succeeded.
    const std::optional<ServiceSession>& pendingSessionSave() const { return m_pendingSessionSave; }
    // The saved login's keychain item.
    CredentialVault& vault() { return m_vault; }

    // Saves `session` as the login, under the client's base address; with
    // `allowInteraction` the keychain may prompt. Needs a client.
    QFuture<void> saveLogin(const ServiceSession& session, bool allowInteraction);
    // The record of a saved login's text, when it decodes and a client of
    // the service it was saved for is at hand; the text is left as it is.
    std::optional<StoredSession> usableSavedLogin(const QString& text) const;

    // Uses `session`, already saved, from now on.
    void useSession(const ServiceSession& session);
    // Forgets the session and any save still pending.
    void forgetSession();
    // Makes `session` the session in use and saves it without a prompt. A
    // failed save keeps it pending (`sessionSaveFailed`) without failing; a
    // changed revision or a missing client fails with CancellationError.
    QCoro::Task<void> adoptSession(ServiceSession session, QUuid revision);
    // Saves the pending session once more, unless a retry runs already.
    void retryPendingSave();

    // An access token to send: the session's own while it is valid beyond
    // the margin and not `rejecting`, else one from the shared renewal. Fails
    // with notConfigured, signInRequired, the renewal's failure or
    // CancellationError.
    QCoro::Task<QString> validAccessToken(std::optional<QString> rejecting, CancellationToken token = {});

    // Drops the work begun so far: renews `revision`, ends the renewal for
    // all its waiters and forgets a pending save with its retry. The session
    // itself stays.
    void cancelPendingWork();

Q_SIGNALS:
    // The session in use or the pending save changed.
    void sessionChanged();
    // `session` was adopted: it is in use and needs no new sign-in.
    void sessionAdopted(const ServiceSession& session);
    // The service refused the session for good: only a new sign-in helps.
    void reauthenticationRequired();
    void renewingChanged(bool renewing);
    // The silent save of an adopted session failed; it stays pending.
    // `noSecretStore`: no secret store runs, so unlocking cannot help.
    void sessionSaveFailed(bool noSecretStore);
    // The pending session is saved; none is pending any more.
    void pendingSessionSaved();
    // A cloud request ended, whatever its outcome.
    void cloudRequestFinished();

private:
    void setSession(std::optional<ServiceSession> value);
    void setPendingSessionSave(std::optional<ServiceSession> value);
    // Signing out, or the session needs a new sign-in: no token goes out.
    bool sessionBarred() const { return m_account.isSigningOut() || m_account.requiresReauthentication(); }

    // The keeper's coroutines wait on `LinkedToken(m_lifetime, …)` and touch
    // nothing once it says the keeper is gone.
    QCoro::Task<void> runSaveRetry(ServiceSession session, QUuid revision);
    QCoro::Task<QString> accessTokenFor(std::optional<QString> rejecting, CancellationToken token);
    QCoro::Task<ServiceSession> renewSession(ManagedServiceClient client, QString refreshToken, QUuid revision,
                                             ServiceSession current, CancellationToken token);
    void finishRenewal(QUuid id);

    const Account& m_account;
    Clock& m_clock;
    CredentialVault m_vault;
    std::optional<ManagedServiceClient> m_client;
    std::optional<ServiceSession> m_session;
    std::optional<ServiceSession> m_pendingSessionSave;
    // At most one retry of a pending save; absent when none runs.
    std::optional<TaskHandle> m_saveRetry;
    std::optional<QUuid> m_renewalID;
    // The one renewal in flight, awaited by every caller that needs a token.
    std::unique_ptr<SharedTask<ServiceSession>> m_renewal;
    QUuid m_revision = QUuid::createUuid();
    // Cancelled when the keeper goes, so its unkept waits end with it.
    CancellationToken m_lifetime;
};

} // namespace scrivla
