/*
 * Holds the updater's three observable values and passes changes on: an observer gets the stored
 * value first, then a signal for each real change. Setting an equal value emits nothing.
 */
#include "Updates.h"

#include <utility>

namespace scrivla::platform {

void Updater::observeCanCheck(QObject* context, std::function<void(bool)> receiver)
{
    // Runs before the connection is made, because connecting moves `receiver` away.
    receiver(m_canCheck);
    connect(this, &Updater::canCheckChanged, context, std::move(receiver));
}

void Updater::observeAutomaticChecks(QObject* context, std::function<void(bool)> receiver)
{
    receiver(m_automaticChecks);
    connect(this, &Updater::automaticChecksChanged, context, std::move(receiver));
}

void Updater::observeLastCheck(QObject* context, std::function<void(std::optional<QDateTime>)> receiver)
{
    receiver(m_lastCheck);
    connect(this, &Updater::lastCheckChanged, context, std::move(receiver));
}

void Updater::setCanCheck(bool canCheck)
{
    // The new value is stored before the signal goes out, so a slot that calls the getter already
    // sees it.
    if (std::exchange(m_canCheck, canCheck) != canCheck)
        Q_EMIT canCheckChanged(canCheck);
}

void Updater::setAutomaticChecks(bool on)
{
    if (std::exchange(m_automaticChecks, on) != on)
        Q_EMIT automaticChecksChanged(on);
}

void Updater::setLastCheck(std::optional<QDateTime> date)
{
    if (m_lastCheck == date)
        return;
    m_lastCheck = std::move(date);
    // Sends the member, since `date` has been moved from.
    Q_EMIT lastCheckChanged(m_lastCheck);
}

} // namespace scrivla::platform
