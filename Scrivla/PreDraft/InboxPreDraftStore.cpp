/*
 * Runs the inbox pre-draft automation: a loop ticks, and a tick that passes its conditions starts
 * one work operation. `m_busy` keeps a second operation from starting, and the id in `m_operation`
 * tells the current one from one that was interrupted. State is loaded by `loadState`, published
 * in `m_saved` and written by `persist` within an operation or by `saveInBackground` outside one.
 * Changes of account or writing context, going to sleep and losing a needed network go through
 * `interruptWork` before anything else is touched.
 */
#include "InboxPreDraftStore.h"

#include "PreDraftWorkCycle.h"

#include "Platform/NetworkPath/NetworkPath.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Drafting/DocumentLibrarySource.h"
#include "Scrivla/Drafting/StyleLearningSource.h"
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/PreDraft/PreDraftSelection.h"
#include "ScrivlaCore/PrivateAI/LocalAIResources.h"
#include "ScrivlaCore/PrivateAI/LocalFoundationModelReplyEngine.h"
#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Log.h"

namespace scrivla {

namespace {

const Log log("PreDraft");

// The filter for `invalidateReplies` where the whole set has to go.
bool everyReply(const InboxPreDraft&)
{
    return true;
}

} // namespace

QString InboxPreDraftStore::standardDirectory()
{
    return AppPaths::applicationSupport() + QStringLiteral("/InboxPreDrafts");
}

// A valid date earlier than any real clock reading. Stored in `m_nextCheck` or `m_retryAfter` it
// makes the comparison with the current time false, so that wait is over.
QDateTime InboxPreDraftStore::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// The environment may bring its own context preparation; without one the store's `m_preparer` does
// the work. `m_localResources` is built when the environment has resources, and
// `permitsBackgroundWork` needs both.
InboxPreDraftStore::InboxPreDraftStore(Environment environment, QObject* parent)
    : InboxPreDraftSource(parent), m_ai(environment.ai), m_documents(environment.documents),
      m_learning(environment.learning), m_preferences(environment.preferences), m_clock(environment.clock),
      m_workspace(environment.workspace), m_languageRecognizer(environment.languageRecognizer),
      m_sentenceTokenizer(environment.sentenceTokenizer), m_network(environment.network),
      m_notifications(environment.notifications), m_pasteboard(std::move(environment.pasteboard)),
      m_resources(environment.resources), m_timeSavings(environment.timeSavings),
      m_recentActivity(environment.recentActivity), m_zone(environment.zone),
      m_reader(environment.scripting, environment.workspace, environment.clock),
      m_preparer(environment.languageRecognizer),
      m_prepareContext(environment.contextPreparation
                           ? std::move(environment.contextPreparation)
                           : ContextPreparation([this](ReplyContextPreparer::Request request, CancellationToken token) {
                                 return m_preparer.prepare(std::move(request), std::move(token));
                             })),
      m_localResources(environment.resources ? std::make_unique<LocalAIResources>(*environment.resources) : nullptr),
      m_repository(environment.directory, environment.keys), m_optIn(environment.defaults),
      m_secretStores(environment.keys),
      m_workCycle([this](Operation operation) { return runWorkCycle(std::move(operation)); })
{
    assertMainThread();
    // Work that failed for want of the key, or of a secret store, runs again
    // once it is there, not after the retry wait.
    m_secretStores.follow(
        this,
        [this] {
            // The flag is read and reset in one step, so one failure for want of the key leads to
            // one early retry.
            if (std::exchange(m_waitingForKey, false))
                retryWorkNow();
        },
        [this] { loadAgainWithSecretStore(); });
}

// Ends both waits. Outside the time between `start` and `stop` the dates are reset but no tick
// runs, so no work begins.
void InboxPreDraftStore::retryWorkNow()
{
    m_nextCheck = distantPast();
    m_retryAfter = distantPast();
    if (m_looping)
        tick();
}

void InboxPreDraftStore::loadAgainWithSecretStore()
{
    assertMainThread();
    // Goes on when a load failed for want of a secret store, nothing is running and a store has
    // appeared since. A call that comes while busy is not lost: `setBusy(false)` passes this
    // method on to be tried again.
    if (!m_waitingForSecretStore || m_busy || !m_secretStores.appearedSinceLoad())
        return;
    m_waitingForSecretStore = false;
    // Published: the pane offers its unlock again.
    Q_EMIT changed();
    retryWorkNow();
}

void InboxPreDraftStore::setBusy(bool value)
{
    // Published before the retry is offered, because `loadAgainWithSecretStore` turns back while
    // `m_busy` is set.
    publish(m_busy, value);
    if (!value)
        m_secretStores.retryWhenFree(this, m_waitingForSecretStore, &InboxPreDraftStore::loadAgainWithSecretStore);
}

InboxPreDraftStore::~InboxPreDraftStore()
{
    // Comes first so that coroutines still suspended learn from their linked token that the store
    // is gone before they touch a member.
    m_lifetime.cancel();
    for (const QMetaObject::Connection& observer : m_observers)
        disconnect(observer);
}

QDateTime InboxPreDraftStore::now() const
{
    return m_clock.now();
}

bool InboxPreDraftStore::privateMode() const
{
    return m_ai.aiMode() == AIMode::privateAI;
}

bool InboxPreDraftStore::signedIn() const
{
    return m_ai.isSignedIn();
}

std::optional<QString> InboxPreDraftStore::ownerID() const
{
    const std::optional<ServiceAccount>& info = m_ai.accountInfo();
    // None both without account information and when the account carries no owner id.
    return info ? info->ownerID : std::nullopt;
}

bool InboxPreDraftStore::mailRunning() const
{
    return !m_workspace.runningApplications(mailBundleIdentifier).empty();
}

bool InboxPreDraftStore::permitsBackgroundWork() const
{
    // With no resource readings there is nothing to hold the work back, so it is permitted.
    if (!m_resources || !m_localResources)
        return true;
    return LocalFoundationModelReplyEngine::permitsBackgroundWork(*m_localResources, *m_resources);
}

// Lifecycle.

void InboxPreDraftStore::start()
{
    assertMainThread();
    if (m_looping)
        return;
    m_looping = true;
    m_stopping = false;
    if (m_network) {
        m_observers.push_back(connect(m_network, &platform::NetworkPath::changed, this,
                                      [this](bool online) { networkDidChange(online); }));
        // The path reports only changes: what it already knows counts as the
        // first one. Online needs no tick of its own, the loop ticks at once.
        if (const std::optional<bool> known = m_network->online(); known == false)
            networkDidChange(false);
        else
            m_online = known;
    }
    m_observers.push_back(
        connect(&m_workspace, &platform::Workspace::notified, this, [this](const platform::WorkspaceEvent& event) {
            using platform::WorkspaceNotification;
            switch (event.notification) {
            case WorkspaceNotification::willSleep:
            case WorkspaceNotification::sessionDidResignActive:
                workspaceDidChange(false);
                break;
            case WorkspaceNotification::didWake:
            case WorkspaceNotification::sessionDidBecomeActive:
                workspaceDidChange(true);
                break;
            default:
                break;
            }
        }));
    // Started last, because its ticks read `m_online`, which is set above.
    m_loop.start([this](CancellationToken token) { return runLoop(token); });
}

void InboxPreDraftStore::stop()
{
    assertMainThread();
    // Set before the rest, so that an account or context change arriving during shutdown neither
    // revokes the opt-in in `accountDidChange` nor clears the replies in `contextDidChange`.
    m_stopping = true;
    m_looping = false;
    m_loop.cancel();
    // Has to run before `saveSettingsAtQuit`: it moves a settings change that was cut short into
    // `m_saved` and sets `m_settingsUnsaved`, which the final save looks at.
    interruptWork();
    for (const QMetaObject::Connection& observer : m_observers)
        disconnect(observer);
    m_observers.clear();
    m_secretStores.close();
    saveSettingsAtQuit();
}

void InboxPreDraftStore::saveSettingsAtQuit()
{
    if (!m_settingsUnsaved || !m_saved)
        return;
    // The write is sealed on workers; the program must not end before it
    // lands, nor hang when it cannot. The person's input waits meanwhile.
    QEventLoop waiting;
    // The event loop lives on this stack frame. The guarded pointer turns null once it is gone, so
    // a write that ends after the time limit does not call into it.
    m_quitSave.start([this, state = *m_saved, waiting = QPointer(&waiting)](CancellationToken token) {
        return writeAtQuit(state, waiting, std::move(token));
    });
    // A write that ended without suspending has already called `quit()`, before the loop was
    // entered. Entering it then would block until the deadline.
    if (m_quitSave.isRunning()) {
        const Clock::TimerId deadline = m_clock.startTimer(quitSaveLimit, [&waiting] { waiting.quit(); });
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
        // The timer's callback holds a reference to the local event loop and must not fire after
        // this function returns.
        m_clock.cancelTimer(deadline);
    }
    if (m_settingsUnsaved)
        log.warning(QStringLiteral("A pre-draft settings change could not be saved before quitting."));
}

QCoro::Task<void> InboxPreDraftStore::writeAtQuit(InboxPreDraftState state, QPointer<QEventLoop> waiting,
                                                   CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    try {
        auto save = m_repository.save(std::move(state), alive);
        co_await std::move(save);
        // Cleared after a successful write alone, so a failure leaves the flag set for the caller
        // to log. The store may have gone during the wait, so that is asked before the member is
        // touched.
        if (!alive.ownerGone())
            m_settingsUnsaved = false;
    } catch (const std::exception&) {
        // Told by the waiting stop.
    }
    if (waiting)
        waiting->quit();
}

// Ticks first and waits afterwards, so the first check needs no delay. The linked token ends the
// loop both on `stop` and on destruction, and it is tested after each wait before `tick` is called
// again.
QCoro::Task<void> InboxPreDraftStore::runLoop(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    while (!alive.isCancelled()) {
        tick();
        auto wait = sleepFor(m_clock, tickInterval, alive.token());
        co_await std::move(wait);
    }
}

// Passes a fixed row of conditions; the first that fails ends the tick, and a later tick asks
// again from the top. A tick starts at most one operation, so housekeeping and unsaved settings
// push the inbox check to a later one.
void InboxPreDraftStore::tick()
{
    assertMainThread();
    // 1. The loaded state still belongs to this account and session.
    if (m_saved) {
        const std::optional<QString> owner = ownerID();
        // A changed session revision counts as much as a changed owner: the loaded state is
        // dropped even if the same owner is signed in.
        if (!signedIn() || !owner || *owner != m_saved->ownerID || !m_session || *m_session != m_ai.revision()) {
            refreshOwner();
            return;
        }
    }
    // Asked before the busy test, so the status can change while an operation runs. That operation
    // is not interrupted here.
    if (privateMode() && !permitsBackgroundWork()) {
        setStatus(QStringLiteral("Local Pre-Drafts paused to save power or memory"));
        return;
    }
    if (m_busy || m_editingReply || !m_awake)
        return;
    // Blocks on a path known to be offline. An unknown path, with `m_online` empty, lets the work
    // go on, and Private Mode does not depend on the network.
    if (!privateMode() && m_online == false)
        return;
    if (m_isPaused && m_isPaused())
        return;
    if ((m_learning && m_learning->isBusy()) || (m_documents && m_documents->isBusy()))
        return;
    if (!signedIn())
        return;
    // 11. Housekeeping first, as an operation of its own.
    if (m_saved) {
        InboxPreDraftState pruned = *m_saved;
        pruned.prune(now());
        // Pruning is tried on a copy and compared, so a tick with nothing to drop does not start
        // an operation and a write.
        if (!(pruned == *m_saved)) {
            startWorkCycle([this, pruned](Operation operation) { return storeState(pruned, operation); });
            return;
        }
    }
    const QDateTime current = now();
    // A settings change an interruption cut short is saved before anything else.
    if (m_settingsUnsaved && m_saved && current >= m_retryAfter) {
        // Noted as pending so that `interruptWork` can recover the change if this save is cut
        // short as well.
        m_pendingSettings = *m_saved;
        startWorkCycle([this, state = *m_saved](Operation operation) { return saveSettings(state, operation); });
        return;
    }
    // Two separate waits: `m_nextCheck` carries the regular interval and `m_retryAfter` the pause
    // after a failure. Both must be over.
    if (current < m_retryAfter || current < m_nextCheck)
        return;
    // A loaded state that is switched off ends the tick. With nothing loaded yet the tick goes on,
    // and default settings supply the hours and the interval.
    if (m_saved && !m_saved->enabled)
        return;
    const PreDraftAutomationSettings settings = m_saved ? m_saved->automation() : PreDraftAutomationSettings{};
    if (!settings.withinHours(current, m_zone)) {
        setStatus(QStringLiteral("Outside operating hours"));
        return;
    }
    if (!mailRunning()) {
        setConnection(QStringLiteral("Mail is closed"));
        setStatus(QStringLiteral("Waiting for Apple Mail"));
        return;
    }
    // Set before the cycle starts, so the interval counts from its beginning. With 15 minutes, a
    // check begun at 10:00 makes the next one due at 10:15, even if it runs until 10:04.
    m_nextCheck = now().addSecs(settings.intervalMinutes * 60);
    startWorkCycle(m_workCycle);
}

QCoro::Task<void> InboxPreDraftStore::runWorkCycle(Operation operation)
{
    // The cycle is a local of this coroutine and so stays alive in its frame until its run has
    // ended.
    PreDraftWorkCycle cycle(*this, std::move(operation));
    auto run = cycle.run();
    co_await std::move(run);
}

// Asked for one message while a cycle is under way. Hours, accounts and the limit come from the
// cycle's own `state`, but the on switch is read from `m_saved`, so turning the automation off
// takes effect in the middle of a cycle.
bool InboxPreDraftStore::canContinueWork(const InboxEnvelope& envelope, const InboxPreDraftState& state) const
{
    assertMainThread();
    if (!state.automation().withinHours(now(), m_zone))
        return false;
    if (!m_saved || !m_saved->enabled || !state.accountIDs.contains(envelope.accountID))
        return false;
    if (m_online == false && !privateMode())
        return false;
    if ((m_isPaused && m_isPaused()) || !m_awake)
        return false;
    // The published count and the cycle's own may differ, so the higher one is used, and pending
    // replies count as spent. With counts of 7 and 8, one pending and a limit of 10, 8 + 1 is
    // below 10 and work goes on; with two pending it stops.
    const qint64 successful = std::max(successfulToday().value_or(0), state.successful.value_or(0));
    const std::optional<PreDraftUsage> usage = todayUsage();
    return successful + (usage ? usage->pending : 0) < state.dailyLimit;
}

void InboxPreDraftStore::refreshOwner()
{
    assertMainThread();
    if (!m_saved)
        return;
    const std::optional<QString> owner = ownerID();
    if (signedIn() && owner && *owner == m_saved->ownerID && m_session && *m_session == m_ai.revision())
        return;
    // Copied before `accountDidChange` empties `m_saved`. The copy is handed over for saving last,
    // so the old owner's stored state ends up switched off.
    InboxPreDraftState off = *m_saved;
    off.enabled = false;
    m_optIn.revoke(off.ownerID);
    accountDidChange();
    saveInBackground(std::move(off));
}

// Drops what belongs to the loaded owner and session. The opt-in is revoked here when the account
// is really gone, not while the store is stopping, so quitting leaves the automation's permission
// as it was.
void InboxPreDraftStore::accountDidChange()
{
    assertMainThread();
    if (!m_stopping && (!signedIn() || !m_ai.accountInfo()) && m_saved)
        m_optIn.revoke(m_saved->ownerID);
    interruptWork();
    // `interruptWork` may just have marked a settings change as unsaved. It belongs to the old
    // owner and must not be written under the next one.
    m_pendingSettings.reset();
    m_settingsUnsaved = false;
    m_session.reset();
    m_saved.reset();
    m_accounts.clear();
    m_serviceUsage.reset();
    m_error.reset();
    m_accountErrors.clear();
    m_connection = notChecked;
    Q_EMIT changed();
}

// Clears replies and queue together, since both rest on the old writing context. Storing the
// revision records that this was done: `loadState` clears again when the stored revision differs
// from the current one.
void InboxPreDraftStore::invalidateAll(InboxPreDraftState& state, const QString& revision) const
{
    state.invalidateReplies(everyReply, PreDraftOutcome::sourceChanged, now());
    state.queued = QList<InboxQueuedMessage>{};
    state.contextRevision = revision;
}

void InboxPreDraftStore::contextDidChange()
{
    assertMainThread();
    // Quitting is no change of context: the replies stay for the next run.
    if (m_stopping)
        return;
    interruptWork();
    // Renewed even when nothing is loaded. The stored state then carries an older revision, and
    // the next `loadState` clears its replies.
    const QString revision = m_optIn.invalidateContext();
    if (m_saved) {
        InboxPreDraftState copy = *m_saved;
        invalidateAll(copy, revision);
        // Published before the write, so the old suggestions leave the view at once.
        setSaved(copy);
        saveInBackground(std::move(copy));
    }
    setStatus(m_saved && m_saved->enabled ? QStringLiteral("Writing context changed · old suggestions cleared")
                                          : QStringLiteral("Paused"));
}

// Coming online ends both waits, because an earlier failure may have been due to the missing
// network. Going offline in Private Mode is noted but interrupts nothing.
void InboxPreDraftStore::networkDidChange(bool satisfied)
{
    m_online = satisfied;
    if (satisfied) {
        m_retryAfter = distantPast();
        m_nextCheck = distantPast();
        tick();
    } else if (!privateMode()) {
        interruptWork();
        setStatus(QStringLiteral("Waiting for a network connection"));
    }
}

// Waking makes the next check due at once but leaves `m_retryAfter` alone, so the pause after a
// failure still holds. Being called twice for one return is harmless, since a tick turns back
// while an operation runs.
void InboxPreDraftStore::workspaceDidChange(bool awake)
{
    m_awake = awake;
    if (awake) {
        m_nextCheck = distantPast();
        tick();
    } else {
        interruptWork();
        setStatus(QStringLiteral("Waiting for your computer"));
    }
}

QList<InboxPreDraft> InboxPreDraftStore::visibleReplies() const
{
    if (!signedIn() || !m_saved)
        return {};
    const QDateTime current = now();
    QList<InboxPreDraft> kept;
    for (const InboxPreDraft& reply : m_saved->replies) {
        // A reply the user edited stays however old it is. Others show for less than 86400
        // seconds: one created at 09:00 is gone at 09:00 the next day. An unedited reply dated in
        // the future is hidden.
        if (reply.hasUserEdits() || (reply.createdAt <= current && reply.createdAt.secsTo(current) < 86400))
            kept.append(reply);
    }
    return PreDraftSelection::repliesForDisplay(std::move(kept));
}

// Operations.

void InboxPreDraftStore::startWorkCycle(WorkBody body)
{
    assertMainThread();
    // A request made while an operation runs is dropped, not queued.
    if (m_busy)
        return;
    m_busy = true;
    m_error.reset();
    m_secretStores.loadBegins();
    Q_EMIT changed();
    const QUuid id = QUuid::createUuid();
    // In place before the work starts, because the first steps of the body may already compare
    // their id with it.
    m_operation = id;
    m_work.start([this, id, body = std::move(body)](CancellationToken token) { return runOperation(id, body, token); });
}

// The body is a parameter, so it and its captures stay in this frame while its task is suspended.
// Cancellation ends quietly; other errors are reported if the operation is still the current one.
// After the wait, `ownerGone` is asked before any member is used.
QCoro::Task<void> InboxPreDraftStore::runOperation(QUuid id, WorkBody body, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    std::optional<QString> failure;
    try {
        auto run = body(Operation{id, alive.token()});
        co_await std::move(run);
    } catch (const CancellationError&) {
    } catch (const Error& error) {
        if (alive.ownerGone())
            co_return;
        if (m_operation == id)
            reportWorkError(error);
    } catch (const std::exception& error) {
        if (alive.ownerGone())
            co_return;
        if (m_operation == id)
            reportWorkError(GenericError(QString::fromUtf8(error.what())));
    }
    if (alive.ownerGone())
        co_return;
    finishWork(id);
}

void InboxPreDraftStore::finishWork(const QUuid& id)
{
    // An interrupted operation that ends late must not clear the busy flag of the one that
    // followed it.
    if (m_operation != id)
        return;
    m_work.cancel();
    setBusy(false);
}

void InboxPreDraftStore::reportWorkError(const Error& error)
{
    const auto* privacy = dynamic_cast<const LearningPrivacyError*>(&error);
    // Both flags are worked out anew for each error, so an unrelated failure ends an earlier wait
    // for the key or the secret store.
    m_waitingForKey = privacy && privacy->code() == LearningPrivacyErrorCase::locked;
    m_waitingForSecretStore = privacy && privacy->code() == LearningPrivacyErrorCase::noSecretStore;
    if (const auto* mail = dynamic_cast<const MailHistoryError*>(&error)) {
        switch (mail->code()) {
        case MailHistoryError::Case::permission:
            setConnection(QStringLiteral("Permission needed"));
            setError(QStringLiteral("Allow Scrivla to control Apple Mail in Scrivla Settings → Privacy & "
                                    "Permissions → Apple Mail Automation."));
            break;
        case MailHistoryError::Case::timeout:
            setConnection(QStringLiteral("Mail is busy"));
            setError(QStringLiteral(
                "Apple Mail is taking too long. Other work is safe; retry after Mail finishes syncing."));
            break;
        case MailHistoryError::Case::unavailable:
            setConnection(QStringLiteral("Mail unavailable"));
            setError(QStringLiteral("Open Apple Mail and check that the selected inboxes are available."));
            break;
        default:
            setError(error.message());
            break;
        }
    } else {
        setError(error.message());
    }
    setStatus(QStringLiteral("Waiting to retry"));
    // Set for every error that reaches this point. The two waiting flags allow `retryWorkNow` to
    // cut the pause short.
    m_retryAfter = now().addSecs(retryDelay.count());
}

// Called after a wait, before results are used. It throws a cancellation, not an error, so
// `runOperation` ends stale work without showing anything to the user.
void InboxPreDraftStore::ensureCurrent(const Operation& operation) const
{
    if (operation.token.isCancelled() || operation.id != m_operation || !signedIn() || !m_session
        || *m_session != m_ai.revision())
        throw CancellationError();
}

void InboxPreDraftStore::interruptWork()
{
    assertMainThread();
    // A fresh id that no operation holds makes the running one stale at once, however late it
    // notices its cancelled token.
    m_operation = QUuid::createUuid();
    m_work.cancel();
    if (m_busy)
        setBusy(false);
    // A settings save cut short: its change stays in view and is saved once
    // the work resumes.
    if (std::optional<InboxPreDraftState> pending = std::exchange(m_pendingSettings, std::nullopt);
        pending && m_saved && pending->ownerID == m_saved->ownerID) {
        // The pending copy was taken when the save began, so edits made to replies since then are
        // brought over from `m_saved` before it replaces that state.
        pending->mergeUserEdits(&*m_saved);
        m_settingsUnsaved = true;
        setSaved(std::move(pending));
    }
    if (!m_saved || !m_saved->intelligenceHistory)
        return;
    // An entry still marked as generating belongs to the work just cancelled and would stay so.
    // `recoverInterruptedWork` settles it, as it does in `loadState` for entries left by an
    // earlier run.
    const bool generating = std::ranges::any_of(*m_saved->intelligenceHistory, [](const PreDraftHistoryEntry& entry) {
        return entry.status == PreDraftStatus::generating;
    });
    // Without such an entry there is nothing to settle, and an interruption costs no write.
    if (!generating)
        return;
    InboxPreDraftState copy = *m_saved;
    copy.recoverInterruptedWork(now());
    setSaved(copy);
    saveInBackground(std::move(copy));
}

// Interrupts the current work but leaves the loop running. Whether later ticks stay quiet depends
// on `m_isPaused`.
void InboxPreDraftStore::pause()
{
    interruptWork();
    setStatus(QStringLiteral("Assistant paused"));
}

void InboxPreDraftStore::saveInBackground(InboxPreDraftState state)
{
    m_background.run([this, state = std::move(state)](CancellationToken token) -> QCoro::Task<void> {
        // The inner lambda captures nothing: a coroutine keeps its parameters in its own frame,
        // while captures would vanish with the lambda object during the suspended save.
        return [](InboxPreDraftRepository& repository, InboxPreDraftState state,
                  CancellationToken token) -> QCoro::Task<void> {
            try {
                auto save = repository.save(std::move(state), token);
                co_await std::move(save);
            } catch (const std::exception&) {
                // The published state holds the change; the next save writes it.
            }
        }(m_repository, state, token);
    });
}

// Writes first and publishes afterwards, so a failed write leaves `m_saved` as it was.
QCoro::Task<void> InboxPreDraftStore::persist(InboxPreDraftState state, Operation operation)
{
    // Edits go straight to the published state and may be newer than the copy the operation worked
    // on. Without this merge the write would undo them.
    state.mergeUserEdits(m_saved ? &*m_saved : nullptr);
    auto save = m_repository.save(state, operation.token);
    co_await std::move(save);
    // A save lands whatever the token says, so it also ends after the store
    // has gone: the token goes first, before any member is called.
    operation.token.throwIfCancelled();
    ensureCurrent(operation);
    // Remembers what is on disk. The second merge picks up edits made during the wait, and a
    // difference from this copy means they still have to be written.
    const InboxPreDraftState written = state;
    state.mergeUserEdits(m_saved ? &*m_saved : nullptr);
    setSaved(state);
    if (state == written)
        co_return;
    auto again = m_repository.save(state, operation.token);
    co_await std::move(again);
    operation.token.throwIfCancelled();
    ensureCurrent(operation);
}

QCoro::Task<void> InboxPreDraftStore::loadState(bool allowInteraction, Operation operation)
{
    // Checked after every wait before the store is touched: it may be gone.
    const LinkedToken alive(m_lifetime, operation.token);
    // Noted before the owner is asked for. If the revision moves during the wait, the answer
    // belongs to a session that has ended and is thrown away.
    const QUuid noted = m_ai.revision();
    auto asked = m_ai.preDraftOwner(operation.token);
    const QString owner = co_await std::move(asked);
    if (alive.isCancelled() || m_operation != operation.id || m_ai.revision() != noted)
        throw CancellationError();
    m_session = noted;
    // The same owner is already loaded: renewing the session was enough, and reading the stored
    // state again could replace newer published changes.
    if (m_saved && m_saved->ownerID == owner)
        co_return;
    auto load = m_repository.load(owner, allowInteraction, operation.token);
    InboxPreDraftState state = co_await std::move(load);
    // The token goes first, because `ensureCurrent` reads members and the store may have gone.
    if (alive.isCancelled())
        throw CancellationError();
    ensureCurrent(operation);
    // The opt-in kept outside the state has the last word. A stored state that still says enabled,
    // for example because the background save in `refreshOwner` failed, does not switch the
    // automation back on.
    if (!m_optIn.allowed(owner))
        state.enabled = false;
    const QString revision = m_optIn.contextRevision();
    // A state without a revision is treated like one from another context: its replies and queue
    // are cleared.
    if (!state.contextRevision || *state.contextRevision != revision) {
        state.invalidateReplies(everyReply, PreDraftOutcome::sourceChanged, now());
        state.queued = QList<InboxQueuedMessage>{};
        state.contextRevision = revision;
    }
    state.recoverInterruptedWork(now());
    if (!state.watchStartedAt)
        state.watchStartedAt = now();
    state.prune(now());
    // This also publishes the state: until the write has succeeded, `m_saved` does not hold the
    // newly loaded owner's data.
    auto save = persist(std::move(state), operation);
    co_await std::move(save);
}

QCoro::Task<void> InboxPreDraftStore::storeState(InboxPreDraftState state, Operation operation)
{
    auto save = persist(std::move(state), operation);
    co_await std::move(save);
}

} // namespace scrivla
