/*
 * Keeps the account state the views show in step with the session keeper, which holds the session
 * and the service client. Keeper signals are turned into published fields, while wake,
 * session-return and activation events queue session maintenance. Account refreshes run as
 * cancellable tasks that carry the revision they started under, so a reset makes their late
 * results void. The code runs on the main thread; a coroutine that resumes must first learn
 * whether the store still exists before it touches a field.
 */
#include "AccountStore.h"

#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

// Members are initialised in the header's declaration order, not in the order written here.
// `m_requests` is handed `m_keeper` and `m_privateAI`, so both must stay declared before it.
AccountStore::AccountStore(UserDefaults& defaults, Clock& clock, std::unique_ptr<CredentialStore> credentials,
                           std::optional<ManagedServiceClient> client, AIContentPolicy& contentPolicy,
                           platform::Workspace& workspace, platform::ApplicationActivation& activation,
                           const platform::LanguageRecognizer& languageRecognizer,
                           std::shared_ptr<ReplyEngine> privateEngine,
                           std::shared_ptr<platform::WebAuthentication> webAuthentication, QObject* parent)
    : QObject(parent), m_privateAI(defaults, contentPolicy, clock, std::move(privateEngine)), m_defaults(defaults),
      m_browser(std::move(webAuthentication)), m_clock(clock),
      m_workspace(workspace), m_activation(activation), m_languageRecognizer(languageRecognizer),
      m_keeper(*this, clock, std::move(credentials), std::move(client)),
      m_requests(m_keeper, m_privateAI, m_languageRecognizer,
                 [this](std::optional<ReplyEngineMetadata> diagnostics) { setLastDiagnostics(std::move(diagnostics)); })
{
    // Every run starts with the automatic model, whatever an earlier run
    // chose: the program's value, not the person's.
    m_defaults.setString(modelDefaultsKey, rawValue(DraftingModel::automatic));
    m_defaults.setBool(automaticReplyEngineDefaultsKey, true);
    // The keeper's signals are connected before the restore starts, so a session adopted by the
    // restore reaches the published fields.
    followSessionKeeper();
    restoreAtStartup();
    observeSessionEvents();
}

AccountStore::~AccountStore()
{
    // Cancelled first, so a coroutine of the store that resumes later finds its owner gone and
    // leaves the members alone.
    m_lifetime.cancel();
    // The keeper outlives this body; nothing it does while it goes may reach
    // a store that is half gone.
    m_keeper.disconnect(this);
}

void AccountStore::followSessionKeeper()
{
    // `sessionStatusText` follows the session and its pending save.
    connect(&m_keeper, &AccountSessionKeeper::sessionChanged, this, &AccountStore::changed);
    // An adopted session also ends an earlier demand to sign in again, so the two fields change
    // together.
    connect(&m_keeper, &AccountSessionKeeper::sessionAdopted, this, [this](const ServiceSession& session) {
        setEmail(session.email);
        setRequiresReauthentication(false);
    });
    connect(&m_keeper, &AccountSessionKeeper::reauthenticationRequired, this,
            [this] { setRequiresReauthentication(true); });
    connect(&m_keeper, &AccountSessionKeeper::renewingChanged, this, &AccountStore::setIsRenewingSession);
    // The keychain's status is not shown: the notice says what to do.
    connect(&m_keeper, &AccountSessionKeeper::sessionSaveFailed, this, [this](bool noSecretStore) {
        setNotice(noSecretStore ? platform::noSecretStoreMessage() : pendingSaveNotice);
    });
    // Only the two notices about saving are withdrawn; any other notice, such as "Signed in.",
    // stays when the pending save succeeds.
    connect(&m_keeper, &AccountSessionKeeper::pendingSessionSaved, this, [this] {
        if (m_notice == pendingSaveNotice || m_notice == platform::noSecretStoreMessage())
            setNotice(std::nullopt);
    });
    // Runs without the throttle, so even a request finished five seconds after the last refresh
    // updates the account. It is silent: `connection`, `error` and `notice` are not reset for it.
    connect(&m_keeper, &AccountSessionKeeper::cloudRequestFinished, this, [this] { refreshAccount(false, false); });
}

