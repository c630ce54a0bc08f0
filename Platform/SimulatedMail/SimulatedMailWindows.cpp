/*
 * Keeps one widget for each model window that has a view, and one permission window, in step with
 * the model. Two watches drive it: one opens, closes and focuses windows, the other brings
 * permission requests. The constructor subscribes, then opens the windows that already exist and
 * raises the focused one. The widgets are held through QPointer, so an entry turns null if its
 * widget is destroyed elsewhere.
 */
#include "SimulatedMailWindows.h"

#include "SimulatedMailComposeWindow.h"
#include "SimulatedMailPermissionWindow.h"
#include "SimulatedMailViewerWindow.h"

#include <QApplication>

namespace scrivla::platform {

SimulatedMailWindows::SimulatedMailWindows(std::shared_ptr<SimulatedMail> mail, QObject* parent)
    : QObject(parent), m_mail(std::move(mail))
{
    m_watch = m_mail->watch([this](SimulatedMail::ElementID element, SimulatedMail::Change change) {
        switch (change) {
        case SimulatedMail::Change::windowOpened: open(element); break;
        case SimulatedMail::Change::windowClosed: closed(element); break;
        // A focus change naming the application itself, not a window, means that Mail as a whole
        // came forward.
        case SimulatedMail::Change::focus: followFocus(element == SimulatedMail::applicationElementID); break;
        default: break;
        }
    });
    m_permissionWatch
        = m_mail->watchPermissionRequests([this](SimulatedMail::PermissionRequest request) { askPermission(request); });
    // Back to front, so the front one ends up on top.
    const auto windows = m_mail->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        open(*it);
    followFocus(false);
}

SimulatedMailWindows::~SimulatedMailWindows()
{
    // Both watches end before the widgets are deleted, so no callback can reach a half-destroyed
    // map.
    m_mail->unwatch(m_watch);
    m_mail->unwatchPermissionRequests(m_permissionWatch);
    delete m_permission.data();
    for (auto& [element, window] : m_windows)
        delete window.data();
}

SimulatedMailWindow* SimulatedMailWindows::window(SimulatedMail::ElementID element) const
{
    const auto it = m_windows.find(element);
    return it == m_windows.end() ? nullptr : it->second.data();
}

void SimulatedMailWindows::open(SimulatedMail::ElementID element)
{
    // Announcing a window twice does not give it a second widget.
    if (window(element))
        return;
    SimulatedMailWindow* shown = nullptr;
    if (m_mail->composeWindow(element))
        shown = new SimulatedMailComposeWindow(m_mail, element);
    else if (m_mail->viewerWindow(element))
        shown = new SimulatedMailViewerWindow(m_mail, element);
    if (!shown)
        return;
    // Replaces an entry whose widget is gone, which a plain insert would leave null. It comes
    // before showing, as showing can activate the widget and bring a focus change back here.
    m_windows.insert_or_assign(element, shown);
    if (m_mail->isMinimized(element))
        shown->showMinimized();
    else
        shown->show();
}

void SimulatedMailWindows::closed(SimulatedMail::ElementID element)
{
    const auto it = m_windows.find(element);
    if (it == m_windows.end())
        return;
    if (it->second)
        it->second->closedByModel();
    // Only the entry goes; the widget deletes itself later.
    m_windows.erase(it);
}

SimulatedMailPermissionWindow* SimulatedMailWindows::permissionWindow() const
{
    return m_permission.data();
}

void SimulatedMailWindows::askPermission(SimulatedMail::PermissionRequest request)
{
    // One question at a time: a new request reuses the open window.
    if (!m_permission)
        m_permission = new SimulatedMailPermissionWindow(m_mail);
    m_permission->present(request);
    m_permission->show();
    m_permission->raise();
    m_permission->activateWindow();
}

void SimulatedMailWindows::followFocus(bool mailCameForward)
{
    SimulatedMailWindow* focused = window(m_mail->focusedWindow());
    // A minimised window stays minimised even when the model focuses it.
    if (!focused || focused->isMinimized())
        return;
    if (!mailCameForward)
        focused->raise();
    QWidget* active = QApplication::activeWindow();
    // Activating while another application is in front would take the focus from it, so the window
    // is only raised then.
    if (!m_mail->isFrontmost() || active == focused)
        return;
    // Mail came forward because a person activated one of its windows: that
    // window leads, and tells the model itself.
    if (mailCameForward && qobject_cast<SimulatedMailWindow*>(active))
        return;
    focused->raise();
    focused->activateWindow();
}

} // namespace scrivla::platform
