#include "NativePasteVerification.h"

#include "ScrivlaCore/Support/Text.h"

#include <QStringList>

#include <algorithm>

namespace scrivla {

namespace NativePasteVerification {

namespace {

// The non-empty lines of `text` in composed form. Composition never reaches
// across a line break, so the whole text is composed once.
QStringList visibleLines(const QString& text)
{
    const QString composed = text::nfc(text);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= composed.size(); ++i) {
        if (i < composed.size() && !text::isNewline(composed[i].unicode()))
            continue;
        if (i > start)
            lines.append(composed.mid(start, i - start));
        start = i + 1;
    }
    return lines;
}

// Counts the split points k in [first, last] at which `pattern` occurs in
// `lines` (Knuth–Morris–Pratt, so the work is linear in the line counts);
// stops counting at two.
int occurrencesBetween(const QStringList& lines, const QStringList& pattern, qsizetype first, qsizetype last)
{
    const qsizetype m = pattern.size();
    std::vector<qsizetype> border(static_cast<std::size_t>(m), 0);
    for (qsizetype i = 1, k = 0; i < m; ++i) {
        while (k > 0 && pattern[i] != pattern[k])
            k = border[static_cast<std::size_t>(k - 1)];
        if (pattern[i] == pattern[k])
            ++k;
        border[static_cast<std::size_t>(i)] = k;
    }
    int found = 0;
    const qsizetype end = std::min(lines.size(), last + m);
    for (qsizetype i = std::max<qsizetype>(first, 0), k = 0; i < end; ++i) {
        while (k > 0 && lines[i] != pattern[k])
            k = border[static_cast<std::size_t>(k - 1)];
        if (lines[i] == pattern[k])
            ++k;
        if (k == m) {
            if (++found == 2)
                return found;
            k = border[static_cast<std::size_t>(k - 1)];
        }
    }
    return found;
}

} // namespace

bool visibleInsertionMatches(const QString& before, const QString& after, const QString& inserted)
{
    const QStringList b = visibleLines(before);
    const QStringList a = visibleLines(after);
    const QStringList i = visibleLines(inserted);
    if (i.isEmpty() || a.size() != b.size() + i.size())
        return false;
    // A split point k needs the first k lines of A to be those of B and the
    // last |B| - k lines of A to be B's from k on; the inserted lines then
    // have to fill the gap between the two.
    qsizetype prefix = 0;
    while (prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < b.size() && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const qsizetype first = b.size() - suffix;
    if (first > prefix)
        return false;
    return occurrencesBetween(a, i, first, prefix) == 1;
}

bool visiblePrefixMatches(const QString& before, const QString& after, const QString& inserted)
{
    const QStringList i = visibleLines(inserted);
    return !i.isEmpty() && visibleLines(after) == i + visibleLines(before);
}

} // namespace NativePasteVerification

} // namespace scrivla
