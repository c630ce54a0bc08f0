#pragma once
// Which Apple Mail menu commands a global shortcut would shadow: the commands
// of Mail's standard menus and the menu titles the user gave custom key
// equivalents. Both compare key names, not key codes, so the caller passes
// the name the current keyboard layout gives the key. Pure functions.

#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QString>
#include <QStringList>

#include <map>

namespace scrivla::MailShortcutConflicts {

// The matching standard command, then "Open favorite mailbox N" for
// Command + 1…9.
QStringList knownActions(const KeyboardShortcut& shortcut);

// The menu titles whose key equivalent (macOS notation: leading "@" command,
// "~" option, "^" control, "$" shift, then the key) means the same
// combination, sorted ascending.
QStringList customActions(const KeyboardShortcut& shortcut, const std::map<QString, QString>& equivalents);

bool matchEquivalent(const KeyboardShortcut& shortcut, const QString& equivalent);

// The platform's special key characters (arrows, Return, Tab, Space, Delete,
// Escape, U+F704… function keys) by name; other text upper-cased.
QString comparableKeyName(const QString& text);

} // namespace scrivla::MailShortcutConflicts
