#pragma once
// The card of one global shortcut on the preferences' shortcut page: icon
// tile, title with its information button, explanation and status, then the
// shortcut as large keycaps (a button that edits it), the primary button and
// an "Options" menu. The controls sit in one row when it fits, else stacked.
// The card keeps no state: its caller builds it again from the owner's
// current values. Main thread only.

#include "Scrivla/Shortcut/ShortcutOwner.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QAbstractButton>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QMenu;
class QSpacerItem;
class QToolButton;

namespace scrivla {

class ShortcutKeycaps;
class VelmButton;

class ShortcutPreferenceCard final : public VelmGlassCard {
    Q_OBJECT

public:
    // One entry of the "Options" menu.
    struct Action {
        QString title;
        std::function<void()> run;
        bool enabled = true;
    };

    struct Configuration {
        QString title;
        QString subtitle;
        // A symbol name.
        QString icon;
        std::optional<KeyboardShortcut> shortcut;
        QString information;
        // What the keycap button and the primary button run.
        std::function<void()> edit;
        std::vector<Action> actions;
    };

    // The reply shortcut's card over its owner's current values (the
    // coordinator's `replyShortcutOwner()`); nothing runs once the owner is
    // gone. `openEditor` opens the shortcut editor on its starting shortcut.
    static Configuration reply(ShortcutOwner owner,
                               std::function<void(const std::optional<KeyboardShortcut>&)> openEditor);

    // `platform` names the keys in the current layout.
    ShortcutPreferenceCard(Configuration configuration, const ShortcutPlatform& platform, QWidget* parent = nullptr);

    const Configuration& configuration() const { return m_configuration; }
    QAbstractButton* keycapButton() const { return m_keycapButton; }
    // The large keycaps, while there is a shortcut.
    ShortcutKeycaps* keycaps() const { return m_keycaps; }
    // "Not assigned", while there is none.
    QWidget* notAssigned() const { return m_notAssigned; }
    VelmButton* primaryButton() const { return m_primary; }
    QToolButton* optionsButton() const { return m_options; }
    QMenu* optionsMenu() const { return m_menu; }
    QString statusText() const;
    QColor statusColor() const { return m_statusColor; }
    // The controls stand one above the other.
    bool stacked() const { return m_stacked; }

    // As narrow as the stacked controls allow: the card chooses its
    // arrangement from the width it is given.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrangeControls();

    Configuration m_configuration;
    QAbstractButton* m_keycapButton;
    ShortcutKeycaps* m_keycaps = nullptr;
    QWidget* m_notAssigned = nullptr;
    VelmButton* m_primary;
    QToolButton* m_options;
    QMenu* m_menu;
    QLabel* m_status;
    QColor m_statusColor;
    QBoxLayout* m_controls;
    QSpacerItem* m_flexibleSpace;
    QWidget* m_actions;
    bool m_stacked = false;
};

} // namespace scrivla
