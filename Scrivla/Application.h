#pragma once
// The application delegate: decides at launch whether this process is the
// user's one instance, prepares the process, builds the host services, answers
// reopen requests and runs the termination path. `main.cpp` makes the
// QApplication and hands over to `run()`.
//
// Linux has no list of running applications with launch dates: the other
// instance is the one listening on the single-instance channel, and
// activating it means sending it `reopenRequest`. One that does not confirm
// within `reopenWait` (it is quitting, or too busy to answer) is not waited
// for, and the request is dropped there, also once it is free again: the
// desktop's notifications tell the person that nothing opened and to try
// again, since a launch from a menu has nowhere else to say so, and the
// launch ends with `unansweredLaunchExitCode`.
//
// It is also the composition root: it builds the program's single instances
// (clock, settings, content gate, the key holder) and hands them to whatever
// needs them; nothing reaches them as globals.
//
// Right after the instance lock, before anything else, it reads the person's
// settings file, off the main thread. Every store and service is made only
// over a file it has read, or one that is truly absent. While the file is
// there but cannot be read, or its read has not come back after
// `settingsSlowRead`, nothing else starts and nothing is written: one window
// says why and offers Quit, and the file is read again every
// `settingsWaitInterval` after each read that failed, until the program can
// start as on any launch. Nothing waits for a read under way: Quit ends the
// program at once.
//
// While it runs, a save of the settings that fails shows the person why at
// once (`SettingsSaveNotice`). At the quit, changes still unsaved once the
// settings' last save has had its time are told of on the desktop: its
// notification outlives the program, and holds no quit (a logout, a signal)
// for an answer as a dialog would.

#include "Platform/BrowserSignIn/SingleInstanceChannel.h"
#include "Platform/Notifications/Notifications.h"
#include "Platform/PlatformServices.h"
#include "Platform/Updates/Updates.h"
#include "Scrivla/Shell/AppUpdater.h"
#include "Scrivla/Account/LearningKeychain.h"
#include "Scrivla/Coordinator/AppCoordinator.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/Shell/DockPresence.h"
#include "Scrivla/Shell/InstanceLock.h"
#include "Scrivla/Shell/SettingsSaveNotice.h"
#include "Scrivla/Shell/SettingsWaitWindow.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/Usage/RecentActivityStore.h"
#include "Scrivla/Usage/TimeSavingsStore.h"
#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/DetachedWorker.h"
#include "ScrivlaCore/Support/SettingsFileAccess.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QAction>
#include <QObject>

#include <functional>
#include <memory>

namespace scrivla {

class BundleInfo;
class HTTPTransport;

class Application final : public QObject {
    Q_OBJECT

public:
    // What a launch asks of the running instance when it is not a sign-in
    // callback: bring its windows back.
    static inline const QString reopenRequest = QStringLiteral("reopen");
    // How often a settings file that cannot be read is read again while the
    // program waits for it.
    static constexpr Duration settingsWaitInterval = std::chrono::seconds(2);
    // How long the termination waits in all for work under way to land: the
    // pre-drafts' save has as long (from its own start, just after), and a
    // write of the saved login the rest of it.
    static constexpr Duration quitWaitLimit = InboxPreDraftStore::quitSaveLimit;
    // What the termination's own waits leave of that bound for the rest of
    // the quit: freeing the program, and waking the waiting thread on a
    // busy machine.
    static constexpr Duration quitEndReserve = std::chrono::milliseconds(500);
    // How long a launch waits for the running instance to confirm a reopen.
    static constexpr std::chrono::milliseconds reopenWait = std::chrono::seconds(2);
    // What a launch that could not reach the running instance shows, and
    // how it ends.
    static inline const platform::NotificationRequest stillRunningNotice{
        QStringLiteral("scrivla-launch"), QStringLiteral("Scrivla didn’t open"),
        QStringLiteral("Scrivla is already running but didn’t answer. It may be busy or closing. Try opening it "
                       "again in a moment.")};
    static constexpr int unansweredLaunchExitCode = 1;
    // What a quit that leaves changes to the settings unsaved shows.
    static inline const platform::NotificationRequest settingsNotSavedNotice{
        QStringLiteral("scrivla-settings-not-saved"), QStringLiteral("Scrivla couldn’t save your settings"),
        QStringLiteral("Changes you made to your settings while Scrivla ran were not saved. Next time it starts with "
                       "the settings saved before them.")};
    // Of the quit's bound, what the settings' last save leaves for telling
    // that it could not save.
    static constexpr Duration settingsNoticeTime = std::chrono::seconds(1);
    // How long a read of the settings file may take before the waiting
    // window says that the disk does not answer.
    static constexpr Duration settingsSlowRead = std::chrono::milliseconds(500);

