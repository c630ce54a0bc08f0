#include "Application.h"

#include "Scrivla/Shell/InstanceLock.h"
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>

#include <cstring>

namespace scrivla {

namespace {

const Log shellLog("Shell");

// How often a settings file that stopped being readable during the run is
// read again.
constexpr Duration settingsReadInterval = std::chrono::seconds(30);

} // namespace

Application::Application(Instance instance, ServicesFactory makeServices, StartupSteps steps)
    : m_instance(std::move(instance)), m_makeServices(std::move(makeServices)), m_steps(std::move(steps)),
      m_checkForUpdates(QStringLiteral("Check for Updates…")),
      m_clock(m_steps.clock ? *m_steps.clock : static_cast<Clock&>(m_systemClock)),
      m_settingsFile(m_steps.settingsFile ? m_steps.settingsFile : SettingsFileAccess::system())
{
    m_checkForUpdates.setEnabled(false);
}

Application::~Application()
{
    applicationWillTerminate();
    if (m_settingsTimer)
        m_clock.cancelTimer(std::exchange(m_settingsTimer, 0));
}

int Application::run()
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Application::applicationWillTerminate);
    QTimer::singleShot(0, this, &Application::applicationDidFinishLaunching);
    const int code = QCoreApplication::exec();
    // The process ends here: the coordinator goes while the loop can still
    // end the work it cancels. Its workers end at once: the termination let
    // go of the keychain. The lock stays until the end.
    m_coordinator.reset();
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Not through `QCoreApplication::exit`: outside a running loop it would
    // stop every loop run later in the process.
    return m_refusedExitCode != 0 ? m_refusedExitCode : code;
}

void Application::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    // 1. One instance per user. A refused launch whose notice is still on
    // its way quits once it has been delivered.
    if (!acquireInstanceLock()) {
        if (!m_stillRunningNotice.isRunning())
            QCoreApplication::quit();
        return;
    }
    if (m_instance.channel)
        connect(m_instance.channel.get(), &platform::SingleInstanceChannel::messageReceived, this,
                &Application::receive);
    // The person's settings, before anything else: nothing may run on
    // values guessed without them.
    readSettings();
}

void Application::readSettings()
{
    // Off the main thread: a disk that does not answer holds only the read.
    m_settingsReader.run([access = m_settingsFile, path = UserDefaults::standardFilePath(),
                          receiver = this](DetachedWorker::Owner& owner) {
        auto reading = std::make_shared<UserDefaults::Reading>(UserDefaults::readFile(path, *access));
        owner.reach([receiver, reading] {
            QMetaObject::invokeMethod(
                receiver, [receiver, reading] { receiver->settingsRead(std::move(*reading)); }, Qt::QueuedConnection);
        });
    });
    m_settingsTimer = m_clock.startTimer(settingsSlowRead, [this] {
        m_settingsTimer = 0;
        if (m_terminated)
            return;
        const UnreadableSettingsFile problem = UnreadableSettingsFile::unanswered(UserDefaults::standardFilePath());
        if (m_settingsWait)
            m_settingsWait->setProblem(problem);
        else
            waitForSettings(problem);
    });
}

void Application::waitForSettings(const UnreadableSettingsFile& problem)
{
    if (problem.systemError != 0)
        shellLog.error(QStringLiteral("Settings file cannot be read (%1); waiting for it")
                           .arg(Log::pub(QString::fromLocal8Bit(std::strerror(problem.systemError)))));
    else
        shellLog.error(QStringLiteral("Settings file does not answer; waiting for it"));
    m_settingsWait = std::make_unique<SettingsWaitWindow>(problem);
    connect(m_settingsWait.get(), &SettingsWaitWindow::quitRequested, this, &Application::quitWhileWaiting);
    m_settingsWait->show();
    m_settingsWait->raise();
    m_settingsWait->activateWindow();
}

void Application::settingsRead(UserDefaults::Reading reading)
{
    if (m_terminated || m_defaults)
        return;
    if (m_settingsTimer)
        m_clock.cancelTimer(std::exchange(m_settingsTimer, 0));
    if (!reading) {
        if (m_settingsWait)
            m_settingsWait->setProblem(reading.error());
        else
            waitForSettings(reading.error());
        m_settingsTimer = m_clock.startTimer(settingsWaitInterval, [this] {
            m_settingsTimer = 0;
            readSettings();
        });
        return;
    }
    if (m_settingsWait) {
        shellLog.info(QStringLiteral("Settings file readable; starting"));
        // A close the window system delivers before the window is deleted
        // would find no wait to quit.
        m_settingsWait->disconnect(this);
        m_settingsWait->hide();
        m_settingsWait.release()->deleteLater();
    }
    start(std::move(*reading));
}

void Application::quitWhileWaiting()
{
    // Nothing was started, so nothing is left to save or stop.
    if (m_settingsTimer)
        m_clock.cancelTimer(std::exchange(m_settingsTimer, 0));
    m_settingsWait->hide();
    applicationWillTerminate();
    QCoreApplication::quit();
}

