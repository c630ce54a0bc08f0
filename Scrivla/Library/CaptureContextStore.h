#pragma once
// "Capture Context": reads the visible text of the screen under the pointer
// into the sealed library, one run at a time, behind its own global shortcut.
// With Mail in front that shortcut asks for a quick reply instead. The store
// publishes the run's progress and outcome (the saved item's name for 3 s of
// continuous time) and the capture shortcut for the views.
//
// A run belongs to the account state it started in and to its token
// (`operation`): when either moves on (a new start, `clearStatus`, a sign-in
// or sign-out) its results are dropped and it shows nothing. The screenshot
// stays in memory; recognised text is never logged.
//
// The coordinator makes the store once, on first use during its start, sets
// its four callbacks and installs the shortcut. Main thread only; every task
// holds the store through its lifetime and does nothing once it is gone.

#include "Scrivla/Library/NativeContextCapture.h"
#include "Scrivla/Shell/MenuBarSources.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "Scrivla/Shortcut/ShortcutOwner.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"
#include "ScrivlaCore/Support/Task.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

template <typename T>
class QPromise;

namespace scrivla::platform {
class HotKeys;
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

class AccountStore;
class Clock;
class DocumentLibraryStore;
class UserDefaults;
template <typename T>
class SharedTask;

class CaptureContextStore final : public MenuCaptureSource {
    Q_OBJECT

public:
    // What the store runs on. Everything referenced outlives the store.
    struct Environment {
        AccountStore& ai;
        DocumentLibraryStore& documents;
        // Where the capture shortcut is stored.
        UserDefaults& defaults;
        Clock& clock;
        platform::HotKeys& hotKeys;
        // The frontmost application and this program's own process.
        platform::Workspace& workspace;
        NativeContextCapture capture;
        // How a capture's name writes its date.
        QLocale locale = QLocale::system();
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    // What the coordinator installs; each holds it weakly.
    struct Callbacks {
        // Closes the tray popover.
        std::function<void()> dismissMenu;
        // The reply shortcut (none: off).
        std::function<std::optional<KeyboardShortcut>()> replyShortcut;
        // The quick reply for the Mail draft, as if not asked by the reply
        // shortcut.
        std::function<void()> replyInMail;
        // Opens the settings page that suits the capture's state.
        std::function<void()> manageKnowledge;
    };

    static inline const QString preparingText = QStringLiteral("Preparing capture…");
    static inline const QString readingText = QStringLiteral("Reading visible screen text…");
    static inline const QString savingText = QStringLiteral("Saving encrypted capture…");
    static inline const QString screenSource = QStringLiteral("Screen");
    static inline const QString differentShortcutsMessage
        = QStringLiteral("Capture Context and Reply need different shortcuts.");
    static constexpr std::chrono::seconds successResetDelay{3};

    // "Your 300-document library is full. Remove a reference in Library,
    // then capture again."
    static QString libraryFullMessage();

    // Registers nothing.
    explicit CaptureContextStore(Environment environment, QObject* parent = nullptr);
    ~CaptureContextStore() override;

    // --- Published state (MenuCaptureSource) -------------------------------------------
    bool processing() const override { return m_processing; }
    QString progressText() const override { return m_progressText; }
    std::optional<QString> error() const override { return m_error; }
    std::optional<QString> lastSavedName() const override { return m_lastSavedName; }
    std::optional<KeyboardShortcut> shortcut() const override { return m_shortcut; }
    // The last run failed for lack of screen-reading access.
    bool needsScreenPermission() const { return m_needsScreenPermission; }
    // The installed callback; empty until the coordinator sets it.
    std::function<void()> manageKnowledge() const override { return m_callbacks.manageKnowledge; }

    // The capture hot key.
    GlobalShortcutManager& shortcuts() { return m_shortcuts; }
    // The capture shortcut as the shortcut views reach it.
    ShortcutOwner shortcutOwner();
    // The token of the current run.
    const QUuid& operation() const { return m_operation; }
    // The account state the running capture belongs to.
    const std::optional<QUuid>& activeOwner() const { return m_activeOwner; }
    // The capture task runs (until its coroutine has ended).
    bool captureTaskRunning() const { return m_captureTask.isRunning(); }
    // Ends when the running capture task has ended (at once without one);
    // throws CancellationError when `token` is cancelled first.
    QCoro::Task<void> captureEnded(CancellationToken token = {});

    const Callbacks& callbacks() const { return m_callbacks; }
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    // --- Operations -------------------------------------------------------------------
    // Loads the stored shortcut, installs the hot key's callback and
    // registers the shortcut unless it is off or uses the reply shortcut's
    // keys (silently). A refusal shows in the manager's own error.
    void installShortcut();
    // The hot key: a quick reply with Mail in front, else a capture.
    void handleShortcut();
    // Registers and stores a new capture shortcut (none: off); false, with
    // the reason in `error()`, when it uses the reply shortcut's keys or the
    // hot key is refused.
    bool updateShortcut(const std::optional<KeyboardShortcut>& shortcut);
    // Starts a run unless one is under way.
    void startCapture() override;
    // Cancels the run and the pending reset and clears the run state; the
    // progress, error and permission flag stay.
    void clearStatus();
    // Drops a run whose account state has gone; forgets the saved name
    // once signed out.
    void releaseOwner();
    // Forgets the saved item's name (at the coordinator's stop).
    void forgetLastSavedName();

private:
    struct Run {
        QUuid token;
        quint32 display = 0;
        std::optional<qint32> sourceProcess;
        QString sourceName;
        QUuid owner;
    };

    bool isCurrent(const Run& run) const;
    void fail(const Run& run, QString message);
    QCoro::Task<void> runCapture(Run run, std::shared_ptr<QPromise<void>> end, CancellationToken token);
    QCoro::Task<void> resetSavedName(QUuid token, CancellationToken cancel);

    AccountStore& m_ai;
    DocumentLibraryStore& m_documents;
    UserDefaults& m_defaults;
    Clock& m_clock;
    platform::Workspace& m_workspace;
    NativeContextCapture m_capture;
    QLocale m_locale;
    QTimeZone m_zone;

    // Fields in the order they are settled.
    bool m_processing = false;
    QString m_progressText = preparingText;
    bool m_needsScreenPermission = false;
    std::optional<QString> m_error;
    std::optional<QString> m_lastSavedName;
    std::optional<KeyboardShortcut> m_shortcut;
    GlobalShortcutManager m_shortcuts;
    TaskHandle m_captureTask;
    // Settles when the capture task's coroutine ends.
    std::shared_ptr<SharedTask<bool>> m_captureEnd;
    TaskHandle m_successResetTask;
    QUuid m_operation = QUuid::createUuid();
    std::optional<QUuid> m_activeOwner;
    Callbacks m_callbacks;

    // Cancelled by the destructor; see Support/Task.h.
    CancellationToken m_lifetime;
};

} // namespace scrivla
