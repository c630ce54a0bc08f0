/*
 * Ties one top-level widget to one window of the model, in both directions. Model changes arrive
 * through a single watch, which follows the frame and minimised state, calls the virtual
 * modelChanged and refreshes the menus. Qt's move, resize, state, activation and close events
 * carry a person's actions the other way. m_following is up while one side is being copied to the
 * other, so the change does not bounce back; m_closedByModel ends the exchange in both directions.
 */
#include "SimulatedMailWindow.h"

#include "Platform/Accessibility/AXNames.h"
#include "Platform/HotKeys/MailMenuKeys.h"
#include "Platform/Workspace/HostSession.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

namespace scrivla::platform {

namespace {

QKeySequence shortcut(const SimulatedMail::MenuItemInfo& item)
{
    const QKeySequence key(item.commandCharacter);
    if (key.isEmpty())
        return {};
    // Only the key itself is taken from the parsed character; the modifiers come from the item's
    // own set. An item without a command character gets no shortcut.
    return QKeySequence(QKeyCombination(mailMenuKeys(item.modifiers), key[0].key()));
}

} // namespace

SimulatedMailWindow::SimulatedMailWindow(std::shared_ptr<SimulatedMail> mail, SimulatedMail::ElementID window)
    : m_mail(std::move(mail)), m_window(window)
{
    if (const auto title = m_mail->plainAttribute(m_window, AXAttribute::title))
        setWindowTitle(title->text().value_or(QString()));
    // Menus come before the first refreshMenus, and before a subclass constructor looks for
    // actions with menuAction.
    buildMenus();
    applyAccessibilityFrame(m_mail->frame(m_window));
    m_watch = m_mail->watch([this](SimulatedMail::ElementID element, SimulatedMail::Change change) {
        // The widget lives on after closedByModel until the event loop deletes it; a change in
        // that time is ignored.
        if (m_closedByModel)
            return;
        if (element == m_window && !m_following
            && (change == SimulatedMail::Change::frame || change == SimulatedMail::Change::windowState))
            followState();
        modelChanged(element, change);
        refreshMenus();
    });
    refreshMenus();
}

SimulatedMailWindow::~SimulatedMailWindow()
{
    // The callback holds this, so it must be gone before the object is.
    m_mail->unwatch(m_watch);
}

QAction* SimulatedMailWindow::menuAction(const QString& title) const
{
    // Titles must match exactly. If two menus hold the same title, the item with the lowest
    // element id is found, as the map is sorted by it.
    for (const auto& [item, action] : m_actions)
        if (action->text() == title)
            return action;
    return nullptr;
}

void SimulatedMailWindow::closedByModel()
{
    if (m_closedByModel)
        return;
    m_closedByModel = true;
    m_mail->unwatch(m_watch);
    hide();
    // Deletion waits for the event loop, so an event handler of this widget that is still running
    // can finish.
    deleteLater();
}

void SimulatedMailWindow::modelChanged(SimulatedMail::ElementID element, SimulatedMail::Change)
{
    if (element == m_window)
        if (const auto title = m_mail->plainAttribute(m_window, AXAttribute::title))
            setWindowTitle(title->text().value_or(QString()));
}

void SimulatedMailWindow::buildMenus()
{
    for (const auto& [title, menu] : m_mail->menus()) {
        QMenu* shown = menuBar()->addMenu(title);
        for (const SimulatedMail::ElementID item : m_mail->menuItems(menu)) {
            const SimulatedMail::MenuItemInfo info = m_mail->menuItemInfo(item);
            QAction* action = shown->addAction(info.title);
            action->setShortcut(shortcut(info));
            connect(action, &QAction::triggered, this, [this, item] {
                // The item acts on Mail's focused window, which is this one
                // while the person uses it.
                if (m_mail->focusedWindow() != m_window && m_mail->exists(m_window))
                    m_mail->focusWindow(m_window);
                m_mail->pressMenuItem(item);
            });
            m_actions.emplace(item, action);
        }
    }
}

void SimulatedMailWindow::refreshMenus()
{
    // Runs after each change the watch passes on, because an item may become available through a
    // change elsewhere in Mail.
    for (const auto& [item, action] : m_actions)
        action->setEnabled(m_mail->isMenuItemEnabled(item));
}

// Needs the menus built. The editor's context menu then consists of the actions added here, in
// this order, in place of its own.
void SimulatedMailWindow::routePasteThroughMenu(QWidget* editor)
{
    editor->installEventFilter(this);
    editor->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const QString& title : {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                                 QStringLiteral("Select All")})
        if (QAction* action = menuAction(title))
            editor->addAction(action);
}

