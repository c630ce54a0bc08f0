/*
 * Places, shows, hides and closes the floating window around a reply session. Reports about Mail's
 * window, the content height and the screens end in `reposition`, which asks the layout for a
 * frame and moves the window. Visibility decisions come from `m_visibility` and are carried out by
 * `applyVisibility`, while `present` starts a new showing. The close paths go through the window's
 * own close, whose signal runs the shared cleanup in `windowClosing`. Once the source draft is
 * marked closed, `present` does nothing until that flag is reset.
 */
#include "MailReplyPanel.h"

#include "MailReplySections.h"

#include "Scrivla/Account/AccountStore.h"
#include "MailReplyWindow.h"

#include "Scrivla/Mail/MailApplication.h"
#include "Scrivla/Shell/DockPresence.h"

#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Support/BundleInfo.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace scrivla {

MailReplyPanel::MailReplyPanel(std::unique_ptr<MailReplySession> session, Services services, ViewCallbacks callbacks,
                               QObject* parent)
    : QObject(parent), m_session(std::move(session)), m_ai(services.ai), m_workspace(services.workspace),
      m_clock(services.clock), m_dock(services.dock), m_screens(std::move(services.screens)),
      m_monitor(services.accessibility, services.workspace, services.clock)
{
    assertMainThread();
    // `screens()` calls this function without a check, and calling an empty `std::function`
    // throws, so the fallback must be in place before the first placement below.
    if (!m_screens)
        m_screens = &MailReplyPanel::hostScreens;

    m_window = new MailReplyWindow;
    connect(m_window, &MailReplyWindow::closing, this, &MailReplyPanel::windowClosing);
    connect(m_window, &MailReplyWindow::screenChanged, this, &MailReplyPanel::screenChanged);

    // The view keeps callbacks that capture this pointer. It does not keep the panel alive, and
    // once the panel is gone the callbacks do nothing.
    const QPointer<MailReplyPanel> self(this);
    connect(m_session.get(), &MailReplySession::replyInserted, this, &MailReplyPanel::scheduleSuccessClose);

    MailReplyView::Callbacks viewCallbacks{
        .configure = std::move(callbacks.configure),
        .requestAccessibility = std::move(callbacks.requestAccessibility),
        .retryOpenCompose = std::move(callbacks.retryOpenCompose),
        .filesDropped = std::move(callbacks.filesDropped),
        .close =
            [self] {
                if (self)
                    self->closeAndReturnToMail();
            },
        .resizeContent =
            [self](double height) {
                if (self)
                    self->resizeContent(height);
            },
    };
    m_view = new MailReplyView(*m_session, services.ai, services.documents, services.learning,
                               std::move(viewCallbacks), services.appearance, services.chooser);
    placeReplySections(*m_view, services.ai);
    m_window->setContent(m_view);
    connect(m_window, &MailReplyWindow::activated, m_view, &MailReplyView::windowBecameKey);

    const ReplyPanelScreens screens = this->screens();
    std::optional<QRectF> mainVisible;
    // The index may come from a supplied screen source, so it is checked against the list: index 1
    // with one screen counts as no main screen.
    if (screens.mainScreen && *screens.mainScreen < screens.screens.size())
        mainVisible = screens.screens[*screens.mainScreen].visible;
    m_window->resize(ReplyPanelPlacement::initialContentSize(mainVisible).toSize());

    connect(m_session.get(), &MailReplySession::positionRequested, this, &MailReplyPanel::updateMailWindowFrame);
    reposition(true);
}

// The signals are cut before the window is deleted, so that its teardown cannot call slots of a
// panel being destroyed. The window has no parent and must be deleted here; the session is a
// member and is still alive at that point.
MailReplyPanel::~MailReplyPanel()
{
    m_successClose.cancel();
    m_monitor.stop();
    m_session->disconnect(this);
    m_window->disconnect(this);
    delete m_window;
}

// MARK: placement

