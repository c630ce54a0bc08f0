#include "DetachedWorker.h"

#include <QByteArray>
#include <QtGlobal>

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace scrivla {

struct DetachedWorker::Owner::Shared {
    QString name;
    QByteArray threadName;
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    std::deque<Job> jobs;
    // A thread serves the queue.
    bool running = false;
    bool gone = false;
    // Held by a reach, and by the worker's end before it marks itself gone.
    std::mutex reaching;
};

DetachedWorker::DetachedWorker(QString name) : m_shared(std::make_shared<Owner::Shared>())
{
    m_shared->threadName = name.toUtf8().left(15);
    m_shared->name = std::move(name);
}

DetachedWorker::~DetachedWorker()
{
    std::deque<Job> dropped;
    {
        const std::scoped_lock lock(m_shared->reaching, m_shared->mutex);
        m_shared->gone = true;
        dropped.swap(m_shared->jobs);
    }
    // What the dropped jobs hold is freed here, outside the locks.
}

void DetachedWorker::run(Job job)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->gone)
            return;
        m_shared->jobs.push_back(std::move(job));
        if (m_shared->running)
            return;
        m_shared->running = true;
    }
    try {
        std::thread(serve, m_shared).detach();
    } catch (const std::system_error& error) {
        // The job stays queued: the next one given starts a thread again.
        qCritical("%s: no thread could be started (%s)", m_shared->threadName.constData(), error.what());
        const std::lock_guard lock(m_shared->mutex);
        m_shared->running = false;
        m_shared->idle.notify_all();
    }
}

bool DetachedWorker::busy() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->running || !m_shared->jobs.empty();
}

bool DetachedWorker::waitUntilIdle(QDeadlineTimer deadline) const
{
    std::unique_lock lock(m_shared->mutex);
    const auto idle = [this] { return !m_shared->running && m_shared->jobs.empty(); };
    if (deadline.isForever()) {
        m_shared->idle.wait(lock, idle);
        return true;
    }
    return m_shared->idle.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(), idle);
}

const QString& DetachedWorker::name() const
{
    return m_shared->name;
}

void DetachedWorker::serve(const std::shared_ptr<Owner::Shared>& shared)
{
    ::pthread_setname_np(::pthread_self(), shared->threadName.constData());
    Owner owner(shared);
    for (;;) {
        Job job;
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->gone || shared->jobs.empty()) {
                shared->running = false;
                shared->idle.notify_all();
                return;
            }
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
        }
        try {
            job(owner);
        } catch (...) {
            // A job reports its own failures; one that escapes must not end
            // the process, nor the jobs after it.
        }
    }
}

bool DetachedWorker::Owner::reachWith(const std::function<void()>& touch)
{
    const std::lock_guard reaching(m_shared->reaching);
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->gone)
            return false;
    }
    touch();
    return true;
}

} // namespace scrivla