    struct Instance {
        // Where the instance lock lives (`InstanceLock::defaultFolder()`).
        QString lockFolder;
        // The single-instance channel; none without a runtime folder.
        std::shared_ptr<platform::SingleInstanceChannel> channel;
        // The program's own run: the lock, once taken, is held until the
        // process ends. Otherwise it is released when the application goes.
        bool holdLockUntilExit = false;
        // The desktop's notifications, for a launch that cannot reach the
        // running instance and a quit that leaves settings unsaved; none says
        // nothing.
        std::shared_ptr<platform::Notifications> notifications = nullptr;
    };

    // Start-up steps that other parts of the program plug in; each may be
    // empty. None runs for a refused launch.
    struct StartupSteps {
        // Registers the program's bundled fonts for this process.
        std::function<void()> registerFonts;
        // The software-update framework over the host services and the
        // program's settings; without one updates count as not configured.
        std::function<std::shared_ptr<platform::UpdateFramework>(const platform::PlatformServices&, UserDefaults&)>
            updateFramework;
        // The program's type scale and display face, whose fonts
        // `registerFonts` registers; the application keeps one over the
        // default font folders when none is given.
        AppTypography* typography;
        // The service client's transport and the information list that names
        // the service; the coordinator's own transport and the program's list
        // when empty.
        std::shared_ptr<HTTPTransport> transport;
        const BundleInfo* bundle;
        // The program's clock; the system's when none is given.
        Clock* clock;
        // The way to the settings file; the system's when none is given.
        std::shared_ptr<SettingsFileAccess> settingsFile;
    };

    using ServicesFactory = std::function<std::shared_ptr<platform::PlatformServices>()>;

    Application(Instance instance, ServicesFactory makeServices, StartupSteps steps = {});
    ~Application() override;

    // Runs the event loop until the program ends; its exit code. Start-up
    // runs once the loop turns; `aboutToQuit` runs the termination.
    int run();

    // Start-up: a refused launch asks the application to quit and does
    // nothing else (once the person was told of an instance that did not
    // answer, with `unansweredLaunchExitCode`); a settings file that cannot
    // be read makes it wait.
    void applicationDidFinishLaunching();
    // Reopen (a second launch of the program): the waiting window while the
    // program waits for its settings; the welcome while it is not
    // completed; else the last program window used comes forward, else the
    // settings window opens. Always true.
    bool applicationShouldHandleReopen();
    // Termination; runs once: the settings' last save and a write of the
    // saved login under way may take until `quitWaitLimit` less
    // `quitEndReserve` from now (the settings' save `settingsNoticeTime`
    // less, kept for telling the person when it could not save), the
    // channel refuses everything from here on, the coordinator stops, then
    // every keychain call is let go. The lock
    // stays held: it ends with the application (or the process), after the
    // coordinator and the workers, so no second copy starts during the quit.
    void applicationWillTerminate();
    // Closing the last window never quits the program.
    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

    // Takes the instance lock, then the single-instance channel. False when
    // another instance owns the program (it was asked to reopen when it
    // could be reached, except when no lock file could be made). One asked
    // that did not confirm is told of through the notifications.
    bool acquireInstanceLock();

