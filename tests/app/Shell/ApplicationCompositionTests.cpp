// The program as `main` builds it, on the Linux host: every store is made
// once, and each window and model is handed that one, never a copy of its own
// or none.

#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Notifications/InMemoryNotifications.h"
#include "Scrivla/Application.h"
#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Coordinator/QuickReplyController.h"
#include "Platform/SimulatedMail/SimulatedMail.h"
#include "Platform/SimulatedMail/SimulatedMailWindows.h"
#include "Scrivla/Host/LinuxPlatformServices.h"
#include "Scrivla/Host/SampleMailbox.h"
#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Library/LibraryRetentionStore.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/Shell/InstanceLock.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplySession.h"
#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/Settings/PreferencesSources.h"
#include "Scrivla/Settings/PreferencesWorkspaceView.h"
#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/Settings/SettingsSidebar.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Shell/MenuPopover.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/Welcome/WelcomeView.h"
#include "Scrivla/Welcome/WelcomeWindow.h"
#include "Scrivla/Shell/AppUpdater.h"
#include "Scrivla/Shell/PreferencesStore.h"

#include "Scrivla/Account/AccountSessionKeeper.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Model/ReplyPreferencesRepository.h"
#include "ScrivlaCore/Model/WorkspaceStateRepository.h"
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"
#include "ScrivlaCore/Usage/TimeSavingsRepository.h"
#include "ScrivlaCore/Model/AIMode.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftOptIn.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/app/PreDraft/InboxPreDraftStoreFixture.h"
#include "tests/app/support/Contrast.h"
#include "tests/app/support/ViewShot.h"
#include "tests/app/support/MailLearningStoreTestAccess.h"
#include "tests/support/PermissionsHold.h"
#include "tests/support/Printers.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/StandInService.h"
#include "tests/support/StandInServiceTransport.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WatchedSettingsFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

using namespace scrivla;

namespace {

// Runs `body` as the store's next operation, once the one running (the
// tick's, for example) has ended.
void runOperation(InboxPreDraftStore& store, InboxPreDraftStore::WorkBody body)
{
    auto ran = std::make_shared<bool>(false);
    InboxPreDraftStore::WorkBody marked = [ran, body](InboxPreDraftStore::Operation operation) {
        *ran = true;
        return body(std::move(operation));
    };
    ASSERT_TRUE(test::waitUntil([&] {
        if (!*ran && !store.busy())
            store.startWorkCycle(marked);
        return *ran && !store.busy();
    }));
}

// The launch has read the settings file (off the main thread): the program
// started, or it waits with its window.
bool settingsAnswered(const Application& application)
{
    return application.defaults() != nullptr || application.settingsWait() != nullptr;
}

// The program as `main` builds it on the Linux host, launched, with Mail
// running without windows, as the program hosts it. The session's keyring is
// shared by other tests; the program's sealed files only need a keychain.
// The termination cancels the program's work; the cancelled tasks end on the
// next turns of the loop, also when an assertion ends the test early.
[[nodiscard]] auto endingWithTheTest(std::unique_ptr<Application>& application)
{
    return qScopeGuard([&application] {
        application.reset();
        test::processEvents();
    });
}

std::unique_ptr<Application> launchOnLinuxHost(const test::ProgramFolders& folders,
                                               std::unique_ptr<platform::SimulatedMailWindows>& mail,
                                               std::shared_ptr<SettingsFileAccess> settingsFile = nullptr)
{
    auto application = std::make_unique<Application>(
        Application::Instance{QDir(folders.cache).filePath(QStringLiteral("instance")), nullptr},
        [mail = &mail] {
            auto services = makeLinuxPlatformServices(std::make_shared<platform::LinuxSingleInstanceChannel>(QString()));
            services->keychain = std::make_shared<platform::InMemoryKeychain>();
            *mail = SampleMailbox::host(std::dynamic_pointer_cast<platform::SimulatedMail>(services->accessibility),
                                       false);
            return services;
        },
        Application::StartupSteps{{}, nullptr, nullptr, nullptr, nullptr, nullptr, std::move(settingsFile)});
    application->applicationDidFinishLaunching();
    EXPECT_TRUE(test::waitUntil([&] { return settingsAnswered(*application); }));
    return application;
}

// A first start of the program on the Linux host, in folders of its own,
// ended with the test.
struct FirstStart {
    test::TempFolder root;
    test::ProgramFolders folders{root.path()};
    test::StandardFolders standard{folders};
    std::unique_ptr<platform::SimulatedMailWindows> mail;
    std::unique_ptr<Application> application = launchOnLinuxHost(folders, mail);
    decltype(endingWithTheTest(application)) ending = endingWithTheTest(application);
};

// The updater is made before the coordinator starts: the settings window
// that start reopens on the Preferences page shows the updater's state at
// once (here that updates are not configured).
TEST(ApplicationComposition, TheSettingsWindowOpenedAtStartShowsTheUpdater)
{
    test::TempFolder root;
    const test::ProgramFolders folders(root.path());
    const test::StandardFolders standard(folders);
    {
        // The machine of an earlier run that closed the settings window on
        // the Preferences page.
        UserDefaults defaults(UserDefaults::standardFilePath());
        PreferencesStore(defaults).completeWelcome();
        WorkspaceStateRepository(defaults).saveSection(QStringLiteral("Preferences"));
    }

    std::unique_ptr<platform::SimulatedMailWindows> mail;
    auto application = launchOnLinuxHost(folders, mail);
    const auto ending = endingWithTheTest(application);

    ASSERT_NE(application->updater(), nullptr);
    ASSERT_EQ(application->updater()->error(), AppUpdater::notConfiguredMessage);
    const SettingsWindow* settings = application->coordinator()->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    EXPECT_EQ(application->coordinator()->settingsSection(), QStringLiteral("Preferences"));
    const QList<QLabel*> labels = settings->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](const QLabel* label) {
        return label->isVisibleTo(label->window()) && label->text() == AppUpdater::notConfiguredMessage;
    }));
}

