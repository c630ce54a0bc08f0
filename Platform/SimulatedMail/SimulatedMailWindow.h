#pragma once
// What every visible window of the simulated Mail shares: it stands for one
// window of the model, follows its frame, minimised and off-screen state, its
// closing, and carries Mail's menu bar, whose actions are the model's menu
// items. A person moving, resizing, minimising, closing or activating the
// widget changes the model the same way.
//
// Frames: the model keeps Accessibility's frames (top-left origin, in points
// of the desktop). A window's frame is the area Mail draws: on Linux the
// desktop draws the title bar outside the window, so the frame is the area
// inside that decoration. Qt's global coordinates have the same origin:
// `accessibilityFrame` and `applyAccessibilityFrame` are the one place the
// two meet.

#include "SimulatedMail.h"

#include <QMainWindow>

#include <map>
#include <memory>

class QAction;
class QMenu;

namespace scrivla::platform {

class SimulatedMailWindow : public QMainWindow {
    Q_OBJECT

public:
    SimulatedMailWindow(std::shared_ptr<SimulatedMail> mail, SimulatedMail::ElementID window);
    ~SimulatedMailWindow() override;

    SimulatedMail::ElementID element() const { return m_window; }
    // The action standing for Mail's menu item with that title; null when
    // Mail has none.
    QAction* menuAction(const QString& title) const;

    // The model closed the window: the widget goes without closing it again.
    void closedByModel();

    // The window's frame as Accessibility reports it.
    AXRect accessibilityFrame() const;
    void applyAccessibilityFrame(AXRect frame);

protected:
    SimulatedMail& mail() const { return *m_mail; }
    // A change of the model; windows update what they show from it.
    virtual void modelChanged(SimulatedMail::ElementID element, SimulatedMail::Change change);
    // Ctrl+V in an editor goes to Mail's Paste item, not to the editor's own.
    void routePasteThroughMenu(QWidget* editor);

    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void refreshMenus();
    void followState();
    void reportFrame();

    std::shared_ptr<SimulatedMail> m_mail;
    SimulatedMail::ElementID m_window;
    int m_watch = 0;
    bool m_closedByModel = false;
    // Set while the widget follows the model, so it does not echo it back.
    bool m_following = false;
    std::map<SimulatedMail::ElementID, QAction*> m_actions;
};

} // namespace scrivla::platform
