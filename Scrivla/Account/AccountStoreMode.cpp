// The user's choice between the cloud and Private Mode.

#include "AccountStore.h"

#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

void AccountStore::usePrivateMode()
{
    assertMainThread();
    if (m_privateAI.mode() == AIMode::privateAI) {
        m_privateAI.engine().prewarm();
        return;
    }
    if (m_isSwitchingMode || !m_client || !m_isSignedIn)
        return;
    setIsSwitchingMode(true);
    setError(std::nullopt);
    m_modeSwitch.start([store = QPointer(this), revision = m_revision](CancellationToken) {
        return switchToPrivateMode(store, revision);
    });
}

QCoro::Task<void> AccountStore::switchToPrivateMode(QPointer<AccountStore> store, QUuid revision)
{
    // Runs as its own main-thread task, after the press that started it. It
    // does not stop half-way when cancelled: once the controller and the
    // stored choice say Private Mode, the gate says so too, so nothing is
    // sent while the page shows Private Mode. The revision keeps a dropped
    // switch from clearing the flag of a newer one.
    co_await nextEventLoopTurn();
    if (!store)
        co_return;
    auto select = store->m_privateAI.enablePrivateMode();
    co_await std::move(select);
    if (!store)
        co_return;
    Q_EMIT store->changed();
    Q_EMIT store->configurationChanged();
    if (!store)
        co_return;
    store->m_privateAI.engine().prewarm();
    if (store->m_revision == revision)
        store->setIsSwitchingMode(false);
    Q_EMIT store->changed();
}

void AccountStore::useCloudAI()
{
    assertMainThread();
    m_modeSwitch.cancel();
    m_privateAI.engine().cancel();
    m_modeSwitch.start([store = QPointer(this)](CancellationToken) { return switchToCloud(store); });
}

QCoro::Task<void> AccountStore::switchToCloud(QPointer<AccountStore> store)
{
    co_await nextEventLoopTurn();
    if (!store)
        co_return;
    auto reset = store->m_privateAI.resetAIModeToCloud();
    co_await std::move(reset);
    if (!store)
        co_return;
    Q_EMIT store->configurationChanged();
    if (!store)
        co_return;
    Q_EMIT store->changed();
    store->refreshAccount(false, false);
}

PrivateModeAvailability AccountStore::privateModeAvailability(const LocalModelReadiness& readiness) const
{
    assertMainThread();
    return PrivateModeAvailability::from(readiness);
}

} // namespace scrivla
