/*
 * Chooses between two caller-supplied nouns by count; -1 takes the plural just as 0 does.
 */
#include "CountedText.h"

namespace scrivla {

QString forCount(qint64 count, const QString& one, const QString& many)
{
    return count == 1 ? one : many;
}

QString counted(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + forCount(count, one, many);
}

} // namespace scrivla