TEST(ApplicationComposition, EachStoreIsMadeOnceAndIsTheOneEveryWindowHolds)
{
    FirstStart start;
    const std::unique_ptr<Application>& application = start.application;
    AppCoordinator* coordinator = application->coordinator();
    ASSERT_NE(coordinator, nullptr);
    ASSERT_NE(application->recentActivity(), nullptr);
    TimeSavingsStore* const timeSavings = application->timeSavings();
    RecentActivityStore* const activity = application->recentActivity();
    DocumentLibraryStore* const documents = &coordinator->documents();
    MailLearningStore* const learning = coordinator->learningStore();
    InboxPreDraftStore* const predrafts = coordinator->predrafts();
    ASSERT_NE(learning, nullptr) << "the Linux host has the key, Mail's scripting and the text services";
    // Excerpts the store keeps lose their names.
    const platform::NameTaggerFactory* taggers = MailLearningStoreTestAccess(*learning).nameTaggers();
    ASSERT_NE(taggers, nullptr);
    const QString greeting = QStringLiteral("Hi Jana Novak,\n\nthanks.");
    std::vector<QString> names;
    const std::unique_ptr<platform::NameTagger> tagger = taggers->beginSession()->makeTagger(QStringLiteral("en"));
    ASSERT_NE(tagger, nullptr);
    tagger->enumerateNames(greeting, [&names, &greeting](const platform::TaggedName& name) {
        names.push_back(greeting.mid(name.start, name.length));
        return true;
    });
    EXPECT_EQ(names, std::vector{QStringLiteral("Jana Novak")});
    ASSERT_NE(predrafts, nullptr);
    EXPECT_EQ(&coordinator->capture(), &coordinator->capture());

    // The pre-draft store drafts with the library and the learned styles and
    // records into the program's ledgers.
    EXPECT_EQ(predrafts->documents(), documents);
    EXPECT_EQ(predrafts->learning(), learning);
    EXPECT_EQ(predrafts->timeSavings(), timeSavings);
    EXPECT_EQ(predrafts->recentActivity(), activity);

    // The welcome and the settings pages read the same stores.
    EXPECT_EQ(coordinator->learning(), learning);
    const SettingsPageSources pages = coordinator->pageSources();
    EXPECT_EQ(pages.library, documents);
    EXPECT_EQ(pages.retention, &coordinator->retention());
    EXPECT_EQ(pages.activity, static_cast<RecentActivitySource*>(activity));
    EXPECT_NE(pages.capture, nullptr);
    EXPECT_NE(pages.learning, nullptr);
    EXPECT_NE(pages.predrafts, nullptr);
    EXPECT_EQ(pages.updater, application->updater());
    EXPECT_EQ(pages.settingsFile, static_cast<SettingsFileSource*>(application->defaults()));

    // A new e-mail's composer.
    std::unique_ptr<DraftComposerController> composer = coordinator->openNewEmailComposer();
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->model().documents(), documents);
    EXPECT_EQ(composer->model().learning(), learning);
    EXPECT_EQ(composer->model().timeSavings(), timeSavings);
    composer.reset();

    // The reply panel, opened as from the settings window.
    coordinator->openReplyAssistantFromSettings();
    ASSERT_TRUE(test::waitUntil([&] { return coordinator->quickReply().mailReply() != nullptr; }));
    const DraftComposerModel& reply = coordinator->quickReply().mailReply()->session().composer();
    EXPECT_EQ(reply.documents(), documents);
    EXPECT_EQ(reply.learning(), learning);
    EXPECT_EQ(reply.timeSavings(), timeSavings);

    coordinator->quickReply().closeMailReply();
}

// The settings an earlier run saved, and the ways to read them back.
// Every text the program's windows draw stands out from what is behind it
// at 4.5:1 or more (a disabled control's at 3:1), measured on the windows as
// they are drawn: the welcome's steps, every settings page and Preferences
// category, the menu popover and the composer. The settings window is made tall, so long pages show whole.
TEST(ApplicationComposition, EveryTextOfItsWindowsStandsOutFromItsGround)
{
    FirstStart start;
    AppCoordinator* coordinator = start.application->coordinator();
    ASSERT_NE(coordinator, nullptr);

    const auto expectReadable = [](QWidget* window, const QString& where) {
        ASSERT_NE(window, nullptr) << where.toStdString();
        test::processEvents();
        EXPECT_THAT(test::faintTexts(*window), ::testing::IsEmpty()) << where.toStdString();
    };

    // A first start opens on the welcome.
    WelcomeWindow* welcome = coordinator->welcome();
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return welcome->isVisible(); }));
    for (int shown = 0; shown < 7 && welcome->isVisible(); ++shown) {
        const int step = welcome->view()->step();
        expectReadable(welcome, QStringLiteral("welcome step %1").arg(step));
        welcome->view()->advance();
        if (welcome->view()->step() == step)
            break;
    }

    coordinator->showSettings();
    SettingsWindow* settings = coordinator->settingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->resize(settings->width(), 2400);
    const SettingsSidebar* sidebar = settings->findChild<SettingsSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    QStringList pages;
    for (const SettingsSidebarRow* row : sidebar->rows())
        pages.append(row->pageName());
    pages.append(SettingsPageName::feedbackContact);
    for (const QString& page : pages) {
        coordinator->showSettings(page);
        ASSERT_TRUE(test::waitUntil([&] { return coordinator->settingsSection() == page; }));
        expectReadable(settings, page);
        if (page != SettingsPageName::preferences)
            continue;
        auto* preferences = settings->findChild<PreferencesWorkspaceView*>();
        ASSERT_NE(preferences, nullptr);
        for (int index = 0; index < preferences->panel()->navigation()->segments().size(); ++index) {
            QAbstractButton* segment = preferences->panel()->navigation()->segments().value(index);
            const QString category = shownLabel(segment->text());
            segment->click();
            expectReadable(settings, page + QStringLiteral(" · ") + category);
        }
    }

    coordinator->showPopover();
    ASSERT_NE(coordinator->menu(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return coordinator->menu()->popover() && coordinator->menu()->popover()->isVisible(); }));
    expectReadable(coordinator->menu()->popover(), QStringLiteral("the menu popover"));
    coordinator->closePopover();

    coordinator->openNewEmail();
    ASSERT_NE(coordinator->composer(), nullptr);
    QWidget* composer = coordinator->composer()->window();
    ASSERT_TRUE(test::waitUntil([&] { return composer->isVisible(); }));
    expectReadable(composer, DraftComposerController::windowTitle);
}

struct EarlierSettings {
    static constexpr quint32 keyJ = 38;
    static constexpr quint32 keyK = 40;
    KeyboardShortcut reply{keyJ, {ShortcutModifiers::command(), ShortcutModifiers::option()}, QStringLiteral("J")};
    KeyboardShortcut capture{keyK, {ShortcutModifiers::command(), ShortcutModifiers::option()}, QStringLiteral("K")};
    QDateTime adopted = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    LibraryRetentionPolicy retention{LibraryStorageDuration::untilRemoved, adopted};
    QString owner = QString(64, u'a');
    ReplyPreferences preferences;
    TimeSavingsLedger ledger{adopted};

    EarlierSettings()
    {
        preferences.tone = ReplyTone::formal;
        preferences.historyWindow = HistoryWindow::year;
        preferences.moreCare = true;
        preferences.autoDraftOnShortcut = true;
        preferences.nativeLanguageCodes = QStringList{QStringLiteral("cs"), QStringLiteral("en")};
        preferences.welcomeStep = ReplyPreferences::maximumWelcomeStep;
        preferences.welcomeCompleted = true;
        for (int draft = 0; draft < 3; ++draft)
            EXPECT_TRUE(ledger.record(QUuid::createUuid(), WritingTimeEstimate(120, 10, 5.0), adopted.addDays(draft + 1),
                                      UserCalendar::current()));
    }

    void save(UserDefaults& defaults) const
    {
        ShortcutPreferences(defaults).save(reply);
        CaptureShortcutPreferences(defaults).save(capture);
        ShortcutPreferences(defaults).migrateForGlobalCapture();
        defaults.setEncoded(LibraryRetentionPolicy::defaultsKey, retention);
        ReplyPreferencesRepository(defaults).save(preferences);
        TimeSavingsRepository(defaults).save(ledger, owner);
    }
};