void Application::start(UserDefaults::Contents settings)
{
    m_defaults = std::make_unique<UserDefaults>(UserDefaults::standardFilePath(), std::move(settings), m_settingsFile);
    m_defaults->readAgainEvery(m_clock, settingsReadInterval);
    m_defaults->addMergeCheck(std::make_shared<ShortcutPairMergeCheck>());
    m_settingsSaveNotice = std::make_unique<SettingsSaveNotice>(*m_defaults);
    m_contentPolicy = std::make_unique<AIContentPolicy>(*m_defaults);
    m_timeSavings = std::make_unique<TimeSavingsStore>(*m_defaults, m_clock);
    // 2. The program's own fonts.
    if (m_steps.registerFonts)
        m_steps.registerFonts();
    // The host services the coordinator runs on.
    if (m_makeServices)
        m_services = m_makeServices();
    // 6. The software updater, before the coordinator starts: a settings
    // window it reopens at once shows the update controls from the start.
    startUpdater();
    if (m_services) {
        m_learningKeychain = std::make_unique<LearningKeychain>(
            std::make_unique<SystemLearningKeychainAccess>(m_services->keychain), m_services->secretStoreWatch.get());
        m_accessibilityAccess = AccessibilityAccess::make(*m_services, m_clock);
        m_recentActivity = std::make_unique<RecentActivityStore>(*m_defaults, RecentActivityStore::standardFilePath(),
                                                                 *m_learningKeychain, m_clock);
        AppTypography* typography = m_steps.typography;
        if (!typography) {
            m_ownTypography = std::make_unique<AppTypography>(AppTypography::defaultFontFolders());
            typography = m_ownTypography.get();
        }
        // 4–5. The coordinator, started at once.
        m_coordinator = std::make_unique<AppCoordinator>(AppCoordinator::Environment{
            .services = m_services,
            .defaults = *m_defaults,
            .clock = m_clock,
            .bundle = m_steps.bundle ? *m_steps.bundle : BundleInfo::main(),
            .contentPolicy = *m_contentPolicy,
            .accessibility = *m_accessibilityAccess,
            .typography = *typography,
            .dockPresence = m_dockPresence,
            .transport = m_steps.transport,
            .checkForUpdates = &m_checkForUpdates,
            .timeSavings = m_timeSavings.get(),
            .recentActivity = m_recentActivity.get(),
            .keys = m_learningKeychain.get(),
        });
        m_coordinator->setUpdater(m_updater.get());
        m_coordinator->start();
    }
}

void Application::startUpdater()
{
    std::shared_ptr<platform::UpdateFramework> framework;
    if (m_steps.updateFramework && m_services)
        framework = m_steps.updateFramework(*m_services, *m_defaults);
    m_updater = std::make_unique<AppUpdater>(BundleInfo::main(), std::move(framework),
                                             [this] { m_dockPresence.bringForward(); });
    connect(m_updater.get(), &AppUpdater::changed, this,
            [this] { m_checkForUpdates.setEnabled(m_updater->canCheck()); });
    connect(&m_checkForUpdates, &QAction::triggered, m_updater.get(), &AppUpdater::checkForUpdates);
    m_updater->start();
    if (const std::optional<QString>& error = m_updater->error())
        shellLog.info(QStringLiteral("Software updates: %1").arg(Log::pub(*error)));
}

bool Application::applicationShouldHandleReopen()
{
    if (m_settingsWait) {
        m_settingsWait->showNormal();
        m_settingsWait->raise();
        m_settingsWait->activateWindow();
    } else if (m_coordinator && !m_coordinator->preferences().value().welcomeCompleted)
        m_coordinator->showWelcome(false);
    else if (!m_dockPresence.bringForward() && m_coordinator)
        m_coordinator->showFirstSettings();
    return true;
}

void Application::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    const Duration waits = quitWaitLimit - quitEndReserve;
    const Duration deadline = m_clock.uptime() + waits;
    const QDeadlineTimer bound(waits);
    // Whatever the disk does, the settings' last save is let go within the
    // quit's bound. What it cannot save is told of once, on the desktop.
    if (m_defaults)
        m_defaults->endBy(bound);
    m_settingsSaveNotice.reset();
    // No reopen and no sign-in callback reaches the program from here on,
    // also while the coordinator's stop waits; a launch meanwhile still
    // finds the program there and ends.
    if (m_instance.channel)
        m_instance.channel->close();
    if (m_coordinator) {
        m_coordinator->stop();
        // A write of the saved login (a renewed session's save, a sign-out's
        // removal) lands before the keyring is let go: cancelled, the next
        // start would find the login as it was before it.
        waitDuringQuit(m_coordinator->ai().sessionKeeper().vault().writesEnded(), deadline);
    }
    if (m_defaults) {
        const auto noticeTime = std::chrono::duration_cast<std::chrono::milliseconds>(settingsNoticeTime).count();
        waitDuringQuit(m_defaults->saveNow(), deadline - settingsNoticeTime, bound - noticeTime);
        if (m_defaults->hasUnsavedChanges())
            tellSettingsNotSaved(deadline, bound);
    }
    // The stop's own waits are over: whatever the keyring does (a service that
    // never answers, an unlock prompt nobody answers), no worker waits for
    // it any more, so the coordinator and the key holder go at once.
    if (m_services && m_services->keychain)
        m_services->keychain->letGo();
}

