// The program as `main` builds it, on the Linux host: every store is made
// once, and each window and model is handed that one, never a copy of its own
// or none.

#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "Platform/Keychain/InMemoryKeychain.h"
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
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplySession.h"
#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/Settings/PreferencesSources.h"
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
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/app/PreDraft/InboxPreDraftStoreFixture.h"
#include "tests/app/support/MailLearningStoreTestAccess.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/support/StandInService.h"
#include "tests/support/StandInServiceTransport.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QLabel>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>

using namespace scrivla;

namespace {

// Points the standard folders at a test's own, for as long as it lives.
class StandardFolders {
public:
    explicit StandardFolders(const test::ProgramFolders& folders)
    {
        set("XDG_DATA_HOME", folders.data);
        set("XDG_CONFIG_HOME", folders.config);
        set("XDG_CACHE_HOME", folders.cache);
    }
    ~StandardFolders()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    void set(const char* name, const QString& folder)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, folder.toUtf8());
    }

    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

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

// The program as `main` builds it on the Linux host, launched, with Mail
// running without windows, as the program hosts it. The session's keyring is
// shared by other tests; the program's sealed files only need a keychain.
std::unique_ptr<Application> launchOnLinuxHost(const test::ProgramFolders& folders,
                                               std::unique_ptr<platform::SimulatedMailWindows>& mail)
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
        Application::StartupSteps{{}, nullptr, nullptr, nullptr, nullptr});
    application->applicationDidFinishLaunching();
    return application;
}

// One run's way to the machine's keyring: the quit lets go of it, not of the
// keyring, which the next run finds as it was.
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
        return m_letGo ? platform::KeychainStatus::userCanceled : m_machine->add(item, data, label, allowInteraction);
    }
    platform::KeychainStatus update(const platform::KeychainItemID& item, const QByteArray& data,
                                    const QString& label, bool allowInteraction) override
    {
        return m_letGo ? platform::KeychainStatus::userCanceled
                       : m_machine->update(item, data, label, allowInteraction);
    }
    platform::KeychainStatus remove(const platform::KeychainItemID& item) override
    {
        return m_letGo ? platform::KeychainStatus::userCanceled : m_machine->remove(item);
    }
    void letGo() override { m_letGo = true; }

private:
    const std::shared_ptr<platform::Keychain> m_machine;
    std::atomic<bool> m_letGo = false;
};

