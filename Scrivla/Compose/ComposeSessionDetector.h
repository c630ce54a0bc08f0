#pragma once
// The program's one watcher of Apple Mail. It tracks the Accessibility trust
// and Mail's process, keeps one Accessibility observer on that process, reacts
// to the workspace's notifications (applications launching, quitting and
// activating; sleep and wake; session switches) and keeps the focused compose
// window's target and a one-line diagnostic current, telling its owner about
// every change through `onChange`.
//
// Bursts of notifications are folded into one update after a short debounce;
// a compose window Mail is still building is re-read a few times; after a
// wake the target is re-read until it appears. All waits run on the injected
// clock as cancellable tasks. The observer belongs to the detector and goes
// with `stop` or the detector's destruction, so no callback can outlive it.
//
// It also inserts replies into the draft (NativePaste.cpp): it captures a
// `NativePasteTarget` when a reply is prepared, and `insert` later pastes the
// reply through Mail's own Paste item only into a draft that still matches
// it, confirms the paste by re-reading the body and gives the user's
// pasteboard content back. Main thread only.

#include "ComposeTarget.h"
#include "NativePasteTarget.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Compose/NativePasteboardLease.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace scrivla {

class ComposeSessionDetector : public QObject {
public:
    using Target = ComposeTarget;
    using ComposeWindow = scrivla::ComposeWindow;
    using NativePasteTarget = scrivla::NativePasteTarget;

    struct Observation {
        platform::AXUIElement element;
        QString notification;
        bool operator==(const Observation&) const = default;
    };

    static constexpr std::chrono::milliseconds refreshDebounce{120};
    static constexpr std::chrono::milliseconds ordinaryBudget{250};
    static constexpr std::chrono::milliseconds patientBudget{900};
    static constexpr std::chrono::milliseconds retryPause{250};
    static constexpr int settleAttemptLimit = 8;
    static constexpr int wakeAttemptLimit = 8;
    static constexpr std::size_t windowIdentityLimit = 64;

    // Lets Mail apply a focus change or a caret move before it is read back.
    static constexpr std::chrono::milliseconds pasteTargetPause{80};
    static constexpr int bodyEditorAncestorLimit = 8;
    static constexpr int bodyEditorElementLimit = 80;
    static constexpr std::chrono::milliseconds bodyEditorTimeLimit{300};
    static constexpr qsizetype largestReply = 32'768;
    static constexpr std::chrono::seconds draftForwardTimeout{4};
    static constexpr std::chrono::milliseconds draftForwardInterval{180};
    static constexpr std::chrono::seconds confirmationDeadline{2};
    static constexpr std::chrono::milliseconds confirmationInterval{80};
    static constexpr qsizetype expectedPrefixLength = 30;
    static constexpr std::chrono::seconds deferredRestoreDelay{3};

    // `defaults` holds the insertion self-check's record of verified builds;
    // `keyboard` moves Mail's caret when Accessibility cannot; `pasteboard`
    // is the general pasteboard leased around each paste.
    ComposeSessionDetector(platform::Accessibility& accessibility, platform::Workspace& workspace,
                           platform::Keyboard& keyboard, std::shared_ptr<platform::Pasteboard> pasteboard,
                           Clock& clock, UserDefaults& defaults, QObject* parent = nullptr);
    ~ComposeSessionDetector() override;

    const std::optional<Target>& target() const { return m_target; }
    bool focusedWindowIsCompose() const { return m_focusedWindowIsCompose; }
    const std::optional<ComposeWindow>& focusedComposeWindow() const { return m_focusedComposeWindow; }
    const QString& diagnostic() const { return m_diagnostic; }
    bool isSuspended() const { return m_suspended; }
    // Every notification registered with the observer, in registration order.
    const std::vector<Observation>& observations() const { return m_observations; }

    // What the detector reads Mail through, for the insertion paths built on
    // it; `defaults` also holds the insertion self-check's record.
    platform::Accessibility& accessibility() const { return m_accessibility; }
    platform::Workspace& workspace() const { return m_workspace; }
    Clock& clock() const { return m_clock; }
    UserDefaults& defaults() const { return m_defaults; }

    // Called after each completed update and after a suspension.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    // Called with a window's identity when Mail destroys that window.
    void setOnWindowClosed(std::function<void(QUuid)> onWindowClosed) { m_onWindowClosed = std::move(onWindowClosed); }

    // Registers the workspace notifications and runs an ordinary update; a
    // second call does nothing.
    void start();
    // Tears everything down; `start` may be called again.
    void stop();
    // Re-checks trust and Mail, keeps the observer attached, re-reads the
    // target while Mail is frontmost and calls `onChange`. Patient updates
    // give the reading a longer budget. Does nothing while suspended.
    void update(bool patient);
    // When trusted and Mail is frontmost: leaves suspension, drops pending work
    // and observations and runs a patient update.
    void resume();
    // Mail's focused window, compose window or not, when trusted and Mail is
    // frontmost.
    std::optional<ComposeWindow> readFocusedWindow();

    // The stable identity of a Mail window while the detector tracks it.
    QUuid windowIdentity(const platform::AXUIElement& window);
    // Registers one notification with the observer, once; nothing without an
    // observer.
    void addObservation(const platform::AXUIElement& element, const QString& notification);

