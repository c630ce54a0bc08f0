#include "ShortcutModifiers.h"

namespace scrivla {

ShortcutModifiers ShortcutModifiers::ofKeys(Qt::KeyboardModifiers keys)
{
    ShortcutModifiers result;
    if (keys & Qt::ControlModifier)
        result.insert(control());
    if (keys & Qt::AltModifier)
        result.insert(option());
    if (keys & Qt::ShiftModifier)
        result.insert(shift());
    if (keys & Qt::MetaModifier)
        result.insert(command());
    return result;
}

QStringList ShortcutModifiers::symbols() const
{
    QStringList result;
    if (contains(control()))
        result.append(QStringLiteral("Ctrl"));
    if (contains(option()))
        result.append(QStringLiteral("Alt"));
    if (contains(shift()))
        result.append(QStringLiteral("Shift"));
    if (contains(command()))
        result.append(QStringLiteral("Super"));
    return result;
}

} // namespace scrivla