void AccountStore::observeSessionEvents()
{
    using platform::WorkspaceNotification;
    // Each observer runs the maintenance as a task of its own, after the
    // notification's delivery.
    const auto maintainOn = [this](WorkspaceNotification wanted) {
        return [this, wanted](const platform::WorkspaceEvent& event) {
            if (event.notification == wanted)
                QMetaObject::invokeMethod(this, &AccountStore::maintainSession, Qt::QueuedConnection);
        };
    };
    // This handler and the next both receive every workspace event, and each lets only its own
    // notification through, so one event queues maintenance once at most.
    m_sessionObservers.push_back(connect(&m_workspace, &platform::Workspace::notified, this,
                                         maintainOn(WorkspaceNotification::sessionDidBecomeActive)));
    m_sessionObservers.push_back(
        connect(&m_workspace, &platform::Workspace::notified, this, maintainOn(WorkspaceNotification::didWake)));
    m_sessionObservers.push_back(connect(&m_activation, &platform::ApplicationActivation::didBecomeActive, this, [this] {
        QMetaObject::invokeMethod(this, &AccountStore::maintainSession, Qt::QueuedConnection);
    }));
}

// Only a missing address or a `notConfigured` error means running without the service. Any other
// error from building the client goes on to the caller.
std::optional<ManagedServiceClient> AccountStore::makeServiceClient(const BundleInfo& info,
                                                                    std::shared_ptr<HTTPTransport> transport,
                                                                    AIContentPolicy& contentPolicy, const Clock& clock)
{
    const std::optional<QString> address = info.serviceURL();
    if (!address)
        return std::nullopt;
    try {
        return ManagedServiceClient(*address, std::move(transport), contentPolicy, clock);
    } catch (const ManagedServiceError& error) {
        if (error.code() != ManagedServiceErrorCase::notConfigured)
            throw;
        return std::nullopt;
    }
}

void AccountStore::setModel(DraftingModel value)
{
    assertMainThread();
    // Choosing the current model again neither writes the setting nor emits a signal.
    if (value == m_model)
        return;
    publish(m_model, value);
    m_defaults.setString(modelDefaultsKey, rawValue(value));
    // Emitted last, so a listener that rebuilds an engine finds the new model both in the store
    // and in the defaults.
    Q_EMIT configurationChanged();
}

void AccountStore::refreshAccount(bool interactive, bool onlyIfStale)
{
    assertMainThread();
    if (!m_isSignedIn || m_isRefreshingUsage || !client())
        return;
    // A clock set back makes the interval negative: still too recent.
    if (onlyIfStale && m_usageUpdatedAt
        && m_usageUpdatedAt->msecsTo(m_clock.now())
               < std::chrono::duration_cast<std::chrono::milliseconds>(refreshInterval).count())
        return;
    if (interactive) {
        setConnection(Connection::checking());
        setError(std::nullopt);
        setNotice(std::nullopt);
    }
    // Set before the task starts: a second call made while this refresh runs returns at the guard
    // above instead of starting another.
    setIsRefreshingUsage(true);
    setUsageError(std::nullopt);
    // The lambda only passes its captures on; `loadAccount` takes them by value, so its coroutine
    // owns its copies of the revision and the client.
    m_usageWork.start([this, revision = revision(), client = *client(), interactive](CancellationToken token) {
        return loadAccount(revision, client, interactive, token);
    });
}

void AccountStore::stop()
{
    assertMainThread();
    // The observers go before the work is cancelled, so no later wake or activation event queues
    // new maintenance.
    for (const QMetaObject::Connection& observer : m_sessionObservers)
        disconnect(observer);
    m_sessionObservers.clear();
    cancelPendingWork();
}

void AccountStore::cancelPendingWork()
{
    assertMainThread();
    // Cancelled tasks keep their handles; each finds the new revision and
    // changes nothing.
    m_keeper.cancelPendingWork();
    m_work.cancel();
    // The running flags are lowered here because a cancelled task, seeing the new revision, no
    // longer does it. A flag left up would block later work: `refreshAccount` returns while
    // `m_isRefreshingUsage` is true.
    setIsRestoringSession(false);
    setIsRenewingSession(false);
    m_usageWork.cancel();
    setIsRefreshingUsage(false);
    m_modeSwitch.cancel();
    setIsSwitchingMode(false);
    m_privateAI.stop();
    setAccountInfo(std::nullopt);
    setUsageError(std::nullopt);
    setPrivateAIError(std::nullopt);
    // With no time recorded, the next `onlyIfStale` refresh is not held back by the 30-second
    // throttle.
    setUsageUpdatedAt(std::nullopt);
    setLastDiagnostics(std::nullopt);
    m_browser.cancel();
    Q_EMIT configurationChanged();
}