TEST(ApplicationComposition, PreparedRepliesAreStillReadyAfterAQuit)
{
    test::TempFolder root;
    const test::ProgramFolders folders(root.path());
    const StandardFolders standard(folders);
    SystemClock clock;
    const QString owner(64, u'a');
    test::StandInService service;
    service.on("GET", "/v1/account",
               test::StandInReply::body(200, R"({"email":"ada@example.com","ownerID":")" + owner.toUtf8() + R"("})"));
    auto transport = std::make_shared<test::StandInServiceTransport>(service, clock);
    const QString origin = QStringLiteral("https://service.example");
    const BundleInfo bundle{{{BundleInfo::scrivlaServiceURLKey, origin}}};
    // The machine's keyring outlives each run: Ada's login and the sealing key.
    auto keychain = std::make_shared<platform::InMemoryKeychain>();
    const ServiceSession session{
        .accessToken = QStringLiteral("access"),
        .expiresAt = double(QDateTime::currentSecsSinceEpoch() + 3600),
        .refreshToken = QStringLiteral("refresh"),
        .email = QStringLiteral("ada@example.com"),
    };
    keychain->put({KeychainCredentialStore::accountService(), QStringLiteral("api-key")},
                  {.data = json::serialize(AccountSessionKeeper::StoredSession{.origin = origin, .session = session}.toJson()),
                   .label = QStringLiteral("Scrivla account")});

    std::unique_ptr<platform::SimulatedMailWindows> mail;
    const auto launch = [&] {
        auto application = std::make_unique<Application>(
            Application::Instance{QDir(folders.cache).filePath(QStringLiteral("instance")), nullptr},
            [&mail, keychain] {
                auto services
                    = makeLinuxPlatformServices(std::make_shared<platform::LinuxSingleInstanceChannel>(QString()));
                services->keychain = std::make_shared<RunKeychain>(keychain);
                mail = SampleMailbox::host(std::dynamic_pointer_cast<platform::SimulatedMail>(services->accessibility),
                                           false);
                return services;
            },
            Application::StartupSteps{{}, nullptr, nullptr, transport, &bundle});
        application->applicationDidFinishLaunching();
        return application;
    };
    const auto signedIn = [](Application& application) {
        const AccountStore& ai = application.coordinator()->ai();
        return test::waitUntil([&] { return ai.isSignedIn() && ai.accountInfo(); }, std::chrono::seconds(20));
    };
    const auto readyIDs = [](InboxPreDraftStore& store) {
        QList<QUuid> ids;
        for (const InboxPreDraft& reply : store.visibleReplies())
            if (!reply.status || *reply.status == PreDraftStatus::ready)
                ids.append(reply.id);
        return ids;
    };

    std::unique_ptr<Application> application = launch();
    const auto ending = qScopeGuard([&] {
        application.reset();
        test::processEvents();
    });
    ASSERT_TRUE(signedIn(*application));
    InboxPreDraftStore* predrafts = application->coordinator()->predrafts();
    ASSERT_NE(predrafts, nullptr);
    // Two replies prepared for the signed-in owner, stored as a cycle stores
    // them.
    const QList<InboxPreDraft> replies{test::samplePreparedReply(1, clock.now()),
                                       test::samplePreparedReply(2, clock.now())};
    // Loaded as the page's unlock does, which may make the sealing key.
    runOperation(*predrafts, [predrafts, replies](InboxPreDraftStore::Operation operation) -> QCoro::Task<void> {
        auto load = predrafts->loadState(true, operation);
        co_await std::move(load);
        InboxPreDraftState state = *predrafts->saved();
        state.replies = replies;
        auto save = predrafts->persist(std::move(state), operation);
        co_await std::move(save);
    });
    const QList<QUuid> prepared = readyIDs(*predrafts);
    ASSERT_EQ(prepared.size(), 2);

    // Quit, then start again: the same replies are ready.
    application->applicationWillTerminate();
    application.reset();
    test::processEvents();
    application = launch();
    ASSERT_TRUE(signedIn(*application));
    predrafts = application->coordinator()->predrafts();
    runOperation(*predrafts, [predrafts](InboxPreDraftStore::Operation operation) {
        return predrafts->loadState(false, operation);
    });
    EXPECT_EQ(readyIDs(*predrafts), prepared);
}

