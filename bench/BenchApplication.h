#pragma once
// Coroutines resume through the event loop, which needs an application: the
// benchmarks that await one make it once.

#include <QCoreApplication>

namespace scrivla::bench {

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "scrivla_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

} // namespace scrivla::bench