QCoro::Task<void> AccountStore::checkAIServiceStatus(CancellationToken token)
{
    assertMainThread();
    // Private Mode is answered from the local engine's readiness, without asking the service.
    if (m_privateAI.mode() == AIMode::privateAI) {
        const bool ready = m_privateAI.engine().readiness().isReady();
        setAIServiceStatus(ready ? AIServiceStatus::enabled : AIServiceStatus::disabled);
        setAIServiceCheckedAt(m_clock.now());
        co_return;
    }
    // A second caller returns at once and does not wait for the running check; the result arrives
    // through `changed()`.
    if (m_aiServiceStatus == AIServiceStatus::checking)
        co_return;
    if (!client()) {
        setAIServiceStatus(AIServiceStatus::unavailable);
        co_return;
    }
    setAIServiceStatus(AIServiceStatus::checking);
    const LinkedToken alive(m_lifetime, {});
    // A copy kept in the coroutine, since the keeper's client goes away with the store while the
    // request may still be waiting.
    const ManagedServiceClient service = *client();
    std::optional<AIServiceStatus> outcome;
    bool cancelled = false;
    try {
        auto check = service.generationEnabled(token);
        const bool enabled = co_await std::move(check);
        // An answer that arrives after cancellation is dropped and counts as cancelled.
        token.throwIfCancelled();
        outcome = enabled ? AIServiceStatus::enabled : AIServiceStatus::disabled;
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const std::exception&) {
        outcome = AIServiceStatus::unavailable;
    }
    // The store may have been destroyed during the wait. Until this test the outcome is held in
    // locals only, and no member may be used before it.
    if (alive.ownerGone())
        co_return;
    if (cancelled) {
        // The status must leave `checking` here, or the guard above would turn away every later
        // cloud check. The time of the last completed check stays.
        setAIServiceStatus(AIServiceStatus::unknown);
        co_return;
    }
    setAIServiceStatus(*outcome);
    setAIServiceCheckedAt(m_clock.now());
}

// The first matching case wins. Private Mode comes before the login and usage problems, as these
// concern the service; a usage error in turn hides account details still held.
QString AccountStore::statusLine() const
{
    if (!m_isSignedIn)
        return QStringLiteral("Connect to start drafting");
    if (m_privateAI.mode() == AIMode::privateAI)
        return QStringLiteral("Private Mode · drafting runs on this computer");
    if (m_requiresReauthentication)
        return QStringLiteral("Reconnect your saved login");
    if (m_usageError)
        return QStringLiteral("Connection unavailable · try again");
    if (m_accountInfo) {
        // The address in the account record is preferred, with the session's own as the fallback.
        const std::optional<QString> address = m_accountInfo->email ? m_accountInfo->email : m_email;
        return address ? QStringLiteral("Connected as %1").arg(*address) : QStringLiteral("Connected");
    }
    return m_isRefreshingUsage ? QStringLiteral("Checking your account…") : QStringLiteral("Connected");
}

void AccountStore::prewarmPrivateEngine()
{
    if (m_privateAI.mode() == AIMode::privateAI)
        m_privateAI.engine().prewarm();
}

// `changed()` follows each assignment, even of an equal value, so `onChange` must be cheap and
// repeatable: starting an interactive refresh alone calls it five times. Qt ends the connection
// when `receiver` is destroyed; the returned handle can end it sooner.
QMetaObject::Connection AccountStore::observeChanges(QObject* receiver, std::function<void()> onChange)
{
    return connect(this, &AccountStore::changed, receiver, std::move(onChange));
}

bool AccountStore::needsSignInToDraft() const
{
    return m_requiresReauthentication && m_privateAI.mode() == AIMode::cloud;
}

} // namespace scrivla