// The settings a person's earlier runs left, and the stores that read them.
struct PersonsSettings : EarlierSettings {
    QList<QuickReplyAction> quickReplies{
        QuickReplyAction(QuickReplyIntent::confirm, QStringLiteral("Count me in"), QStringLiteral("Say yes, gladly.")),
        QuickReplyAction(QuickReplyIntent::decline, QStringLiteral("Not now"), QStringLiteral("Decline politely.")),
        QuickReplyAction(QuickReplyIntent::details, QStringLiteral("Tell me more"), QStringLiteral("Ask for the dates.")),
    };

    PersonsSettings()
    {
        preferences.quickReplyActions = quickReplies;
        preferences.nativeLanguageCodes = QStringList{QStringLiteral("cs"), QStringLiteral("en")};
    }

    void save(UserDefaults& defaults) const
    {
        EarlierSettings::save(defaults);
        defaults.setString(aiModeDefaultsKey, rawValue(AIMode::privateAI));
        defaults.setBool(RecentActivityStore::showSubjectsKey, false);
        InboxPreDraftOptIn(defaults).allow(owner);
    }
};

// Every entry below `root`: its mode and bytes (or a link's target).
std::map<QString, std::pair<uint, QByteArray>> snapshot(const QString& root)
{
    std::map<QString, std::pair<uint, QByteArray>> entries;
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        for (const QFileInfo& info :
             QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            struct stat status {};
            ::lstat(QFile::encodeName(info.filePath()).constData(), &status);
            QByteArray content;
            if (S_ISLNK(status.st_mode)) {
                content = info.symLinkTarget().toUtf8();
            } else if (S_ISREG(status.st_mode)) {
                QFile file(info.filePath());
                if (file.open(QIODevice::ReadOnly))
                    content = file.readAll();
            }
            entries[info.filePath()] = {uint(status.st_mode), content};
            if (S_ISDIR(status.st_mode))
                walk(info.filePath());
        }
    };
    walk(root);
    return entries;
}

// The ways a settings file cannot be read or is out of reach, each undone in
// one step. `elsewhere` is a folder of the person's beside the program's.
struct UnreadableWay {
    const char* name;
    // Root reads and searches whatever the permissions say.
    bool needsPermissions;
    std::function<void(const QString& path, const QString& elsewhere)> make;
    std::function<void(const QString& path, const QString& elsewhere)> undo;
};

void moveAway(const QString& from, const QString& to)
{
    EXPECT_TRUE(QDir().mkpath(QFileInfo(to).path()));
    EXPECT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0) << to.toStdString();
}

const UnreadableWay unreadableWays[] = {
    {"LinkToAFolder", false,
     [](const QString& path, const QString&) {
         EXPECT_TRUE(QFile::rename(path, path + QStringLiteral(".waiting")));
         EXPECT_TRUE(QDir().mkpath(path + QStringLiteral(".folder")));
         EXPECT_TRUE(QFile::link(path + QStringLiteral(".folder"), path));
     },
     [](const QString& path, const QString&) { moveAway(path + QStringLiteral(".waiting"), path); }},
    {"FolderThatCannotBeSearched", true,
     [](const QString& path, const QString&) { EXPECT_EQ(::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0600), 0); },
     [](const QString& path, const QString&) { EXPECT_EQ(::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0700), 0); }},
    {"FileWithoutReadPermission", true,
     [](const QString& path, const QString&) { EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0); },
     [](const QString& path, const QString&) { EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0); }},
    // The file on a drive not mounted yet: once mounted, its target is there.
    {"LinkToAFileNotThere", false,
     [](const QString& path, const QString& elsewhere) {
         moveAway(path, elsewhere + QStringLiteral("/stash/defaults.json"));
         EXPECT_TRUE(QFile::link(elsewhere + QStringLiteral("/drive/defaults.json"), path));
     },
     [](const QString&, const QString& elsewhere) {
         moveAway(elsewhere + QStringLiteral("/stash"), elsewhere + QStringLiteral("/drive"));
     }},
    // The program's settings folder, the person's own (0750), on that drive.
    {"FolderLinkToAFolderNotThere", false,
     [](const QString& path, const QString& elsewhere) {
         const QString folder = QFileInfo(path).path();
         EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0750), 0);
         moveAway(folder, elsewhere + QStringLiteral("/stash/Corvane"));
         EXPECT_TRUE(QFile::link(elsewhere + QStringLiteral("/drive/Corvane"), folder));
     },
     [](const QString&, const QString& elsewhere) {
         moveAway(elsewhere + QStringLiteral("/stash"), elsewhere + QStringLiteral("/drive"));
     }},
};

std::string wayName(const ::testing::TestParamInfo<const UnreadableWay*>& info)
{
    return info.param->name;
}

// The mode of every folder and the target of every link among `entries`.
std::map<QString, std::pair<uint, QByteArray>> foldersAndLinks(const std::map<QString, std::pair<uint, QByteArray>>& entries)
{
    std::map<QString, std::pair<uint, QByteArray>> kept;
    for (const auto& [path, entry] : entries)
        if (S_ISDIR(entry.first) || S_ISLNK(entry.first))
            kept.emplace(path, entry);
    return kept;
}

// One run's way to the machine's keyring: the quit lets go of it, not of the
// keyring, which the next run finds as it was. The writes of one item can be
// held, as a keyring slow to answer holds them: one held ends when let
// through, or cancelled, without landing, when the run lets go first. Only
// that item's: the run's other writes (the local key's save at launch) would
// show a write held before the one the test waits for.
class RunKeychain final : public platform::Keychain {
public:
    explicit RunKeychain(std::shared_ptr<platform::Keychain> machine) : m_machine(std::move(machine)) {}
    std::expected<QByteArray, platform::KeychainStatus> read(const platform::KeychainItemID& item,
                                                             bool allowInteraction) override
    {
        if (m_letGo)
            return std::unexpected(platform::KeychainStatus::userCanceled);
        return m_machine->read(item, allowInteraction);
    }
    platform::KeychainStatus add(const platform::KeychainItemID& item, const QByteArray& data, const QString& label,
                                 bool allowInteraction) override
    {
        return mayWrite(item) ? m_machine->add(item, data, label, allowInteraction)
                              : platform::KeychainStatus::userCanceled;
    }
    platform::KeychainStatus update(const platform::KeychainItemID& item, const QByteArray& data,
                                    const QString& label, bool allowInteraction) override
    {
        return mayWrite(item) ? m_machine->update(item, data, label, allowInteraction)
                              : platform::KeychainStatus::userCanceled;
    }
    platform::KeychainStatus remove(const platform::KeychainItemID& item) override
    {
        return mayWrite(item) ? m_machine->remove(item) : platform::KeychainStatus::userCanceled;
    }
    void letGo() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_letGo = true;
        }
        m_changed.notify_all();
    }

    void holdWrites(const platform::KeychainItemID& item)
    {
        const std::lock_guard lock(m_mutex);
        m_holding = item;
    }
    void releaseWrites()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_holding.reset();
        }
        m_changed.notify_all();
    }
    // Whether a write of the held item waits.
    bool writeHeld()
    {
        const std::lock_guard lock(m_mutex);
        return m_held > 0;
    }