    // The open lock file while held, else -1.
    int instanceLock() const { return m_instanceLock.descriptor(); }
    DockPresence& dockPresence() { return m_dockPresence; }
    // "Check for Updates…", enabled exactly while the updater can check.
    QAction& checkForUpdatesAction() { return m_checkForUpdates; }
    // The one updater, once start-up made it.
    AppUpdater* updater() const { return m_updater.get(); }
    // The host services, once start-up has built them.
    const std::shared_ptr<platform::PlatformServices>& services() const { return m_services; }
    // The settings and the content gate, once start-up read the settings
    // file.
    UserDefaults* defaults() const { return m_defaults.get(); }
    Clock& clock() { return m_clock; }
    AIContentPolicy* contentPolicy() const { return m_contentPolicy.get(); }
    // The window shown while the settings file cannot be read, else none.
    SettingsWaitWindow* settingsWait() const { return m_settingsWait.get(); }
    // The notice of a save of the settings that failed, once start-up read
    // the settings file, until the termination.
    SettingsSaveNotice* settingsSaveNotice() const { return m_settingsSaveNotice.get(); }
    // The device-only key of sealed personal data, once start-up built the
    // host services.
    LearningKeychain* learningKeychain() const { return m_learningKeychain.get(); }
    // The process's Accessibility permission watcher, once start-up built
    // the host services.
    AccessibilityAccess* accessibilityAccess() const { return m_accessibilityAccess.get(); }
    // The time-saved ledgers, one for the whole run, once start-up read the
    // settings file.
    TimeSavingsStore* timeSavings() const { return m_timeSavings.get(); }
    // The recent-activity log, once start-up built the host services.
    RecentActivityStore* recentActivity() const { return m_recentActivity.get(); }
    // The coordinator, from the end of start-up for the rest of the run.
    AppCoordinator* coordinator() const { return m_coordinator.get(); }

private:
    // Everything after the lock, over the settings file's contents.
    void start(UserDefaults::Contents settings);
    void readSettings();
    void waitForSettings(const UnreadableSettingsFile& problem);
    void settingsRead(UserDefaults::Reading reading);
    void quitWhileWaiting();
    void startUpdater();
    // Asks the other instance to reopen; whether it confirmed. The person
    // is told when it did not.
    bool activateOtherInstance();
    bool otherInstanceAnswers() const;
    void receive(const QString& message);
    // Turns the loop, without the person's input, until `work` has ended,
    // the uptime `deadline` has come or `bound` has passed (the settings
    // file's work is bounded in real time, as the store bounds it).
    void waitDuringQuit(const QFuture<void>& work, Duration deadline,
                        QDeadlineTimer bound = QDeadlineTimer(QDeadlineTimer::Forever));
    // Shows on the desktop that changes to the settings were not saved,
    // waiting for the hand-over until the uptime `deadline` or `bound`.
    void tellSettingsNotSaved(Duration deadline, QDeadlineTimer bound);

    // First: it goes last, after the coordinator and the workers.
    InstanceLock::Held m_instanceLock;
    Instance m_instance;
    ServicesFactory m_makeServices;
    StartupSteps m_steps;
    bool m_launched = false;
    bool m_terminated = false;
    // The process's exit code for a refused launch.
    int m_refusedExitCode = 0;
    // The notice of a running instance that did not answer.
    TaskHandle m_stillRunningNotice;
    DockPresence m_dockPresence;
    QAction m_checkForUpdates;
    SystemClock m_systemClock;
    Clock& m_clock;
    std::shared_ptr<SettingsFileAccess> m_settingsFile;
    std::unique_ptr<SettingsWaitWindow> m_settingsWait;
    // Reads the file until the program starts; a read that never comes back
    // is let go with it.
    DetachedWorker m_settingsReader{QStringLiteral("Settings file")};
    // The wait for a read under way, or between reads.
    Clock::TimerId m_settingsTimer = 0;
    // It goes after the services and every part built on them: its end waits
    // for the file's last read and save until the quit's deadline, and only
    // small members are left to free after that wait.
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SettingsSaveNotice> m_settingsSaveNotice;
    TaskHandle m_settingsNotSavedNotice;
    std::shared_ptr<platform::PlatformServices> m_services;
    std::unique_ptr<AIContentPolicy> m_contentPolicy;
    std::unique_ptr<LearningKeychain> m_learningKeychain;
    std::unique_ptr<AccessibilityAccess> m_accessibilityAccess;
    std::unique_ptr<TimeSavingsStore> m_timeSavings;
    std::unique_ptr<RecentActivityStore> m_recentActivity;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<AppTypography> m_ownTypography;
    // Last: it goes first, while everything it was built on still exists.
    std::unique_ptr<AppCoordinator> m_coordinator;
};

} // namespace scrivla
