#pragma once
// One system-wide hot key per signature (one for the reply shortcut, one for
// the capture shortcut). `apply` registers a shortcut, replacing the previous one
// only once the new one holds, or removes it; a refusal leaves the previous
// hot key working and says why in `error`. While a new combination is being
// recorded the manager is suspended, so the old combination reaches the
// recorder instead of firing. A press runs `onTrigger` on a later turn of the
// main loop, never inside the hot-key handler, and only while its hot key is
// still the registered one. Main thread only.

#include "Platform/HotKeys/HotKeys.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace scrivla {

class Clock;

// The signatures that tell the program's hot keys apart.
inline constexpr quint32 replyHotKeySignature = 1;
inline constexpr quint32 captureHotKeySignature = 2;

class GlobalShortcutManager : public QObject {
    Q_OBJECT

public:
    // Registers nothing yet. The hot-key layer and the clock outlive the manager.
    GlobalShortcutManager(quint32 signature, platform::HotKeys& hotKeys, const Clock& clock, QObject* parent = nullptr);
    // Removes its hot key and handler, so the layer never calls a manager
    // that is gone.
    ~GlobalShortcutManager() override;

    // Makes `shortcut` this manager's one hot key, or removes the hot key when
    // given none. True when the requested state holds; false with `error`
    // saying why, the previous hot key kept.
    bool apply(const std::optional<KeyboardShortcut>& shortcut);
    // Sets the hot key aside without forgetting it.
    void suspend();
    // Registers again what was set aside (under a new id).
    void resume();
    // Removes the hot key and the handler and forgets both shortcuts.
    void unregister();

    // What a press runs; it should hold its owner weakly.
    std::function<void()> onTrigger;

    quint32 signature() const { return m_signature; }
    bool isRegistered() const { return m_hotKey.has_value(); }
    bool handlerInstalled() const { return m_handler.has_value(); }
    quint32 activeID() const { return m_activeID; }
    quint32 nextID() const { return m_nextID; }
    const std::optional<KeyboardShortcut>& current() const { return m_current; }
    const std::optional<KeyboardShortcut>& desired() const { return m_desired; }
    bool suspended() const { return m_suspended; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QDateTime>& lastTriggered() const { return m_lastTriggered; }

    // Lets a test start the id counter near its end.
    void setNextIDForTesting(quint32 id) { m_nextID = id; }

Q_SIGNALS:
    void changed();

private:
    platform::HotKeyStatus handleHotKeyEvent(const platform::HotKeyEvent& event);
    void unregisterHotKey();
    bool fail(QString message);

    const quint32 m_signature;
    platform::HotKeys& m_hotKeys;
    const Clock& m_clock;
    std::optional<platform::HotKeyRef> m_hotKey;
    std::optional<platform::HotKeyHandlerRef> m_handler;
    quint32 m_activeID = 0;
    quint32 m_nextID = 1;
    std::optional<KeyboardShortcut> m_current;
    std::optional<KeyboardShortcut> m_desired;
    bool m_suspended = false;
    std::optional<QString> m_error;
    std::optional<QDateTime> m_lastTriggered;
};

} // namespace scrivla
