#pragma once
// The one account object of the program, on the main thread: the connection
// and service state the views show, the sign-in gate of drafting, the model
// choice and the account refresh. Every other subsystem reaches the hosted
// service through it. Its session keeper holds the session and authorizes
// the requests; the store publishes what the keeper does.
//
// Every published field has a getter; the store alone sets them, and each
// assignment emits `changed()`. Work the store starts ends with the store
// (its coroutines wait on the store's lifetime token) and drops its result
// when `revision()` changed meanwhile; `stop()` ends all of it.

#include "Scrivla/Account/AccountRequests.h"
#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/Account/AccountSessionKeeper.h"
#include "Scrivla/Account/BrowserSignIn.h"

#include "ScrivlaCore/Model/DraftingModel.h"
#include "ScrivlaCore/Model/PrivateModeAvailability.h"
#include "ScrivlaCore/Model/ReplyEngineMetadata.h"
#include "ScrivlaCore/PrivateAI/PrivateAIController.h"
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Service/ServiceAccount.h"
#include "ScrivlaCore/Service/ServiceSession.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivla::platform {
class ApplicationActivation;
class LanguageRecognizer;
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

class BundleInfo;
class UserDefaults;

class AccountStore final : public QObject, public AccountSource, private AccountSessionKeeper::Account {
    Q_OBJECT

public:
    // The connection state shown on the account page. Two `failed` values are
    // equal only with equal messages.
    class Connection {
    public:
        enum class Kind { failed, signedOut, signingIn, signedIn, checking, verified };

        static Connection failed(QString message) { return {Kind::failed, std::move(message)}; }
        static Connection signedOut() { return {Kind::signedOut, {}}; }
        static Connection signingIn() { return {Kind::signingIn, {}}; }
        static Connection signedIn() { return {Kind::signedIn, {}}; }
        static Connection checking() { return {Kind::checking, {}}; }
        static Connection verified() { return {Kind::verified, {}}; }

        Kind kind() const { return m_kind; }
        // The message of a `failed` connection; empty otherwise.
        const QString& failureMessage() const { return m_message; }

        bool operator==(const Connection&) const = default;

    private:
        Connection(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

        Kind m_kind;
        QString m_message;
    };

    enum class AIServiceStatus { unknown, checking, enabled, disabled, unavailable };

    static constexpr Duration refreshInterval = std::chrono::seconds(30);
    static inline const QString modelDefaultsKey = QStringLiteral("openaiModel");
    static inline const QString automaticReplyEngineDefaultsKey = QStringLiteral("automaticReplyEngine.v1");

    // `credentials` holds the saved login; without `client` the store runs
    // without the service. `workspace` and `activation` tell when the machine
    // wakes, the user session returns and the program becomes active.
    // `languageRecognizer` names the language of a mail translated on this
    // machine. Without `privateEngine`, the controller makes its own on-device
    // engine.
    // `webAuthentication` shows the browser sign-in; without it a sign-in
    // cannot show its page and fails.
    // Construction starts the silent restore of the saved login.
    AccountStore(UserDefaults& defaults, Clock& clock, std::unique_ptr<CredentialStore> credentials,
                 std::optional<ManagedServiceClient> client, AIContentPolicy& contentPolicy,
                 platform::Workspace& workspace, platform::ApplicationActivation& activation,
                 const platform::LanguageRecognizer& languageRecognizer,
                 std::shared_ptr<ReplyEngine> privateEngine = nullptr,
                 std::shared_ptr<platform::WebAuthentication> webAuthentication = nullptr, QObject* parent = nullptr);
    ~AccountStore() override;

    // The service client for the address in `info`, or none when it holds no
    // usable address.
    static std::optional<ManagedServiceClient> makeServiceClient(const BundleInfo& info,
                                                                 std::shared_ptr<HTTPTransport> transport,
                                                                 AIContentPolicy& contentPolicy, const Clock& clock);

