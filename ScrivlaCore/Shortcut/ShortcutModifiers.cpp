#include "ShortcutModifiers.h"

namespace scrivla {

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
