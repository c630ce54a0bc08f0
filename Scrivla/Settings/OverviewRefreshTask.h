#pragma once
// What the overview keeps current while it is shown: it loads the activity
// log, asks for an account refresh (skipped by the account store while one
// runs or the last one is under 30 s old), then every 60 s of uptime asks for
// an account refresh again, re-reads the permissions and checks the AI
// service. Results reach the page through the stores' own changes. Stopping
// ends the task at once, its wait included. Main thread only.

#include "ScrivlaCore/Support/Task.h"

namespace scrivla {

class AccountStore;
class Clock;
class RecentActivityStore;
class WelcomePermissions;

class OverviewRefreshTask {
public:
    static constexpr Duration interval = std::chrono::seconds(60);

    // Any of `activity` and `permissions` may be absent; what is given
    // outlives the task.
    OverviewRefreshTask(AccountStore& ai, Clock& clock, RecentActivityStore* activity,
                        WelcomePermissions* permissions);

    void start();
    void stop();
    // Started and not stopped since: a stopped task whose last await has
    // not ended yet no longer counts, so the page starts a new one.
    bool isRunning() const { return m_task.isRunning() && !m_task.token().isCancelled(); }

private:
    AccountStore& m_ai;
    Clock& m_clock;
    RecentActivityStore* m_activity;
    WelcomePermissions* m_permissions;
    TaskHandle m_task;
};

} // namespace scrivla
