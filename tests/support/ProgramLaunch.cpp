#include "ProgramLaunch.h"

#include "tests/support/TestHelpers.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace scrivla::test {

int launchProgramWithArgument(const QString& program, const QString& runtimeFolder, const QString& argument)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {argument});
    if (!process.waitForStarted(10000))
        return -1;
    // The running program (this test) must serve the launch meanwhile.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60)))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace scrivla::test