    // Published fields.
    bool canRestoreSession() const override { return m_canRestoreSession; }
    bool isRestoringSession() const override { return m_isRestoringSession; }
    bool isSignedIn() const override { return m_isSignedIn; }
    // The host's language recognizer the store was built with.
    const platform::LanguageRecognizer& languageRecognizer() const { return m_languageRecognizer; }
    bool requiresReauthentication() const override { return m_requiresReauthentication; }
    bool isRenewingSession() const override { return m_isRenewingSession; }
    const std::optional<QString>& email() const { return m_email; }
    const Connection& connection() const { return m_connection; }
    const std::optional<QString>& notice() const { return m_notice; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& privateAIError() const { return m_privateAIError; }
    const std::optional<ServiceAccount>& accountInfo() const { return m_accountInfo; }
    bool isRefreshingUsage() const { return m_isRefreshingUsage; }
    const std::optional<QString>& usageError() const override { return m_usageError; }
    const std::optional<QDateTime>& usageUpdatedAt() const override { return m_usageUpdatedAt; }
    const std::optional<ReplyEngineMetadata>& lastDiagnostics() const { return m_lastDiagnostics; }
    AIServiceStatus aiServiceStatus() const { return m_aiServiceStatus; }
    const std::optional<QDateTime>& aiServiceCheckedAt() const { return m_aiServiceCheckedAt; }
    DraftingModel model() const { return m_model; }
    // A different choice is written under "openaiModel" and
    // announced with `configurationChanged`; the same choice changes nothing.
    void setModel(DraftingModel value);
    bool isSigningOut() const override { return m_isSigningOut; }
    // From `usePrivateMode` until its switch has finished or pending work
    // was dropped.
    bool isSwitchingMode() const { return m_isSwitchingMode; }

    PrivateAIController& privateAI() { return m_privateAI; }
    const PrivateAIController& privateAI() const { return m_privateAI; }
    // The session, the saved login, token renewal and authorized requests.
    AccountSessionKeeper& sessionKeeper() { return m_keeper; }
    const AccountSessionKeeper& sessionKeeper() const { return m_keeper; }
    const std::optional<ManagedServiceClient>& client() const { return m_keeper.client(); }
    // Renewed whenever pending work is cancelled; work that read another
    // revision drops its result.
    QUuid revision() const { return m_keeper.revision(); }
    bool startupRestoreFinished() const { return m_startupRestoreFinished; }

    // Starts an account refresh unless signed out, one runs already, there is
    // no client, or (with `onlyIfStale`) the last one succeeded less than
    // `refreshInterval` ago. `interactive` shows the outcome in `connection`.
    void refreshAccount(bool interactive, bool onlyIfStale);
    // The store's last operation: stops following the session notifications
    // and cancels all pending work.
    void stop();
    // Brings `aiServiceStatus` up to date; never fails. Cancelling `token`
    // ends a cloud check at `unknown`.
    QCoro::Task<void> checkAIServiceStatus(CancellationToken token = {});

    // The status line of the menu-bar popover.
    QString statusLine() const;
    // True while drafting must wait for a new sign-in.
    bool needsSignInToDraft() const override;
    AIMode aiMode() const override { return m_privateAI.mode(); }
    void prewarmPrivateEngine() override;
    QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) override;

    static inline const QString unlockSavedLoginMessage
        = QStringLiteral("Unlock your saved login below, or sign in again. Mail scanning remains available.");
    // Shown while the keeper's silent save of a renewed session fails.
    static inline const QString pendingSaveNotice = QStringLiteral(
        "Your login is active. Unlock your keyring so Scrivla can save the renewed session before you quit.");
    // How long the silent start-up read may take before the unlock is offered.
    static constexpr Duration startupRestoreFallback = std::chrono::seconds(5);

    // Reads the saved login without any prompt and signs in with it when it
    // belongs to the current service; offers the unlock when it cannot be
    // read, also when the read takes longer than `startupRestoreFallback`.
    void restoreAtStartup();
    // A secret store has started: a saved login that could not be read for
    // want of one is read now, and a session waiting to be saved is saved.
    void secretStoreAppeared();
    // On wake, return to the user session and activation: retries a pending
    // save, retries a silent restore that could not read the saved login, or
    // refreshes the account of the session in use.
    void maintainSession();