private:
    // Whether a write goes ahead: not once the run has let go.
    bool mayWrite(const platform::KeychainItemID& item)
    {
        std::unique_lock lock(m_mutex);
        if (m_holding != item)
            return !m_letGo;
        ++m_held;
        m_changed.wait(lock, [this, &item] { return m_holding != item || m_letGo; });
        --m_held;
        return !m_letGo;
    }

    const std::shared_ptr<platform::Keychain> m_machine;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<platform::KeychainItemID> m_holding;
    int m_held = 0;
    std::atomic<bool> m_letGo = false;
};

// The person's machine: the stand-in service knows them, the keyring holds
// their login, and the program is launched on a test clock.
struct PersonsMachine {
    test::TempFolder root;
    const test::ProgramFolders folders{root.path()};
    const test::StandardFolders standard{folders};
    const QString path = UserDefaults::standardFilePath();
    const QString elsewhere = root.file(QStringLiteral("elsewhere"));
    const PersonsSettings person;
    TestClock clock;
    SystemClock serviceClock;
    test::StandInService service;
    std::shared_ptr<test::StandInServiceTransport> transport
        = std::make_shared<test::StandInServiceTransport>(service, serviceClock);
    const QString origin = QStringLiteral("https://service.example");
    const BundleInfo bundle{{{BundleInfo::scrivlaServiceURLKey, origin}}};
    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    std::unique_ptr<platform::SimulatedMailWindows> mail;
    // The last run's way to the keyring.
    std::shared_ptr<RunKeychain> run;
    // The program's way to its settings file.
    std::shared_ptr<test::WatchedSettingsFile> settingsFile = std::make_shared<test::WatchedSettingsFile>();
    // The desktop's notifications.
    std::shared_ptr<platform::InMemoryNotifications> desktop = std::make_shared<platform::InMemoryNotifications>();

    PersonsMachine()
    {
        service.on("GET", "/v1/account",
                   test::StandInReply::body(200, R"({"email":"ada@example.com","ownerID":")" + person.owner.toUtf8()
                                                     + R"("})"));
        const ServiceSession session{
            .accessToken = QStringLiteral("access"),
            .expiresAt = double(clock.now().toSecsSinceEpoch() + 3600),
            .refreshToken = QStringLiteral("refresh"),
            .email = QStringLiteral("ada@example.com"),
        };
        keychain->put({KeychainCredentialStore::accountService(), QStringLiteral("api-key")},
                      {.data = json::serialize(
                           AccountSessionKeeper::StoredSession{.origin = origin, .session = session}.toJson()),
                       .label = QStringLiteral("Scrivla account")});
    }

    std::unique_ptr<Application> launch()
    {
        auto application = std::make_unique<Application>(
            Application::Instance{QDir(folders.cache).filePath(QStringLiteral("instance")), nullptr, false, desktop},
            [this] {
                auto services
                    = makeLinuxPlatformServices(std::make_shared<platform::LinuxSingleInstanceChannel>(QString()));
                run = std::make_shared<RunKeychain>(keychain);
                services->keychain = run;
                mail = SampleMailbox::host(std::dynamic_pointer_cast<platform::SimulatedMail>(services->accessibility),
                                           false);
                return services;
            },
            Application::StartupSteps{{}, nullptr, nullptr, transport, &bundle, &clock, settingsFile});
        application->applicationDidFinishLaunching();
        // Until the first read has been answered, or is held.
        EXPECT_TRUE(test::waitUntil([&] { return settingsAnswered(*application) || settingsFile->held() > 0; }));
        return application;
    }

    static bool signedIn(Application& application)
    {
        const AccountStore& ai = application.coordinator()->ai();
        return test::waitUntil([&] { return ai.isSignedIn() && ai.accountInfo(); }, std::chrono::seconds(20));
    }

    // The state the store holds, loaded as a tick loads it after a quit.
    static InboxPreDraftState savedPreDrafts(InboxPreDraftStore& predrafts)
    {
        runOperation(predrafts, [&predrafts](InboxPreDraftStore::Operation operation) {
            return predrafts.loadState(false, operation);
        });
        return predrafts.saved().value_or(InboxPreDraftState());
    }

    static QList<QUuid> readyIDs(const InboxPreDraftState& state)
    {
        QList<QUuid> ids;
        for (const InboxPreDraft& reply : state.replies)
            if (!reply.status || *reply.status == PreDraftStatus::ready)
                ids.append(reply.id);
        return ids;
    }

    // The program's config and data folders and the person's own beside them.
    std::map<QString, std::pair<uint, QByteArray>> files() const
    {
        auto entries = snapshot(folders.config);
        entries.merge(snapshot(folders.data));
        entries.merge(snapshot(elsewhere));
        return entries;
    }

    void savePersonsSettings() const
    {
        UserDefaults defaults(path);
        person.save(defaults);
    }

    // A run prepares two replies, stored as a cycle stores them, then quits.
    QList<QUuid> prepareReplies()
    {
        std::unique_ptr<Application> application = launch();
        const auto ending = endingWithTheTest(application);
        EXPECT_TRUE(signedIn(*application));
        InboxPreDraftStore* predrafts = application->coordinator()->predrafts();
        EXPECT_NE(predrafts, nullptr);
        if (!predrafts)
            return {};
        const QList<InboxPreDraft> replies{test::samplePreparedReply(1, clock.now()),
                                           test::samplePreparedReply(2, clock.now())};
        // Loaded as the page's unlock does, which may make the sealing key.
        runOperation(*predrafts, [predrafts, replies](InboxPreDraftStore::Operation operation) -> QCoro::Task<void> {
            auto load = predrafts->loadState(true, operation);
            co_await std::move(load);
            InboxPreDraftState state = *predrafts->saved();
            // On only with the owner's consent, as the page's switch turns it on.
            state.enabled = predrafts->optIn().allowed(predrafts->saved()->ownerID);
            if (state.enabled)
                state.consentVersion = 1;
            state.replies = replies;
            auto save = predrafts->persist(std::move(state), operation);
            co_await std::move(save);
        });
        const QList<QUuid> ready = readyIDs(savedPreDrafts(*predrafts));
        application->applicationWillTerminate();
        return ready;
    }
};

TEST(ApplicationComposition, PreparedRepliesAreStillReadyAfterAQuit)
{
    PersonsMachine machine;
    const QList<QUuid> prepared = machine.prepareReplies();
    ASSERT_EQ(prepared.size(), 2);

    // Start again: the same replies are ready.
    std::unique_ptr<Application> application = machine.launch();
    const auto ending = endingWithTheTest(application);
    ASSERT_TRUE(PersonsMachine::signedIn(*application));
    InboxPreDraftStore* predrafts = application->coordinator()->predrafts();
    ASSERT_NE(predrafts, nullptr);
    EXPECT_EQ(PersonsMachine::readyIDs(PersonsMachine::savedPreDrafts(*predrafts)), prepared);
}

