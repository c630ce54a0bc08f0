#pragma once
// Starts the built program as the desktop would, with its runtime (and cache)
// folders pointed at test folders, and lets this thread's event loop run until
// it ends. Only in the app tests, which know the program.

#include "tests/support/TestHelpers.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace scrivla::test {

// The program's exit code, or -1 when it did not end normally.
int launchProgramWithArgument(const QString& program, const QString& runtimeFolder, const QString& argument);

// The program's own folders, all below one test folder: "run" (0700),
// "cache", "config" and "data".
struct ProgramFolders {
    explicit ProgramFolders(const QString& root);
    QString runtime;
    QString cache;
    QString config;
    QString data;
};

// Points this process's standard folders (data, config, cache) at `folders`
// for as long as it lives, so an application made in the test reads and
// writes its settings there and leaves nothing to the tests after it.
class StandardFolders {
public:
    explicit StandardFolders(const ProgramFolders& folders);

private:
    const ScopedEnvironmentVariable m_data;
    const ScopedEnvironmentVariable m_config;
    const ScopedEnvironmentVariable m_cache;
};

// Kills a program still running, then frees it.
struct EndProgram {
    void operator()(QProcess* process) const;
};
using RunningProgram = std::unique_ptr<QProcess, EndProgram>;

// Starts the program with `folders` as its XDG folders, on the offscreen
// platform, or on the X server `xDisplay` when one is given, with `extra`
// added to its environment; the process is killed when the pointer goes.
// Its output goes to this process's, unless `channels` says otherwise.
RunningProgram startProgram(const QString& program, const ProgramFolders& folders,
                            const QStringList& arguments = {}, const QString& xDisplay = {},
                            const QProcessEnvironment& extra = {},
                            QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels);

// Serves this thread's event loop until `process` ends; its exit code, or -1
// when it did not end normally within a minute.
int waitForProgramEnd(QProcess& process);

} // namespace scrivla::test
