/*
 * Supplies what the on-device engines have in common: a hop that continues a coroutine on the main
 * thread, a refinement that becomes an ordinary `generate` call on a rewritten input, and a cancel
 * step that renews the operation id.
 */
#include "OnDeviceReplyEngine.h"

#include <QCoreApplication>
#include <QThread>

namespace scrivla {

bool OnDeviceReplyEngine::MainThreadHop::await_ready() const noexcept
{
    // Without an application there is no main loop to continue on.
    const QCoreApplication* application = QCoreApplication::instance();
    // True skips the suspension, so `await_suspend` runs only when an application exists.
    return !application || QThread::currentThread() == application->thread();
}

void OnDeviceReplyEngine::MainThreadHop::await_suspend(std::coroutine_handle<> caller) const
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [caller] { caller.resume(); }, Qt::QueuedConnection);
}

LocalModelReadiness OnDeviceReplyEngine::languageReadiness(const std::optional<QString>&) const
{
    return LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible);
}

QCoro::Task<QList<DraftSuggestion>> OnDeviceReplyEngine::refine(DraftInput input, QString previous,
                                                                QString directions, ProgressCallback progress,
                                                                CancellationToken token)
{
    auto hop = resumeOnMainThread();
    // Comes before `m_clock` and `generate` are touched, since a caller may start this on another
    // thread.
    co_await std::move(hop);
    DraftInput refined = input.refining(previous, directions, m_clock);
    auto generation = generate(std::move(refined), std::move(progress), token);
    co_return co_await std::move(generation);
}

void OnDeviceReplyEngine::cancelWork()
{
    // Renewed before the cancel, so code that wakes during it already finds a new id.
    m_operation = QUuid::createUuid();
    m_work.cancel();
    m_workIsBackground = false;
}

} // namespace scrivla
