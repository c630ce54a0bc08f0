/*
 * Converts between menu item modifier bits and desktop keys, each function undoing the other for
 * the four modifiers and dropping anything else.
 */
#include "MailMenuKeys.h"

#include "Platform/Accessibility/AXValue.h"

namespace scrivla::platform {

Qt::KeyboardModifiers mailMenuKeys(int menuItemModifiers)
{
    Qt::KeyboardModifiers keys;
    // The command bit is inverted, since it marks absence: bits of 0 mean Ctrl alone, and no keys
    // at all give `menuItemModifierNoCommand`.
    if (!(menuItemModifiers & menuItemModifierNoCommand))
        keys |= Qt::ControlModifier;
    if (menuItemModifiers & menuItemModifierControl)
        keys |= Qt::MetaModifier;
    if (menuItemModifiers & menuItemModifierOption)
        keys |= Qt::AltModifier;
    if (menuItemModifiers & menuItemModifierShift)
        keys |= Qt::ShiftModifier;
    return keys;
}

int mailMenuItemModifiers(Qt::KeyboardModifiers keys)
{
    int bits = 0;
    if (!(keys & Qt::ControlModifier))
        bits |= menuItemModifierNoCommand;
    if (keys & Qt::MetaModifier)
        bits |= menuItemModifierControl;
    if (keys & Qt::AltModifier)
        bits |= menuItemModifierOption;
    if (keys & Qt::ShiftModifier)
        bits |= menuItemModifierShift;
    return bits;
}

} // namespace scrivla::platform