void Application::waitDuringQuit(const QFuture<void>& work, Duration deadline, QDeadlineTimer bound)
{
    const Duration left = deadline - m_clock.uptime();
    if (work.isFinished() || left <= Duration::zero() || bound.hasExpired())
        return;
    QEventLoop waiting;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
    watcher.setFuture(work);
    const Clock::TimerId timer = m_clock.startTimer(left, [&waiting] { waiting.quit(); });
    QTimer boundTimer;
    if (!bound.isForever()) {
        boundTimer.setSingleShot(true);
        connect(&boundTimer, &QTimer::timeout, &waiting, &QEventLoop::quit);
        boundTimer.start(std::chrono::milliseconds(bound.remainingTime()));
    }
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    m_clock.cancelTimer(timer);
}

void Application::tellSettingsNotSaved(Duration deadline, QDeadlineTimer bound)
{
    shellLog.error(QStringLiteral("Settings changes not saved at the quit"));
    // Told not saved: a save that lands after all makes no difference worth
    // holding the quit for.
    m_defaults->endBy(QDeadlineTimer(0));
    if (!m_instance.notifications)
        return;
    auto handedOver = std::make_shared<QPromise<void>>();
    handedOver->start();
    const QFuture<void> delivery = handedOver->future();
    m_settingsNotSavedNotice.start([notifications = m_instance.notifications,
                                    handedOver](CancellationToken) -> QCoro::Task<void> {
        auto added = notifications->add(settingsNotSavedNotice);
        if (const std::optional<QString> error = co_await std::move(added))
            shellLog.warning(
                QStringLiteral("The desktop did not show that settings were not saved: %1").arg(Log::pub(*error)));
        handedOver->finish();
    });
    waitDuringQuit(delivery, deadline, bound);
}

bool Application::acquireInstanceLock()
{
    const InstanceLock::Attempt attempt = InstanceLock::acquire(m_instance.lockFolder);
    m_instanceLock = InstanceLock::Held(attempt.descriptor);
    if (m_instance.holdLockUntilExit)
        m_instanceLock.keepUntilExit();
    switch (attempt.outcome) {
    case InstanceLock::Outcome::locked:
        break;
    case InstanceLock::Outcome::heldElsewhere:
        // The holder refuses requests while it ends, and holds the lock until
        // its process has ended.
        activateOtherInstance();
        return false;
    case InstanceLock::Outcome::unavailable:
        // Without a lock file the channel alone tells whether one runs.
        if (otherInstanceAnswers())
            return false;
        break;
    }
    if (!m_instance.channel)
        return true;
    using Listen = platform::SingleInstanceChannel::ListenResult;
    if (m_instance.channel->listen() == Listen::anotherInstanceRuns) {
        // One runs with another lock file (another cache folder), or ends:
        // it wins.
        m_instanceLock.release();
        activateOtherInstance();
        return false;
    }
    return true;
}

bool Application::activateOtherInstance()
{
    if (m_instance.channel && m_instance.channel->forward(reopenRequest, reopenWait))
        return true;
    // The running copy drops the request it did not confirm, so nothing
    // opens later either.
    shellLog.warning(QStringLiteral("The running Scrivla did not answer within %1 ms (busy or quitting); this launch "
                                    "ends without opening it")
                         .arg(Log::pub(qint64(reopenWait.count()))));
    m_refusedExitCode = unansweredLaunchExitCode;
    if (!m_instance.notifications)
        return false;
    m_stillRunningNotice.start([this, notifications = m_instance.notifications](
                                   CancellationToken token) -> QCoro::Task<void> {
        auto delivery = notifications->add(stillRunningNotice);
        if (const std::optional<QString> error = co_await std::move(delivery))
            shellLog.warning(
                QStringLiteral("The desktop did not show that Scrivla did not open: %1").arg(Log::pub(*error)));
        // Gone with the application; a launch ends now.
        token.throwIfCancelled();
        if (m_launched)
            QCoreApplication::quit();
    });
    return false;
}

bool Application::otherInstanceAnswers() const
{
    return m_instance.channel && m_instance.channel->answers();
}

void Application::receive(const QString& message)
{
    // Sign-in callbacks go to the waiting browser sign-in on their own.
    if (message == reopenRequest)
        applicationShouldHandleReopen();
}

} // namespace scrivla
