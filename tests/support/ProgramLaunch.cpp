/*
 * Starts a program as a child process with its XDG folders moved into test folders, and waits for
 * its end. ProgramFolders makes the folders, startProgram() hands back a running process whose
 * deleter kills it, and waitForProgramEnd() turns its end into an exit code.
 * launchProgramWithArgument() does start and wait in one call, moving the runtime folder alone.
 */
#include "ProgramLaunch.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace scrivla::test {

void EndProgram::operator()(QProcess* process) const
{
    if (process->state() != QProcess::NotRunning) {
        // Waiting after the kill lets the child be reaped before its QProcess is deleted; the wait
        // is bounded at ten seconds.
        process->kill();
        process->waitForFinished(10000);
    }
    delete process;
}

int waitForProgramEnd(QProcess& process)
{
    // The running program (this test) must serve the launch meanwhile.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60)))
        return -1;
    // The exit code means something only after a normal exit, so a crash gives -1, as a timeout
    // does.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int launchProgramWithArgument(const QString& program, const QString& runtimeFolder, const QString& argument)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {argument});
    // A program that cannot be started gives -1 as well, so callers cannot tell it from a crash.
    if (!process.waitForStarted(10000))
        return -1;
    return waitForProgramEnd(process);
}

ProgramFolders::ProgramFolders(const QString& root)
    : runtime(root + QStringLiteral("/run")), cache(root + QStringLiteral("/cache")),
      config(root + QStringLiteral("/config")), data(root + QStringLiteral("/data"))
{
    for (const QString& folder : {runtime, cache, config, data})
        QDir().mkpath(folder);
    // mkpath leaves the mode to the umask, while a runtime folder must be open to its owner alone,
    // so the mode is set afterwards.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

StandardFolders::StandardFolders(const ProgramFolders& folders)
    : m_data("XDG_DATA_HOME", folders.data.toUtf8()), m_config("XDG_CONFIG_HOME", folders.config.toUtf8()),
      m_cache("XDG_CACHE_HOME", folders.cache.toUtf8())
{
}

RunningProgram startProgram(const QString& program, const ProgramFolders& folders,
                            const QStringList& arguments, const QString& xDisplay,
                            const QProcessEnvironment& extra, QProcess::ProcessChannelMode channels)
{
    RunningProgram process(new QProcess);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.runtime);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folders.cache);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folders.data);
    if (xDisplay.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), xDisplay);
    }
    // Inserted last, so the caller's values win over the folders and the platform chosen above.
    environment.insert(extra);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(channels);
    process->start(program, arguments);
    return process;
}

} // namespace scrivla::test