// A write of the saved login is still under way as the termination begins:
// a session renewed just before, or a sign-out's removal. The quit waits for
// it before it lets go of the keyring, and the next start finds what was
// written; a keyring slower than the quit's bound is let go, and keeps the
// login it held whole.
TEST(ApplicationComposition, ALoginWrittenAsTheQuitBeginsLandsWithinTheQuitsBound)
{
    enum class Write { renewedSession, signOut };
    for (const Write write : {Write::renewedSession, Write::signOut}) {
        for (const bool keyringAnswersInTime : {true, false}) {
            SCOPED_TRACE(write == Write::renewedSession ? "a renewed session" : "a sign-out");
            SCOPED_TRACE(keyringAnswersInTime ? "the keyring answers in time" : "the keyring takes longer");
            PersonsMachine machine;
            const ServiceSession renewed{.accessToken = QStringLiteral("renewed"),
                                         .expiresAt = double(machine.clock.now().toSecsSinceEpoch() + 7200),
                                         .refreshToken = QStringLiteral("refresh-2"),
                                         .email = QStringLiteral("ada@example.com")};
            machine.service.on("POST", "/auth/refresh", test::StandInReply::body(200, json::serialize(renewed.toJson())));
            const platform::KeychainItemID login{KeychainCredentialStore::accountService(), QStringLiteral("api-key")};
            const std::optional<platform::InMemoryKeychain::StoredItem> before = machine.keychain->item(login);
            ASSERT_TRUE(before);

            std::unique_ptr<Application> application = machine.launch();
            ASSERT_TRUE(PersonsMachine::signedIn(*application));
            AccountStore& ai = application->coordinator()->ai();
            // The keyring holds the write: the session the keeper renewed
            // once the service refused its token, or the sign-out's removal.
            machine.run->holdWrites(login);
            std::optional<test::StartedTask<QString>> renewal;
            if (write == Write::renewedSession)
                renewal.emplace(ai.sessionKeeper().validAccessToken(QStringLiteral("access")));
            else
                ai.signOut();
            ASSERT_TRUE(test::waitUntil([&] { return machine.run->writeHeld(); }, std::chrono::seconds(20)));

            bool waited = false;
            QObject scope;
            QTimer::singleShot(0, &scope, [&] {
                waited = true;
                if (keyringAnswersInTime)
                    machine.run->releaseWrites();
                else
                    machine.clock.advance(Application::quitWaitLimit);
            });
            application->applicationWillTerminate();
            EXPECT_TRUE(waited) << "the quit let go of the keyring without waiting for the write";
            if (renewal) {
                EXPECT_TRUE(test::waitUntil([&] { return renewal->done(); }));
            }
            application.reset();
            test::processEvents();

            const std::optional<platform::InMemoryKeychain::StoredItem> after = machine.keychain->item(login);
            if (!keyringAnswersInTime) {
                EXPECT_EQ(after, before);
                continue;
            }
            if (write == Write::signOut) {
                EXPECT_EQ(after, std::nullopt);
                continue;
            }
            ASSERT_TRUE(after);
            EXPECT_EQ(after->data, json::serialize(
                                       AccountSessionKeeper::StoredSession{.origin = machine.origin, .session = renewed}
                                           .toJson()));
            // The next start signs in with it.
            std::unique_ptr<Application> next = machine.launch();
            const auto ending = endingWithTheTest(next);
            ASSERT_TRUE(PersonsMachine::signedIn(*next));
            const std::optional<ServiceSession>& session = next->coordinator()->ai().sessionKeeper().session();
            ASSERT_TRUE(session);
            EXPECT_EQ(session->accessToken, renewed.accessToken);
            EXPECT_EQ(session->refreshToken, renewed.refreshToken);
        }
    }
}

class UnreadableSettingsTest : public ::testing::TestWithParam<const UnreadableWay*> {};

// A program started while the person's settings file cannot be read, or is
// out of reach through a link to nothing, makes no store, starts nothing and
// writes nothing anywhere, nor changes a mode: it shows one window saying why
// and waits. Once the file is back it starts as on any launch, on every one
// of the person's values, and leaves the modes of the person's folders and
// their links as they are.
TEST_P(UnreadableSettingsTest, AProgramWhoseSettingsFileCannotBeReadWaitsForItAndThenRunsOnThePersonsSettings)
{
    const UnreadableWay& way = *GetParam();
    if (way.needsPermissions && !test::permissionsHold())
        return test::rerunWherePermissionsHold();
    PersonsMachine machine;
    const PersonsSettings& person = machine.person;
    machine.savePersonsSettings();
    const QList<QUuid> prepared = machine.prepareReplies();
    ASSERT_EQ(prepared.size(), 2);

    way.make(machine.path, machine.elsewhere);
    const auto before = machine.files();
    std::unique_ptr<Application> application = machine.launch();
    const auto ending = endingWithTheTest(application);
    ASSERT_NE(application->settingsWait(), nullptr);
    EXPECT_TRUE(application->settingsWait()->isVisible());
    EXPECT_TRUE(application->settingsWait()->problemView().fileField().text().contains(machine.path));
    EXPECT_FALSE(application->settingsWait()->problemView().reasonLabel().text().isEmpty());
    EXPECT_EQ(application->defaults(), nullptr);
    EXPECT_EQ(application->contentPolicy(), nullptr);
    EXPECT_EQ(application->coordinator(), nullptr);
    EXPECT_EQ(application->services(), nullptr);

    // Read again on the interval, off the main thread, still in vain:
    // once answered, the next read waits its interval.
    for (int round = 0; round < 3; ++round) {
        machine.clock.advance(Application::settingsWaitInterval);
        ASSERT_TRUE(test::waitUntil(
            [&] { return machine.clock.nextTimerIn() == std::optional(Application::settingsWaitInterval); }));
    }
    // A second launch brings the waiting window forward.
    application->settingsWait()->hide();
    EXPECT_TRUE(application->applicationShouldHandleReopen());
    EXPECT_TRUE(application->settingsWait()->isVisible());
    test::processEvents();
    EXPECT_EQ(machine.files(), before);

    way.undo(machine.path, machine.elsewhere);
    const auto back = foldersAndLinks(machine.files());
    machine.clock.advance(Application::settingsWaitInterval);
    ASSERT_TRUE(test::waitUntil([&] { return application->coordinator() != nullptr; }));
    EXPECT_EQ(application->settingsWait(), nullptr);
    AppCoordinator& coordinator = *application->coordinator();
    ASSERT_TRUE(PersonsMachine::signedIn(*application));

    // Private Mode: no content request goes out.
    EXPECT_EQ(coordinator.ai().privateAI().mode(), AIMode::privateAI);
    EXPECT_THROW(test::runTask(application->contentPolicy()->authorize(QStringLiteral("v1/replies"),
                                                                       QUuid::createUuid(), std::nullopt)),
                 PrivateAIError);
    EXPECT_EQ(coordinator.shortcut(), person.reply);
    EXPECT_EQ(coordinator.capture().shortcut(), person.capture);
    EXPECT_EQ(coordinator.preferences().value().quickReplyActions, person.quickReplies);
    EXPECT_EQ(coordinator.preferences().value().nativeLanguageCodes,
              (QStringList{QStringLiteral("cs"), QStringLiteral("en")}));
    EXPECT_EQ(coordinator.preferences().value(), person.preferences);
    EXPECT_EQ(coordinator.retention().policy(), person.retention);
    ASSERT_NE(application->recentActivity(), nullptr);
    EXPECT_FALSE(application->recentActivity()->showSubjects());
    EXPECT_EQ(application->timeSavings()->ledger(person.owner), person.ledger);

    // Pre-drafts stay on, with their prepared replies.
    InboxPreDraftStore* predrafts = coordinator.predrafts();
    ASSERT_NE(predrafts, nullptr);
    const InboxPreDraftState saved = PersonsMachine::savedPreDrafts(*predrafts);
    EXPECT_TRUE(saved.enabled);
    EXPECT_EQ(PersonsMachine::readyIDs(saved), prepared);

    // A change is saved where the file is, through the person's links.
    application->recentActivity()->setShowSubjects(true);
    UserDefaults::TestAccess::waitForFile(*application->defaults());
    EXPECT_EQ(UserDefaults(machine.path).boolValue(RecentActivityStore::showSubjectsKey), true);
    application.reset();
    test::processEvents();
    // The settings' own folder, wherever a link points it, is owner-only
    // after the save; every other folder and every link stays as it was.
    const QString settingsFolder = QFileInfo(QFileInfo(machine.path).path()).canonicalFilePath();
    ASSERT_TRUE(back.contains(settingsFolder));
    const auto after = foldersAndLinks(machine.files());
    for (auto [path, entry] : back) {
        const auto found = after.find(path);
        ASSERT_NE(found, after.end()) << path.toStdString();
        if (path == settingsFolder)
            entry.first = S_IFDIR | 0700;
        EXPECT_EQ(found->second, entry) << path.toStdString();
    }
}

