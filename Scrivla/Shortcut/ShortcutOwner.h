#pragma once
// One global shortcut as the shortcut views reach it: the hot-key manager
// that registers it (none once its owner is gone), its current combination
// (none: switched off) and the save of its owner, which registers and stores
// a new one and answers whether it did (the reason of a refusal is the
// manager's error). The coordinator owns the reply shortcut, the capture
// store the capture one.

#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace scrivla {

struct ShortcutOwner {
    QPointer<GlobalShortcutManager> manager;
    std::function<std::optional<KeyboardShortcut>()> current;
    std::function<bool(const std::optional<KeyboardShortcut>&)> save;
};

} // namespace scrivla
