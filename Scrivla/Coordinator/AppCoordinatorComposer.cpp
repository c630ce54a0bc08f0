// The coordinator's new-email composers: the one shared composer behind
// "Write a new email", the document composers opened from files dropped on
// the reply panel, and the store changes that reach them.

#include "AppCoordinator.h"

#include "Scrivla/PreDraft/InboxPreDraftStore.h"

#include "Platform/PlatformServices.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Composer/NewEmailComposerView.h"
#include "Scrivla/Drafting/DocumentFileChooser.h"
#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/ReplyPanel/MailReplyWindow.h"
#include "Scrivla/Shell/DockPresence.h"
#include "Scrivla/Shell/MenuBarController.h"
#include "ScrivlaCore/Library/IdleReleasingTextRecognizer.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QPointer>

#include <algorithm>

namespace scrivla {

namespace {

// The importer over the host's document readers; none (every import fails
// as unreadable) when the host has no readers.
DraftComposerModel::ImporterFactory makeImporter(const platform::PlatformServices& services,
                                                 const platform::TextRecognizer* recognizer, Clock& clock)
{
    // One missing service is enough to give up importing altogether: the factory takes all four by
    // reference, so a null pointer among them must never be dereferenced below.
    if (!services.documentText || !services.pdf || !services.images || !recognizer)
        return {};
    return DraftComposerModel::importerFactory(clock,
                                               {*services.documentText, *services.pdf, *services.images, *recognizer});
}

} // namespace

// Runs after the account and library stores are built, since it dereferences both. The two signal
// connections name this object as receiver and end with it; the plain callbacks have no receiver
// for Qt to watch, so they check a weak pointer on each call.
void AppCoordinator::installComposerReactions()
{
    const QPointer<AppCoordinator> self(this);
    m_menuCommands.openNewEmail = [self] {
        if (self)
            self->openNewEmail();
    };
    connect(&m_preferences, &PreferencesStore::draftingChanged, this, &AppCoordinator::draftingPreferencesDidChange);
    connect(m_ai.get(), &AccountStore::configurationChanged, this, &AppCoordinator::configurationDidChange);
    // A load that ended before this point sent its change unheard.
    m_observedInitialLibraryLoad = m_documents->canSave();
    // Set only after the flag above, so the first change delivered here is judged against the
    // right starting value.
    m_documents->onChange = [self] {
        if (self)
            self->libraryDidChange();
    };
}

void AppCoordinator::removeStoreReactions()
{
    // A null slot matches every slot of this receiver, so all of the signal's connections to the
    // coordinator go at once.
    disconnect(&m_preferences, &PreferencesStore::draftingChanged, this, nullptr);
    disconnect(m_ai.get(), &AccountStore::configurationChanged, this, nullptr);
    // The capture store and the pre-drafts are made on first use and may not exist. They receive
    // the account record's signal themselves, so disconnecting the coordinator alone would leave
    // them connected.
    if (m_capture)
        disconnect(m_ai.get(), &AccountStore::accountRecordChanged, m_capture.get(), nullptr);
    if (m_preDrafts)
        disconnect(m_ai.get(), &AccountStore::accountRecordChanged, m_preDrafts.get(), nullptr);
    m_documents->onChange = {};
    if (m_learning) {
        m_learning->setOnPrivacyChange({});
        m_learning->setOnChange({});
    }
}

// The pointers are borrowed from the list; a closed composer's pointer stays valid only until the
// queued release in releaseDocumentComposer runs.
std::vector<DraftComposerController*> AppCoordinator::documentComposers() const
{
    std::vector<DraftComposerController*> composers;
    for (const std::unique_ptr<DraftComposerController>& composer : m_documentComposers)
        composers.push_back(composer.get());
    return composers;
}

// Returns a snapshot, so a loop over it keeps valid iterators even if a composer leaves the list
// meanwhile.
std::vector<DraftComposerController*> AppCoordinator::openComposers() const
{
    std::vector<DraftComposerController*> composers;
    if (m_composer)
        composers.push_back(m_composer.get());
    std::ranges::copy(documentComposers(), std::back_inserter(composers));
    return composers;
}

// Builds from the inside out: the model, the composition that refers to it, the controller that
// takes over both, then the view over the controller's composition. The window is neither shown
// nor tracked here; callers do that through bringComposerForward.
std::unique_ptr<DraftComposerController> AppCoordinator::openNewEmailComposer()
{
    assertMainThread();
    const platform::PlatformServices& services = *m_services;
    const QPointer<AppCoordinator> self(this);

    // The chooser opens over the window, which exists only once the models
    // do.
    auto chooserParent = std::make_shared<QPointer<QWidget>>();
    DraftComposerModel::Workers workers{
        .preparer = DraftComposerModel::defaultPreparerFactory(*services.languageRecognizer),
        .importer = makeImporter(services, m_textRecognizer.get(), m_clock),
        .chooseFiles =
            [chooserParent](std::function<void(std::optional<QList<QUrl>>)> answer) {
                // Reads the parent when the chooser opens, not when this callback is made, so it
                // gets the window stored below, or null once that window is destroyed.
                DocumentFileChooser::make(*chooserParent)(std::move(answer));
            },
        .timeSavings = m_timeSavings,
        .recognizer = nullptr,
    };
    // Takes the drafting preferences as they are now; later changes arrive through
    // draftingPreferencesDidChange. The learning store may be null.
    auto model = std::make_unique<DraftComposerModel>(*m_ai, m_documents.get(), m_learning.get(), m_preferences.value(), m_clock,
                                                      *services.sentenceTokenizer, std::move(workers));
    // The reference to the model outlives the move below, which hands over ownership and leaves
    // the object where it is. The callback answers false while paused and once the coordinator is
    // gone.
    auto composition = std::make_unique<NewEmailComposerModel>(*model, *services.workspace,
                                                               [self] { return self && !self->m_paused; });
    auto controller = std::make_unique<DraftComposerController>(std::move(model), std::move(composition));
    *chooserParent = controller->window();

    auto* view = new NewEmailComposerView({controller->composition(), *m_ai, m_learning.get(), &m_typography}, [self] {
        if (!self)
            return;
        self->showSettings(QStringLiteral("Account"));
    });
    controller->setContent(view);
    return controller;
}

void AppCoordinator::openNewEmail()
{
    assertMainThread();
    // The tray item exists only from start on, so both branches test for it.
    if (m_paused) {
        if (m_menu)
            m_menu->showPopover();
        return;
    }
    if (m_menu)
        m_menu->closePopover();
    // Built once and then kept, so a later call raises the same window with its contents.
    if (!m_composer)
        m_composer = openNewEmailComposer();
    bringComposerForward(*m_composer);
}

bool AppCoordinator::openComposerForDroppedFiles(const QList<QUrl>& files, const MailReplySession::Edits& edits,
                                                 MailReplyPanel* panel)
{
    assertMainThread();
    // The empty list needs its own test because all_of is true for no elements. One URL that is
    // not a local file refuses the whole drop, before anything is built.
    if (m_paused || files.isEmpty() || !std::ranges::all_of(files, [](const QUrl& url) { return url.isLocalFile(); }))
        return false;
    // Held weakly because the panel is used again after the composer is built and filled, and may
    // be gone by then.
    const QPointer<MailReplyPanel> source(panel);
    std::unique_ptr<DraftComposerController> owned = openNewEmailComposer();
    DraftComposerController* controller = owned.get();
    DraftComposerModel& model = controller->model();
    model.setTone(edits.tone);
    model.setLength(edits.length);
    model.setAutomaticStyle(edits.automaticStyle);
    model.setApplyStyle(edits.applyStyle);
    model.refreshContext();
    model.setStyleAccountID(source ? source->session().composer().styleAccountID() : QString());
    NewEmailComposerModel& composition = controller->composition();
    composition.setProblem(edits.answer);
    composition.refreshEnvelope();

    // Listed before the close callback is set, so that a close always finds its composer in the
    // list. The raw pointer stays good, as only ownership moves.
    m_documentComposers.push_back(std::move(owned));
    const QPointer<AppCoordinator> self(this);
    const QPointer<DraftComposerController> closing(controller);
    controller->setOnClose([self, closing] {
        if (self && closing)
            self->releaseDocumentComposer(closing);
    });

    // The files now belong to the new composer, so the panel steps aside;
    // refused files leave it open for another try.
    if (composition.acceptDroppedFiles(files) && source)
        source->window()->close();
    // Reached for refused files too: the composer is shown either way, and the result says that
    // one was opened, not that it took the files.
    bringComposerForward(*controller);
    return true;
}

std::function<bool(const QList<QUrl>&, const MailReplySession::Edits&)>
AppCoordinator::filesDroppedHook(std::function<MailReplyPanel*()> panel)
{
    // The panel is asked for at the moment of the drop, so the composer gets the panel open then,
    // not the one open when the hook was made.
    return [self = QPointer<AppCoordinator>(this), panel = std::move(panel)](const QList<QUrl>& files,
                                                                           const MailReplySession::Edits& edits) {
        if (!self)
            return false;
        return self->openComposerForDroppedFiles(files, edits, panel ? panel() : nullptr);
    };
}

void AppCoordinator::releaseDocumentComposer(DraftComposerController* controller)
{
    const auto found = std::ranges::find_if(m_documentComposers, [controller](const auto& composer) {
        return composer.get() == controller;
    });
    // A repeated call for the same composer ends here.
    if (found == m_documentComposers.end())
        return;
    // Parked rather than destroyed, and moved before the erase, which would otherwise delete the
    // controller inside its own close callback. With A, B and C open, closing B leaves A and C in
    // the list at once, while B lives on until the loop turns.
    m_releasedComposers.push_back(std::move(*found));
    m_documentComposers.erase(found);
    // Two closes before the loop turns queue two clears: the first frees both composers, the
    // second finds an empty list. Should the coordinator go first, Qt drops the call and the
    // member's destructor frees them.
    QMetaObject::invokeMethod(this, [this] { m_releasedComposers.clear(); }, Qt::QueuedConnection);
}

void AppCoordinator::closeSharedComposer()
{
    if (m_composer)
        m_composer->window()->close();
}

bool AppCoordinator::composerVisible() const
{
    // Qt counts a minimized window as visible, so a minimized composer also holds back background
    // learning.
    return std::ranges::any_of(openComposers(),
                               [](DraftComposerController* composer) { return composer->window()->isVisible(); });
}

void AppCoordinator::bringComposerForward(DraftComposerController& controller)
{
    QWidget* window = controller.window();
    m_dockPresence.track(window);
    m_services->workspace->activate(m_services->workspace->currentApplication().processIdentifier);
    // Clears only the minimized bit, so a maximized window comes back maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void AppCoordinator::cancelComposers()
{
    for (DraftComposerController* composer : openComposers())
        composer->composition().cancel();
}

void AppCoordinator::draftingPreferencesDidChange()
{
    // Work begun under the old preferences stops before the new ones are applied.
    cancelComposers();
    for (DraftComposerController* composer : openComposers()) {
        composer->model().applyPreferences(m_preferences.value());
        composer->composition().refreshEnvelope();
    }
    m_quickReply->draftingPreferencesChanged();
    if (m_preDrafts)
        m_preDrafts->contextDidChange();
}

void AppCoordinator::libraryDidChange()
{
    // The first change reports the start-up load: prepared replies stand.
    if (m_observedInitialLibraryLoad && m_preDrafts)
        m_preDrafts->contextDidChange();
    m_observedInitialLibraryLoad = true;
    // What replies may use changed: running drafts stop and read it again.
    cancelComposers();
    // The session stops before the context is read again below, as the composers were cancelled
    // before their own refresh.
    m_quickReply->stopSession();
    for (DraftComposerController* composer : openComposers())
        composer->model().refreshContext();
    m_quickReply->refreshContext();
}

void AppCoordinator::installLearningReactions()
{
    if (!m_learning)
        return;
    const QPointer<AppCoordinator> self(this);
    // Unlike learningDidChange, a privacy change has no exemption for the start-up load and also
    // cancels the composers' running work.
    m_learning->setOnPrivacyChange([self] {
        if (self)
            self->learningPrivacyDidChange();
    });
    m_learning->setOnChange([self] {
        if (self)
            self->learningDidChange();
    });
    // Answers false once the coordinator is gone, so no pass starts without it.
    m_learning->setCanIncrementallyLearn([self] { return self && self->canIncrementallyLearn(); });
}

void AppCoordinator::learningPrivacyDidChange()
{
    if (m_preDrafts)
        m_preDrafts->contextDidChange();
    cancelComposers();
    m_quickReply->learningPrivacyChanged();
}

void AppCoordinator::learningDidChange()
{
    // The first change reports the start-up load: prepared replies stand.
    if (m_observedInitialLearningLoad && m_preDrafts)
        m_preDrafts->contextDidChange();
    m_observedInitialLearningLoad = true;
    // The composers only read their context again here; their running work is not cancelled.
    for (DraftComposerController* composer : openComposers())
        composer->model().refreshContext();
    m_quickReply->learningChanged();
}

bool AppCoordinator::canIncrementallyLearn() const
{
    const platform::Workspace& workspace = *m_services->workspace;
    // Mail must be running but not in front: with Mail closed or frontmost the answer is no,
    // whatever windows are open.
    if (m_paused || !runningMailApplication(workspace) || isMailFrontmost(workspace))
        return false;
    if (composerVisible())
        return false;
    return !m_quickReply->mailReplyVisible();
}

void AppCoordinator::configurationDidChange()
{
    if (m_capture)
        m_capture->releaseOwner();
    cancelComposers();
    m_quickReply->configurationChanged();
    // Tested rather than created: with no pre-draft store yet, there is nothing to tell.
    if (m_preDrafts) {
        m_preDrafts->contextDidChange();
        m_preDrafts->accountDidChange();
    }
}

} // namespace scrivla
