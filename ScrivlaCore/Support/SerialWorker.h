#pragma once
// A serial worker: one thread that runs one job at a time, in the order the
// jobs were given. Results come back as QFuture, which coroutines await and
// resume on their own (main) thread:
//
//   QFuture<QByteArray> read = m_worker.run([path] { return readSealed(path); });
//   const QByteArray bytes = co_await read;
//
// Name the future before awaiting it (see Task.h).
//
// An exception thrown by a job is rethrown to the awaiting coroutine. The
// destructor lets queued jobs finish, then stops the thread (after the
// application object is gone it just stops it).

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>

#include <exception>
#include <memory>
#include <type_traits>

namespace scrivla {

class SerialWorker {
public:
    explicit SerialWorker(const QString& name);
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    template <typename F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&>>
    {
        using R = std::invoke_result_t<F&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    job();
                } else {
                    promise->addResult(job());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // The worker's thread, for checks that code runs on it.
    QThread* thread() const { return m_thread.get(); }

private:
    void post(std::function<void()> job);

    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr; // lives on m_thread
};

} // namespace scrivla
