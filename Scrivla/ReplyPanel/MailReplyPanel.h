#pragma once
// The quick reply panel: one floating window beside the Mail draft being
// answered, holding the reply view. It follows the draft, hides while another
// application is in front or the draft is off screen, shows again when they
// come back, and closes when the draft closes, one second after a confirmed
// paste, or at the user's close (which brings Mail forward). The coordinator
// creates it once and reuses it for every quick reply; closing the window
// keeps the panel, its session and its monitor.
//
// Placement works in y-up screen coordinates (see `ReplyPanelPlacement`).
// Placing a window beside another application's needs global coordinates,
// which X11 gives; where the window manager places windows itself (Wayland
// without XWayland), moving the window has no effect. Main thread only.

#include "Scrivla/Mail/MailDraftWindowMonitor.h"
#include "Scrivla/Mail/MailReplyVisibility.h"
#include "Scrivla/ReplyPanel/MailReplySession.h"
#include "Scrivla/ReplyPanel/MailReplyView.h"
#include "Scrivla/ReplyPanel/ReplyPanelPlacement.h"

#include "ScrivlaCore/Model/ReplyPanelLayout.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace scrivla {

namespace platform {
class Accessibility;
class Workspace;
} // namespace platform

class DockPresence;
class MailReplyWindow;

class MailReplyPanel final : public QObject {
    Q_OBJECT

public:
    // The screens as they are now.
    using ScreenSource = std::function<ReplyPanelScreens(const QWidget* window)>;

    // What the panel works with besides its session; the services outlive it.
    struct Services {
        AccountStore& ai;
        DocumentLibrarySource* documents = nullptr;
        StyleLearningSource* learning = nullptr;
        // The library and storage period the documents chooser shows.
        ReplyChooserLibrary chooser;
        // For the draft-window monitor.
        platform::Accessibility& accessibility;
        // Frontmost application, Mail's process, activation.
        platform::Workspace& workspace;
        Clock& clock;
        // None: the panel is not tracked among the program's windows.
        DockPresence* dock = nullptr;
        MailReplyView::Appearance appearance;
        // None: the host's screens.
        ScreenSource screens;
    };

    // The view's four coordinator callbacks, handed on unchanged.
    struct ViewCallbacks {
        std::function<void()> configure;
        std::function<void()> requestAccessibility;
        std::function<void()> retryOpenCompose;
        std::function<bool(const QList<QUrl>& urls, const MailReplySession::Edits& edits)> filesDropped;
    };

    static constexpr std::chrono::seconds successCloseDelay{1};

    // Builds the window and its view and places it; shows nothing.
    MailReplyPanel(std::unique_ptr<MailReplySession> session, Services services, ViewCallbacks callbacks,
                   QObject* parent = nullptr);
    ~MailReplyPanel() override;

    MailReplySession& session() const { return *m_session; }
    MailReplyWindow* window() const { return m_window; }
    MailReplyView* view() const { return m_view; }

    // Set by the coordinator: the user closed the panel with its close
    // control; the window closed for any reason.
    std::function<void()> onUserClose;
    std::function<void()> onClose;

    // --- State the coordinator resets for each quick reply -------------------------------
    const ReplyPanelLayout& layout() const { return m_layout; }
    const std::optional<QRectF>& mailWindowFrame() const { return m_mailWindowFrame; }
    void setMailWindowFrame(std::optional<QRectF> frame) { m_mailWindowFrame = std::move(frame); }
    MailDraftWindowMonitor& draftWindowMonitor() { return m_monitor; }
    bool sourceDraftClosed() const { return m_sourceDraftClosed; }
    void setSourceDraftClosed(bool value) { m_sourceDraftClosed = value; }
    MailReplyVisibility& visibility() { return m_visibility; }
    const MailReplyVisibility& visibility() const { return m_visibility; }
    bool hasSuccessClose() const { return m_successClose.isRunning(); }

    // --- Operations ---------------------------------------------------------------------------
    // How `present` shows the panel.
    struct Presentation {
        // Read the message selected in Mail's viewer first, drafting by
        // itself when `autoDraft`.
        bool readSelection = false;
        bool autoDraft = false;
        // Take the focus; otherwise it stays in Mail.
        bool activate = false;
    };
    // Shows or re-activates the panel for the session. Nothing when `caller`
    // is cancelled or the source draft has closed.
    void present(Presentation presentation, const CancellationToken& caller = {});
    void applyVisibility(MailReplyVisibility::Action action);
    // Places the window; `anchor` places it against Mail's window and screen.
    void reposition(bool anchor);
    // The session's report of Mail's window: left, top, right, bottom.
    void updateMailWindowFrame(const std::vector<double>& edges);
    void resizeContent(double height);
    void closeAndReturnToMail();
    void scheduleSuccessClose();
    void onSourceDraftClosed();
    void onMailWindowVisibility(bool onScreen);
    MailReplyVisibility::Focus currentMailReplyFocus() const;
    // The screen Mail's window overlaps most; none without a Mail frame.
    std::optional<qsizetype> mailScreen() const;

    // The host's screens; the window's screen and the main screen by index.
    static ReplyPanelScreens hostScreens(const QWidget* window);

private:
    void windowClosing();
    void screenChanged();
    void close();
    void showSheetAfterWindow();
    ReplyPanelScreens screens() const;
    bool programIsActive() const;

    std::unique_ptr<MailReplySession> m_session;
    AccountStore& m_ai;
    platform::Workspace& m_workspace;
    Clock& m_clock;
    QPointer<DockPresence> m_dock;
    ScreenSource m_screens;

    ReplyPanelLayout m_layout;
    std::optional<QRectF> m_mailWindowFrame;
    MailDraftWindowMonitor m_monitor;
    bool m_sourceDraftClosed = false;
    MailReplyVisibility m_visibility;
    TaskHandle m_successClose;
    // A sheet hidden with the window, shown again with it.
    QPointer<QWidget> m_hiddenSheet;

    MailReplyWindow* m_window;
    MailReplyView* m_view;
};

} // namespace scrivla