// Returning true keeps the event from the editor, whose own paste would otherwise run.
bool SimulatedMailWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        // Left unaccepted, the override lets the Paste action's shortcut
        // fire; a key press that gets here (Paste disabled) pastes nothing.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

AXRect SimulatedMailWindow::accessibilityFrame() const
{
    const QRect frame = geometry();
    return AXRect{{double(frame.x()), double(frame.y())}, {double(frame.width()), double(frame.height())}};
}

void SimulatedMailWindow::applyAccessibilityFrame(AXRect frame)
{
    // setGeometry can call moveEvent and resizeEvent before it returns; the flag stops reportFrame
    // from sending the rounded frame back. An x of 99.6 becomes 100 here while the model keeps
    // 99.6. The old value is restored because followState may already have raised the flag.
    const bool following = std::exchange(m_following, true);
    setGeometry(QRect(QPoint(qRound(frame.origin.x), qRound(frame.origin.y)),
                      QSize(qRound(frame.size.width), qRound(frame.size.height))));
    m_following = following;
}

void SimulatedMailWindow::followState()
{
    if (!m_mail->exists(m_window))
        return;
    // Covers the minimise calls as well, so changeEvent does not report a state that came from the
    // model.
    const bool following = std::exchange(m_following, true);
    if (m_mail->frame(m_window) != accessibilityFrame())
        applyAccessibilityFrame(m_mail->frame(m_window));
    if (m_mail->isMinimized(m_window) != isMinimized()) {
        if (m_mail->isMinimized(m_window))
            showMinimized();
        else
            showNormal();
    }
    m_following = following;
}

void SimulatedMailWindow::reportFrame()
{
    if (m_following || m_closedByModel || !m_mail->exists(m_window))
        return;
    // Held over both calls, so the model's own notice of the new frame does not lead to
    // followState.
    m_following = true;
    m_mail->setFrame(m_window, accessibilityFrame());
    // The centre decides: on a single screen 1920 wide, a window centred at x 1900 still counts as
    // on screen though its edge is cut off, and one centred at x 2000 does not. A hidden window is
    // not judged.
    if (isVisible())
        m_mail->setOffScreen(m_window, QGuiApplication::screenAt(frameGeometry().center()) == nullptr);
    m_following = false;
}

void SimulatedMailWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    reportFrame();
}

void SimulatedMailWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    reportFrame();
}

void SimulatedMailWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (m_closedByModel || !m_mail->exists(m_window))
        return;
    if (event->type() == QEvent::WindowStateChange && !m_following) {
        m_following = true;
        m_mail->setMinimized(m_window, isMinimized());
        // Lowered before anything else, since a later change from the model must be followed
        // again.
        m_following = false;
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()
               && m_mail->focusedWindow() != m_window) {
        m_mail->focusWindow(m_window);
    }
}

void SimulatedMailWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // When the model closed the window first there is nothing to tell it.
    if (!m_closedByModel && m_mail->exists(m_window))
        m_mail->closeWindow(m_window);
}

void SimulatedMailWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The workspace counts Mail as frontmost while this window is active.
    if (QWindow* handle = windowHandle())
        handle->setProperty(HostSession::windowOwnerProperty, m_mail->processIdentifier());
}

} // namespace scrivla::platform
