#pragma once
// Coroutines resume through the event loop, which needs an application: the
// benchmarks that await one make it once. It is a widget application on the
// offscreen platform, so that the benchmarks of views can share it.

#include <QApplication>

namespace scrivla::bench {

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "scrivla_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a widget application torn down among the exit
    // handlers outlives the devices it refers to.
    static QApplication* application = new QApplication(argc, argv);
    Q_UNUSED(application);
}

} // namespace scrivla::bench
