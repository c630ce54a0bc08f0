#include "AppCoordinator.h"
#include "SettingsPageAdapters.h"
#include "Scrivla/Shell/AppUpdater.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Keychain/SecretStoreWatch.h"
#include "Platform/ScreenCapture/ScreenCapture.h"
#include "Platform/Vision/BarcodeDetector.h"
#include "Platform/Vision/TextRecognizer.h"
#include "Platform/PlatformServices.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Library/LibraryRetentionStore.h"
#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Welcome/WelcomeWindow.h"
#include "ScrivlaCore/Compose/ComposeStateMachine.h"
#include "ScrivlaCore/Library/IdleReleasingTextRecognizer.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Learning/AppleMailHistorySource.h"
#include "ScrivlaCore/Service/EphemeralHTTPTransport.h"
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QPointer>

#include <algorithm>

namespace scrivla {

namespace {

std::unique_ptr<AccountStore> makeAccountStore(const AppCoordinator::Environment& environment)
{
    const platform::PlatformServices& services = *environment.services;
    std::shared_ptr<HTTPTransport> transport = environment.transport;
    if (!transport)
        transport = std::make_shared<EphemeralHTTPTransport>(environment.clock);
    // An address the client refuses leaves the program without the service,
    // silently.
    std::optional<ManagedServiceClient> client = AccountStore::makeServiceClient(
        environment.bundle, std::move(transport), environment.contentPolicy, environment.clock);
    return std::make_unique<AccountStore>(
        environment.defaults, environment.clock,
        std::make_unique<KeychainCredentialStore>(KeychainCredentialStore::accountService(), services.keychain),
        std::move(client), environment.contentPolicy, *services.workspace, *services.activation,
        *services.languageRecognizer, nullptr, services.webAuthentication);
}

// The key of a program that has none: the library stays locked.
class MissingKeyProvider final : public LearningKeyProvider {
public:
    QCoro::Task<QByteArray> key(bool) override
    {
        throw LearningPrivacyError(LearningPrivacyErrorCase::locked);
        co_return QByteArray();
    }
};

// The host's recognizer, whose engines go back after an idle minute
// whoever used them; none when the host has none.
std::shared_ptr<IdleReleasingTextRecognizer> makeTextRecognizer(const AppCoordinator::Environment& environment)
{
    const std::shared_ptr<platform::TextRecognizer>& host = environment.services->textRecognizer;
    return host ? std::make_shared<IdleReleasingTextRecognizer>(host, environment.clock) : nullptr;
}

std::unique_ptr<DocumentLibraryStore> makeDocumentLibrary(const AppCoordinator::Environment& environment,
                                                          LibraryRetentionStore& retention, LearningKeyProvider& keys,
                                                          const platform::TextRecognizer* recognizer)
{
    const platform::PlatformServices& services = *environment.services;
    std::optional<DocumentImporter::Readers> readers;
    if (services.documentText && services.pdf && services.images && recognizer)
        readers.emplace(
            DocumentImporter::Readers{*services.documentText, *services.pdf, *services.images, *recognizer});
    return std::make_unique<DocumentLibraryStore>(DocumentLibraryStore::Environment{
        .retention = retention,
        .defaults = environment.defaults,
        .clock = environment.clock,
        .keys = keys,
        .directory = environment.documentsDirectory.isEmpty() ? DocumentLibraryStore::standardDirectory()
                                                              : environment.documentsDirectory,
        .readers = readers,
    });
}

// The learning store over Mail's history, with the reply settings' period
// for newly found accounts; none without the key or the text services.
std::unique_ptr<MailLearningStore> makeLearningStore(const AppCoordinator::Environment& environment,
                                                     const PreferencesStore& preferences)
{
    const platform::PlatformServices& services = *environment.services;
    if (!environment.keys || !services.scripting || !services.wordTokenizer || !services.sentenceTokenizer
        || !services.languageRecognizer)
        return nullptr;
    return std::make_unique<MailLearningStore>(MailLearningStore::Environment{
        .source = std::make_shared<AppleMailHistorySource>(services.scripting),
        .defaultWindow = [&preferences] { return preferences.value().historyWindow; },
        .defaults = environment.defaults,
        .clock = environment.clock,
        .keys = *environment.keys,
        .analyzers = {*services.wordTokenizer, *services.sentenceTokenizer, *services.languageRecognizer},
        .nameTaggers = services.nameTaggers,
    });
}

// Forwards the quick reply's lookup to the pre-draft store, made on first use;
// nothing once the coordinator is gone.
class CoordinatorPreparedReplies final : public PreparedReplySource {
public:
    explicit CoordinatorPreparedReplies(AppCoordinator* coordinator) : m_coordinator(coordinator) {}

