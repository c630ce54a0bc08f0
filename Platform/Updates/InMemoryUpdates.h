#pragma once
// An updater that only records, for tests: it starts (or fails with a set
// text), and a check runs until the test ends its cycle.

#include "Platform/Updates/Updates.h"

namespace scrivla::platform {

class InMemoryUpdater final : public Updater {
    Q_OBJECT

public:
    InMemoryUpdater(UpdaterDelegate& delegate, std::optional<QString> startError);

    void setAutomaticallyChecksForUpdates(bool on) override { setAutomaticChecks(on); }
    std::optional<QString> start() override;
    void checkForUpdates() override;

    // Moves what observers see, as the framework would.
    using Updater::setCanCheck;

    // Ends the running cycle, checked at `date`.
    void finishCycle(const QDateTime& date);

    UpdaterDelegate& delegate() const { return *m_delegate; }
    int starts() const { return m_starts; }
    int checks() const { return m_checks; }

private:
    UpdaterDelegate* m_delegate;
    std::optional<QString> m_startError;
    int m_starts = 0;
    int m_checks = 0;
};

class InMemoryUpdateFramework final : public UpdateFramework {
public:
    std::unique_ptr<Updater> makeUpdater(UpdaterDelegate& delegate) override;

    // The text the next updaters fail to start with.
    std::optional<QString> startError;
    // The last updater made, while it lives.
    InMemoryUpdater* last = nullptr;
    int made = 0;
};

class InMemoryUpdaterSettings final : public UpdaterSettings {
public:
    std::optional<bool> automaticChecks() const override { return m_automaticChecks; }
    void setAutomaticChecks(bool on) override { m_automaticChecks = on; }
    std::optional<QDateTime> lastCheck() const override { return m_lastCheck; }
    void setLastCheck(const QDateTime& date) override { m_lastCheck = date; }

private:
    std::optional<bool> m_automaticChecks;
    std::optional<QDateTime> m_lastCheck;
};

} // namespace scrivla::platform
