#pragma once
// Stores, views and the other main-thread entry points start with
// `assertMainThread()`: a debug build stops at once where one is reached from
// another thread, instead of racing later.

#include <QCoreApplication>
#include <QThread>

namespace scrivla {

inline void assertMainThread()
{
    Q_ASSERT_X(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(),
               "assertMainThread", "called off the main thread");
}

} // namespace scrivla
