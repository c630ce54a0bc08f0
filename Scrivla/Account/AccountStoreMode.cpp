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
    if (m_isSwitchingMode || !client() || !m_isSignedIn)
        return;
    setIsSwitchingMode(true);
    setError(std::nullopt);
    m_modeSwitch.start([this, revision = revision()](CancellationToken) { return switchToPrivateMode(revision); });
}

QCoro::Task<void> AccountStore::switchToPrivateMode(QUuid revision)
{
    // Runs as its own main-thread task, after the press that started it. It
    // does not stop half-way when cancelled: once the controller and the
    // stored choice say Private Mode, the gate says so too, so nothing is
    // sent while the page shows Private Mode. The revision keeps a dropped
    // switch from clearing the flag of a newer one. Only the store's going
    // ends it.
    const LinkedToken alive(m_lifetime, {});
    co_await nextEventLoopTurn();
    if (alive.ownerGone())
        co_return;
    auto select = m_privateAI.enablePrivateMode();
    co_await std::move(select);
    if (alive.ownerGone())
        co_return;
    Q_EMIT changed();
    // A listener may have let the store go.
    if (alive.ownerGone())
        co_return;
    Q_EMIT configurationChanged();
    if (alive.ownerGone())
        co_return;
    Q_EMIT accountRecordChanged();
    if (alive.ownerGone())
        co_return;
    m_privateAI.engine().prewarm();
    if (m_keeper.revision() == revision)
        setIsSwitchingMode(false);
    Q_EMIT changed();
}

void AccountStore::useCloudAI()
{
    assertMainThread();
    m_modeSwitch.cancel();
    m_privateAI.engine().cancel();
    m_modeSwitch.start([this](CancellationToken) { return switchToCloud(); });
}

QCoro::Task<void> AccountStore::switchToCloud()
{
    const LinkedToken alive(m_lifetime, {});
    co_await nextEventLoopTurn();
    if (alive.ownerGone())
        co_return;
    auto reset = m_privateAI.resetAIModeToCloud();
    co_await std::move(reset);
    if (alive.ownerGone())
        co_return;
    Q_EMIT configurationChanged();
    if (alive.ownerGone())
        co_return;
    Q_EMIT accountRecordChanged();
    if (alive.ownerGone())
        co_return;
    Q_EMIT changed();
    refreshAccount(false, false);
}

PrivateModeAvailability AccountStore::privateModeAvailability(const LocalModelReadiness& readiness) const
{
    assertMainThread();
    return PrivateModeAvailability::from(readiness);
}

} // namespace scrivla
