#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "Platform/Notifications/InMemoryNotifications.h"
#include "Scrivla/Application.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/Shell/InstanceLock.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Shell/ProgramIcon.h"
#include "Scrivla/Welcome/WelcomeWindow.h"
#include "tests/app/support/CoordinatorFixture.h"
#include "tests/app/PreDraft/InboxPreDraftStoreTestAccess.h"

#include "tests/support/HungSecretService.h"
#include "tests/support/InstanceChannelClient.h"
#include "tests/app/support/ProgramPath.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/StandInNotificationServer.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <future>
#include <iostream>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace scrivla;
using platform::LinuxSingleInstanceChannel;

namespace {

const QString instanceName = QStringLiteral("com.corvane.mac");

// An instance of the program running elsewhere: its channel listens on a
// thread of its own, so a launch on this thread may block forwarding to it.
class OtherInstance {
public:
    explicit OtherInstance(const QString& folder)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, folder] {
                m_channel = new LinuxSingleInstanceChannel(folder);
                m_listening = m_channel->listen() == LinuxSingleInstanceChannel::ListenResult::listening;
                QObject::connect(m_channel, &LinuxSingleInstanceChannel::messageReceived, [this](const QString& message) {
                    QMutexLocker locker(&m_mutex);
                    m_messages.push_back(message);
                });
            },
            Qt::BlockingQueuedConnection);
    }

    ~OtherInstance()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_channel; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool listening() const { return m_listening; }
    // Holds its loop still until `resume`, as a program busy on its main
    // thread: connections wait unanswered.
    void holdStill()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_holding.release();
                m_resumed.acquire();
            },
            Qt::QueuedConnection);
        m_holding.acquire();
    }
    void resume() { m_resumed.release(); }
    std::vector<QString> messages()
    {
        QMutexLocker locker(&m_mutex);
        return m_messages;
    }

private:
    QThread m_thread;
    QObject m_context;
    QSemaphore m_holding;
    QSemaphore m_resumed;
    LinuxSingleInstanceChannel* m_channel = nullptr;
    bool m_listening = false;
    QMutex m_mutex;
    std::vector<QString> m_messages;
};

