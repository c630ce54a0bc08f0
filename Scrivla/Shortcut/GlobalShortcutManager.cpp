/*
 * Keeps one hot key registered with the platform layer and turns its presses into queued calls of
 * the owner's callback. Three fields carry the state: m_hotKey is set only while a key is
 * registered, m_current is the last shortcut that registered, and m_desired is the last valid one
 * asked for. Suspending clears the first and keeps the other two, which resuming feeds back into
 * apply. The handler is installed by the first apply that needs it and stays in place through a
 * suspension.
 */
#include "GlobalShortcutManager.h"

#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

GlobalShortcutManager::GlobalShortcutManager(quint32 signature, platform::HotKeys& hotKeys, const Clock& clock,
                                             QObject* parent)
    : QObject(parent)
    , m_signature(signature)
    , m_hotKeys(hotKeys)
    , m_clock(clock)
{
}

GlobalShortcutManager::~GlobalShortcutManager()
{
    unregisterHotKey();
    if (m_handler)
        m_hotKeys.removeHandler(*m_handler);
}

// The text is stored before the signal goes out, so a listener that reads error() in response
// finds it. The constant false lets apply leave with one statement.
bool GlobalShortcutManager::fail(QString message)
{
    m_error = std::move(message);
    Q_EMIT changed();
    return false;
}

void GlobalShortcutManager::unregisterHotKey()
{
    if (m_hotKey)
        m_hotKeys.unregisterHotKey(*m_hotKey);
    m_hotKey.reset();
}

bool GlobalShortcutManager::apply(const std::optional<KeyboardShortcut>& shortcut)
{
    assertMainThread();
    Q_ASSERT(QThread::currentThread() == thread());
    m_error.reset();
    if (m_suspended)
        return fail(u"Finish recording before saving a shortcut."_s);
    if (!shortcut) {
        unregisterHotKey();
        m_current.reset();
        m_desired.reset();
        Q_EMIT changed();
        return true;
    }
    if (!shortcut->isValid())
        return fail(u"Choose a key combination this computer supports."_s);
    // Set before registration is tried: if that fails, m_desired holds the new request while
    // m_current still names the last one that registered.
    m_desired = shortcut;
    if (m_current && m_current->usesSameKeys(shortcut) && m_hotKey) {
        m_current = shortcut; // only the label can differ
        Q_EMIT changed();
        return true;
    }
    if (!m_handler) {
        const auto installed = m_hotKeys.installHandler(
            [this](const platform::HotKeyEvent& event) { return handleHotKeyEvent(event); });
        if (!installed)
            return fail(u"The shortcut handler could not be installed."_s);
        m_handler = *installed;
    }
    // A refused registration uses up its number too: with 1 active and 2 refused, the next attempt
    // gets 3.
    const quint32 id = m_nextID;
    m_nextID = id + 1; // wraps to 0 past 4294967295
    const auto registered = m_hotKeys.registerHotKey(
        shortcut->keyCode, ShortcutPlatform::carbonModifiers(shortcut->modifiers), {m_signature, id});
    if (!registered) {
        return fail(u"The desktop couldn’t register this shortcut ("_s + QString::number(registered.error())
                    + u"). It may already belong to another app. "_s
                    + (m_hotKey ? u"Your previous shortcut is still active."_s
                                : u"Your saved choice is unchanged, but no shortcut is active. Try another combination."_s));
    }
    // The new hot key holds before the old one goes.
    unregisterHotKey();
    m_hotKey = *registered;
    m_activeID = id;
    m_current = shortcut;
    Q_EMIT changed();
    return true;
}

void GlobalShortcutManager::suspend()
{
    assertMainThread();
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_suspended)
        return;
    m_suspended = true;
    unregisterHotKey();
    Q_EMIT changed();
}

void GlobalShortcutManager::resume()
{
    assertMainThread();
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_suspended)
        return;
    // Cleared first, since apply refuses while suspended. m_hotKey is empty here, so apply cannot
    // take its same-keys exit and registers anew.
    m_suspended = false;
    apply(m_current ? m_current : m_desired);
}

void GlobalShortcutManager::unregister()
{
    assertMainThread();
    Q_ASSERT(QThread::currentThread() == thread());
    unregisterHotKey();
    if (m_handler)
        m_hotKeys.removeHandler(*m_handler);
    m_handler.reset();
    m_current.reset();
    m_desired.reset();
    m_suspended = false;
    Q_EMIT changed();
}

platform::HotKeyStatus GlobalShortcutManager::handleHotKeyEvent(const platform::HotKeyEvent& event)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (event.hotKeyID.signature != m_signature)
        return platform::hotKeyNotHandled; // the other manager's
    // A press with an outdated id counts as handled but triggers nothing. m_activeID keeps its
    // value after the hot key goes, hence the separate m_hotKey test.
    if (m_suspended || !m_hotKey || event.hotKeyID.id != m_activeID)
        return platform::hotKeyOK;
    m_lastTriggered = m_clock.now();
    Q_EMIT changed();
    // The owner's reaction runs on a later turn of the main loop, and not at
    // all once this manager is gone or the hot key was taken down meanwhile
    // (the program ending).
    QMetaObject::invokeMethod(
        this,
        [this, id = event.hotKeyID.id] {
            // The id was copied at the press: if it was 1 and apply has since registered 2, the
            // call is dropped.
            if (onTrigger && m_hotKey && m_activeID == id)
                onTrigger();
        },
        Qt::QueuedConnection);
    return platform::hotKeyOK;
}

} // namespace scrivla