// Quit while the program waits ends it at once: no store is made, nothing is
// written, and the lock is held until the program has gone, then free for
// the next launch.
TEST(ApplicationComposition, QuitWhileWaitingForTheSettingsFileEndsAtOnceAndWritesNothing)
{
    PersonsMachine machine;
    machine.savePersonsSettings();
    unreadableWays[0].make(machine.path, machine.elsewhere);
    const auto before = machine.files();
    std::unique_ptr<Application> application = machine.launch();
    ASSERT_NE(application->settingsWait(), nullptr);
    ASSERT_GE(application->instanceLock(), 0);
    application->settingsWait()->quitButton().click();
    EXPECT_GE(application->instanceLock(), 0);
    EXPECT_FALSE(application->settingsWait()->isVisible());
    EXPECT_EQ(machine.clock.pendingTimers(), 0U) << "the file is not read again";
    unreadableWays[0].undo(machine.path, machine.elsewhere);
    machine.clock.advance(Application::settingsWaitInterval * 2);
    test::processEvents();
    application.reset();
    test::processEvents();
    const InstanceLock::Attempt next
        = InstanceLock::acquire(QDir(machine.folders.cache).filePath(QStringLiteral("instance")));
    EXPECT_EQ(next.outcome, InstanceLock::Outcome::locked);
    if (next.descriptor >= 0)
        ::close(next.descriptor);
    unreadableWays[0].make(machine.path, machine.elsewhere);
    EXPECT_EQ(machine.files(), before);
}

// A launch whose read of the settings file does not come back (a drive that
// does not answer) shows the waiting window at once, runs nothing and reads
// nothing more meanwhile; once the read comes back the program starts on the
// person's settings, and the reader's thread ends.
TEST(ApplicationComposition, ALaunchWhoseSettingsReadHangsShowsTheWaitAtOnceAndStartsWhenItReturns)
{
    PersonsMachine machine;
    machine.savePersonsSettings();
    machine.settingsFile->hold(test::WatchedSettingsFile::Call::read);
    std::unique_ptr<Application> application = machine.launch();
    const auto ending = qScopeGuard([&] {
        machine.settingsFile->release();
        application.reset();
        test::processEvents();
    });
    ASSERT_EQ(machine.settingsFile->held(), 1);
    EXPECT_EQ(application->settingsWait(), nullptr) << "a read that answers at once shows nothing";

    machine.clock.advance(Application::settingsSlowRead);
    ASSERT_NE(application->settingsWait(), nullptr);
    EXPECT_TRUE(application->settingsWait()->isVisible());
    EXPECT_EQ(application->settingsWait()->problemView().fileField().text(), machine.path);
    EXPECT_EQ(application->settingsWait()->problemView().reasonLabel().text(), UnreadableSettingsFile::unanswered(machine.path).reason);
    EXPECT_EQ(application->defaults(), nullptr);
    EXPECT_EQ(application->services(), nullptr);
    // No second read piles up behind the one that does not answer.
    machine.clock.advance(Application::settingsWaitInterval * 3);
    EXPECT_EQ(machine.settingsFile->calls(), std::vector{test::WatchedSettingsFile::Call::read});
    EXPECT_TRUE(test::threadNames().contains(QStringLiteral("Settings file")));

    machine.settingsFile->release();
    ASSERT_TRUE(test::waitUntil([&] { return application->coordinator() != nullptr; }));
    EXPECT_EQ(application->settingsWait(), nullptr);
    EXPECT_EQ(application->coordinator()->shortcut(), machine.person.reply);
    EXPECT_EQ(application->coordinator()->capture().shortcut(), machine.person.capture);
    EXPECT_EQ(application->coordinator()->preferences().value(), machine.person.preferences);
    // The reader's thread, and the store's once its saves are done, end.
    UserDefaults::TestAccess::waitForFile(*application->defaults());
    EXPECT_TRUE(test::waitUntil([] { return !test::threadNames().contains(QStringLiteral("Settings file")); }));
}

// Quit while the first read does not answer ends the program at once: the
// read is let go, the lock is free for the next launch, and when the read
// comes back at last it reaches nothing and nothing is written.
TEST(ApplicationComposition, QuitWhileTheFirstReadHangsEndsAtOnceAndTheReadReachesNothing)
{
    PersonsMachine machine;
    machine.savePersonsSettings();
    const auto before = machine.files();
    machine.settingsFile->hold(test::WatchedSettingsFile::Call::read);
    std::unique_ptr<Application> application = machine.launch();
    machine.clock.advance(Application::settingsSlowRead);
    ASSERT_NE(application->settingsWait(), nullptr);
    // Nothing started, so no store and no coordinator has work the quit
    // would wait for.
    ASSERT_EQ(application->defaults(), nullptr);
    ASSERT_EQ(application->coordinator(), nullptr);

    QElapsedTimer quit;
    quit.start();
    application->settingsWait()->quitButton().click();
    application.reset();
    test::processEvents();
    // No wait at all, whatever the disk does: a quit that waited for the read
    // at all would wait the whole bound, five times this.
    EXPECT_LT(quit.elapsed(), 1000);
    const InstanceLock::Attempt next
        = InstanceLock::acquire(QDir(machine.folders.cache).filePath(QStringLiteral("instance")));
    EXPECT_EQ(next.outcome, InstanceLock::Outcome::locked);
    if (next.descriptor >= 0)
        ::close(next.descriptor);

    machine.settingsFile->release();
    ASSERT_TRUE(machine.settingsFile->waitUntilIdle());
    ASSERT_TRUE(test::waitUntil([] { return !test::threadNames().contains(QStringLiteral("Settings file")); }));
    test::processEvents();
    EXPECT_EQ(machine.settingsFile->calls(), std::vector{test::WatchedSettingsFile::Call::read});
    EXPECT_EQ(machine.files(), before);
}