// The updater is made before the coordinator starts: the settings window
// that start reopens on the Preferences page shows the updater's state at
// once (here that updates are not configured).
TEST(ApplicationComposition, TheSettingsWindowOpenedAtStartShowsTheUpdater)
{
    test::TempFolder root;
    const test::ProgramFolders folders(root.path());
    const StandardFolders standard(folders);
    {
        // The machine of an earlier run that closed the settings window on
        // the Preferences page.
        UserDefaults defaults(UserDefaults::standardFilePath());
        PreferencesStore(defaults).completeWelcome();
        WorkspaceStateRepository(defaults).saveSection(QStringLiteral("Preferences"));
    }

    std::unique_ptr<platform::SimulatedMailWindows> mail;
    auto application = launchOnLinuxHost(folders, mail);
    const auto ending = qScopeGuard([&] {
        application.reset();
        test::processEvents();
    });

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
    test::TempFolder root;
    const test::ProgramFolders folders(root.path());
    const StandardFolders standard(folders);

    std::unique_ptr<platform::SimulatedMailWindows> mail;
    auto application = launchOnLinuxHost(folders, mail);
    // The termination cancels the program's work; the cancelled tasks end on
    // the next turns of the loop, also when an assertion ends the test early.
    const auto ending = qScopeGuard([&] {
        application.reset();
        test::processEvents();
    });

    AppCoordinator* coordinator = application->coordinator();
    ASSERT_NE(coordinator, nullptr);
    ASSERT_NE(application->recentActivity(), nullptr);
    TimeSavingsStore* const timeSavings = &application->timeSavings();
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
    EXPECT_EQ(pages.settingsFile, static_cast<SettingsFileSource*>(&application->defaults()));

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

// The program launched while the settings file an earlier run left cannot
// be read (a link to a folder), the file waiting beside it.
struct LaunchWithoutItsSettingsFile {
    test::TempFolder root;
    const test::ProgramFolders folders{root.path()};
    const StandardFolders standard{folders};
    const QString path = UserDefaults::standardFilePath();
    const EarlierSettings earlier;
    std::optional<test::HiddenFile> hidden;
    std::unique_ptr<platform::SimulatedMailWindows> mail;
    std::unique_ptr<Application> application;

    LaunchWithoutItsSettingsFile()
    {
        {
            UserDefaults defaults(path);
            earlier.save(defaults);
        }
        EXPECT_TRUE(QFile::rename(path, path + QStringLiteral(".waiting")));
        hidden.emplace(path);
        application = launchOnLinuxHost(folders, mail);
    }
    // The program's end.
    ~LaunchWithoutItsSettingsFile() { end(); }
    void end()
    {
        application.reset();
        test::processEvents();
    }
};

// A run that starts while its settings file cannot be read writes none of
// the values it derives at start over the person's; once the file is back
// every store takes the person's, and the one field changed in this run goes
// over the saved record, the others untouched.
TEST(ApplicationComposition, ARunStartedWithoutItsSettingsFileKeepsThePersonsSettings)
{
    LaunchWithoutItsSettingsFile run;
    const EarlierSettings& earlier = run.earlier;
    UserDefaults& defaults = run.application->defaults();
    AppCoordinator* coordinator = run.application->coordinator();
    ASSERT_NE(coordinator, nullptr);
    ASSERT_EQ(defaults.unreadableFile(), run.path);
    // The start derived its own values for this run.
    EXPECT_NE(coordinator->shortcut(), earlier.reply);
    EXPECT_NE(coordinator->capture().shortcut(), earlier.capture);
    EXPECT_EQ(coordinator->retention().policy().duration, LibraryStorageDuration::sevenDays);
    EXPECT_EQ(coordinator->preferences().value(), ReplyPreferences());
    EXPECT_EQ(run.application->timeSavings().ledger(earlier.owner).total(), TimeSavingsLedger::Summary());

    run.hidden->comeBack();
    ReplyPreferences changed = coordinator->preferences().value();
    changed.length = ReplyLength::brief;
    coordinator->preferences().setValue(changed);
    UserDefaults::TestAccess::waitForRead(defaults);
    test::processEvents();

    ReplyPreferences expected = earlier.preferences;
    expected.length = ReplyLength::brief;
    EXPECT_EQ(defaults.unreadableFile(), std::nullopt);
    EXPECT_EQ(coordinator->shortcut(), earlier.reply);
    EXPECT_EQ(coordinator->capture().shortcut(), earlier.capture);
    EXPECT_EQ(coordinator->retention().policy(), earlier.retention);
    EXPECT_EQ(coordinator->preferences().value(), expected);
    EXPECT_EQ(run.application->timeSavings().ledger(earlier.owner), earlier.ledger);

    // The next start.
    run.end();
    UserDefaults next(run.path);
    EXPECT_EQ(ShortcutPreferences(next).load(), earlier.reply);
    EXPECT_EQ(CaptureShortcutPreferences(next).load(), earlier.capture);
    EXPECT_EQ(LibraryRetentionPolicy::stored(next), earlier.retention);
    EXPECT_EQ(ReplyPreferencesRepository(next).load(), expected);
    EXPECT_EQ(TimeSavingsRepository(next).load(earlier.owner, QDateTime::currentDateTimeUtc()), earlier.ledger);
}

// A file that comes back with no change after it still takes the run's
// changes when the program ends.
TEST(ApplicationComposition, TheRunsChangesAreSavedWhenTheProgramEndsAfterItsSettingsFileCameBack)
{
    LaunchWithoutItsSettingsFile run;
    ASSERT_NE(run.application->coordinator(), nullptr);
    PreferencesStore& preferences = run.application->coordinator()->preferences();
    ReplyPreferences changed = preferences.value();
    changed.length = ReplyLength::detailed;
    preferences.setValue(changed);
    UserDefaults::TestAccess::waitForRead(run.application->defaults());
    ASSERT_EQ(run.application->defaults().unreadableFile(), run.path);

    run.hidden->comeBack();
    run.end();
    ReplyPreferences expected = run.earlier.preferences;
    expected.length = ReplyLength::detailed;
    UserDefaults next(run.path);
    EXPECT_EQ(ReplyPreferencesRepository(next).load(), expected);
    EXPECT_EQ(ShortcutPreferences(next).load(), run.earlier.reply);
}

} // namespace
