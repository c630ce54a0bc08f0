/*
 * Converts between plain text and Qt's mnemonic label syntax, and marks where a wrapping label
 * must not break. Each function builds a new string and leaves its argument as it was.
 */
#include "LabelText.h"

namespace scrivla {

QString literalLabel(const QString& text)
{
    QString label = text;
    return label.replace(u'&', QStringLiteral("&&"));
}

QString shownLabel(const QString& label)
{
    QString shown;
    shown.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) != u'&') {
            shown.append(label.at(i));
        } else if (i + 1 < label.size() && label.at(i + 1) == u'&') {
            shown.append(u'&');
            // Steps over the second "&" so it isn't read again as the start of another pair:
            // "a&&&b" gives "a&b".
            ++i;
        }
    }
    return shown;
}

QString keepingPathsWhole(const QString& text)
{
    constexpr QChar wordJoiner(0x2060);
    QString kept;
    kept.reserve(text.size() + text.size() / 4);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QStringView word = QStringView(text).mid(start, end - start);
        // A dot inside a word, not one ending a sentence.
        bool dotted = false;
        // Stopping one short of the end keeps "done." an ordinary word, while "a.b" counts as
        // dotted.
        for (qsizetype i = 0; i + 1 < word.size() && !dotted; ++i)
            dotted = word.at(i) == u'.' && word.at(i + 1).isLetterOrNumber();
        const bool path = word.contains(u'/') || dotted;
        for (qsizetype i = 0; i < word.size(); ++i) {
            kept.append(word.at(i));
            const QChar c = word.at(i);
            // The word's last character gets no joiner, so a line can still wrap after "/usr/".
            if (path && i + 1 < word.size() && (c == u'/' || c == u'-' || c == u'.'))
                kept.append(wordJoiner);
        }
        while (end < text.size() && text.at(end).isSpace())
            kept.append(text.at(end++));
        start = end;
    }
    return kept;
}

} // namespace scrivla