// The file stops being readable during a run and its read again does not
// answer: the quit ends within its bound, and the read, come back at last,
// reaches nothing: no merge, no write.
TEST(ApplicationComposition, QuitWhileAReadAgainHangsEndsWithinTheBound)
{
    PersonsMachine machine;
    machine.savePersonsSettings();
    std::unique_ptr<Application> application = machine.launch();
    ASSERT_NE(application->coordinator(), nullptr);
    UserDefaults& defaults = *application->defaults();
    UserDefaults::TestAccess::waitForFile(defaults);
    unreadableWays[0].make(machine.path, machine.elsewhere);
    application->recentActivity()->setShowSubjects(true);
    UserDefaults::TestAccess::waitForFile(defaults);
    ASSERT_EQ(defaults.unreadableFile(), machine.path);

    unreadableWays[0].undo(machine.path, machine.elsewhere);
    machine.settingsFile->hold(test::WatchedSettingsFile::Call::read);
    application->recentActivity()->setShowSubjects(false);
    ASSERT_TRUE(machine.settingsFile->waitUntilHeld());
    const std::size_t callsBefore = machine.settingsFile->calls().size();

    QElapsedTimer quit;
    quit.start();
    application->applicationWillTerminate();
    application.reset();
    test::processEvents();
    // The README's bound. The program's waits end its reserve before it;
    // what this measures besides is how late this thread runs again after
    // its wait on a machine with every core busy (seen up to 0.4 s).
    const auto measuring = std::chrono::seconds(1);
    EXPECT_LT(quit.elapsed(),
              std::chrono::duration_cast<std::chrono::milliseconds>(Application::quitWaitLimit + measuring).count());

    machine.settingsFile->release();
    ASSERT_TRUE(machine.settingsFile->waitUntilIdle());
    ASSERT_TRUE(test::waitUntil([] { return !test::threadNames().contains(QStringLiteral("Settings file")); }));
    EXPECT_EQ(machine.settingsFile->calls().size(), callsBefore);
}

// The program never touches its settings file on the main thread: not the
// first read (here of a damaged file, kept aside), not a save or the check
// before it, not a read again after the file stopped being readable, not
// the last save at the quit. Once nothing is left to read or save, no
// thread of the settings file is left either.
TEST(ApplicationComposition, TheProgramTouchesItsSettingsFileOnlyOffTheMainThread)
{
    using Call = test::WatchedSettingsFile::Call;
    PersonsMachine machine;
    machine.savePersonsSettings();
    const QByteArray damaged = "{\"tone.v1\":";
    writeFileAtomically(machine.path, damaged);
    std::unique_ptr<Application> application = machine.launch();
    ASSERT_NE(application->coordinator(), nullptr);
    EXPECT_EQ(readFileIfExists(machine.path + QStringLiteral(".corrupt")), damaged);
    AppCoordinator& coordinator = *application->coordinator();
    UserDefaults& defaults = *application->defaults();

    ReplyPreferences changed = coordinator.preferences().value();
    changed.length = ReplyLength::brief;
    coordinator.preferences().setValue(changed);
    // Saved before the file goes out of reach, so the way is made over it.
    UserDefaults::TestAccess::waitForFile(defaults);
    unreadableWays[0].make(machine.path, machine.elsewhere);
    application->recentActivity()->setShowSubjects(true);
    UserDefaults::TestAccess::waitForFile(defaults);
    ASSERT_EQ(defaults.unreadableFile(), machine.path);
    // The loop turns: the interval's timer is set.
    test::processEvents();
    machine.clock.advance(std::chrono::seconds(30));
    UserDefaults::TestAccess::waitForFile(defaults);
    unreadableWays[0].undo(machine.path, machine.elsewhere);
    machine.clock.advance(std::chrono::seconds(30));
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    EXPECT_EQ(defaults.unreadableFile(), std::nullopt);
    EXPECT_TRUE(test::waitUntil([] { return !test::threadNames().contains(QStringLiteral("Settings file")); }));
    application->recentActivity()->setShowSubjects(false);
    application->applicationWillTerminate();
    application.reset();
    test::processEvents();

    const std::vector<Call> calls = machine.settingsFile->calls();
    for (const Call call : {Call::read, Call::unreadable, Call::write, Call::exists, Call::rename})
        EXPECT_NE(std::ranges::find(calls, call), calls.end()) << int(call);
    EXPECT_EQ(machine.settingsFile->callsOnMakersThread(), std::vector<Call>{});
    UserDefaults next(machine.path);
    EXPECT_EQ(ReplyPreferencesRepository(next).load().length, ReplyLength::brief);
    EXPECT_EQ(next.boolValue(RecentActivityStore::showSubjectsKey), false);
}

// While the settings file cannot be read the person moves the reply
// shortcut; the file comes back (a backup) holding the capture shortcut on
// those keys. The person's choice stays, the capture shortcut keeps what the
// run had, and the next start runs both.
TEST(ApplicationComposition, AShortcutChosenWhileTheFileCannotBeReadStaysApartFromTheOneTheFileBringsBack)
{
    PersonsMachine machine;
    const PersonsSettings& person = machine.person;
    machine.savePersonsSettings();
    const KeyboardShortcut chosen{37, {ShortcutModifiers::command(), ShortcutModifiers::option()}, QStringLiteral("L")};
    {
        std::unique_ptr<Application> application = machine.launch();
        const auto ending = endingWithTheTest(application);
        ASSERT_NE(application->coordinator(), nullptr);
        AppCoordinator& coordinator = *application->coordinator();
        UserDefaults& defaults = *application->defaults();
        UserDefaults::TestAccess::waitForFile(defaults);
        unreadableWays[0].make(machine.path, machine.elsewhere);
        // Stored as the shortcut editor's save stores it (the hot key itself
        // needs a display).
        ASSERT_FALSE(chosen.usesSameKeys(coordinator.capture().shortcut()));
        ShortcutPreferences(defaults).save(chosen);
        UserDefaults::TestAccess::waitForFile(defaults);
        ASSERT_EQ(defaults.unreadableFile(), machine.path);
        test::processEvents();
        {
            UserDefaults backup(machine.path + QStringLiteral(".waiting"));
            CaptureShortcutPreferences(backup).save(chosen);
        }
        unreadableWays[0].undo(machine.path, machine.elsewhere);
        machine.clock.advance(std::chrono::seconds(30));
        UserDefaults::TestAccess::waitForFile(defaults);
        ASSERT_EQ(defaults.unreadableFile(), std::nullopt);
        EXPECT_EQ(ShortcutPreferences(defaults).load(), chosen);
        EXPECT_EQ(CaptureShortcutPreferences(defaults).load(), person.capture);
    }

    std::unique_ptr<Application> application = machine.launch();
    const auto ending = endingWithTheTest(application);
    ASSERT_NE(application->coordinator(), nullptr);
    EXPECT_EQ(application->coordinator()->shortcut(), chosen);
    EXPECT_EQ(application->coordinator()->capture().shortcut(), person.capture);
}

