/*
 * Turns key events from an installed monitor into a candidate shortcut with a label and a check
 * report. startRecording() suspends the manager and installs the handler; handleRecorderEvent()
 * passes a valid combination to acceptCandidate(), which ends the recording before it stores and
 * checks the result. Listeners read the state again at changed(), which one key press can emit
 * several times. A window must be set before recording can start, and RecorderWindowAnchor is a
 * source for it.
 */
#include "ShortcutRecorder.h"

#include "Scrivla/Shortcut/GlobalShortcutManager.h"

#include <QEvent>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

ShortcutRecorder::ShortcutRecorder(GlobalShortcutManager& manager, RecorderEventMonitor& monitor,
                                   ShortcutPlatform platform, const std::optional<KeyboardShortcut>& initial,
                                   QObject* parent)
    : QObject(parent)
    , m_manager(manager)
    , m_monitorSource(monitor)
    , m_platform(std::move(platform))
{
    // Nothing is being recorded yet, so the stopRecording() inside leaves the manager alone.
    acceptCandidate(initial);
}

ShortcutRecorder::~ShortcutRecorder()
{
    // A recorder dropped mid-recording must not leave its hot key set aside.
    m_monitor.reset();
    if (m_recording)
        m_manager.resume();
}

void ShortcutRecorder::startRecording()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Events are matched against the window, so without one nothing could be recorded. A second
    // call while recording must not suspend the manager again.
    if (m_recording || !m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
    m_manager.suspend();
    m_held = {};
    m_error.reset();
    m_recording = true;
    // The guarded pointer lets a handler that outlives the recorder return false, which leaves the
    // event unconsumed.
    m_monitor = m_monitorSource.install([self = QPointer<ShortcutRecorder>(this)](const RecorderKeyEvent& event) {
        return self && self->handleRecorderEvent(event);
    });
    // The manager is already suspended here, so a failed install has to go through stopRecording()
    // to resume it. The message is set afterwards and reaches listeners with the changed() below.
    if (!m_monitor) {
        stopRecording();
        m_error = u"Recording couldn’t start. Please try again."_s;
    }
    Q_EMIT changed();
}

void ShortcutRecorder::stopRecording()
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_monitor.reset();
    // The flag pairs each resume() with one suspend(), so repeated calls do not resume twice.
    if (m_recording) {
        m_recording = false;
        m_manager.resume();
    }
    m_held = {};
    Q_EMIT changed();
}

bool ShortcutRecorder::handleRecorderEvent(const RecorderKeyEvent& event)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_recording)
        return false;
    if (event.window.data() != m_window.data())
        return false;
    // Updated before the kind is tested, so pressing or releasing a modifier alone also refreshes
    // the held keys, while that event still passes on.
    m_held = event.modifiers;
    Q_EMIT changed();
    if (event.kind == RecorderKeyEvent::Kind::flagsChanged)
        return false;
    if (event.isRepeat)
        return true;
    // Escape alone cancels and keeps the earlier candidate. With a modifier held it goes on to the
    // validity test like other keys.
    if (event.keyCode == keycode::escape && m_held.isEmpty()) {
        stopRecording();
        return true;
    }
    const KeyboardShortcut shortcut{event.keyCode, m_held, m_platform.keyName(event.keyCode, event.characters)};
    if (shortcut.isValid()) {
        acceptCandidate(shortcut);
        return true;
    }
    // Recording goes on after a refused key, so the user can try again at once.
    m_error = u"Press a regular key, arrow or function key with your modifiers."_s;
    Q_EMIT changed();
    return true;
}

void ShortcutRecorder::acceptCandidate(const std::optional<KeyboardShortcut>& shortcut)
{
    stopRecording();
    // The label is looked up again for the current layout, with the given key as the fallback.
    if (shortcut)
        m_candidate = KeyboardShortcut{shortcut->keyCode, shortcut->modifiers,
                                       m_platform.keyName(shortcut->keyCode, shortcut->key)};
    else
        m_candidate.reset();
    m_error.reset();
    m_check = m_candidate ? std::optional(m_platform.check(*m_candidate)) : std::nullopt;
    Q_EMIT changed();
}

void ShortcutRecorder::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    Q_EMIT changed();
}

void ShortcutRecorder::toggleModifier(ShortcutModifiers modifiers)
{
    const KeyboardShortcut base = m_candidate.value_or(KeyboardShortcut::standard());
    // With control and shift in the base, toggling shift leaves control. Toggling control and alt
    // together adds alt, because the base does not hold both.
    const ShortcutModifiers toggled =
        base.modifiers.contains(modifiers) ? base.modifiers.subtracting(modifiers) : base.modifiers.unionWith(modifiers);
    acceptCandidate(KeyboardShortcut{base.keyCode, toggled, base.key});
}

RecorderWindowAnchor::RecorderWindowAnchor(QWidget* parent) : QWidget(parent)
{
    setFixedSize(0, 0);
}

bool RecorderWindowAnchor::event(QEvent* event)
{
    // The base class handles the event first, so visibility and parent are up to date when they
    // are read below.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
        // A widget can change parent while hidden, and then it reports no window.
        if (found)
            found(isVisible() ? window() : nullptr);
        break;
    case QEvent::Hide:
        if (found)
            found(nullptr);
        break;
    default:
        break;
    }
    return handled;
}

} // namespace scrivla
