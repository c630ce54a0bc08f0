#include "ShortcutModifiers.h"

namespace scrivla {

QStringList ShortcutModifiers::symbols() const
{
    QStringList result;
    if (contains(control()))
        result.append(QStringLiteral("\u2303"));
    if (contains(option()))
        result.append(QStringLiteral("\u2325"));
    if (contains(shift()))
        result.append(QStringLiteral("\u21E7"));
    if (contains(command()))
        result.append(QStringLiteral("\u2318"));
    return result;
}

} // namespace scrivla
