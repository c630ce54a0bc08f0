#pragma once
// The program's thin wrapper around the software updater: at launch it checks
// the build's update feed and signing key, makes and starts the one updater
// and mirrors its state for the "Check for Updates…" command and the
// settings. The outcome of an update cycle is the updater's to show, never
// `error`'s. Main thread only.

#include "Platform/Updates/Updates.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace scrivla {

class BundleInfo;

class AppUpdater final : public QObject, private platform::UpdaterDelegate {
    Q_OBJECT

public:
    static inline const QString notConfiguredMessage = QStringLiteral("Updates are not configured for this build.");

    // `info` (the information list) must outlive the updater; `activate`
    // brings the program forward before a check the user asked for.
    AppUpdater(const BundleInfo& info, std::shared_ptr<platform::UpdateFramework> framework,
               std::function<void()> activate, QObject* parent = nullptr);
    ~AppUpdater() override;

    bool canCheck() const { return m_canCheck; }
    bool automaticChecks() const { return m_automaticChecks; }
    const std::optional<QDateTime>& lastChecked() const { return m_lastChecked; }
    const std::optional<QString>& error() const { return m_error; }
    // The one updater, once a valid configuration started it.
    platform::Updater* controller() const { return m_controller.get(); }

    void start();
    // A check the user asked for; nothing unless `canCheck`.
    void checkForUpdates();

Q_SIGNALS:
    void changed();

private:
    QStringList allowedSystemProfileKeys() override { return {}; }
    void updateCycleFinished() override;

    const BundleInfo* m_info;
    std::shared_ptr<platform::UpdateFramework> m_framework;
    std::function<void()> m_activate;
    bool m_canCheck = false;
    bool m_automaticChecks = false;
    std::optional<QDateTime> m_lastChecked;
    std::optional<QString> m_error;
    std::unique_ptr<platform::Updater> m_controller;
};

} // namespace scrivla
