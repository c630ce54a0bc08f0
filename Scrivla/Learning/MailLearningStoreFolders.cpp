// Mail's accounts and Sent folders as the learning plans: the folder refresh
// that lists them and reconciles the plans, and the save of a plan the user
// changed.

#include "MailLearningStore.h"

#include "Scrivla/Drafting/DraftComposerModel.h"

namespace scrivla {

// The connecting flag goes up before the task gets its first turn, so a learning start that
// arrives in between is already turned away by its check of m_isConnecting.
void MailLearningStore::refreshFolders()
{
    assertMainThread();
    if (isBusy() || !m_canSave)
        return;
    setIsConnecting(true);
    setError(std::nullopt);
    m_task.replace([this](CancellationToken token) { return folderRefreshTask(std::move(token)); });
}

QCoro::Task<void> MailLearningStore::folderRefreshTask(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // A shared copy keeps the source alive while the listing is awaited, even if the store goes
    // away in that time.
    const std::shared_ptr<MailHistorySource> source = m_source;
    auto turn = nextEventLoopTurn();
    co_await std::move(turn);
    if (alive.ownerGone())
        co_return;
    std::optional<QString> failure;
    try {
        auto listing = source->folders(alive.token());
        std::vector<MailFolder> listed = co_await std::move(listing);
        if (alive.ownerGone())
            co_return;
        // The folders must be in place before the reconcile below, which reads m_folders. If the
        // save then fails, the new list and the reconciled plans stay in memory and only the error
        // is shown.
        setFolders(std::move(listed));
        setFoldersChecked(true);
        // The period is the preference of this moment, not of the call.
        const HistoryWindow window = m_defaultWindow ? m_defaultWindow() : HistoryWindow::sixMonths;
        mutateSaved([this, window](AccountLearningState& state) { state.reconcile(m_folders, window); });
        auto saving = save();
        co_await std::move(saving);
    } catch (const std::exception& error) {
        failure = DraftComposerModel::describe(error);
    }
    // An exception may also end a wait during which the store went away. The handler therefore
    // fills only a local variable, and members are touched again only after this check.
    if (alive.ownerGone())
        co_return;
    if (failure) {
        setError(*failure);
        setIsConnecting(false);
        co_return;
    }
    // An empty listing is no failure: it was reconciled and saved like any other, and the user is
    // told that there are no folders.
    if (m_folders.empty())
        setError(noFolders);
    setIsConnecting(false);
}

void MailLearningStore::updatePlan(const AccountLearningPlan& plan)
{
    assertMainThread();
    if (isBusy() || !m_canSave)
        return;
    const auto found = std::ranges::find(m_saved->plans, plan.id, &AccountLearningPlan::id);
    if (found == m_saved->plans.end())
        return;
    // An index, because the lambda writes through the state it is handed, while the iterator
    // belongs to the plans just searched.
    const std::size_t index = std::size_t(found - m_saved->plans.begin());
    mutateSaved([index, &plan](AccountLearningState& state) { state.plans[index] = plan; });
    setError(std::nullopt);
    callOnPrivacyChange();
    callOnChange();
    setIsLoading(true);
    // The task carries no plan, since the change is already in the saved state that save() works
    // from.
    m_task.replace([this](CancellationToken token) { return choicesSaveTask(std::move(token)); });
}

QCoro::Task<void> MailLearningStore::choicesSaveTask(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    auto turn = nextEventLoopTurn();
    co_await std::move(turn);
    if (alive.ownerGone())
        co_return;
    bool saved = true;
    try {
        auto saving = save();
        co_await std::move(saving);
    } catch (const std::exception&) {
        saved = false;
    }
    if (alive.ownerGone())
        co_return;
    // The changed plan stays in memory; the next save writes it.
    if (!saved)
        setError(choicesNotSaved);
    setIsLoading(false);
}

} // namespace scrivla
