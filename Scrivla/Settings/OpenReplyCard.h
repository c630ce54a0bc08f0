#pragma once
// The overview's quick start: "Open a reply" with the "Customize shortcut"
// link, the reply shortcut as keycaps (or "Shortcut is off") and "Open
// reply". Both reply buttons open the reply assistant through the
// coordinator and are disabled only while the assistant is paused. The
// keycaps name the key as the current keyboard layout does; the stored
// shortcut is never changed. Redrawn on every change of the coordinator.
// Main thread only.

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace scrivla {

class SettingsCoordinator;
class UserDefaults;
class VelmButton;

class OpenReplyCard final : public QWidget {
    Q_OBJECT

public:
    OpenReplyCard(SettingsCoordinator& coordinator, UserDefaults& defaults, QWidget* parent = nullptr);

    QAbstractButton* customizeButton() const { return m_customize; }
    QAbstractButton* shortcutButton() const { return m_shortcut; }
    VelmButton* openButton() const { return m_open; }
    // The keycaps' labels, or "Shortcut is off".
    QStringList shortcutLabels() const;

    void refresh();

private:
    SettingsCoordinator& m_coordinator;
    UserDefaults& m_defaults;
    QAbstractButton* m_customize;
    QAbstractButton* m_shortcut;
    VelmButton* m_open;
};

} // namespace scrivla
