/*
 * Runs one screen capture at a time, from a hot key or menu command to a stored library item, and
 * publishes its progress. startCapture notes the display, the source application and the account
 * revision in a Run and hands it to the coroutine runCapture, which reads the screen, builds the
 * item and saves it. A run counts only while m_operation equals its token, so replacing
 * m_operation is how an old run is dropped. Cancelling m_lifetime tells suspended coroutines that
 * the store has gone. The callbacks must be set before installShortcut, which asks for the reply
 * shortcut to detect a clash.
 */
#include "CaptureContextStore.h"

#include "Platform/ScreenCapture/ScreenCapture.h"
#include "Platform/Vision/TextRecognizer.h"
#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Library/DocumentLibraryStore.h"
#include "ScrivlaCore/Library/CaptureContextError.h"
#include "ScrivlaCore/Library/CapturedReference.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"
#include "ScrivlaCore/Support/Log.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/SharedTask.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>

namespace scrivla {

namespace {

const Log log("Capture");

// Gives the void future a value, because the SharedTask in startCapture is one of bool. The future
// is taken by value so that it lives in the coroutine's frame while suspended.
QCoro::Task<bool> finished(QFuture<void> future)
{
    co_await future;
    co_return true;
}

// Settles the capture task's end however its coroutine leaves.
struct EndOnExit {
    std::shared_ptr<QPromise<void>> end;
    ~EndOnExit() { end->finish(); }
};

} // namespace

QString CaptureContextStore::libraryFullMessage()
{
    return QStringLiteral("Your ") + QString::number(ReferenceDocument::maximumLibraryCount)
        + QStringLiteral("-document library is full. Remove a reference in Library, then capture again.");
}

// m_shortcuts is built from m_clock, so m_clock must stay declared before it in the class.
CaptureContextStore::CaptureContextStore(Environment environment, QObject* parent)
    : MenuCaptureSource(parent), m_ai(environment.ai), m_documents(environment.documents),
      m_defaults(environment.defaults), m_clock(environment.clock), m_workspace(environment.workspace),
      m_capture(std::move(environment.capture)), m_locale(std::move(environment.locale)),
      m_zone(std::move(environment.zone)), m_shortcuts(captureHotKeySignature, environment.hotKeys, m_clock)
{
    assertMainThread();
    // The manager's refusals are part of what the views show.
    connect(&m_shortcuts, &GlobalShortcutManager::changed, this, &MenuCaptureSource::changed);
}

CaptureContextStore::~CaptureContextStore()
{
    m_lifetime.cancel();
}

ShortcutOwner CaptureContextStore::shortcutOwner()
{
    // The two callbacks may be called after the store is destroyed: the getter then gives no
    // shortcut and the setter returns false. The pointer to m_shortcuts has no such guard and
    // holds only while the store lives.
    const QPointer<CaptureContextStore> self(this);
    return ShortcutOwner{
        &m_shortcuts,
        [self] { return self ? self->m_shortcut : std::nullopt; },
        [self](const std::optional<KeyboardShortcut>& shortcut) { return self && self->updateShortcut(shortcut); },
    };
}

QCoro::Task<void> CaptureContextStore::captureEnded(CancellationToken token)
{
    if (!m_captureTask.isRunning() || !m_captureEnd)
        co_return;
    // Copied before waiting, since the next startCapture replaces m_captureEnd; the caller keeps
    // waiting for the run it asked about.
    const std::shared_ptr<SharedTask<bool>> end = m_captureEnd;
    auto waiting = end->result(std::move(token));
    co_await std::move(waiting);
}

// --- The shortcut ----------------------------------------------------------------------------

void CaptureContextStore::installShortcut()
{
    assertMainThread();
    m_shortcut = CaptureShortcutPreferences(m_defaults).load();
    Q_EMIT changed();
    const QPointer<CaptureContextStore> self(this);
    // Set before the early returns below, so that a shortcut registered later through
    // updateShortcut already has its action.
    m_shortcuts.onTrigger = [self] {
        if (self)
            self->handleShortcut();
    };
    if (!m_shortcut)
        return;
    // Both shortcuts on the same keys: the reply one wins, without a word.
    if (m_callbacks.replyShortcut && m_shortcut->usesSameKeys(m_callbacks.replyShortcut()))
        return;
    // A refusal here leaves m_shortcut as loaded, so the views still show the stored choice.
    m_shortcuts.apply(m_shortcut);
}

void CaptureContextStore::handleShortcut()
{
    assertMainThread();
    const std::optional<platform::RunningApplication> front = m_workspace.frontmostApplication();
    const std::optional<QString> frontID = front ? std::optional<QString>(front->bundleIdentifier) : std::nullopt;
    if (resolveCaptureShortcutAction(frontID) == CaptureShortcutAction::reply) {
        // Without this callback the key press does nothing; it does not fall back to a capture.
        if (m_callbacks.replyInMail)
            m_callbacks.replyInMail();
        return;
    }
    startCapture();
}

bool CaptureContextStore::updateShortcut(const std::optional<KeyboardShortcut>& shortcut)
{
    assertMainThread();
    // Checked before apply, so a clash leaves the registered keys untouched. Passing no shortcut
    // skips this test and goes on to apply.
    if (shortcut && m_callbacks.replyShortcut && shortcut->usesSameKeys(m_callbacks.replyShortcut())) {
        m_error = differentShortcutsMessage;
        Q_EMIT changed();
        return false;
    }
    if (!m_shortcuts.apply(shortcut)) {
        m_error = m_shortcuts.error();
        Q_EMIT changed();
        return false;
    }
    // Stored only once the manager has accepted the keys; after a refusal both m_shortcut and the
    // preferences keep the earlier value.
    m_shortcut = shortcut;
    CaptureShortcutPreferences(m_defaults).save(shortcut);
    Q_EMIT changed();
    return true;
}

// --- A run -----------------------------------------------------------------------------------

void CaptureContextStore::startCapture()
{
    assertMainThread();
    if (m_processing)
        return;
    m_successResetTask.cancel();

    Run run;
    // The display and the front application are taken before dismissMenu closes the popover, so
    // the run describes the screen as it was when asked for.
    run.display = m_capture.displayIDUnderPointer();
    // The popover's command runs with this program in front: then the whole
    // screen is the source, and there is no application to stay in front.
    const std::optional<platform::RunningApplication> front = m_workspace.frontmostApplication();
    const qint32 own = m_workspace.currentApplication().processIdentifier;
    if (front && front->processIdentifier != own) {
        run.sourceProcess = front->processIdentifier;
        // An application without a display name is stored as "Screen", but its process still
        // limits the capture.
        run.sourceName = front->localizedName.isEmpty() ? screenSource : front->localizedName;
    } else {
        run.sourceName = screenSource;
    }
    if (m_callbacks.dismissMenu)
        m_callbacks.dismissMenu();

    m_error.reset();
    m_needsScreenPermission = false;
    m_lastSavedName.reset();
    // Set before the signal below, so a slot that calls startCapture again returns at once.
    m_processing = true;
    m_operation = QUuid::createUuid();
    run.token = m_operation;
    // The revision is kept twice: m_activeOwner lets releaseOwner spot a change from outside,
    // run.owner lets the coroutine compare for itself.
    m_activeOwner = m_ai.revision();
    run.owner = *m_activeOwner;
    Q_EMIT changed();

    auto end = std::make_shared<QPromise<void>>();
    end->start();
    // Created before the task starts, so captureEnded finds it as soon as the task is running.
    m_captureEnd = std::make_shared<SharedTask<bool>>(
        [future = end->future()](CancellationToken) { return finished(future); });
    m_captureTask.start([this, run, end](CancellationToken token) { return runCapture(run, end, token); });
}

bool CaptureContextStore::isCurrent(const Run& run) const
{
    return m_operation == run.token;
}

// A dropped run's failure is discarded here, so it cannot replace the error state of a newer run.
void CaptureContextStore::fail(const Run& run, QString message)
{
    if (!isCurrent(run))
        return;
    m_error = std::move(message);
    Q_EMIT changed();
}

QCoro::Task<void> CaptureContextStore::runCapture(Run run, std::shared_ptr<QPromise<void>> end, CancellationToken token)
{
    // Declared first and therefore destroyed last among the locals; it also covers the early
    // return just below.
    const EndOnExit ending{std::move(end)};
    const LinkedToken alive(m_lifetime, token);
    if (alive.ownerGone())
        co_return;
    if (isCurrent(run)) {
        m_progressText = readingText;
        Q_EMIT changed();
        const auto ownerStays = [this, &run] { return m_ai.revision() == run.owner; };
        try {
            auto shot = m_capture.capture(run.display, run.sourceProcess, alive);
            const NativeContextCapture::Result result = co_await std::move(shot);
            // Thrown rather than returned: when only the account has changed, the token still
            // matches and the closing steps must run. A plain return would leave m_processing true
            // and block each later startCapture.
            if (alive.isCancelled() || !isCurrent(run) || !ownerStays())
                throw CancellationError();
            const ReferenceDocument item
                = CapturedReference::make(result.analysis, run.sourceName, m_clock.now(), m_locale, m_zone);

            m_progressText = savingText;
            Q_EMIT changed();
            const QPointer<CaptureContextStore> self(this);
            // The library gets a test it can call while saving. It copies the token and the owner
            // and reaches the store through a QPointer, so it answers false once the store is
            // gone.
            auto saving = m_documents.saveCapture(
                item,
                [self, token = run.token, owner = run.owner] {
                    return self && self->m_operation == token && self->m_ai.revision() == owner;
                },
                alive);
            const ReferenceDocument stored = co_await std::move(saving);
            if (alive.ownerGone())
                co_return;
            // A save that finished for a run that was dropped stays in the
            // library; nothing is shown.
            if (isCurrent(run) && ownerStays()) {
                m_lastSavedName = stored.name;
                Q_EMIT changed();
                m_successResetTask.start(
                    [this, runToken = run.token](CancellationToken cancel) { return resetSavedName(runToken, cancel); });
            }
        } catch (const CancellationError&) {
            // Nothing is shown.
        } catch (const NativeContextCapture::Failure& failure) {
            // The flag is written outside fail, so it needs its own check for a current run.
            // Setting it first lets the one signal from fail announce both flag and message.
            if (!alive.ownerGone() && isCurrent(run)) {
                if (failure.code() == NativeContextCapture::FailureCase::screenAccess)
                    m_needsScreenPermission = true;
                fail(run, failure.message());
            }
        } catch (const DocumentError& failure) {
            if (!alive.ownerGone())
                fail(run, failure.code() == DocumentErrorCase::libraryFull ? libraryFullMessage() : failure.message());
        } catch (const Error& failure) {
            if (!alive.ownerGone())
                fail(run, failure.message());
        } catch (const platform::ScreenCaptureError& failure) {
            if (!alive.ownerGone())
                fail(run, failure.message());
        } catch (const platform::TextRecognitionError& failure) {
            if (!alive.ownerGone())
                fail(run, failure.message());
        } catch (const std::exception&) {
            // Only a fixed text is logged, not the exception's own, and m_error stays empty. The
            // run still ends through the steps below.
            log.warning(QStringLiteral("Capture failed unexpectedly"));
        }
    }
    // A dropped run must leave m_processing alone: clearStatus has already reset it, and a newer
    // run may have set it again.
    if (alive.ownerGone() || !isCurrent(run))
        co_return;
    m_processing = false;
    m_activeOwner.reset();
    Q_EMIT changed();
}

QCoro::Task<void> CaptureContextStore::resetSavedName(QUuid token, CancellationToken cancel)
{
    const LinkedToken alive(m_lifetime, cancel);
    try {
        // Measured on the clock that runs through sleep.
        const Duration deadline = m_clock.continuousTime() + successResetDelay;
        while (m_clock.continuousTime() < deadline) {
            auto wait = sleepForContinuous(m_clock, deadline - m_clock.continuousTime(), alive);
            co_await std::move(wait);
        }
    } catch (const CancellationError&) {
        co_return;
    }
    // A changed token means the name may belong to another run, whose own timer will clear it.
    if (alive.ownerGone() || m_operation != token)
        co_return;
    m_lastSavedName.reset();
    Q_EMIT changed();
}

// --- Ending runs -----------------------------------------------------------------------------

void CaptureContextStore::clearStatus()
{
    assertMainThread();
    m_successResetTask.cancel();
    m_lastSavedName.reset();
    // Replaced before the task is cancelled, so the coroutine is already out of date whenever it
    // resumes and leaves the state to this method.
    m_operation = QUuid::createUuid();
    m_captureTask.cancel();
    m_activeOwner.reset();
    m_processing = false;
    Q_EMIT changed();
}

void CaptureContextStore::releaseOwner()
{
    assertMainThread();
    // m_activeOwner is empty between runs, so an idle store skips this step.
    if (m_activeOwner && (*m_activeOwner != m_ai.revision() || !m_ai.isSignedIn()))
        clearStatus();
    // The saved name outlives its run by up to 3 s, when m_activeOwner is already empty, so
    // signing out needs this second test. After clearStatus the name is gone and no extra signal
    // is sent.
    if (!m_ai.isSignedIn() && m_lastSavedName) {
        m_lastSavedName.reset();
        Q_EMIT changed();
    }
}

void CaptureContextStore::forgetLastSavedName()
{
    assertMainThread();
    m_lastSavedName.reset();
    Q_EMIT changed();
}

} // namespace scrivla
