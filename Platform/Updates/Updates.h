#pragma once
// The software-update framework the program drives: it makes an updater
// without starting it; the updater tells whether a check can start now,
// whether it checks automatically and when it last checked (each observed
// with its current value at once), starts with success or an error text,
// checks on request and reports the end of each cycle to its delegate.
// What the user sees of a check is the updater's own. Main thread only.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace scrivla::platform {

// The answers the program gives the updater.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // The system-profile entries that may go with update requests.
    virtual QStringList allowedSystemProfileKeys() = 0;
    // The end of every update cycle, whatever its outcome.
    virtual void updateCycleFinished() = 0;
};

class Updater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool canCheckForUpdates() const { return m_canCheck; }
    bool automaticallyChecksForUpdates() const { return m_automaticChecks; }
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastCheck; }

    // Each calls `receiver` with the current value at once and with every
    // change while `context` lives.
    void observeCanCheck(QObject* context, std::function<void(bool)> receiver);
    void observeAutomaticChecks(QObject* context, std::function<void(bool)> receiver);
    void observeLastCheck(QObject* context, std::function<void(std::optional<QDateTime>)> receiver);

    // No value on success, else the error's text.
    virtual std::optional<QString> start() = 0;
    // A check the user asked for; nothing unless `canCheckForUpdates()`.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void canCheckChanged(bool canCheck);
    void automaticChecksChanged(bool on);
    void lastCheckChanged(std::optional<QDateTime> date);

protected:
    void setCanCheck(bool canCheck);
    void setAutomaticChecks(bool on);
    void setLastCheck(std::optional<QDateTime> date);

private:
    bool m_canCheck = false;
    bool m_automaticChecks = false;
    std::optional<QDateTime> m_lastCheck;
};

class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // An updater that is not started yet, answering to `delegate` (which
    // must outlive it).
    virtual std::unique_ptr<Updater> makeUpdater(UpdaterDelegate& delegate) = 0;
};

// The updater's own settings, kept between runs.
class UpdaterSettings {
public:
    virtual ~UpdaterSettings() = default;
    virtual std::optional<bool> automaticChecks() const = 0;
    virtual void setAutomaticChecks(bool on) = 0;
    virtual std::optional<QDateTime> lastCheck() const = 0;
    virtual void setLastCheck(const QDateTime& date) = 0;
};

} // namespace scrivla::platform
