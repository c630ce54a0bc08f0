// Starting, pausing and resuming learning runs, and the six-hourly background
// pass. The run itself is `ToneSamplingRun`.

#include "MailLearningStore.h"

#include "Scrivla/Learning/ToneSamplingRun.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <algorithm>

namespace scrivla {

// Turns a request into one background run over the enabled plans. A refused start returns
// silently, except for missing consent, which sets an error. That check comes after the one for
// enabled plans, so without an enabled plan nothing is shown.
void MailLearningStore::startLearning(const LearningStartRequest& request)
{
    assertMainThread();
    if (m_isLoading || m_isScanning || m_isConnecting || !m_canSave)
        return;
    const std::vector<AccountLearningPlan> enabled = enabledPlans();
    if (enabled.empty())
        return;
    if (!m_hasAnalysisConsent) {
        setError(consentNeeded);
        return;
    }
    std::vector<AccountLearningPlan> selected;
    std::ranges::copy_if(enabled, std::back_inserter(selected), [&request](const AccountLearningPlan& plan) {
        // Without an account ID every enabled plan is taken. The ID of an account that is not
        // enabled selects nothing, and the start ends below.
        return !request.accountID || plan.id == *request.accountID;
    });
    if (selected.empty())
        return;
    // One account whose sample can gather more starts whatever `resume` says.
    const bool gathersMore = request.accountID && std::ranges::any_of(selected, [this](const AccountLearningPlan& plan) {
        const std::optional<LearningCheckpoint> found = scan(plan);
        return found && found->sampling && found->sampling->canGatherMore();
    });
    // Only a resume request can be dropped here. With resume set and canResume() false, a request
    // for one account still starts if its sample can gather more, while a request for all accounts
    // does not.
    if (!gathersMore && request.resume && !canResume())
        return;

    setIsScanning(true);
    setIsPreparing(true);
    setIsStopping(false);
    setError(std::nullopt);
    callOnChange();
    setPhase(preparingSample);
    // Request and plans are captured by value because the task outlives this call and the caller's
    // reference.
    m_task.replace([this, request, selected](CancellationToken token) {
        return runToneSampling(request, selected, std::move(token));
    });
}

QCoro::Task<void> MailLearningStore::runToneSampling(LearningStartRequest request,
                                                     std::vector<AccountLearningPlan> plans, CancellationToken token)
{
    // The run begins after the start's own event, and not at all once the
    // store is gone.
    const LinkedToken alive(m_lifetime, {});
    auto turn = nextEventLoopTurn();
    co_await std::move(turn);
    if (alive.ownerGone())
        co_return;
    // Only the store's lifetime was checked above. The task's own token goes to the run, which
    // therefore has to answer a stop itself. The run lives in this coroutine's frame and so lasts
    // through the await.
    ToneSamplingRun run(*this, token);
    auto running = run.run({.resume = request.resume,
                            .incremental = request.incremental,
                            .plans = std::move(plans),
                            .accountID = request.accountID});
    co_await std::move(running);
}

// Asks for a stop but does not complete it: m_isScanning stays set, so a new start is refused
// until finishToneSampling() clears the flags.
void MailLearningStore::stopLearning()
{
    assertMainThread();
    if (!m_isScanning)
        return;
    setIsStopping(true);
    setPhase(pausing);
    m_task.cancel();
}

void MailLearningStore::finishToneSampling()
{
    assertMainThread();
    setIsScanning(false);
    setIsPreparing(false);
    setIsStopping(false);
    setActiveAccountID(std::nullopt);
    callOnChange();
}

// True if some enabled account still has work to continue. Three enabled plans with two scans give
// true at once, and so do three scans of which one lacks completedAt. With no scans, or with all
// of them complete, the mail indexes decide.
bool MailLearningStore::canResume() const
{
    const std::vector<AccountLearningPlan> enabled = enabledPlans();
    const std::vector<LearningCheckpoint> scans = currentScans();
    if (!scans.empty()) {
        if (scans.size() < enabled.size())
            return true;
        if (std::ranges::any_of(scans, [](const LearningCheckpoint& scan) { return !scan.completedAt; }))
            return true;
    }
    if (!m_saved->indexes)
        return false;
    return std::ranges::any_of(*m_saved->indexes, [&enabled](const MailIndexCheckpoint& index) {
        const QString folder = index.folder().id();
        return std::ranges::any_of(enabled, [&](const AccountLearningPlan& plan) {
            // An index counts only if both folder and window match an enabled plan, so one built
            // for another period does not make learning resumable.
            return plan.folder && plan.folder->id() == folder && plan.window == index.window();
        });
    });
}

void MailLearningStore::runIncrementalLearningIfDue()
{
    assertMainThread();
    if (!m_incrementalLearning || !m_hasAnalysisConsent || !m_useStyle)
        return;
    // An unset callback counts as a no.
    if (!m_canIncrementallyLearn || !m_canIncrementallyLearn())
        return;
    if (isBusy())
        return;
    // A stamp in the future (the clock was set back) waits until it is six
    // hours past again.
    if (m_lastIncremental.msecsTo(now()) < incrementalInterval * 1000)
        return;
    // The stamp is set before the start and whatever its outcome, so a pass that startLearning()
    // turns down, for instance because no plan is enabled, also waits for the next interval.
    m_lastIncremental = now();
    // Stored in seconds with a fraction: 1500 ms becomes 1.5.
    m_defaults.setDouble(lastIncrementalKey, double(m_lastIncremental.toMSecsSinceEpoch()) / 1000.0);
    startLearning({.resume = false, .accountID = std::nullopt, .incremental = true});
}

} // namespace scrivla
