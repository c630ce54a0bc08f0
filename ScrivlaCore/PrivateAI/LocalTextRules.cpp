/*
 * Walks text by grapheme cluster and judges each cluster by its first code point, which is how
 * letters, word runs and names are told apart. One visitor does the walking and stops once its
 * callback returns false; the first-letter search, the run splitter and the name check are
 * callbacks on it. Positions and lengths count UTF-16 units, so they fit QString::mid, while
 * minimum lengths count clusters. No state is kept between calls.
 */
#include "LocalTextRules.h"

#include "ScrivlaCore/Support/Text.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <functional>

namespace scrivla::LocalTextRules {

namespace {

// Visits the clusters in order until `visit` returns false.
void forEachCluster(const QString& text, const std::function<bool(const Cluster&, char32_t first)>& visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 past the last boundary, which also ends the loop at once for an empty
    // text.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const char32_t first = QStringView(text).mid(start, end - start).toUcs4().value(0);
        const Cluster cluster{start, end - start, bool(u_isULowercase(UChar32(first))),
                              bool(u_isUUppercase(UChar32(first)))};
        if (!visit(cluster, first))
            return;
        start = end;
    }
}

bool isLetter(char32_t codePoint)
{
    return u_isalpha(UChar32(codePoint));
}

} // namespace

std::optional<Cluster> firstLetter(const QString& text)
{
    std::optional<Cluster> found;
    forEachCluster(text, [&](const Cluster& cluster, char32_t first) {
        if (!isLetter(first))
            return true;
        found = cluster;
        return false;
    });
    return found;
}

QString stripped(const QString& text, const QString& characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Trims unit by unit; a text made up wholly of `characters` leaves start equal to end and
    // gives an empty string.
    while (start < end && characters.contains(text[start]))
        ++start;
    while (end > start && characters.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QStringList letterRuns(const QString& text, qsizetype minimumLength)
{
    // Lowered before splitting, so cluster positions refer to `lowered` and must not be applied to
    // `text`.
    const QString lowered = text::lowercased(text);
    QStringList runs;
    QString run;
    qsizetype clusters = 0;
    const auto finish = [&] {
        // Expects a minimum of at least 1. With 3, "Am 12. Mai" gives just "mai", because "am" has
        // two clusters.
        if (clusters >= minimumLength)
            runs.append(run);
        run.clear();
        clusters = 0;
    };
    forEachCluster(lowered, [&](const Cluster& cluster, char32_t first) {
        if (isLetter(first)) {
            run += lowered.mid(cluster.start, cluster.length);
            ++clusters;
        } else {
            finish();
        }
        return true;
    });
    // A run that reaches the end of the text has no separator after it and would be lost without
    // this call.
    finish();
    return runs;
}

QSet<QString> letterWords(const QString& text, qsizetype minimumLength)
{
    const QStringList runs = letterRuns(text, minimumLength);
    return QSet<QString>(runs.cbegin(), runs.cend());
}

bool isCapitalizedName(const QString& word)
{
    if (word.isEmpty() || !startsUpperCase(word))
        return false;
    bool allowed = true;
    forEachCluster(word, [&](const Cluster&, char32_t first) {
        // "Anne-Marie" and "O'Neil" pass; "R2" stops the walk at the digit.
        allowed = isLetter(first) || first == U'-' || first == U'\'';
        return allowed;
    });
    return allowed;
}

bool startsUpperCase(const QString& text)
{
    // Two UTF-16 units are enough for one code point, even one stored as a surrogate pair.
    const char32_t first = QStringView(text).left(2).toUcs4().value(0);
    return !text.isEmpty() && isLetter(first) && u_isUUppercase(UChar32(first));
}

} // namespace scrivla::LocalTextRules
