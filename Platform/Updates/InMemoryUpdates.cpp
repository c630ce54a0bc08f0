/*
 * Stands in for a real updater by counting starts and checks and reaching no network. A check
 * closes the gate until finishCycle opens it again, so a second request meanwhile is not counted.
 */
#include "InMemoryUpdates.h"

namespace scrivla::platform {

InMemoryUpdater::InMemoryUpdater(UpdaterDelegate& delegate, std::optional<QString> startError)
    : m_delegate(&delegate), m_startError(std::move(startError))
{
}

std::optional<QString> InMemoryUpdater::start()
{
    ++m_starts;
    if (m_startError)
        return m_startError;
    setCanCheck(true);
    return std::nullopt;
}

void InMemoryUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    ++m_checks;
    setCanCheck(false);
}

void InMemoryUpdater::finishCycle(const QDateTime& date)
{
    setLastCheck(date);
    setCanCheck(true);
    // Told last, so the delegate already sees the new date and may start another check.
    m_delegate->updateCycleFinished();
}

std::unique_ptr<Updater> InMemoryUpdateFramework::makeUpdater(UpdaterDelegate& delegate)
{
    ++made;
    auto updater = std::make_unique<InMemoryUpdater>(delegate, startError);
    last = updater.get();
    return updater;
}

} // namespace scrivla::platform
