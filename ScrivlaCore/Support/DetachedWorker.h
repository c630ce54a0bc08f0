#pragma once
// A worker for calls that may never return, such as a read or write on a file
// system that hangs: it runs one job at a time, in the order given, on a
// thread of its own that starts when a job comes and ends once none is left.
// Nobody ever waits for that thread: when the worker goes, the jobs not
// started are dropped and a job under way is let go, to finish (or stay
// blocked) on its own thread, also while the process ends.
//
// A job holds what its blocking calls use (values, shared pointers), and
// reaches its owner only through `Owner::reach`, which runs nothing once the
// worker has gone; the worker's destructor waits for a reach under way, never
// for a blocking call:
//
//   m_worker.run([this, path](DetachedWorker::Owner& owner) {
//       const QByteArray bytes = readSlowly(path);          // may block for ever
//       owner.reach([&] { take(bytes); });                  // this store is still there
//   });

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace scrivla {

class DetachedWorker {
public:
    class Owner;
    using Job = std::function<void(Owner&)>;

    explicit DetachedWorker(QString name);
    // Drops the jobs not started; a job under way finishes without reaching
    // the owner again.
    ~DetachedWorker();
    DetachedWorker(const DetachedWorker&) = delete;
    DetachedWorker& operator=(const DetachedWorker&) = delete;

    // Runs `job` after the jobs given before. Any thread; also from a job.
    void run(Job job);
    // Whether a job is queued or under way.
    bool busy() const;
    // Waits until no job is queued or under way, or until `deadline`; whether
    // none is. Never from a job or a reach.
    bool waitUntilIdle(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) const;

    // The name its thread runs under (the system keeps 15 bytes of it).
    const QString& name() const;

    class Owner {
    public:
        // Runs `touch` while the worker is still there, and the worker's end
        // waits for it; false, without running it, once the worker has gone.
        template <typename F>
        bool reach(F&& touch)
        {
            return reachWith(std::function<void()>(std::forward<F>(touch)));
        }

    private:
        friend class DetachedWorker;
        struct Shared;
        explicit Owner(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        bool reachWith(const std::function<void()>& touch);
        std::shared_ptr<Shared> m_shared;
    };

private:
    static void serve(const std::shared_ptr<Owner::Shared>& shared);

    std::shared_ptr<Owner::Shared> m_shared;
};

} // namespace scrivla
