#pragma once
// Letter and word rules the on-device prompt and quality rules share. A
// "letter" is a grapheme cluster whose first code point is alphabetic (ICU),
// so umlauts, decomposed accents and other scripts count.

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace scrivla::LocalTextRules {

struct Cluster {
    qsizetype start = 0;
    qsizetype length = 0;
    bool lowerCase = false;
    bool upperCase = false;
};

// The first letter of the text, if any.
std::optional<Cluster> firstLetter(const QString& text);

// The lower-case runs of letters with at least `minimumLength` grapheme
// clusters, in text order, repeats kept; every other character splits.
QStringList letterRuns(const QString& text, qsizetype minimumLength);
// The distinct lower-case runs of letters with at least `minimumLength`
// grapheme clusters; every other character splits.
QSet<QString> letterWords(const QString& text, qsizetype minimumLength);

// The text without any of `characters` at either end.
QString stripped(const QString& text, const QString& characters);

// A name as people write it: an upper-case letter first, then only
// letters, hyphens and apostrophes.
bool isCapitalizedName(const QString& word);
// Whether the text starts with an upper-case letter.
bool startsUpperCase(const QString& text);

} // namespace scrivla::LocalTextRules
