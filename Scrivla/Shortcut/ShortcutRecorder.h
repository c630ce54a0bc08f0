#pragma once
// Records the key combination the user presses in the shortcut editor, or
// composes one by hand, and keeps the candidate's layout label and clash
// report. While recording, its own hot-key manager is set aside, so pressing
// the current combination records it instead of firing it; every way out of
// recording registers it again. It never saves a shortcut. Main thread only.

#include "Scrivla/Shortcut/RecorderEventMonitor.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace scrivla {

class GlobalShortcutManager;

class ShortcutRecorder : public QObject {
    Q_OBJECT

public:
    // Shows `initial` with its label and clash report at once. The manager,
    // the monitor and the platform outlive the recorder.
    ShortcutRecorder(GlobalShortcutManager& manager, RecorderEventMonitor& monitor, ShortcutPlatform platform,
                     const std::optional<KeyboardShortcut>& initial, QObject* parent = nullptr);
    // Resumes the manager when still recording, so its hot key is never
    // left set aside.
    ~ShortcutRecorder() override;

    const std::optional<KeyboardShortcut>& candidate() const { return m_candidate; }
    bool recording() const { return m_recording; }
    ShortcutModifiers held() const { return m_held; }
    const std::optional<QString>& error() const { return m_error; }
    // A message of the editor around the recorder (a refused save).
    void setError(std::optional<QString> error);
    const std::optional<ShortcutPlatform::Check>& check() const { return m_check; }

    // The window that shows the editor (from `RecorderWindowAnchor`).
    QWidget* window() const { return m_window; }
    void setWindow(QWidget* window) { m_window = window; }

    void startRecording();
    // Safe at any time.
    void stopRecording();
    // Makes the combination the candidate (none clears it) and checks it.
    void acceptCandidate(const std::optional<KeyboardShortcut>& shortcut);
    // Adds the modifiers to the candidate (the standard shortcut when there
    // is none), or removes them when it already holds them all.
    void toggleModifier(ShortcutModifiers modifiers);
    // True consumes the event.
    bool handleRecorderEvent(const RecorderKeyEvent& event);

Q_SIGNALS:
    void changed();

private:
    GlobalShortcutManager& m_manager;
    RecorderEventMonitor& m_monitorSource;
    ShortcutPlatform m_platform;
    std::optional<KeyboardShortcut> m_candidate;
    bool m_recording = false;
    ShortcutModifiers m_held;
    std::optional<QString> m_error;
    std::optional<ShortcutPlatform::Check> m_check;
    QPointer<QWidget> m_window;
    std::unique_ptr<InstalledRecorderMonitor> m_monitor;
};

// A small widget inside the editor that tells which top-level window it is
// shown in: the window when it is shown, none when hidden.
class RecorderWindowAnchor : public QWidget {
public:
    explicit RecorderWindowAnchor(QWidget* parent = nullptr);
    std::function<void(QWidget*)> found;

protected:
    bool event(QEvent* event) override;
};

} // namespace scrivla