    std::optional<QList<DraftSuggestion>> preparedReply(const SelectedMailMessage& message) const override
    {
        InboxPreDraftStore* store = m_coordinator ? m_coordinator->predrafts() : nullptr;
        return store ? store->preparedReply(message) : std::nullopt;
    }

private:
    QPointer<AppCoordinator> m_coordinator;
};

} // namespace

AppCoordinator::AppCoordinator(Environment environment, QObject* parent)
    : MenuBarCoordinator(parent), m_services(environment.services), m_defaults(environment.defaults),
      m_clock(environment.clock), m_accessibility(environment.accessibility),
      m_typography(environment.typography), m_dockPresence(environment.dockPresence),
      m_checkForUpdates(environment.checkForUpdates), m_timeSavings(environment.timeSavings),
      m_recentActivity(environment.recentActivity), m_workspace(environment.defaults),
      m_ai(makeAccountStore(environment)),
      m_missingKeys(environment.keys ? nullptr : std::make_unique<MissingKeyProvider>()),
      m_retention(std::make_unique<LibraryRetentionStore>(environment.defaults, environment.clock.now())),
      m_textRecognizer(makeTextRecognizer(environment)),
      m_documents(makeDocumentLibrary(environment, *m_retention, environment.keys ? *environment.keys : *m_missingKeys,
                                      m_textRecognizer.get())),
      m_mail({*m_services->accessibility, *m_services->workspace, *m_services->keyboard, m_services->pasteboard},
             m_clock, m_defaults),
      m_shortcuts(replyHotKeySignature, *m_services->hotKeys, m_clock), m_webPages(environment.bundle),
      m_preferences(m_defaults), m_keys(environment.keys),
      m_preparedReplies(std::make_unique<CoordinatorPreparedReplies>(this))
{
    assertMainThread();
    if (platform::SecretStoreWatch* watch = m_services->secretStoreWatch.get())
        connect(watch, &platform::SecretStoreWatch::appeared, m_ai.get(), &AccountStore::secretStoreAppeared);
    m_learning = makeLearningStore(environment, m_preferences);
    m_quickReply = std::make_unique<QuickReplyController>(QuickReplyController::Environment{
        .services = m_services,
        .mail = m_mail,
        .ai = *m_ai,
        .preferences = m_preferences,
        .defaults = m_defaults,
        .clock = m_clock,
        .accessibility = m_accessibility,
        .typography = m_typography,
        .dockPresence = m_dockPresence,
        .host = *this,
        .timeSavings = m_timeSavings,
        .recentActivity = m_recentActivity,
        .preparedReplies = m_preparedReplies.get(),
        .documents = m_documents.get(),
        .learning = m_learning.get(),
        .chooser = {m_documents.get(), m_retention.get()},
    });
    const QPointer<AppCoordinator> self(this);
    m_menuCommands.showSettings = [self] {
        if (self)
            self->showSettings();
    };
    m_menuCommands.hideSettingsForPopover = [self] {
        if (self)
            self->hideSettingsForPopover();
    };
    m_menuCommands.draftReplyFromPopover = [self] {
        if (self)
            self->m_quickReply->draftReplyFromPopover(self->m_menuMailActive);
    };
    m_menuCommands.openMailDraftFromMenu = [self] {
        if (self)
            self->m_quickReply->openMailDraftFromMenu(false);
    };
    // The shortcut's stored forms, then the shortcut itself.
    const ShortcutPreferences stored(m_defaults);
    stored.migrateForGlobalCapture();
    m_shortcut = stored.load();
    // The saved page and pause flag, each with its reaction; the second one
    // computes the first state. Stored back as read.
    setSettingsSection(m_workspace.section());
    setPaused(m_workspace.paused());
}

// The task handles cancel what still runs; it finds the coordinator gone.
AppCoordinator::~AppCoordinator()
{
    m_lifetime.cancel();
    // The reply panel reaches back into the coordinator, and the settings
    // pages hold the stores: they go while everything else still stands.
    m_quickReply.reset();
    m_settings.reset();
}

InboxPreDraftStore* AppCoordinator::predrafts()
{
    assertMainThread();
    if (m_preDrafts || !m_keys)
        return m_preDrafts.get();
    const platform::PlatformServices& services = *m_services;
    m_preDrafts = std::make_unique<InboxPreDraftStore>(InboxPreDraftStore::Environment{
        .ai = *m_ai,
        .documents = m_documents.get(),
        .learning = m_learning.get(),
        .preferences = m_preferences,
        .defaults = m_defaults,
        .clock = m_clock,
        .keys = *m_keys,
        .directory = InboxPreDraftStore::standardDirectory(),
        .workspace = *services.workspace,
        .scripting = services.scripting,
        .languageRecognizer = *services.languageRecognizer,
        .sentenceTokenizer = *services.sentenceTokenizer,
        .network = services.networkPath.get(),
        .notifications = services.notifications.get(),
        .pasteboard = services.pasteboard,
        .resources = services.systemResources.get(),
        .timeSavings = m_timeSavings,
        .recentActivity = m_recentActivity,
    });
    if (m_paused)
        m_preDrafts->pause();
    return m_preDrafts.get();
}

MailLearningSource* AppCoordinator::learning()
{
    return m_learning.get();
}

QMetaObject::Connection AppCoordinator::observeChanges(QObject* receiver, std::function<void()> onChange)
{
    return connect(this, &AppCoordinator::changed, receiver, std::move(onChange));
}

void AppCoordinator::start()
{
    assertMainThread();
    if (m_started)
        return;
    m_started = true;
    const QPointer<AppCoordinator> self(this);

    // 1–2. The capture store's callbacks, then its hot key.
    installCaptureCallbacks();
    capture().installShortcut();

    // A refreshed account record or AI mode: a capture of another account
    // state is dropped first, then the pre-drafts follow.
    connect(m_ai.get(), &AccountStore::accountRecordChanged, m_capture.get(), &CaptureContextStore::releaseOwner);

    // 3. The inbox pre-drafts run while the assistant is not paused.
    if (InboxPreDraftStore* store = predrafts()) {
        store->setIsPaused([self] { return !self || self->m_paused; });
        connect(m_ai.get(), &AccountStore::accountRecordChanged, store, [store] {
            store->refreshOwner();
            store->tick();
        });
        store->start();
    }

    // 4. The stores' changes reach the composers and the reply panel.
    installComposerReactions();
    installLearningReactions();
    connect(&m_preferences, &PreferencesStore::automaticReplyChanged, m_quickReply.get(),
            &QuickReplyController::automaticReplyPreferencesChanged);

    // 5. Mail's changes recompute the state; a granted permission re-reads
    // Mail at once.
    ComposeSessionDetector& detector = m_mail.detector();
    connect(&detector, &ComposeSessionDetector::changed, this, &AppCoordinator::refreshState);
    connect(&detector, &ComposeSessionDetector::windowClosed, m_quickReply.get(),
            &QuickReplyController::composeWindowClosed);
    connect(&m_accessibility, &AccessibilityAccess::trustNoticed, this, [this] { m_mail.detector().update(true); });

    // 6. The reply hot key; a refusal shows through the manager's error.
    m_shortcuts.onTrigger = [self] {
        if (self)
            self->m_quickReply->openQuickReply(true, std::nullopt);
    };
    m_shortcuts.apply(m_shortcut);

    // 7. The tray item, then the watch on Mail.
    MenuPopover::Sources sources{this, m_ai.get(), &m_preferences, m_capture.get(), predrafts()};
    m_menu = std::make_unique<MenuBarController>(
        std::move(sources), *m_services->workspace,
        MenuBarController::Options{m_services->displayPreferences.get(), m_checkForUpdates});
    detector.start();

    // 8. Coming back to the program.
    m_activationToken = connect(m_services->activation.get(), &platform::ApplicationActivation::didBecomeActive, this,
                                &AppCoordinator::applicationDidBecomeActive);

    // 9. The first window.
    showFirstWindow();
}

void AppCoordinator::stop()
{
    assertMainThread();
    if (m_stopped)
        return;
    m_stopped = true;
    // 1. The doors: a stop below may wait with the loop turning (the
    // pre-draft save), so nothing from outside may start work from here on.
    // The permission watcher, the reply and capture hot keys, the watch on
    // Mail, a secret store appearing, coming back to the program and the tray
    // item.
    m_accessibility.cancelPolling();
    disconnect(&m_accessibility, &AccessibilityAccess::trustNoticed, this, nullptr);
    m_shortcuts.unregister();
    if (m_capture)
        m_capture->shortcuts().unregister();
    m_mail.detector().stop();
    if (platform::SecretStoreWatch* watch = m_services->secretStoreWatch.get())
        disconnect(watch, &platform::SecretStoreWatch::appeared, m_ai.get(), nullptr);
    disconnect(m_activationToken);
    if (m_menu) {
        m_menu->endCaptureSubscription();
        m_menu->closePopover();
        m_menu->removeItem();
    }
    // 2. The quick reply's waits, the wait for a capture among them.
    m_quickReply->stop();
    // Stopping a store must not reach the others: the account store's stop
    // reports a configuration change, which would discard every prepared
    // reply of the next run.
    removeStoreReactions();
    // 3. The capture: its run and its saved name.
    if (m_capture) {
        m_capture->clearStatus();
        m_capture->forgetLastSavedName();
    }
    // 4. The welcome window, the composer windows, then the reply panel.
    closeWelcome();
    for (DraftComposerController* composer : openComposers())
        composer->window()->close();
    m_quickReply->closeMailReply();
    // 5. The account store.
    m_ai->stop();
    // 6. The library's clean-up and its reaction to a new storage period;
    // the learning store's activity and its background beat.
    m_documents->stopCleanup();
    if (m_learning)
        m_learning->cancelTasks();
    // 7. The settings window's frame; the window stays.
    if (m_settings)
        m_settings->saveFrame();
    // 8. The inbox pre-drafts last: their stop may wait for a save.
    if (m_preDrafts)
        m_preDrafts->stop();
}

void AppCoordinator::setSettingsSection(QString section)
{
    assertMainThread();
    const QString old = std::exchange(m_settingsSection, std::move(section));
    Q_EMIT changed();
    settingsSectionDidChange(old);
}

void AppCoordinator::settingsSectionDidChange(const QString& old)
{
    // Saved on every assignment: the repository normalizes the name.
    m_workspace.saveSection(m_settingsSection);
    if (m_settingsSection != old) {
        m_fitsOverviewWindow = m_settingsSection == QStringLiteral("Setup");
        // Back on the overview, the window takes its last known height.
        fitSettingsToOverview();
    }
}

void AppCoordinator::setInsertionCheckStatus(std::optional<QString> status)
{
    assertMainThread();
    publish(m_insertionCheckStatus, std::move(status));
}

void AppCoordinator::setPaused(bool paused)
{
    assertMainThread();
    publish(m_paused, paused);
    pausedDidChange();
}

void AppCoordinator::pausedDidChange()
{
    m_workspace.savePaused(m_paused);
    m_mail.setPaused(m_paused);
    if (m_paused) {
        cancelComposers();
        m_quickReply->pause();
        if (m_preDrafts)
            m_preDrafts->pause();
    }
    refreshState();
}

void AppCoordinator::setMenuMailActive(bool active)
{
    assertMainThread();
    publish(m_menuMailActive, active);
}

void AppCoordinator::refreshState()
{
    assertMainThread();
    // 1–2. The panel keeps step with Mail's focus and its draft.
    m_quickReply->syncMailReplyVisibility();
    m_quickReply->stopAutomaticWritingIfDraftChanged();
    const platform::PlatformServices& services = *m_services;
    const std::optional<ComposeTarget>& target = m_mail.detector().target();
    m_account = target ? target->snapshot.account : std::nullopt;
    m_diagnostic = m_mail.detector().diagnostic();
    // A hot key the system refused masks everything else.
    if (const std::optional<QString>& error = m_shortcuts.error()) {
        m_state = AssistantState::Failure{*error};
    } else {
        m_state = ComposeStateMachine::evaluate(
            m_paused, services.accessibility->isProcessTrusted(),
            runningMailApplication(*services.workspace).has_value(), isMailFrontmost(*services.workspace),
            target ? std::optional<ComposeSnapshot>(target->snapshot) : std::nullopt);
    }
    Q_EMIT changed();
    if (m_menu)
        m_menu->setState(m_state);
    // 7. A fresh reply window may open the panel by itself.
    m_quickReply->openAutomaticReply();
}

bool AppCoordinator::updateShortcut(const std::optional<KeyboardShortcut>& shortcut)
{
    assertMainThread();
    // The capture shortcut's keys are refused without a word; the page says why.
    if (shortcut && shortcut->usesSameKeys(capture().shortcut()))
        return false;
    const bool applied = m_shortcuts.apply(shortcut);
    if (applied) {
        publish(m_shortcut, shortcut);
        ShortcutPreferences(m_defaults).save(shortcut);
    }
    refreshState();
    return applied;
}

ShortcutOwner AppCoordinator::replyShortcutOwner()
{
    const QPointer<AppCoordinator> self(this);
    return ShortcutOwner{
        &m_shortcuts,
        [self] { return self ? self->m_shortcut : std::nullopt; },
        [self](const std::optional<KeyboardShortcut>& shortcut) { return self && self->updateShortcut(shortcut); },
    };
}

ShortcutPlatform AppCoordinator::shortcutPlatform() const
{
    return ShortcutPlatform(m_services->keyboardLayouts, m_services->preferenceDomains, m_services->systemHotKeys,
                            m_services->mailMenuKeys);
}

void AppCoordinator::applicationDidBecomeActive()
{
    runTask([this](CancellationToken token) -> QCoro::Task<void> {
        const LinkedToken alive(m_lifetime, token);
        // After the activation's own delivery, not inside it.
        auto turn = nextEventLoopTurn();
        co_await std::move(turn);
        token.throwIfCancelled();
        if (alive.ownerGone())
            co_return;
        m_documents->removeExpiredDocuments();
        if (alive.ownerGone())
            co_return;
        m_mail.detector().update(false);
        if (alive.ownerGone())
            co_return;
        m_ai->refreshAccount(false, true);
        if (alive.ownerGone())
            co_return;
        if (m_learning)
            m_learning->runIncrementalLearningIfDue();
        if (alive.ownerGone())
            co_return;
        // A wanted hot key that is not registered (the system refused it
        // earlier) is tried again: the reply one, and only when that one
        // stays as it is, the capture one.
        const auto retry = [](GlobalShortcutManager& shortcuts) {
            if (shortcuts.suspended() || shortcuts.isRegistered() || !shortcuts.desired())
                return false;
            const std::optional<KeyboardShortcut> desired = shortcuts.desired();
            return shortcuts.apply(desired);
        };
        if (retry(m_shortcuts)) {
            if (!alive.ownerGone())
                refreshState();
            co_return;
        }
        if (alive.ownerGone() || !m_capture)
            co_return;
        if (retry(m_capture->shortcuts()) && !alive.ownerGone())
            refreshState();
    });
}

CaptureContextStore& AppCoordinator::capture()
{
    assertMainThread();
    if (!m_capture) {
        const platform::PlatformServices& services = *m_services;
        m_capture = std::make_unique<CaptureContextStore>(CaptureContextStore::Environment{
            .ai = *m_ai,
            .documents = *m_documents,
            .defaults = m_defaults,
            .clock = m_clock,
            .hotKeys = *services.hotKeys,
            .workspace = *services.workspace,
            .capture = NativeContextCapture(services.screenCapture, services.workspace,
                                            {m_textRecognizer, services.barcodeDetector}),
        });
    }
    return *m_capture;
}

std::optional<KeyboardShortcut> AppCoordinator::captureShortcut() const
{
    return m_capture ? m_capture->shortcut() : std::nullopt;
}

void AppCoordinator::installCaptureCallbacks()
{
    const QPointer<AppCoordinator> self(this);
    capture().setCallbacks(CaptureContextStore::Callbacks{
        .dismissMenu =
            [self] {
                if (self && self->m_menu)
                    self->m_menu->closePopover();
            },
        .replyShortcut = [self] { return self ? self->m_shortcut : std::nullopt; },
        .replyInMail =
            [self] {
                if (self)
                    self->m_quickReply->openQuickReply(false, std::nullopt);
            },
        .manageKnowledge =
            [self] {
                if (!self)
                    return;
                const bool permission = self->m_capture && self->m_capture->needsScreenPermission();
                self->showSettings(permission ? QStringLiteral("Preferences") : QStringLiteral("Library"));
            },
    });
}

std::size_t AppCoordinator::runningTaskCount() const
{
    return m_tasks.runningCount() + m_quickReply->runningTaskCount();
}

void AppCoordinator::showPopover()
{
    if (m_menu)
        m_menu->showPopover();
}

void AppCoordinator::closePopover()
{
    if (m_menu)
        m_menu->closePopover();
}

} // namespace scrivla