    // The feature requests (see `AccountRequests`), run with the session
    // keeper as their authorizer.
    QCoro::Task<QList<DraftSuggestion>> generateCloudReplies(DraftInput input, QUuid requestID,
                                                             ReplyEngine::ProgressCallback progress,
                                                             CancellationToken token = {});
    QCoro::Task<PreDraftQueueResponse> enqueuePreDrafts(QList<PreDraftQueueJob> jobs, qint64 dailyLimit,
                                                        CancellationToken token = {});
    QCoro::Task<QString> translateOnDevice(QString text, QString language, CancellationToken token = {});
    static QString onDeviceTranslationDirections(const QString& language)
    {
        return AccountRequests::onDeviceTranslationDirections(language);
    }
    QCoro::Task<EngineModelUsage> refreshModelUsage(CancellationToken token = {});
    QCoro::Task<TranslatedEmail> translate(DraftInput input, TranslationMode mode, QString targetLanguage,
                                           QString replyLanguage, QUuid requestID, CancellationToken token = {});
    QCoro::Task<ResearchReply> research(DraftInput input, QString query, QUuid requestID, bool privateConsent,
                                        CancellationToken token = {});
    QCoro::Task<QByteArray> fetchDiagnostics(CancellationToken token = {});
    // The owner key of the signed-in account for its pre-draft state. In the
    // cloud: needs a client (`notConfigured`) and a sign-in
    // (`signInRequired`), fetches the account and publishes it; Private Mode
    // answers from the account information already held. `invalidResponse`
    // without an owner id.
    QCoro::Task<QString> preDraftOwner(CancellationToken token = {});
    // Drops all running account work at once: renews `revision`, cancels
    // every task (the keeper's too) and clears the transient account fields.
    // The session, the sign-in state, the messages and the saved login stay.
    void cancelPendingWork();
    // The keychain line of the account page.
    QString sessionStatusText() const;

    // The AI mode. Only the user's choice changes it, and only these two do.
    // Already in Private Mode: asks the engine to prewarm. Otherwise, signed
    // in with a client and no switch running, switches to Private Mode as
    // its own main-thread task, announces the new configuration and
    // prewarms. Nothing otherwise.
    void usePrivateMode();
    // Back to the cloud: ends the switch task and the engine's work, then
    // switches, announces the new configuration and refreshes the account
    // without the throttle.
    void useCloudAI();
    // Private Mode as the settings show it for a readiness.
    PrivateModeAvailability privateModeAvailability(const LocalModelReadiness& readiness) const;

    // The user's own account operations. Each drops all other pending work
    // first and reports its outcome in the published fields.
    static inline const QString signedInNotice = QStringLiteral("Signed in.");
    static inline const QString accountConnectedNotice = QStringLiteral("Account connected.");
    static inline const QString savedLoginRestoredNotice = QStringLiteral("Your saved login is restored.");
    static inline const QString savedLoginLockedMessage
        = QStringLiteral("The saved login couldn’t be unlocked. Try again, or sign in.");
    static inline const QString signedOutNotice = QStringLiteral("Signed out on this computer.");
    // Signs in through the browser with PKCE and saves the session (the
    // keychain may prompt). Nothing while a sign-in or sign-out runs.
    void signIn();
    // Abandons a running sign-in: back to signed in or signed out, at once.
    void cancelSignIn();
    // Unlocks the saved login, allowing the keychain's prompt. Nothing while
    // a restore or sign-out runs.
    void restoreSavedLogin();
    // Deletes the saved login and forgets the session.
    void signOut();

Q_SIGNALS:
    void changed();
    // The model was chosen, or the store was reset: what the drafting engines
    // are made from changed.
    void configurationChanged();
    // A refreshed account record was applied, or the AI mode changed.
    void accountRecordChanged();

private:
    friend class AccountStoreTestAccess;

    template <typename T>
    void publish(T& field, T value)
    {
        assertMainThread();
        field = std::move(value);
        Q_EMIT changed();
    }

