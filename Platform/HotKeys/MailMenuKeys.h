#pragma once
// Mail's menu key equivalents on this desktop: the keys that press them, and
// the equivalents the Mail beside the program binds. Mail's window and the
// shortcut clash check both go through these, so they cannot disagree.

#include <QString>
#include <Qt>

#include <vector>

namespace scrivla::platform {

// The desktop keys that press an equivalent with these "AXMenuItemCmdModifiers"
// bits. Mail's ⌘ is Ctrl here, as every program's menu keys are; its ⌃ takes
// the Super key (Qt's Meta) that Ctrl leaves; ⌥ is Alt and ⇧ Shift.
Qt::KeyboardModifiers mailMenuKeys(int menuItemModifiers);
// The "AXMenuItemCmdModifiers" bits these desktop keys press in Mail's menus.
int mailMenuItemModifiers(Qt::KeyboardModifiers keys);

struct MenuKeyEquivalent {
    // The command character, as "AXMenuItemCmdChar" gives it.
    QString character;
    // "AXMenuItemCmdModifiers" bits.
    int modifiers = 0;
    bool operator==(const MenuKeyEquivalent&) const = default;
};

class MailMenuKeys {
public:
    virtual ~MailMenuKeys() = default;
    // Every key equivalent of Mail's menus, in menu order. Main thread.
    virtual std::vector<MenuKeyEquivalent> menuKeyEquivalents() const = 0;
};

} // namespace scrivla::platform