// The file stops being readable during a run, or goes out of reach: the
// values read from it hold, Preferences says changes are not saved, nothing
// is written anywhere, and once it is back only the person's change goes over
// it.
TEST_P(UnreadableSettingsTest, ASettingsFileThatStopsBeingReadableDuringARunTakesTheRunsChangesOnceItIsBack)
{
    const UnreadableWay& way = *GetParam();
    if (way.needsPermissions && !test::permissionsHold())
        return test::rerunWherePermissionsHold();
    PersonsMachine machine;
    const QString& path = machine.path;
    const PersonsSettings& person = machine.person;
    machine.savePersonsSettings();
    std::unique_ptr<platform::SimulatedMailWindows> mail;
    std::unique_ptr<Application> application = launchOnLinuxHost(machine.folders, mail);
    const auto ending = endingWithTheTest(application);
    ASSERT_NE(application->coordinator(), nullptr);
    AppCoordinator& coordinator = *application->coordinator();
    UserDefaults& defaults = *application->defaults();

    UserDefaults::TestAccess::waitForFile(defaults);
    way.make(path, machine.elsewhere);
    const auto before = machine.files();
    // One quick reply's instruction edited and a language added: the lists
    // the run holds are the file's, so the other members stay.
    ReplyPreferences changed = coordinator.preferences().value();
    changed.length = ReplyLength::brief;
    ASSERT_TRUE(changed.quickReplyActions && changed.quickReplyActions->size() == 3);
    (*changed.quickReplyActions)[1].setInstructions(QStringLiteral("Decline, and suggest a colleague."));
    changed.nativeLanguageCodes = QStringList{QStringLiteral("cs"), QStringLiteral("en"), QStringLiteral("de")};
    coordinator.preferences().setValue(changed);
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    ASSERT_EQ(defaults.unreadableFile(), path);
    EXPECT_EQ(machine.files(), before);
    EXPECT_EQ(coordinator.shortcut(), person.reply);
    EXPECT_EQ(coordinator.preferences().value().quickReplyActions, changed.quickReplyActions);

    way.undo(path, machine.elsewhere);
    application->recentActivity()->setShowSubjects(true);
    UserDefaults::TestAccess::waitForFile(defaults);
    test::processEvents();
    EXPECT_EQ(defaults.unreadableFile(), std::nullopt);

    application.reset();
    test::processEvents();
    ReplyPreferences expected = person.preferences;
    expected.length = ReplyLength::brief;
    (*expected.quickReplyActions)[1].setInstructions(QStringLiteral("Decline, and suggest a colleague."));
    expected.nativeLanguageCodes = QStringList{QStringLiteral("cs"), QStringLiteral("en"), QStringLiteral("de")};
    UserDefaults next(path);
    EXPECT_EQ(ReplyPreferencesRepository(next).load(), expected);
    EXPECT_EQ(ShortcutPreferences(next).load(), person.reply);
    EXPECT_EQ(CaptureShortcutPreferences(next).load(), person.capture);
    EXPECT_EQ(LibraryRetentionPolicy::stored(next), person.retention);
    EXPECT_EQ(storedAIMode(next), AIMode::privateAI);
    EXPECT_EQ(next.boolValue(RecentActivityStore::showSubjectsKey), true);
    EXPECT_EQ(TimeSavingsRepository(next).load(person.owner, QDateTime::currentDateTimeUtc()), person.ledger);
}

// A settings folder the person can read but not save in: one a command run
// with sudo made, of another user's (where the test runs as root), or one of
// the person's own without write permission. The program starts on it, and
// a change it cannot save shows at once what, where and why, with the
// command that mends it. Followed, the change lands with no other change and
// the notice goes. A quit with a change still unsaved says so on the
// desktop, and ends within the quit's bound.
TEST(ApplicationComposition, AChangeTheProgramCannotSaveIsShownAtOnceAndLandsOnceTheFolderAllows)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root's right to do so";
    if (!test::permissionsHold())
        return test::rerunWherePermissionsHold();
    PersonsMachine machine;
    machine.savePersonsSettings();
    const QString folder = QFileInfo(machine.path).path();
    const bool root = true;
    const auto shut = [&] {
        if (root) {
            // The file first, while its folder can still be searched; each
            // mode while it is still this user's.
            for (const auto& [made, mode] : {std::pair{machine.path, 0644}, std::pair{folder, 0755}}) {
                EXPECT_EQ(::chmod(QFile::encodeName(made).constData(), mode_t(mode)), 0);
                EXPECT_EQ(::chown(QFile::encodeName(made).constData(), 65534, 65534), 0);
            }
        } else {
            EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        }
    };
    const auto openUp = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QString::number(::geteuid()), folder});
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    });
    shut();
    std::unique_ptr<Application> application = machine.launch();
    const auto ending = endingWithTheTest(application);
    ASSERT_NE(application->coordinator(), nullptr) << "the person can read the file";
    UserDefaults& defaults = *application->defaults();
    UserDefaults::TestAccess::waitForFile(defaults);
    const std::optional<QByteArray> before = readFileIfExists(machine.path);

    application->recentActivity()->setShowSubjects(true);
    UserDefaults::TestAccess::waitForFile(defaults);
    SettingsSaveNotice* notice = application->settingsSaveNotice();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->problemView().fileField().text(), machine.path);
    const QString command = notice->problemView().commandField().text();
    EXPECT_EQ(command, root ? QStringLiteral("sudo chown -R root ") + shellQuoted(folder)
                            : QStringLiteral("chmod u+rwx ") + shellQuoted(folder));
    EXPECT_EQ(readFileIfExists(machine.path), before) << "nothing saved";
    EXPECT_THAT(test::faintTexts(*notice), ::testing::IsEmpty());
    test::saveViewShot(*notice, QStringLiteral("settings-save-notice-program.png"));

    // Followed (the administrator's part as root is): the change lands by
    // itself.
    QString followed = command;
    if (followed.startsWith(QStringLiteral("sudo ")))
        followed.remove(0, 5);
    EXPECT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), followed}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !defaults.hasUnsavedChanges(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !notice->isVisible(); })) << "saved: the notice goes";
    EXPECT_EQ(UserDefaults(machine.path).boolValue(RecentActivityStore::showSubjectsKey), true);
    EXPECT_TRUE(machine.desktop->added.isEmpty());

    shut();
    application->recentActivity()->setShowSubjects(false);
    UserDefaults::TestAccess::waitForFile(defaults);
    QElapsedTimer quit;
    quit.start();
    application->applicationWillTerminate();
    application.reset();
    test::processEvents();
    EXPECT_LT(quit.elapsed(), std::chrono::duration_cast<std::chrono::milliseconds>(Application::quitWaitLimit).count());
    EXPECT_EQ(machine.desktop->added, QList{Application::settingsNotSavedNotice});
    EXPECT_EQ(UserDefaults(machine.path).boolValue(RecentActivityStore::showSubjectsKey), true) << "not saved";
}

INSTANTIATE_TEST_SUITE_P(Ways, UnreadableSettingsTest,
                         ::testing::ValuesIn([] {
                             std::vector<const UnreadableWay*> ways;
                             for (const UnreadableWay& way : unreadableWays)
                                 ways.push_back(&way);
                             return ways;
                         }()),
                         wayName);

} // namespace
