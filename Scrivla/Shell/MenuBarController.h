#pragma once
// The program's item in the system tray and the popover that opens under it.
// The item's picture is the program icon with a badge for the assistant's
// state or a running, saved or failed screen capture; its tooltip says the
// same in words. The coordinator creates it at start, sets each new state,
// opens the popover when a reply command cannot use a compose window, and
// removes the item when it stops. Main thread only.

#include "Scrivla/Shell/MenuPopover.h"
#include "ScrivlaCore/Compose/AssistantState.h"
#include "ScrivlaCore/Support/AppVersion.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QPropertyAnimation;

namespace scrivla::platform {
class DisplayPreferences;
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

class MenuBarController final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Reduce Motion opens the popover without its fade.
        platform::DisplayPreferences* display = nullptr;
        // "Check for Updates…" in the item's menu, when given.
        QAction* checkForUpdates = nullptr;
        // The short version string the popover's footer shows.
        QString version = appVersionText();
    };

    // What the item shows.
    struct Look {
        enum class Badge { dot, captureRing, captureCheck };
        Badge badge = Badge::dot;
        // The dot's colour (the state's, or orange for a capture error).
        QColor color;
        QString text;
        bool operator==(const Look&) const = default;
    };

    static constexpr QSize pictureSize{36, 22};

    // The coordinator is held weakly; the other sources live at least as
    // long as the controller.
    MenuBarController(MenuPopover::Sources sources, platform::Workspace& workspace, Options options);
    ~MenuBarController() override;

    // Fixed colours of the desktop's status palette.
    static QColor systemGreen();
    static QColor systemOrange();
    static QColor systemRed();
    static QColor systemBlue();
    static QColor secondaryLabel();

    static QString statusText(const AssistantState& state);
    static QColor badgeColor(const AssistantState& state);
    static Look look(const AssistantState& state, bool captureProcessing, const std::optional<QString>& savedCapture,
                     const std::optional<QString>& captureError);
    // The item's picture at `devicePixelRatio`; without `icon` only the badge.
    static QImage draw(const Look& look, const QImage& icon, qreal devicePixelRatio);
    // The popover's top-left: under the tray item, or at the cursor when the
    // tray tells no place; above the item when there is no room below; on
    // the screen in any case.
    static QPoint popoverPosition(const QRect& itemGeometry, const QPoint& cursor, const QRect& screen, const QSize& size);

    // None until the coordinator sets the first one.
    const std::optional<AssistantState>& state() const { return m_state; }
    // Redraws only for a different state (payload included).
    void setState(std::optional<AssistantState> state);

    // Closes an open popover, else opens it.
    void toggle();
    void showPopover();
    void closePopover();
    bool popoverShown() const;
    // Closes the popover and takes the item out of the tray for good.
    void removeItem();
    // The item no longer follows the capture store (at termination).
    void endCaptureSubscription();

    QSystemTrayIcon& item() { return m_item; }
    bool itemVisible() const { return m_item.isVisible(); }
    // The desktop has a tray to show the item in.
    static bool trayShown();
    QMenu* itemMenu() const { return m_menu.get(); }
    QWidget* popoverWindow() const { return m_window.get(); }
    MenuPopover* popover() const { return m_popover; }
    // Fading in right now.
    bool fading() const;

    const Look& currentLook() const { return m_look; }
    const QImage& picture() const { return m_picture; }
    QString toolTip() const { return m_item.toolTip(); }
    // Qt's tray carries no accessible name: kept here for assistive tools.
    const QString& accessibilityLabel() const { return m_accessibilityLabel; }

private:
    void readCapture();
    void redraw();

    QPointer<MenuBarCoordinator> m_coordinator;
    QPointer<MenuCaptureSource> m_capture;
    QMetaObject::Connection m_captureSubscription;
    platform::Workspace& m_workspace;
    platform::DisplayPreferences* m_display;
    QSystemTrayIcon m_item;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QWidget> m_window;
    MenuPopover* m_popover;
    QPropertyAnimation* m_fade;
    std::optional<AssistantState> m_state;
    bool m_captureProcessing = false;
    std::optional<QString> m_savedCapture;
    std::optional<QString> m_captureError;
    QImage m_icon;
    Look m_look;
    QImage m_picture;
    QString m_accessibilityLabel;
    bool m_removed = false;
};

} // namespace scrivla
