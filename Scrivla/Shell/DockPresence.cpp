/*
 * Keeps weak pointers to windows in order of last use. `track` adds a window and installs this
 * object as its event filter; from then on activation moves the window to the end and a completed
 * close removes it. `bringForward` takes the last entry. `remember` alone adds a window without
 * watching it.
 */
#include "DockPresence.h"

#include "ScrivlaCore/Support/MainThread.h"

#include <QEvent>
#include <QTimer>

#include <algorithm>

namespace scrivla {

DockPresence::DockPresence(QObject* parent) : QObject(parent) {}

void DockPresence::track(QWidget* window)
{
    assertMainThread();
    if (!window)
        return;
    remember(window);
    window->installEventFilter(this);
}

void DockPresence::forget(QWidget* window)
{
    assertMainThread();
    if (!window)
        return;
    removeDeadAnd(window);
}

void DockPresence::remember(QWidget* window)
{
    assertMainThread();
    if (!window)
        return;
    // Removing the old entry first keeps each window in the list once: A, B, C becomes B, C, A
    // when A is remembered.
    removeDeadAnd(window);
    m_windows.emplace_back(window);
}

bool DockPresence::bringForward()
{
    assertMainThread();
    // After this pass the last entry is known to be alive, so it can be used without a null test.
    removeDeadAnd(nullptr);
    if (m_windows.empty())
        return false;
    QWidget* window = m_windows.back();
    window->show();
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    return true;
}

std::vector<QWidget*> DockPresence::windows() const
{
    std::vector<QWidget*> live;
    for (const QPointer<QWidget>& window : m_windows)
        if (window)
            live.push_back(window);
    return live;
}

bool DockPresence::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWidget*>(watched);
    // A forgotten window keeps its filter, so this test stops a later activation from putting it
    // back until it is tracked again.
    if (!window || !contains(window))
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        remember(window);
        break;
    case QEvent::Close:
        // The window may still refuse the close: decide once it has answered.
        QTimer::singleShot(0, this, [this, closing = QPointer<QWidget>(window)] {
            if (closing && !closing->isVisible())
                forget(closing);
            else
                removeDeadAnd(nullptr);
        });
        break;
    default:
        break;
    }
    // False lets the event go on to the window; this filter only watches.
    return false;
}

void DockPresence::removeDeadAnd(const QWidget* window)
{
    std::erase_if(m_windows, [window](const QPointer<QWidget>& entry) { return !entry || entry == window; });
}

bool DockPresence::contains(const QWidget* window) const
{
    return std::ranges::any_of(m_windows, [window](const QPointer<QWidget>& entry) { return entry == window; });
}

} // namespace scrivla