bool lockIsHeldElsewhere(const QString& folder)
{
    const InstanceLock::Attempt attempt = InstanceLock::acquire(folder);
    if (attempt.descriptor >= 0)
        ::close(attempt.descriptor);
    return attempt.outcome == InstanceLock::Outcome::heldElsewhere;
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

enum class LockFile { fresh, heldByAnotherProcess, leftOverByAnEndedProcess, symbolicLink, folderCannotBeMade };

struct LockCase {
    const char* name;
    LockFile file;
    bool otherInstanceListens;
    bool goesOn;
    bool holdsLock;
    // Reopen requests the listening instance receives.
    std::size_t reopens;
    // Whether the desktop tells the person that the program still runs.
    bool toldOnTheDesktop;
};

class InstanceLockTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(InstanceLockTest, DecidesWhetherThisLaunchIsTheInstance)
{
    const LockCase& c = GetParam();
    test::TempFolder root;
    QString cache = root.file(QStringLiteral("cache"));
    const QString runtime = root.file(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(cache));
    ASSERT_TRUE(QDir().mkpath(runtime));
    const QString lockFolder = QDir(cache).filePath(instanceName);
    const QString lockPath = QDir(lockFolder).filePath(InstanceLock::fileName);

    QProcess holder;
    switch (c.file) {
    case LockFile::fresh:
        break;
    case LockFile::heldByAnotherProcess:
        ASSERT_TRUE(QDir().mkpath(lockFolder));
        holder.start(QStringLiteral("flock"), {lockPath, QStringLiteral("sleep"), QStringLiteral("120")});
        ASSERT_TRUE(holder.waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return lockIsHeldElsewhere(lockFolder); }));
        break;
    case LockFile::leftOverByAnEndedProcess:
        // As the run that left it made it.
        ASSERT_TRUE(QDir().mkpath(lockFolder));
        ASSERT_EQ(::chmod(QFile::encodeName(lockFolder).constData(), 0700), 0);
        ASSERT_EQ(QProcess::execute(QStringLiteral("flock"), {lockPath, QStringLiteral("true")}), 0);
        ASSERT_TRUE(QFileInfo::exists(lockPath));
        break;
    case LockFile::symbolicLink:
        ASSERT_TRUE(QDir().mkpath(lockFolder));
        ASSERT_TRUE(QFile::link(root.file(QStringLiteral("elsewhere")), lockPath));
        break;
    case LockFile::folderCannotBeMade: {
        // A file where the cache folder should be (a permission would not
        // stop a test running as root).
        cache = root.file(QStringLiteral("cache-file"));
        QFile file(cache);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        break;
    }
    }

    const QString channelFolder = QDir(runtime).filePath(instanceName);
    std::optional<OtherInstance> other;
    if (c.otherInstanceListens) {
        other.emplace(channelFolder);
        ASSERT_TRUE(other->listening());
    }

    auto channel = std::make_shared<LinuxSingleInstanceChannel>(channelFolder);
    auto notifications = std::make_shared<platform::InMemoryNotifications>();
    auto owned = std::make_unique<Application>(
        Application::Instance{QDir(cache).filePath(instanceName), channel, false, notifications}, nullptr);
    Application& application = *owned;
    EXPECT_EQ(application.acquireInstanceLock(), c.goesOn);
    EXPECT_EQ(notifications->added,
              c.toldOnTheDesktop ? QList{Application::stillRunningNotice} : QList<platform::NotificationRequest>{});
    EXPECT_EQ(application.instanceLock() >= 0, c.holdsLock);
    EXPECT_EQ(channel->isListening(), c.goesOn);
    if (other) {
        // The listener announces a message just after confirming it.
        EXPECT_TRUE(test::waitUntil([&] { return other->messages().size() >= c.reopens; }));
        EXPECT_EQ(other->messages(), std::vector<QString>(c.reopens, Application::reopenRequest));
    }
    if (c.holdsLock) {
        EXPECT_EQ(modeOf(lockFolder), 0700u);
        // (A file left behind keeps its mode: only its lock matters.)
        if (c.file == LockFile::fresh) {
            EXPECT_EQ(modeOf(lockPath), 0600u);
        }
        EXPECT_EQ(QFileInfo(lockPath).size(), 0);
        EXPECT_TRUE(lockIsHeldElsewhere(lockFolder));
    }
    // The termination keeps the lock: it ends with the application, after
    // everything the termination let go, for the next launch.
    application.applicationWillTerminate();
    EXPECT_EQ(application.instanceLock() >= 0, c.holdsLock);
    if (c.holdsLock) {
        EXPECT_TRUE(lockIsHeldElsewhere(lockFolder));
    }
    owned.reset();
    if (c.file != LockFile::heldByAnotherProcess && c.file != LockFile::symbolicLink
        && c.file != LockFile::folderCannotBeMade) {
        EXPECT_FALSE(lockIsHeldElsewhere(lockFolder));
    }
    if (holder.state() != QProcess::NotRunning) {
        holder.kill();
        holder.waitForFinished();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Launches, InstanceLockTest,
    ::testing::Values(LockCase{"Fresh", LockFile::fresh, false, true, true, 0, false},
                      LockCase{"HeldByAnotherProcess", LockFile::heldByAnotherProcess, true, false, false, 1, false},
                      LockCase{"HeldWithNobodyListening", LockFile::heldByAnotherProcess, false, false, false, 0, true},
                      LockCase{"LeftByAnEndedProcess", LockFile::leftOverByAnEndedProcess, false, true, true, 0, false},
                      LockCase{"FreeButAnotherInstanceListens", LockFile::fresh, true, false, false, 1, false},
                      LockCase{"SymbolicLinkAlone", LockFile::symbolicLink, false, true, false, 0, false},
                      // Refused without a word, as without a lock nothing
                      // tells a running copy from one that ends.
                      LockCase{"SymbolicLinkWithAnInstance", LockFile::symbolicLink, true, false, false, 0, false},
                      LockCase{"NoFolderAlone", LockFile::folderCannotBeMade, false, true, false, 0, false},
                      LockCase{"NoFolderWithAnInstance", LockFile::folderCannotBeMade, true, false, false, 0, false}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

TEST(ApplicationStartUp, ARefusedLaunchRunsNoOtherStepAndAReopenBringsTheLastWindowBack)
{
    test::TempFolder root;
    const test::ProgramFolders folders(root.path());
    // A fresh home of its own: the welcome it completes stays there.
    const test::StandardFolders standard(folders);
    const QString channelFolder = QDir(folders.runtime).filePath(instanceName);
    int fonts = 0;
    int servicesMade = 0;
    test::SimulatedMailWorld world;
    auto makeApplication = [&](const QString& channel) {
        return std::make_unique<Application>(
            Application::Instance{QDir(folders.cache).filePath(instanceName),
                                  std::make_shared<LinuxSingleInstanceChannel>(channel)},
            [&] {
                ++servicesMade;
                return test::makeSimulatedPlatformServices(world);
            },
            Application::StartupSteps{[&] { ++fonts; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    };

    auto first = makeApplication(channelFolder);
    first->applicationDidFinishLaunching();
    // The settings file is read off the main thread first.
    ASSERT_TRUE(test::waitUntil([&] { return first->coordinator() != nullptr; }));
    EXPECT_EQ(fonts, 1);
    EXPECT_EQ(servicesMade, 1);
    ASSERT_GE(first->instanceLock(), 0);
    // A build without an update feed and key says so and keeps the command off.
    ASSERT_NE(first->updater(), nullptr);
    EXPECT_EQ(first->updater()->error(), AppUpdater::notConfiguredMessage);
    EXPECT_FALSE(first->checkForUpdatesAction().isEnabled());
    EXPECT_EQ(first->checkForUpdatesAction().text(), QStringLiteral("Check for Updates…"));
    // The coordinator runs, with its tray item.
    ASSERT_NE(first->coordinator(), nullptr);
    ASSERT_NE(first->coordinator()->menu(), nullptr);
    EXPECT_TRUE(first->coordinator()->menu()->itemVisible());

    // (Another channel folder: forwarding to the first one from this thread
    // would wait for a listener that this same thread serves.)
    auto second = makeApplication(root.file(QStringLiteral("unreached")));
    second->applicationDidFinishLaunching();
    EXPECT_EQ(fonts, 1);
    EXPECT_EQ(servicesMade, 1);
    EXPECT_EQ(second->instanceLock(), -1);
    EXPECT_EQ(second->services(), nullptr);
    EXPECT_EQ(second->updater(), nullptr);
    EXPECT_EQ(second->coordinator(), nullptr);

    // A fresh home starts on the welcome, and a reopen shows it again while
    // it is not completed.
    AppCoordinator& coordinator = *first->coordinator();
    ASSERT_NE(coordinator.welcome(), nullptr);
    coordinator.closeWelcome();
    ASSERT_TRUE(test::forwardFromAnotherThread(channelFolder, Application::reopenRequest));
    EXPECT_TRUE(test::waitUntil([&] { return coordinator.welcome()->isVisible(); }));

    // Once it is completed, a reopen brings the last window used back.
    coordinator.preferences().completeWelcome();
    coordinator.closeWelcome();
    QWidget window;
    first->dockPresence().track(&window);
    window.showMinimized();
    test::processEvents();
    ASSERT_TRUE(test::forwardFromAnotherThread(channelFolder, Application::reopenRequest));
    EXPECT_TRUE(test::waitUntil([&] { return !window.isMinimized() && window.isVisible(); }));
    EXPECT_FALSE(coordinator.welcome()->isVisible());
    // The termination cancels the coordinator's work; the cancelled tasks end
    // on the next turns of the loop.
    first.reset();
    second.reset();
    test::processEvents();
}

// A keychain whose reads wait while it is held, as a keyring that does not
// answer.
class HeldKeychain final : public platform::InMemoryKeychain {
public:
    std::expected<QByteArray, platform::KeychainStatus> read(const platform::KeychainItemID& item,
                                                             bool allowInteraction) override
    {
        {
            std::unique_lock lock(m_gateMutex);
            m_opened.wait(lock, [this] { return !m_held; });
        }
        return InMemoryKeychain::read(item, allowInteraction);
    }
    void release()
    {
        {
            const std::lock_guard lock(m_gateMutex);
            m_held = false;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_gateMutex;
    std::condition_variable m_opened;
    bool m_held = true;
};

// The quit may wait for a pre-draft settings save with the loop turning: a
// launch meanwhile still finds the program (its lock and its channel) and
// does not start beside it, and its reopen reaches nothing. The lock stays
// after the termination, until the application goes.
TEST(ApplicationTermination, AReopenWhileTheQuitWaitsReachesNothing)
{
    test::TempFolder root;
    const test::ProgramFolders folders(root.path());
    const test::StandardFolders standard(folders);
    const QString channelFolder = QDir(folders.runtime).filePath(instanceName);
    test::SimulatedMailWorld world;
    auto keychain = std::make_shared<HeldKeychain>();
    auto owned = std::make_unique<Application>(
        Application::Instance{QDir(folders.cache).filePath(instanceName),
                              std::make_shared<LinuxSingleInstanceChannel>(channelFolder)},
        [&] {
            auto services = test::makeSimulatedPlatformServices(world);
            services->keychain = keychain;
            return services;
        });
    Application& application = *owned;
    application.applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitUntil([&] { return application.coordinator() != nullptr; }));
    AppCoordinator& coordinator = *application.coordinator();
    coordinator.closeWelcome();
    InboxPreDraftStore* predrafts = coordinator.predrafts();
    ASSERT_TRUE(predrafts);
    InboxPreDraftStoreTestAccess(*predrafts).setSaved(InboxPreDraftState(QString(64, u'a')));
    predrafts->setDailyLimit(17);

    bool waited = false;
    std::optional<bool> forwarded;
    std::optional<bool> answered;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        waited = true;
        EXPECT_TRUE(lockIsHeldElsewhere(QDir(folders.cache).filePath(instanceName)));
        std::future<bool> sending = std::async(std::launch::async, [&] {
            return LinuxSingleInstanceChannel::forward(channelFolder, Application::reopenRequest);
        });
        EXPECT_TRUE(test::waitUntil([&] { return sending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        forwarded = sending.get();
        // A launch without a lock file asks whether the channel answers.
        std::future<bool> probing
            = std::async(std::launch::async, [&] { return LinuxSingleInstanceChannel(channelFolder).answers(); });
        EXPECT_TRUE(test::waitUntil([&] { return probing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        answered = probing.get();
        test::processEvents();
        EXPECT_FALSE(coordinator.welcome() && coordinator.welcome()->isVisible());
        keychain->release();
    });
    application.applicationWillTerminate();
    EXPECT_TRUE(waited) << "the quit waited for the save";
    EXPECT_EQ(forwarded, false);
    EXPECT_EQ(answered, true);
    EXPECT_TRUE(lockIsHeldElsewhere(QDir(folders.cache).filePath(instanceName)));
    EXPECT_FALSE(coordinator.welcome() && coordinator.welcome()->isVisible());
    // As the program's own end does: the work the application's stores began
    // at launch is cancelled as they go, and the cancelled tasks end on the
    // loop. The key holder's worker has finished its reads once it has gone,
    // so every resumption is queued by then.
    keychain->release();
    owned.reset();
    test::processEvents();
}

// The settings file becomes readable while a close of the waiting window is
// still on its way from the window system: the program starts, and the late
// close reaches no wait that has ended.
TEST(ApplicationStartUp, AWaitingWindowClosedAsTheProgramStartsLeavesItRunning)
{
    test::TempFolder root;
    const test::ProgramFolders folders(root.path());
    const test::StandardFolders standard(folders);
    const QString path = UserDefaults::standardFilePath();
    // A folder where the file belongs: unreadable also to root.
    ASSERT_TRUE(QDir().mkpath(path));
    TestClock clock;
    auto application = std::make_unique<Application>(
        Application::Instance{QDir(folders.cache).filePath(instanceName), nullptr}, nullptr,
        Application::StartupSteps{{}, nullptr, nullptr, nullptr, nullptr, &clock, nullptr});
    application->applicationDidFinishLaunching();
    ASSERT_TRUE(test::waitUntil([&] { return application->settingsWait() != nullptr; }));
    const QPointer<SettingsWaitWindow> window = application->settingsWait();
    ASSERT_FALSE(window.isNull());

    ASSERT_TRUE(QDir().rmdir(path));
    clock.advance(Application::settingsWaitInterval);
    // Only the reading's answer, not the window's deletion, is delivered.
    ASSERT_TRUE(test::waitWithoutEvents([&] {
        QCoreApplication::sendPostedEvents(application.get(), QEvent::MetaCall);
        return application->defaults() != nullptr;
    }));
    EXPECT_EQ(application->settingsWait(), nullptr);
    ASSERT_FALSE(window.isNull());
    window->close();
    test::processEvents();
    EXPECT_NE(application->defaults(), nullptr);
    application.reset();
    test::processEvents();
}

// The built program, started as the desktop would.
class ProgramInstanceTest : public ::testing::Test {
protected:
    test::TempFolder root;
    test::ProgramFolders folders{root.path()};
    QString lockFolder = QDir(folders.cache).filePath(instanceName);
    QString channelFolder = QDir(folders.runtime).filePath(instanceName);
};

TEST_F(ProgramInstanceTest, ASecondLaunchHandsItsRequestToTheRunningInstanceAndEnds)
{
    const InstanceLock::Attempt held = InstanceLock::acquire(lockFolder);
    ASSERT_EQ(held.outcome, InstanceLock::Outcome::locked);
    LinuxSingleInstanceChannel channel(channelFolder);
    ASSERT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
    std::vector<QString> received;
    QObject::connect(&channel, &LinuxSingleInstanceChannel::messageReceived,
                     [&](const QString& message) { received.push_back(message); });

    // A message is received once its sender took the confirmation, which
    // may reach this loop after the launch has ended.
    test::RunningProgram plain = test::startProgram(test::programPath(), folders);
    EXPECT_EQ(test::waitForProgramEnd(*plain), 0);
    EXPECT_TRUE(test::waitUntil([&] { return received.size() >= 1; }));
    EXPECT_EQ(received, std::vector<QString>{Application::reopenRequest});

    const QString callback = QStringLiteral("com.corvane.mac://auth/callback?state=S&code=C");
    test::RunningProgram signIn = test::startProgram(test::programPath(), folders, {callback});
    EXPECT_EQ(test::waitForProgramEnd(*signIn), 0);
    EXPECT_TRUE(test::waitUntil([&] { return received.size() >= 2; }));
    EXPECT_EQ(received, (std::vector<QString>{Application::reopenRequest, callback}));
    ::close(held.descriptor);
}

// A launch while the running copy quits (its channel refuses every request)
// or while its loop stands still gives up on it, ends with its own code, and
// the desktop's notification server shows the person, with the program's
// icon, that Scrivla did not open. The copy that was busy drops the request
// once it is free, as the notice says: nothing opens later. (The suite holds
// the notification server's name on the session bus.)
class DBusNameLaunchTest : public ProgramInstanceTest {};

TEST_F(DBusNameLaunchTest, ALaunchTheRunningCopyCannotAnswerSaysSoOnTheDesktop)
{
    test::StandInNotificationServer desktop;
    ASSERT_TRUE(desktop.connected());
    ASSERT_TRUE(desktop.takeName());
    const InstanceLock::Attempt held = InstanceLock::acquire(lockFolder);
    ASSERT_EQ(held.outcome, InstanceLock::Outcome::locked);
    const auto unlock = qScopeGuard([&] { ::close(held.descriptor); });
    const auto told = [&](qsizetype index) {
        // Programs of the suites beside this one may tell the desktop of other things.
        const auto notices = desktop.noticesTitled(Application::stillRunningNotice.title);
        EXPECT_EQ(notices.size(), index + 1);
        if (notices.size() <= index)
            return;
        const test::StandInNotificationServer::Notice& notice = notices.at(index);
        EXPECT_EQ(notice.appName, QStringLiteral("Scrivla"));
        EXPECT_EQ(notice.title, Application::stillRunningNotice.title);
        EXPECT_EQ(notice.body, Application::stillRunningNotice.body);
        ASSERT_FALSE(notice.icon.isNull());
        EXPECT_EQ(notice.icon, programIcon(notice.icon.size()).convertToFormat(QImage::Format_RGBA8888))
            << "the tray's icon";
    };

    {
        SCOPED_TRACE("quitting");
        LinuxSingleInstanceChannel channel(channelFolder);
        ASSERT_EQ(channel.listen(), LinuxSingleInstanceChannel::ListenResult::listening);
        channel.close();
        std::vector<QString> received;
        QObject::connect(&channel, &LinuxSingleInstanceChannel::messageReceived,
                         [&](const QString& message) { received.push_back(message); });
        test::RunningProgram launch = test::startProgram(test::programPath(), folders);
        EXPECT_EQ(test::waitForProgramEnd(*launch), Application::unansweredLaunchExitCode);
        EXPECT_TRUE(received.empty());
        told(0);
    }
    {
        SCOPED_TRACE("its loop standing still past the launch's wait, then free");
        OtherInstance other(channelFolder);
        ASSERT_TRUE(other.listening());
        other.holdStill();
        test::RunningProgram launch = test::startProgram(test::programPath(), folders);
        EXPECT_EQ(test::waitForProgramEnd(*launch), Application::unansweredLaunchExitCode)
            << "the launch ends while the running copy stands still";
        told(1);
        other.resume();
        // Once free, it serves the connection left waiting before a later
        // one: only the later request arrives.
        const QString later = QStringLiteral("later");
        EXPECT_TRUE(LinuxSingleInstanceChannel::forward(channelFolder, later));
        EXPECT_TRUE(test::waitUntil([&] { return !other.messages().empty(); }));
        EXPECT_EQ(other.messages(), std::vector<QString>{later}) << "the running copy came forward after all";
    }
}

// Whether the process runs: it exists and has not ended ('Z': ended, not yet
// reaped by its parent).
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return false;
    const char state = line.at(nameEnd + 2);
    return state != 'Z' && state != 'X';
}

// Whether the program listening in `folder` answers a reopen request: true
// once it confirmed it, false when it dropped it unanswered (as it does from
// the first step of its termination) or is gone, none when it did not answer
// within a safety limit. However long its loop takes to turn, its answer is
// waited for: a busy program is not taken for one that quits.
std::optional<bool> channelAnswers(const QString& folder)
{
    QLocalSocket socket;
    socket.connectToServer(QDir(folder).filePath(LinuxSingleInstanceChannel::socketName));
    if (!socket.waitForConnected(10000))
        return false;
    socket.write(Application::reopenRequest.toUtf8() + '\n');
    QByteArray reply;
    QElapsedTimer waited;
    waited.start();
    while (!reply.contains('\n') && socket.state() == QLocalSocket::ConnectedState && waited.elapsed() < 60000) {
        socket.waitForReadyRead(1000);
        reply += socket.readAll();
    }
    reply += socket.readAll();
    if (reply.contains('\n'))
        return reply == "OK\n";
    if (socket.state() != QLocalSocket::ConnectedState)
        return false;
    return std::nullopt;
}

// A keyring daemon stopped: it keeps its name and never answers. The program
// ended during its start-up's keyring calls ends within the quit's bound, not
// after D-Bus gives up on each call; a launch during the quit ends without
// running beside it; and the lock is held until the process has ended.
TEST_F(ProgramInstanceTest, AQuitDuringAKeyringCallThatNeverEndsIsBoundedAndAloneToTheEnd)
{
    test::HungSecretService keyring;
    ASSERT_TRUE(keyring.connected());
    ASSERT_TRUE(keyring.takeName());
    QProcessEnvironment hung;
    hung.insert(QStringLiteral("SECRET_SERVICE_BUS_NAME"), keyring.name());
    test::RunningProgram program = test::startProgram(test::programPath(), folders, {}, {}, hung);
    ASSERT_TRUE(program->waitForStarted());
    const qint64 pid = program->processId();
    // The saved login's and the local key's reads wait in the keyring.
    ASSERT_TRUE(test::waitUntil([&] { return keyring.calls() > 0; }, std::chrono::seconds(60)));
    ASSERT_TRUE(lockIsHeldElsewhere(lockFolder));
    // Its loop turns: the quit is timed from a signal it takes in at once,
    // not from start-up work still under way on a busy machine.
    ASSERT_EQ(channelAnswers(channelFolder), true);

    QElapsedTimer quit;
    quit.start();
    ::kill(pid_t(pid), SIGTERM);
    // The quit has begun once the channel drops a request unanswered; the
    // program is held still in it while a second copy is launched.
    ASSERT_TRUE(test::waitUntil([&] { return channelAnswers(channelFolder) == false; }, std::chrono::seconds(60)));
    ::kill(pid_t(pid), SIGSTOP);
    const qint64 stoppedAt = quit.elapsed();
    ASSERT_TRUE(processRuns(pid)) << "the quit ended before the launch during it";
    EXPECT_TRUE(lockIsHeldElsewhere(lockFolder));
    test::RunningProgram second = test::startProgram(test::programPath(), folders, {}, {}, hung);
    EXPECT_EQ(test::waitForProgramEnd(*second), Application::unansweredLaunchExitCode)
        << "a launch during the quit ends at once";
    EXPECT_TRUE(lockIsHeldElsewhere(lockFolder));
    const qint64 resumedAt = quit.elapsed();
    ::kill(pid_t(pid), SIGCONT);

    // While the process runs the lock is held. (The kernel drops it an
    // instant before the ended process shows as such.)
    bool heldWhileRunning = true;
    {
        const test::HangGuard guard("the quit", std::chrono::seconds(300));
        while (processRuns(pid)) {
            if (!lockIsHeldElsewhere(lockFolder)
                && !test::waitWithoutEvents([&] { return !processRuns(pid); }, std::chrono::seconds(2)))
                heldWhileRunning = false;
            QThread::msleep(5);
        }
    }
    const qint64 quitTime = quit.elapsed() - (resumedAt - stoppedAt);
    EXPECT_TRUE(heldWhileRunning) << "the lock was released while the program still ran";
    EXPECT_EQ(test::waitForProgramEnd(*program), 0);
    // The quit's bound, as the README gives it; a keyring call that is not
    // let go lasts D-Bus's own 25 s.
    EXPECT_LT(quitTime, 5000) << "the quit took " << quitTime << " ms";
    EXPECT_FALSE(lockIsHeldElsewhere(lockFolder));
}

// The program's environment in which its opens of its settings file wait in
// the kernel, as on a drive that does not answer, until `gate` (a named
// pipe) has a writer; `mark` appears once one waits. A sanitized program
// needs the sanitizer's runtime first among the libraries it preloads.
QProcessEnvironment holdingSettingsFile(const test::ProgramFolders& folders, const QString& gate, const QString& mark)
{
    QStringList preload;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const QString library = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
            if (line.contains('/') && QFileInfo(library).fileName().startsWith(QStringLiteral("libasan.so"))
                && !preload.contains(library))
                preload.append(library);
        }
    }
    preload.append(test::holdOpenLibraryPath());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LD_PRELOAD"), preload.join(u':'));
    environment.insert(QStringLiteral("SCRIVLA_TEST_HOLD_OPEN"), folders.config + QStringLiteral("/Corvane/defaults.json"));
    environment.insert(QStringLiteral("SCRIVLA_TEST_HOLD_GATE"), gate);
    environment.insert(QStringLiteral("SCRIVLA_TEST_HOLD_MARK"), mark);
    return environment;
}

// The program's first read of its settings file waits in the kernel: the
// waiting window shows, and Quit ends the program within the quit's bound,
// with its thread still in the read, and the lock is free for the next
// launch. Once the read comes back, the program starts.
TEST_F(ProgramInstanceTest, ASettingsFileThatDoesNotAnswerHoldsNeitherTheQuitNorTheStart)
{
    enum class Then { quit, answer };
    for (const Then then : {Then::quit, Then::answer}) {
        SCOPED_TRACE(then == Then::quit ? "quit while it waits" : "the read comes back");
        test::TempFolder home;
        const test::ProgramFolders program{home.path()};
        const QString lock = QDir(program.cache).filePath(instanceName);
        const QString gate = home.file(QStringLiteral("gate"));
        const QString mark = home.file(QStringLiteral("held"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        const QString settings = program.config + QStringLiteral("/Corvane/defaults.json");
        test::RunningProgram running = test::startProgram(test::programPath(), program, {}, {},
                                                          holdingSettingsFile(program, gate, mark),
                                                          QProcess::MergedChannels);
        QByteArray said;
        const auto says = [&](const QByteArray& line) {
            said += running->readAllStandardOutput();
            return said.contains(line);
        };
        const auto showWhatItSaid = qScopeGuard([&] {
            if (::testing::Test::HasFailure())
                std::cerr << said.toStdString();
        });
        ASSERT_TRUE(running->waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(mark); }, std::chrono::seconds(60)));
        EXPECT_TRUE(lockIsHeldElsewhere(lock));
        ASSERT_TRUE(test::waitUntil([&] { return says("Settings file does not answer; waiting for it"); },
                                    std::chrono::seconds(60)));
        int opened = -1;
        const auto closeGate = qScopeGuard([&opened] {
            if (opened >= 0)
                ::close(opened);
        });
        if (then == Then::answer) {
            // A writer lets every open of the file go on from now on.
            opened = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(opened, 0);
            ASSERT_TRUE(test::waitUntil([&] { return says("Settings file readable; starting"); },
                                        std::chrono::seconds(60)));
            // A fresh home: the started program saves its first settings.
            ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(settings).isFile(); }, std::chrono::seconds(60)));
        }
        QElapsedTimer quit;
        quit.start();
        ::kill(pid_t(running->processId()), SIGTERM);
        EXPECT_EQ(test::waitForProgramEnd(*running), 0);
        // The quit's bound, as the README gives it, whatever the disk does.
        EXPECT_LT(quit.elapsed(), 5000) << "the quit took " << quit.elapsed() << " ms";
        const InstanceLock::Attempt next = InstanceLock::acquire(lock);
        EXPECT_EQ(next.outcome, InstanceLock::Outcome::locked);
        if (next.descriptor >= 0)
            ::close(next.descriptor);
        EXPECT_EQ(QFileInfo::exists(settings), then == Then::answer) << "nothing is written before the read answers";
        said += running->readAllStandardOutput();
    }
}

// The program's save of its settings does not come back (its folder on a
// drive that stops answering as the save begins): a quit ends within the
// quit's bound all the same, and says on the desktop, before the program
// ends, that the settings were not saved. (On a fresh home the program saves
// its first settings as it starts; the save's file is made in the settings
// folder, whose opens wait here.)
TEST_F(DBusNameLaunchTest, AQuitWhileTheSettingsSaveHangsSaysOnTheDesktopThatTheyWereNotSaved)
{
    test::StandInNotificationServer desktop;
    ASSERT_TRUE(desktop.connected());
    ASSERT_TRUE(desktop.takeName());
    const QString gate = root.file(QStringLiteral("gate"));
    const QString mark = root.file(QStringLiteral("held"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    QProcessEnvironment holding = holdingSettingsFile(folders, gate, mark);
    holding.insert(QStringLiteral("SCRIVLA_TEST_HOLD_OPEN"), folders.config + QStringLiteral("/Corvane"));
    test::RunningProgram program = test::startProgram(test::programPath(), folders, {}, {}, holding);
    ASSERT_TRUE(program->waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(mark); }, std::chrono::seconds(60)))
        << "the first save's file is made in the settings folder";
    // Its loop turns: the quit is timed from a signal it takes in at once.
    ASSERT_EQ(channelAnswers(channelFolder), true);

    QElapsedTimer quit;
    quit.start();
    ::kill(pid_t(program->processId()), SIGTERM);
    EXPECT_EQ(test::waitForProgramEnd(*program), 0);
    EXPECT_LT(quit.elapsed(), 5000) << "the quit took " << quit.elapsed() << " ms";
    // Programs of the suites beside this one may tell the desktop of other things.
    const auto notices = desktop.noticesTitled(Application::settingsNotSavedNotice.title);
    ASSERT_EQ(notices.size(), 1);
    const test::StandInNotificationServer::Notice& told = notices.front();
    EXPECT_EQ(told.appName, QStringLiteral("Scrivla"));
    EXPECT_EQ(told.title, Application::settingsNotSavedNotice.title);
    EXPECT_EQ(told.body, Application::settingsNotSavedNotice.body);
    ASSERT_FALSE(told.icon.isNull());
    EXPECT_EQ(told.icon, programIcon(told.icon.size()).convertToFormat(QImage::Format_RGBA8888)) << "the tray's icon";
    EXPECT_FALSE(QFileInfo::exists(folders.config + QStringLiteral("/Corvane/defaults.json")));
}

class ProgramTerminationTest : public ProgramInstanceTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramTerminationTest, EndsThroughItsTerminationPathAndReleasesTheLock)
{
    test::RunningProgram program = test::startProgram(test::programPath(), folders);
    ASSERT_TRUE(program->waitForStarted());
    // Running once it answers on its channel.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(QDir(channelFolder).filePath(LinuxSingleInstanceChannel::socketName));
            return probe.waitForConnected(100);
        },
        std::chrono::seconds(30)));
    EXPECT_TRUE(lockIsHeldElsewhere(lockFolder));
    ::kill(pid_t(program->processId()), GetParam());
    EXPECT_EQ(test::waitForProgramEnd(*program), 0);

    const InstanceLock::Attempt next = InstanceLock::acquire(lockFolder);
    EXPECT_EQ(next.outcome, InstanceLock::Outcome::locked);
    if (next.descriptor >= 0)
        ::close(next.descriptor);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramTerminationTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

} // namespace
