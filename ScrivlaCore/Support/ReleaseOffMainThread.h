#pragma once
// Some objects take long to free (loaded dictionaries: up to a fifth of a
// second each; a copy of tens of megabytes). Their holder on the main thread
// lets go of them with `releaseOffMainThread`, so that they are freed on a
// worker (for a shared pointer: if this is the last reference); elsewhere,
// and once the thread pool is gone, at once.

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <type_traits>
#include <utility>

namespace scrivla {

template <typename T>
    requires(!std::is_lvalue_reference_v<T>)
void releaseOffMainThread(T&& held)
{
    T releasing = std::move(held);
    const QCoreApplication* application = QCoreApplication::instance();
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!application || !pool || QThread::currentThread() != application->thread())
        return;
    pool->start([releasing = std::move(releasing)]() mutable { [[maybe_unused]] const T gone = std::move(releasing); });
}

} // namespace scrivla
