#pragma once
// The host's side of a shortcut: the hot-key modifier masks.

#include "ScrivlaCore/Shortcut/ShortcutModifiers.h"

namespace scrivla {

class ShortcutPlatform {
public:
    // command 0x100, shift 0x200, option 0x800, control 0x1000, ORed.
    static quint32 carbonModifiers(ShortcutModifiers modifiers);
};

} // namespace scrivla
