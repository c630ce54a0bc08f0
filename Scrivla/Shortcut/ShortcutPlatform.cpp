#include "ShortcutPlatform.h"

#include "Platform/HotKeys/HotKeys.h"

namespace scrivla {

quint32 ShortcutPlatform::carbonModifiers(ShortcutModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers.contains(ShortcutModifiers::command()))
        mask |= platform::cmdKey;
    if (modifiers.contains(ShortcutModifiers::shift()))
        mask |= platform::shiftKey;
    if (modifiers.contains(ShortcutModifiers::option()))
        mask |= platform::optionKey;
    if (modifiers.contains(ShortcutModifiers::control()))
        mask |= platform::controlKey;
    return mask;
}

} // namespace scrivla
