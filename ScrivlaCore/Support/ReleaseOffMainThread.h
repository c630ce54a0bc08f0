#pragma once
// Some objects take long to free (loaded dictionaries: up to a fifth of a
// second each). Their holder on the main thread lets go of them with
// `releaseOffMainThread`, so that the last reference, if it is this one, goes
// on a worker; elsewhere, and once the thread pool is gone, at once.

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <memory>

namespace scrivla {

template <typename T>
void releaseOffMainThread(std::shared_ptr<T>&& held)
{
    std::shared_ptr<T> releasing = std::move(held);
    if (!releasing)
        return;
    const QCoreApplication* application = QCoreApplication::instance();
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!application || !pool || QThread::currentThread() != application->thread())
        return;
    pool->start([releasing = std::move(releasing)]() mutable { releasing.reset(); });
}

} // namespace scrivla
