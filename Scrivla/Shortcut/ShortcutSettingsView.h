#pragma once
// The reply-shortcut panel: the reply shortcut as small keycaps (labels in
// the current keyboard layout) or "Shortcut is off", the reply hot key's
// last registration error, and "Customize…", which opens a new shortcut
// editor each time. It redraws whenever the coordinator or the reply hot-key
// manager changes and saves nothing itself. Main thread only.

#include "Scrivla/Shell/MenuBarSources.h"
#include "Scrivla/Shortcut/ShortcutEditor.h"
#include "Scrivla/Shortcut/ShortcutOwner.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class ShortcutKeycaps;

// A stored shortcut as the views show it: its key named in the current
// layout (the stored key as fallback); the stored value stays as it is.
KeyboardShortcut shortcutForDisplay(const ShortcutPlatform& platform, const KeyboardShortcut& stored);

class ShortcutSettingsView final : public QWidget {
    Q_OBJECT

public:
    // `owner` is the coordinator's reply shortcut (`replyShortcutOwner()`)
    // and `other` the capture shortcut, when there is one; `coordinator`
    // tells of its changes, a new shortcut or new key names among them.
    // Both and the services outlive the view.
    ShortcutSettingsView(ShortcutOwner owner, std::optional<ShortcutOwner> other,
                         const MenuBarCoordinator& coordinator, ShortcutEditor::Services services,
                         QWidget* parent = nullptr);

    QAbstractButton* customizeButton() const { return m_customize; }
    // The small keycaps, while the shortcut is on.
    ShortcutKeycaps* keycaps() const { return m_keycaps; }
    // "Shortcut is off", when shown.
    QLabel* offLabel() const { return m_off; }
    // The error line's text, when shown.
    std::optional<QString> shownError() const;
    // The editor of the pending request, while it is open.
    ShortcutEditor* editor() const { return m_editor; }

private:
    void refresh();
    void customize();

    ShortcutOwner m_owner;
    std::optional<ShortcutOwner> m_other;
    ShortcutEditor::Services m_services;
    QVBoxLayout* m_shortcutRow;
    QAbstractButton* m_customize;
    ShortcutKeycaps* m_keycaps = nullptr;
    QLabel* m_off = nullptr;
    QWidget* m_errorLine;
    QLabel* m_errorText;
    QPointer<ShortcutEditor> m_editor;
};

} // namespace scrivla
