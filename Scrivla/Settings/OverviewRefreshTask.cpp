/*
 * Runs one coroutine that waits for the activity log, if there is one, and then repeats the
 * account, permission and service steps until its token is cancelled. Account refreshes are
 * requested but not awaited, while the other steps run one after another. The token check after
 * each of them keeps a stopped run from starting the next.
 */
#include "OverviewRefreshTask.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/Usage/RecentActivityStore.h"
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

OverviewRefreshTask::OverviewRefreshTask(AccountStore& ai, Clock& clock, RecentActivityStore* activity,
                                         WelcomePermissions* permissions)
    : m_ai(ai), m_clock(clock), m_activity(activity), m_permissions(permissions)
{
}

void OverviewRefreshTask::start()
{
    assertMainThread();
    m_task.start([this](CancellationToken token) -> QCoro::Task<void> {
        if (m_activity) {
            auto load = m_activity->load();
            co_await std::move(load);
            token.throwIfCancelled();
        }
        m_ai.refreshAccount(false, true);
        while (!token.isCancelled()) {
            m_ai.refreshAccount(false, true);
            if (m_permissions) {
                auto permissions = m_permissions->refresh(token);
                co_await std::move(permissions);
                token.throwIfCancelled();
            }
            auto service = m_ai.checkAIServiceStatus(token);
            co_await std::move(service);
            token.throwIfCancelled();
            // No check has to follow the wait, because the loop condition tests the token next.
            auto wait = sleepFor(m_clock, interval, token);
            co_await std::move(wait);
        }
    });
}

void OverviewRefreshTask::stop()
{
    m_task.cancel();
}

} // namespace scrivla
