/*
 * Makes, recognises and removes the numbered names of side copies; the removal relies on the
 * recogniser accepting just the spellings that the naming function produces.
 */
#include "SideCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace scrivla::SideCopies {

QString freeName(const QString& name, const QString& suffix, const std::function<bool(const QString&)>& taken)
{
    const QString first = name + suffix;
    if (!taken(first))
        return first;
    // The bare name counts as the first, so with "a.bak" and "a.bak.2" taken the result is
    // "a.bak.3". The loop ends only once `taken` says no.
    for (qint64 number = 2;; ++number) {
        const QString candidate = first + u'.' + QString::number(number);
        if (!taken(candidate))
            return candidate;
    }
}

bool isName(const QString& candidate, const QString& name, const QString& suffix)
{
    const QString first = name + suffix;
    if (candidate == first)
        return true;
    if (!candidate.startsWith(first + u'.'))
        return false;
    const QStringView number = QStringView(candidate).sliced(first.size() + 1);
    bool ok = false;
    // No digits, or a number beyond qint64, clears `ok`.
    const qint64 value = number.toLongLong(&ok);
    // Only the spellings `freeName` makes: no sign, no leading zero.
    return ok && value >= 2 && number == QString::number(value);
}

bool removeFiles(const QString& path, const QString& suffix)
{
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    bool removed = true;
    // Hidden is needed for the copies of a dot file, which start with a dot too.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : names) {
        if (isName(entry, file.fileName(), suffix) && !QFile::remove(folder.filePath(entry)))
            removed = false;
    }
    return removed;
}

} // namespace scrivla::SideCopies
