/*
 * Starts the software updater when the feed address and public key from the information list are
 * valid, then copies what it reports into members that the program reads, emitting `changed` after
 * each copy. `start` has to come first, because the controller it makes is what the other methods
 * work on. Calls run on the main thread, which `start` and `checkForUpdates` assert.
 */
#include "AppUpdater.h"

#include "ScrivlaCore/Model/AppUpdateConfiguration.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

AppUpdater::AppUpdater(const BundleInfo& info, std::shared_ptr<platform::UpdateFramework> framework,
                       std::function<void()> activate, QObject* parent)
    : QObject(parent), m_info(&info), m_framework(std::move(framework)), m_activate(std::move(activate))
{
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::start()
{
    assertMainThread();
    if (m_controller)
        return;
    const QString feed = m_info->value(BundleInfo::updateFeedURLKey).value_or(QString());
    const QString publicKey = m_info->value(BundleInfo::updatePublicKeyKey).value_or(QString());
    // No controller is made on this path, so a later `start` runs the checks again.
    if (!AppUpdateConfiguration::isValid(feed, publicKey) || !m_framework) {
        m_error = notConfiguredMessage;
        Q_EMIT changed();
        return;
    }
    m_controller = m_framework->makeUpdater(*this);
    // Held weakly: the connections end with this object.
    m_controller->observeCanCheck(this, [this](bool canCheck) {
        m_canCheck = canCheck;
        Q_EMIT changed();
    });
    m_controller->observeAutomaticChecks(this, [this](bool on) {
        m_automaticChecks = on;
        Q_EMIT changed();
    });
    m_controller->observeLastCheck(this, [this](std::optional<QDateTime> date) {
        m_lastChecked = std::move(date);
        Q_EMIT changed();
    });
    // Starts only after the three observers are in place, so a report made while starting is not
    // missed. After a failure the controller stays, and a second `start` returns early.
    if (const std::optional<QString> failure = m_controller->start()) {
        m_error = failure;
        Q_EMIT changed();
    }
}

void AppUpdater::checkForUpdates()
{
    assertMainThread();
    if (!m_canCheck || !m_controller)
        return;
    m_error.reset();
    Q_EMIT changed();
    if (m_activate)
        m_activate();
    m_controller->checkForUpdates();
}

void AppUpdater::updateCycleFinished()
{
    m_lastChecked = m_controller ? m_controller->lastUpdateCheckDate() : std::nullopt;
    Q_EMIT changed();
}

} // namespace scrivla