ReplyPanelScreens MailReplyPanel::hostScreens(const QWidget* window)
{
    ReplyPanelScreens result;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        result.screens.append({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    if (!screens.isEmpty())
        result.mainScreen = screens.indexOf(QGuiApplication::primaryScreen());
    // A widget has no window handle until its native window exists; until then the window's screen
    // stays unset.
    if (window && window->windowHandle() && window->windowHandle()->screen())
        result.windowScreen = screens.indexOf(window->windowHandle()->screen());
    // `indexOf` gives -1 for a screen that is not in the list. It becomes "none", so callers never
    // index with a negative number.
    if (result.mainScreen && *result.mainScreen < 0)
        result.mainScreen.reset();
    if (result.windowScreen && *result.windowScreen < 0)
        result.windowScreen.reset();
    return result;
}

ReplyPanelScreens MailReplyPanel::screens() const { return m_screens(m_window); }

std::optional<qsizetype> MailReplyPanel::mailScreen() const
{
    return ReplyPanelPlacement::mailScreen(m_mailWindowFrame, screens());
}

// Qt's geometry runs downwards while the layout works upwards, so the current frame is converted,
// passed to the layout and the result converted back. The window stays put when the layout gives
// no frame or the change is not to be applied.
void MailReplyPanel::reposition(bool anchor)
{
    if (!m_window)
        return;
    const ReplyPanelScreens screens = this->screens();
    // The same rectangle must serve both conversions, or the window would shift on every pass.
    // Without screens a fallback size stands in.
    const QRectF primary = screens.screens.isEmpty()
        ? QRectF(0, 0, ReplyPanelPlacement::fallbackWidth, ReplyPanelPlacement::fallbackHeight)
        : screens.screens.first().frame;
    const QRectF visible = ReplyPanelPlacement::visibleArea(screens, m_mailWindowFrame, anchor);
    const QRectF current = ReplyPanelPlacement::toBottomUp(QRectF(m_window->geometry()), primary);
    const std::optional<QRectF> frame = m_layout.frame(current, visible, m_mailWindowFrame, anchor,
                                                       m_session->insertionRecovery().isInserting());
    if (!frame || !ReplyPanelPlacement::shouldApply(current, *frame))
        return;
    m_window->setGeometry(ReplyPanelPlacement::toTopDown(*frame, primary).toRect());
}

void MailReplyPanel::updateMailWindowFrame(const std::vector<double>& edges)
{
    if (!m_window)
        return;
    // A report that yields no frame leaves the last known one in force. A usable one is stored
    // first, because `reposition` reads it from the member.
    const std::optional<QRectF> frame
        = ReplyPanelPlacement::mailFrame(QList<double>(edges.begin(), edges.end()), screens());
    if (!frame)
        return;
    m_mailWindowFrame = frame;
    reposition(true);
}

void MailReplyPanel::resizeContent(double height)
{
    m_layout.measure(height);
    reposition(false);
}

// The content has not changed, so the layout is given the height it already holds before the
// window is placed, without anchoring to Mail.
void MailReplyPanel::screenChanged()
{
    assertMainThread();
    m_layout.measure(m_layout.contentHeight);
    reposition(false);
}

// MARK: showing and hiding

MailReplyVisibility::Focus MailReplyPanel::currentMailReplyFocus() const
{
    std::optional<QString> frontmost;
    // An application without a bundle identifier is treated as no known frontmost application.
    if (const auto application = m_workspace.frontmostApplication(); application && !application->bundleIdentifier.isEmpty())
        frontmost = application->bundleIdentifier;
    QString own = m_workspace.currentApplication().bundleIdentifier;
    // The built-in identifier stands in when the workspace reports none, so that the program's own
    // windows can still be told from other applications.
    if (own.isEmpty())
        own = BundleInfo::bundleIdentifier;
    return MailReplyVisibility::focus(frontmost, own);
}

// Process identifiers are compared, so a second running copy of the program does not count as this
// one.
bool MailReplyPanel::programIsActive() const
{
    const auto frontmost = m_workspace.frontmostApplication();
    return frontmost && frontmost->processIdentifier == m_workspace.currentApplication().processIdentifier;
}

void MailReplyPanel::present(Presentation presentation, const CancellationToken& caller)
{
    assertMainThread();
    if (caller.isCancelled() || m_sourceDraftClosed)
        return;
    // A close still pending from the previous paste could otherwise shut the panel that is being
    // presented.
    m_successClose.cancel();
    const bool activate = presentation.activate;
    // Reading starts ahead of the visibility checks, so it is under way even if the panel stays
    // hidden for now.
    if (presentation.readSelection)
        m_session->startReading(presentation.autoDraft, std::nullopt);
    m_session->markPresented(activate);
    m_visibility.present();
    if (!m_session->isDemo() && currentMailReplyFocus() == MailReplyVisibility::Focus::other) {
        // Does not jump over the application the user is in.
        applyVisibility(m_visibility.update(MailReplyVisibility::Focus::other, std::nullopt));
        return;
    }
    // Both visibility checks are skipped for a demo session, which is shown whatever application
    // is in front.
    if (!m_session->isDemo() && !m_visibility.isDisplayed())
        return;
    reposition(true);
    if (m_dock)
        m_dock->track(m_window);
    if (activate) {
        m_workspace.activate(m_workspace.currentApplication().processIdentifier);
        // The window is reused and other paths set this attribute to true, so it has to be cleared
        // before a showing that takes the focus.
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    } else {
        // Focus stays in Mail.
        if (QWidget* focused = m_window->focusWidget())
            focused->clearFocus();
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_window->show();
        m_window->raise();
    }
    m_layout.measure(m_layout.contentHeight);
    reposition(false);
}

void MailReplyPanel::applyVisibility(MailReplyVisibility::Action action)
{
    assertMainThread();
    switch (action) {
    case MailReplyVisibility::Action::none:
        return;
    case MailReplyVisibility::Action::hide:
        // The sheet is remembered so that `showSheetAfterWindow` can bring it back. The member is
        // a `QPointer`, so a sheet destroyed in the meantime reads as null.
        if (QWidget* sheet = m_window->attachedSheet()) {
            m_hiddenSheet = sheet;
            sheet->hide();
        }
        m_window->hide();
        if (m_dock)
            m_dock->forget(m_window);
        return;
    case MailReplyVisibility::Action::show:
        // A decision to show is checked again here: a closed draft turns it into a close, and
        // another application in front cancels it.
        if (m_sourceDraftClosed) {
            close();
            return;
        }
        if (currentMailReplyFocus() == MailReplyVisibility::Focus::other)
            return;
        m_layout.measure(m_layout.contentHeight);
        reposition(false);
        if (m_dock)
            m_dock->track(m_window);
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_window->show();
        m_window->raise();
        showSheetAfterWindow();
        return;
    case MailReplyVisibility::Action::close:
        close();
        return;
    }
}

// Runs after the window is shown, so that the sheet is raised above it. The pointer is cleared
// first, leaving no stale hidden sheet for `windowClosing`.
void MailReplyPanel::showSheetAfterWindow()
{
    if (QWidget* sheet = m_hiddenSheet) {
        m_hiddenSheet = nullptr;
        sheet->setAttribute(Qt::WA_ShowWithoutActivating, true);
        sheet->show();
        sheet->raise();
    }
}

// MARK: closing

void MailReplyPanel::close()
{
    if (m_window)
        m_window->close();
}

// Mail is looked up before the close, since closing can change which application is in front. It
// comes forward only if this program was active, so a user working elsewhere is not pulled away.
// `onUserClose` runs before the window closes and thus ahead of `onClose`.
void MailReplyPanel::closeAndReturnToMail()
{
    assertMainThread();
    std::optional<platform::RunningApplication> mail;
    if (!m_session->isDemo() && programIsActive())
        mail = runningMailApplication(m_workspace);
    if (onUserClose)
        onUserClose();
    close();
    if (mail)
        m_workspace.activate(mail->processIdentifier);
}

void MailReplyPanel::scheduleSuccessClose()
{
    assertMainThread();
    if (!m_window)
        return;
    // A second insertion restarts the delay: pastes at 0 and 0.6 seconds lead to one close at 1.6
    // seconds.
    m_successClose.cancel();
    if (m_visibility.isDisplayed() && currentMailReplyFocus() != MailReplyVisibility::Focus::other) {
        // The outcome message is seen before the panel goes.
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        m_window->show();
        m_window->raise();
    }
    m_successClose.start([self = QPointer<MailReplyPanel>(this), clock = &m_clock](CancellationToken token)
                             -> QCoro::Task<void> {
        auto wait = sleepFor(*clock, successCloseDelay, token);
        co_await std::move(wait);
        // The panel may be gone after the wait, or the session may no longer stand at a successful
        // paste; in either case nothing is closed.
        if (self && self->m_session->pasteSucceeded())
            self->close();
    });
}

// The flag is set before anything else, so that a showing requested during the close is refused or
// turned into a close.
void MailReplyPanel::onSourceDraftClosed()
{
    assertMainThread();
    m_sourceDraftClosed = true;
    m_session->cancel();
    if (m_dock)
        m_dock->forget(m_window);
    close();
}

void MailReplyPanel::onMailWindowVisibility(bool onScreen)
{
    assertMainThread();
    if (m_session->isDemo())
        return;
    applyVisibility(m_visibility.sourceWindow(onScreen));
}

// The visibility is dismissed before `onClose`, so the callback sees a panel that is no longer
// presented. The monitor, the pending close and the session stop after it, so session work started
// inside the callback would be cancelled at once.
void MailReplyPanel::windowClosing()
{
    assertMainThread();
    // A sheet does not outlive its window.
    if (QWidget* sheet = m_window->attachedSheet())
        sheet->close();
    if (QWidget* sheet = m_hiddenSheet) {
        m_hiddenSheet = nullptr;
        sheet->close();
    }
    m_visibility.dismiss();
    if (onClose)
        onClose();
    m_monitor.stop();
    m_successClose.cancel();
    m_session->cancel();
}

} // namespace scrivla