    // The published fields are set by the store's own work only; tests
    // reach them through `AccountStoreTestAccess`.
    void setCanRestoreSession(bool value) { publish(m_canRestoreSession, value); }
    void setIsRestoringSession(bool value) { publish(m_isRestoringSession, value); }
    void setIsSignedIn(bool value) { publish(m_isSignedIn, value); }
    void setRequiresReauthentication(bool value) { publish(m_requiresReauthentication, value); }
    void setIsRenewingSession(bool value) { publish(m_isRenewingSession, value); }
    void setEmail(std::optional<QString> value) { publish(m_email, std::move(value)); }
    void setConnection(Connection value) { publish(m_connection, std::move(value)); }
    void setNotice(std::optional<QString> value) { publish(m_notice, std::move(value)); }
    void setError(std::optional<QString> value) { publish(m_error, std::move(value)); }
    void setPrivateAIError(std::optional<QString> value) { publish(m_privateAIError, std::move(value)); }
    void setAccountInfo(std::optional<ServiceAccount> value) { publish(m_accountInfo, std::move(value)); }
    void setIsRefreshingUsage(bool value) { publish(m_isRefreshingUsage, value); }
    void setUsageError(std::optional<QString> value) { publish(m_usageError, std::move(value)); }
    void setUsageUpdatedAt(std::optional<QDateTime> value) { publish(m_usageUpdatedAt, std::move(value)); }
    void setLastDiagnostics(std::optional<ReplyEngineMetadata> value) { publish(m_lastDiagnostics, std::move(value)); }
    void setAIServiceStatus(AIServiceStatus value) { publish(m_aiServiceStatus, value); }
    void setAIServiceCheckedAt(std::optional<QDateTime> value) { publish(m_aiServiceCheckedAt, std::move(value)); }
    void setIsSigningOut(bool value) { publish(m_isSigningOut, value); }
    void setIsSwitchingMode(bool value) { publish(m_isSwitchingMode, value); }

    // Publishes what the session keeper does.
    void followSessionKeeper();
    void observeSessionEvents();
    // The store's coroutines wait on `LinkedToken(m_lifetime, …)` and touch
    // nothing once it says the store is gone.
    QCoro::Task<void> runStartupRestore(QUuid revision, CancellationToken token);
    QCoro::Task<void> runStartupRestoreFallback(QUuid revision);
    // The restore's saved login turned out unusable (none, undecodable, for
    // another service, or no client to use it with).
    void restoreFoundNoUsableLogin();
    void finishStartupRestore(QUuid revision);

    QCoro::Task<void> signInWithBrowser(ManagedServiceClient client, QUuid revision, CancellationToken token);
    QCoro::Task<void> saveSignedInSession(ServiceSession session, QUuid revision, CancellationToken token);
    QCoro::Task<void> runSavedLoginRestore(QUuid revision, CancellationToken token);
    QCoro::Task<void> runSignOut();
    QCoro::Task<void> switchToPrivateMode(QUuid revision);
    QCoro::Task<void> switchToCloud();
    // Where a sign-in that ended without a result leaves the connection.
    Connection connectionWithoutSignIn() const;
    // Signs in with a session read from the saved login.
    void useRestoredSession(const ServiceSession& session);

    QCoro::Task<void> loadAccount(QUuid revision, ManagedServiceClient client, bool interactive,
                                  CancellationToken token);

    bool m_canRestoreSession = false;
    bool m_isRestoringSession = false;
    bool m_isSignedIn = false;
    bool m_requiresReauthentication = false;
    bool m_isRenewingSession = false;
    std::optional<QString> m_email;
    Connection m_connection = Connection::signedOut();
    std::optional<QString> m_notice;
    std::optional<QString> m_error;
    std::optional<QString> m_privateAIError;
    std::optional<ServiceAccount> m_accountInfo;
    bool m_isRefreshingUsage = false;
    std::optional<QString> m_usageError;
    std::optional<QDateTime> m_usageUpdatedAt;
    std::optional<ReplyEngineMetadata> m_lastDiagnostics;
    AIServiceStatus m_aiServiceStatus = AIServiceStatus::unknown;
    std::optional<QDateTime> m_aiServiceCheckedAt;
    DraftingModel m_model = DraftingModel::automatic;

    PrivateAIController m_privateAI;
    UserDefaults& m_defaults;
    BrowserSignIn m_browser;
    Clock& m_clock;
    platform::Workspace& m_workspace;
    platform::ApplicationActivation& m_activation;
    const platform::LanguageRecognizer& m_languageRecognizer;
    std::vector<QMetaObject::Connection> m_sessionObservers;
    TaskHandle m_work;
    TaskHandle m_usageWork;
    bool m_startupRestoreFinished = false;
    bool m_isSigningOut = false;
    bool m_isSwitchingMode = false;
    // The one switch of the AI mode.
    TaskHandle m_modeSwitch;
    // The start-up fallback offered the unlock during the restore in progress.
    bool m_restoreFallbackFired = false;
    // Cancelled when the store goes, so its unkept waits end with it.
    CancellationToken m_lifetime;
    AccountSessionKeeper m_keeper;
    // Last, so it goes first and its requests end before their authorizer.
    AccountRequests m_requests;
};

} // namespace scrivla
