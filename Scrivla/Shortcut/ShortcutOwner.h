#pragma once
// One global shortcut as the shortcut views reach it: the hot-key manager
// that registers it, its current combination (none: switched off) and the
// save of its owner, which registers and stores a new one and answers
// whether it did (the reason of a refusal is the manager's error). The
// coordinator owns the reply shortcut, the capture store the capture one.

#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"

#include <functional>
#include <optional>

namespace scrivla {

class GlobalShortcutManager;

struct ShortcutOwner {
    GlobalShortcutManager* manager = nullptr;
    std::function<std::optional<KeyboardShortcut>()> current;
    std::function<bool(const std::optional<KeyboardShortcut>&)> save;
};

} // namespace scrivla