    // --- Native paste ---------------------------------------------------------
    // Captures the paste target for a reply made for `context` in `target`'s
    // draft. When the body is not focused it focuses it and moves the caret
    // to the body's start; those changes stay in Mail after a refusal. Throws
    // `InsertionRefusal` or `CancellationError`.
    QCoro::Task<NativePasteTarget> prepareNativePasteTarget(Target target, QString context, CancellationToken token);
    // Reads the caret, selection and context reading of `target`'s body; never fails.
    NativePasteTarget makeNativePasteTarget(const Target& target, const QString& context);
    // Puts Mail's keyboard focus into `target`'s body editor, through `hint`
    // when it lies within the body.
    bool focusBodyEditor(const Target& target, const std::optional<platform::AXUIElement>& hint);
    // A readable context and a collapsed caret, else `InsertionRefusal`.
    static void validatePasteSelection(const NativePasteTarget& target);
    // Mail's Copy and Cut items are both disabled: nothing is selected.
    bool nativeSelectionIsEmpty(qint32 processIdentifier);
    // The editor about to take the paste is the saved one. Throws `InsertionRefusal`.
    static void validatePasteEditor(const NativePasteTarget& saved, const NativePasteTarget& fresh);
    // One reading before a paste: a fresh target that still matches `saved`,
    // nothing while Mail is still getting there, or an `InsertionRefusal`.
    // With `explicitRecheck` the user asked to re-target the kept reply, and
    // the current body replaces the saved one when the caret is at its start.
    QCoro::Task<std::optional<NativePasteTarget>> preflightNativePaste(platform::AXUIElement application,
                                                                       NativePasteTarget saved, bool explicitRecheck);
    // Raises the saved draft (never activating Mail) and waits for a fresh
    // target that passes the preflight.
    QCoro::Task<NativePasteTarget> bringDraftForward(NativePasteTarget saved, bool explicitRecheck,
                                                     CancellationToken token);
    // Pastes `text` at the saved caret through Mail's Paste item. True: the
    // paste was confirmed; false: it was pressed (or its press failed) and the
    // draft needs inspection; a thrown error: Paste was never pressed.
    // `willPaste` runs right before the press.
    QCoro::Task<bool> insert(QString text, NativePasteTarget saved, std::function<void()> willPaste,
                             CancellationToken token);

private:
    struct PressedPaste {
        std::shared_ptr<NativePasteboardLease> lease;
        std::optional<platform::AXAttributedText> richTextBefore;
        bool pressed = false;
    };

    Target revalidatedTarget(const NativePasteTarget& saved);
    PressedPaste pasteThroughMail(const QString& text, const NativePasteTarget& saved, const NativePasteTarget& fresh,
                                  const std::function<void()>& willPaste, const CancellationToken& token);
    QCoro::Task<bool> verifyInsertion(QString text, NativePasteTarget saved, NativePasteTarget fresh,
                                      PressedPaste paste, CancellationToken token);
    bool insertionConfirmed(const QString& text, const NativePasteTarget& saved, const NativePasteTarget& fresh,
                            const std::optional<platform::AXAttributedText>& richTextBefore,
                            const std::optional<QString>& draftText);
    // Gives the lease's pasteboard content back after `deferredRestoreDelay`,
    // or at once when the detector goes first.
    void restoreLater(std::shared_ptr<NativePasteboardLease> lease);

    using NameCache = std::unordered_map<platform::AXUIElement, QString>;

    // The reading of Mail's focused window (ComposeWindowReading.cpp).
    std::optional<Target> refresh(const platform::RunningApplication& application, Duration budget);
    QString elementIdentifier(const platform::AXUIElement& element, NameCache& cache);
    std::optional<QString> headerFieldIdentity(const platform::AXUIElement& field, Duration deadline);
    void pruneObservations(const platform::AXUIElement& application);

    void startObserving(qint32 processIdentifier);
    void stopObserving();
    void clearState();
    void cancelSettle();
    void scheduleRefresh();
    void scheduleSettle();
    void handleWorkspaceNotification(platform::WorkspaceNotification notification);
    void handleWake();
    void handleAccessibilityNotification(const platform::AXUIElement& element, const QString& notification);
    void notifyChange();

    platform::Accessibility& m_accessibility;
    platform::Workspace& m_workspace;
    platform::Keyboard& m_keyboard;
    std::shared_ptr<platform::Pasteboard> m_pasteboard;
    Clock& m_clock;
    UserDefaults& m_defaults;

    std::optional<Target> m_target;
    bool m_focusedWindowIsCompose = false;
    std::optional<ComposeWindow> m_focusedComposeWindow;
    QString m_diagnostic = QStringLiteral("Not inspected");
    std::function<void()> m_onChange;
    std::function<void(QUuid)> m_onWindowClosed;
    std::vector<std::pair<platform::AXUIElement, QUuid>> m_windowIdentities; // oldest first
    std::optional<qint32> m_windowIdentityProcessID;
    std::unique_ptr<platform::AXObserver> m_observer;
    std::optional<qint32> m_pid;
    std::vector<Observation> m_observations;
    std::vector<QMetaObject::Connection> m_workspaceTokens;
    TaskHandle m_refreshTask;
    TaskHandle m_wakeRefreshTask;
    TaskHandle m_settleTask;
    bool m_settlePending = false;
    std::optional<QUuid> m_settleWindow;
    int m_settleAttempts = 0;
    bool m_focusedWindowPending = false;
    bool m_suspended = false;
    CancellationToken m_deferredRestores;
};

} // namespace scrivla
