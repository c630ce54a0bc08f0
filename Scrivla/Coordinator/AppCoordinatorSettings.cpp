// The coordinator's settings window: opening it on a page, following the
// Setup overview's height, stepping it aside for Mail and the popover, and
// the insertion self-check it prepares.

#include "AppCoordinator.h"
#include "SettingsPageAdapters.h"
#include "Scrivla/Shell/AppUpdater.h"

#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/PreDraft/PreDraftSettingsPage.h"

#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Mail/InsertionCheck.h"
#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Shell/AccessibilityAccess.h"
#include "Scrivla/Evaluation/WritingEvaluationView.h"
#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Settings/PreferencesSources.h"
#include "Scrivla/Usage/RecentActivityStore.h"
#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/Shell/DockPresence.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "Scrivla/Shortcut/ShortcutSettingsView.h"
#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/Welcome/WelcomeWindow.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <cmath>

namespace scrivla {

namespace {

// Compared with m_settingsSection wherever the window's height may follow the content; on another
// section the window keeps its size.
const QString setupPage = QStringLiteral("Setup");

// Takes the QPointer by value so that it lives in the coroutine's frame, whatever happens to the
// lambda that made the call. A MailDraftAccess that is already gone gives false, the same answer a
// caller gets when Mail could not be brought forward.
QCoro::Task<bool> bringMailForwardThrough(QPointer<MailDraftAccess> mail)
{
    if (!mail)
        co_return false;
    auto bringing = mail->bringMailForward();
    co_return co_await std::move(bringing);
}

// A sheet: a visible window-modal dialog opened on the window.
bool hasAttachedSheet(const QWidget& window)
{
    // The search is recursive, so a dialog parented to a widget deep inside a page counts too.
    // Embedded child widgets fail isWindow, and an application-modal dialog does not count as a
    // sheet.
    const QList<QWidget*> children = window.findChildren<QWidget*>();
    return std::ranges::any_of(children, [](const QWidget* child) {
        return child->isWindow() && child->isVisible() && child->windowModality() == Qt::WindowModal;
    });
}

} // namespace

// Opens the window or brings it forward. The window is built on the first call and reused later,
// so what the view holds survives hiding. Without a page the current section stays.
void AppCoordinator::showSettings(std::optional<QString> page)
{
    assertMainThread();
    // A panel still waiting for Mail's draft gives way.
    m_quickReply->closeIfWaitingForMail();
    // Set before the visibility check below, because the section decides whether this opening
    // follows the overview's height.
    if (page)
        setSettingsSection(std::move(*page));
    if (m_menu)
        m_menu->closePopover();

    // Read before show() changes it. It separates a fresh opening from a call on a window already
    // up, both here and for the focus handling at the end.
    const bool wasVisible = m_settings && m_settings->isVisible();
    if (!wasVisible) {
        // Decided anew at each opening, which also lifts an earlier manual resize. A window
        // already visible skips this: opened on Preferences and then sent to Setup, it still has
        // false from here and keeps its height.
        m_fitsOverviewWindow = m_settingsSection == setupPage;
        if (!m_settings) {
            const platform::PlatformServices& services = *m_services;
            // The pre-draft page joins the standard pages just when predrafts() returns a store,
            // because its factory needs a reference to one.
            SettingsPageTable pages = SettingsPageTable::standard();
            if (InboxPreDraftStore* preDrafts = predrafts())
                pages.add(SettingsPage::preDrafts, preDraftsPageFactory(*preDrafts));
            // Learning is optional: without m_learning both its sources are null. Several sources
            // are addresses of the coordinator's own members, so the view depends on the
            // coordinator staying alive.
            auto* view = new SettingsView(*this, *m_ai, *services.workspace, m_typography, std::move(pages),
                                          SettingsSources{.activity = m_recentActivity,
                                                          .timeSavings = m_timeSavings,
                                                          .clock = &m_clock,
                                                          .defaults = &m_defaults,
                                                          .preDrafts = predrafts(),
                                                          .capture = &capture(),
                                                          .learning = m_learning ? &m_learning->setupSource()
                                                                                 : nullptr,
                                                          .mailLearning = m_learning.get(),
                                                          .preferences = &m_preferences,
                                                          .accessibility = services.accessibility.get(),
                                                          .scripting = services.scripting.get(),
                                                          .activation = services.activation.get(),
                                                          .ownerAuthentication = services.ownerAuthentication});
            // Both callbacks below hold this guarded pointer, so a report or resize that arrives
            // after the coordinator is gone does nothing.
            const QPointer<AppCoordinator> self(this);
            view->setOverviewHeightReport([self](double height) {
                if (self)
                    self->overviewContentHeightChanged(height);
            });
            m_settings = std::make_unique<SettingsWindow>(view, m_defaults, m_clock);
            // A size chosen by hand wins: from now on fitSettingsToOverview returns early, until
            // the window is opened again from hidden on the Setup page.
            m_settings->setOnManualResize([self] {
                if (self)
                    self->m_fitsOverviewWindow = false;
            });
        }
    }

    // Paired with forget() in hideSettingsForMail; a new way of hiding the window needs that call
    // as well.
    m_dockPresence.track(m_settings.get());
    // The workspace sees the program in front, then the window comes up.
    platform::Workspace& workspace = *m_services->workspace;
    workspace.activate(workspace.currentApplication().processIdentifier);
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
    // Has to follow show(), since the fit skips a window that is not visible. It uses a height
    // reported earlier, if there is one.
    fitSettingsToOverview();
    // A fresh opening starts with no field focused. A window that was already up keeps its focus,
    // so a user typing in it is not interrupted.
    if (!wasVisible) {
        if (QWidget* focused = m_settings->focusWidget())
            focused->clearFocus();
    }
}

QString AppCoordinator::keyName(quint32 keyCode, const QString& fallback) const
{
    return shortcutPlatform().keyName(keyCode, fallback);
}

ComposeSessionDetector& AppCoordinator::detector()
{
    return m_mail.detector();
}

void AppCoordinator::recheckCompose()
{
    m_mail.detector().update(true);
}

void AppCoordinator::openReplyAssistantFromSettings()
{
    m_quickReply->openReplyAssistantFromSettings();
}

// While the insertion self-check is pending the user lands on Preferences. Any other state of the
// key opens the section last set.
void AppCoordinator::showFirstSettings()
{
    if (m_defaults.boolValue(insertionCheck::pendingKey) == true)
        showSettings(QStringLiteral("Preferences"));
    else
        showSettings();
}

// Until welcomeCompleted is set the welcome takes the place of settings. Passing false leaves the
// stored welcomeStep alone.
void AppCoordinator::showFirstWindow()
{
    if (!m_preferences.value().welcomeCompleted)
        showWelcome(false);
    else
        showFirstSettings();
}

// Builds the welcome window on first use and presents the same one later. With restart the stored
// step goes back to 0 before the window is built or presented.
void AppCoordinator::showWelcome(bool restart)
{
    assertMainThread();
    if (m_menu)
        m_menu->closePopover();
    if (restart) {
        // The preferences are replaced as a whole, so the change is made on a copy.
        // welcomeCompleted is left as it was; a replay alone does not make showFirstWindow choose
        // the welcome again.
        ReplyPreferences value = m_preferences.value();
        value.welcomeStep = 0;
        m_preferences.setValue(std::move(value));
    }
    if (!m_welcome) {
        const platform::PlatformServices& services = *m_services;
        // Workspace, accessibility, scripting and activation are dereferenced and must exist,
        // while display and resources are passed as pointers. trayShown is worked out once here,
        // so a window that is reused keeps the answer from its construction.
        m_welcome = std::make_unique<WelcomeWindow>(
            *this,
            WelcomeServices{.clock = m_clock,
                            .typography = m_typography,
                            .workspace = *services.workspace,
                            .accessibility = *services.accessibility,
                            .scripting = *services.scripting,
                            .display = services.displayPreferences.get(),
                            .resources = services.systemResources.get(),
                            .pages = m_webPages,
                            .trayShown = m_menu && MenuBarController::trayShown()},
            *services.activation, m_dockPresence);
    }
    m_welcome->present();
}

void AppCoordinator::closeWelcome()
{
    if (m_welcome)
        m_welcome->close();
}

bool AppCoordinator::welcomeVisible() const
{
    return m_welcome && m_welcome->isVisible();
}

// The card belongs to the given parent through Qt's ownership; with a null parent the caller has
// to delete it.
QWidget* AppCoordinator::makeReplyShortcutCard(QWidget* parent)
{
    const platform::PlatformServices& services = *m_services;
    return new ShortcutSettingsView(replyShortcutOwner(), capture().shortcutOwner(), *this,
                                    ShortcutEditor::Services{shortcutPlatform(), m_recorderMonitor,
                                                             *services.activation, m_typography},
                                    parent);
}

// Takes the view's height reports, stores the usable ones and fits the window at once if it can be
// fitted.
void AppCoordinator::overviewContentHeightChanged(double height)
{
    assertMainThread();
    // NaN, infinity, zero and negative values are dropped, so a stored height is positive and
    // finite.
    if (!std::isfinite(height) || height <= 0)
        return;
    // A report that comes while another page is selected is ignored; the last height stored for
    // Setup stays.
    if (m_settingsSection != setupPage)
        return;
    // Rounded up so that the last fraction of a row is not cut off: 612.3 becomes 613.
    m_overviewContentHeight = std::ceil(height);
    fitSettingsToOverview();
}

// Runs both after the window is shown and after a height report. Either may come first: the early
// call finds the height or the visible window missing and returns, and the later one does the
// fitting.
void AppCoordinator::fitSettingsToOverview()
{
    assertMainThread();
    if (!m_fitsOverviewWindow || m_settingsSection != setupPage || !m_overviewContentHeight)
        return;
    // A hidden or full-screen window is left alone. The stored height remains, so the next opening
    // on Setup can still use it.
    SettingsWindow* window = m_settings.get();
    if (!window || !window->isVisible() || window->isFullScreen())
        return;
    const QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    // The height of the window's frame beyond its content. A frame of 628 around a window of 600
    // gives 28, and a minimum height of 400 then becomes a minimum frame of 428. The lower bound
    // of 0 covers a frame reported as no taller than the window.
    const int chrome = std::max(frame.height() - window->height(), 0);
    const std::optional<QRect> fitted = fittedSettingsFrame(
        frame, *m_overviewContentHeight, chrome, window->minimumHeight() + chrome, screen->availableGeometry());
    if (fitted)
        window->setProgramFrame(*fitted);
}

// Hides the window without destroying it, so showSettings can bring back the same one. With a
// sheet open it stays, and the dialog keeps the window it belongs to.
void AppCoordinator::hideSettingsForMail()
{
    assertMainThread();
    SettingsWindow* window = m_settings.get();
    if (!window || !window->isVisible() || hasAttachedSheet(*window))
        return;
    window->hide();
    m_dockPresence.forget(window);
}

// The popover follows the same rules as Mail, including the exception for an open sheet.
void AppCoordinator::hideSettingsForPopover()
{
    hideSettingsForMail();
}

void AppCoordinator::prepareInsertionCheck()
{
    assertMainThread();
    // Built here on the main thread and moved into the lambda. The coroutine reads host from the
    // closure, so the closure must live until the task ends.
    InsertionCheckHost host = insertionCheckHost();
    runTask([host = std::move(host)](CancellationToken token) -> QCoro::Task<void> {
        // The scrivla:: qualifier is needed: inside this class the bare name finds this member,
        // which takes no arguments.
        auto preparing = scrivla::prepareInsertionCheck(host, token);
        co_await std::move(preparing);
    });
}

void AppCoordinator::runInsertionCheck()
{
    assertMainThread();
    // A new host for each run; the qualified call below is needed for the same reason as in
    // prepareInsertionCheck.
    InsertionCheckHost host = insertionCheckHost();
    runTask([host = std::move(host)](CancellationToken token) -> QCoro::Task<void> {
        auto running = scrivla::runInsertionCheck(host, token);
        co_await std::move(running);
    });
}

InsertionCheckHost AppCoordinator::insertionCheckHost()
{
    // The check runs as a task and can report late; the callbacks test this pointer first and do
    // nothing once the coordinator is gone.
    const QPointer<AppCoordinator> self(this);
    // bringMailForward guards m_mail itself instead of the coordinator and answers false when it
    // is gone, since its caller waits for a result.
    return InsertionCheckHost{
        .mail = {m_mail.detector(), m_mail.inserter(), *m_services->accessibility, *m_services->workspace, m_clock,
                 m_defaults},
        .pasteboard = m_services->pasteboard,
        .scripting = m_services->scripting,
        .setStatus =
            [self](const QString& status) {
                if (self)
                    self->setInsertionCheckStatus(status);
            },
        .requestAccessibility =
            [self] {
                if (self)
                    self->m_accessibility.request();
            },
        .bringMailForward = [mail = QPointer<MailDraftAccess>(&m_mail)] { return bringMailForwardThrough(mail); },
        .showPreferences =
            [self] {
                if (self)
                    self->showSettings(QStringLiteral("Preferences"));
            },
    };
}

// pageSources copies the pointer when it is called, so an updater set later does not reach sources
// already handed out.
void AppCoordinator::setUpdater(AppUpdater* updater)
{
    m_updater = updater;
}

// Gathers what the settings pages read. The adapters are created on first use and kept in members,
// because the sources receive bare pointers to them; later calls hand out the same adapters.
SettingsPageSources AppCoordinator::pageSources()
{
    SettingsPageSources sources;
    sources.activity = m_recentActivity;
    sources.updater = m_updater.data();
    // Without a store, predrafts keeps its default value and no adapter is made.
    if (InboxPreDraftStore* store = predrafts()) {
        if (!m_preDraftPreferences)
            m_preDraftPreferences = std::make_unique<PreDraftPreferencesSource>(*store);
        sources.predrafts = m_preDraftPreferences.get();
    }
    if (!m_capturePreferences)
        m_capturePreferences = std::make_unique<CapturePreferencesSource>(capture());
    sources.capture = m_capturePreferences.get();
    if (!m_notificationStatus)
        m_notificationStatus = std::make_unique<DesktopNotificationStatus>(m_services->notifications);
    sources.notifications = m_notificationStatus.get();
    // Replaying passes true, so the welcome starts again from step 0.
    sources.replayWelcome = [self = QPointer<AppCoordinator>(this)] {
        if (self)
            self->showWelcome(true);
    };
    sources.aiTransparencyPage = m_webPages.aiTransparency();
    sources.subprocessorsPage = m_webPages.subprocessors();
    sources.permissionsGuidePage = m_webPages.permissionsGuide();
    sources.privacyPolicyPage = m_webPages.privacyPolicy();
    if (m_learning)
        sources.learning = &m_learning->preferencesSource();
    sources.settingsFile = &m_defaults;
    sources.library = m_documents.get();
    sources.retention = m_retention.get();
    const platform::PlatformServices& services = *m_services;
    // Both tokenizers are required because the dialog is given references to them. If either is
    // missing, writingEvaluation stays unset.
    if (services.wordTokenizer && services.sentenceTokenizer) {
        sources.writingEvaluation = [this](QWidget* parent) -> QDialog* {
            return new WritingEvaluationView({.ai = *m_ai,
                                              .clock = m_clock,
                                              .typography = m_typography,
                                              .words = *m_services->wordTokenizer,
                                              .sentences = *m_services->sentenceTokenizer},
                                             parent);
        };
    }
    return sources;
}

} // namespace scrivla
