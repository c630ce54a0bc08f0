#pragma once
// The labelled set of NameRecall.txt, made into texts: each name of a
// language's lists at every place a name stands, and ordinary words of the
// language's dictionary at the places where a capital makes no name. What a
// tagger finds and replaces is counted per class.

#include "Platform/Language/HunspellDictionary.h"
#include "Platform/Language/HunspellNameTagger.h"

#include "tests/platform/Language/LabelledText.h"

#include <QFile>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace scrivla::test {

// One language's part of the set.
struct RecallSection {
    // A text made for each name ("$", marked where it stands) or each
    // ordinary word ("%": a word its dictionary has in lower case, written
    // with a capital; "&": one it has with a capital that no name list has).
    struct Template {
        QString kind;
        QString text;
    };

    QString language;
    std::vector<Template> positions;
    std::vector<Template> kept;
    QStringList surnames;
    QStringList givenNames;
    std::vector<LabelledText> mails;

    QStringList names() const { return surnames + givenNames; }
};

inline LabelledText labelled(const QString& id, const QString& line)
{
    using namespace Qt::StringLiterals;
    LabelledText text{.id = id, .text = {}, .labels = {}};
    text.append(QString(line).replace(u"\\n"_s, u"\n"_s));
    return text;
}

inline std::vector<RecallSection> recallSections()
{
    using namespace Qt::StringLiterals;
    QFile file(u":/NameRecall.txt"_s);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<RecallSection> sections;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u"@ "_s)) {
            sections.push_back({.language = line.mid(2).trimmed(), .positions = {}, .kept = {}, .surnames = {},
                                .givenNames = {}, .mails = {}});
            continue;
        }
        const qsizetype colon = line.indexOf(u": "_s);
        if (line.startsWith(u'#') || sections.empty() || colon < 0)
            continue;
        RecallSection& section = sections.back();
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 2);
        if (key == u"running" || key == u"greeted")
            section.positions.push_back({key, value});
        else if (key.startsWith(u"at "_s))
            section.positions.push_back({key.mid(3), value});
        else if (key.startsWith(u"keeps "_s))
            section.kept.push_back({key.mid(6), value});
        else if (key == u"surnames")
            section.surnames << value.split(u' ', Qt::SkipEmptyParts);
        else if (key == u"given")
            section.givenNames << value.split(u' ', Qt::SkipEmptyParts);
        else if (key == u"mail")
            section.mails.push_back(labelled(u"mail %1"_s.arg(section.mails.size() + 1), value));
        else
            ADD_FAILURE() << "unknown line: " << line.toStdString();
    }
    return sections;
}

// The words of a dictionary's word list, in its order, of three letters or
// more: those it has in lower case, written with a capital, and those it
// has with one; of every `stride`th line. Only words the dictionary takes
// on their own as the line's entry: a line may hold a form that only begins
// or ends compounds ("Ausführungs") or needs an affix, which alone is at
// most another entry written with a capital ("Immun" of "immun").
struct DictionaryWords {
    QStringList lowerCase;
    QStringList capitalised;
};

// The dictionary takes `entry` alone, as a form of itself.
inline bool standsAlone(const platform::HunspellDictionary& dictionary, const std::string& entry)
{
    if (!dictionary.knows(entry))
        return false;
    const std::string stem = "st:" + entry;
    return std::ranges::any_of(dictionary.analyses(entry), [&](const std::string& analysis) {
        const std::size_t at = analysis.find(stem);
        const std::size_t end = at + stem.size();
        return at != std::string::npos && (at == 0 || analysis[at - 1] == ' ')
            && (end == analysis.size() || analysis[end] == ' ' || analysis[end] == '\t');
    });
}

inline DictionaryWords dictionaryWords(const QString& language, qsizetype stride = 1)
{
    using namespace Qt::StringLiterals;
    static const QMap<QString, QString> files{{u"en"_s, u"en_US"_s}, {u"de"_s, u"de_DE"_s}, {u"fr"_s, u"fr_FR"_s},
                                              {u"es"_s, u"es_ES"_s}, {u"it"_s, u"it_IT"_s}, {u"cs"_s, u"cs_CZ"_s}};
    const QString stem = platform::HunspellNameTaggers::standardFolder() + u'/' + files.value(language);
    QFile file(stem + u".dic"_s);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << language.toStdString();
    const platform::HunspellDictionary dictionary(QFile::encodeName(stem + u".aff"_s),
                                                  QFile::encodeName(stem + u".dic"_s));
    DictionaryWords words;
    QSet<QString> seen;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype at = 1; at < lines.size(); at += stride) {
        const QByteArray& line = lines[at];
        qsizetype end = 0;
        while (end < line.size() && line[end] != '/' && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        QString word = QString::fromUtf8(line.first(end)).normalized(QString::NormalizationForm_C);
        if (word.size() < 3 || !std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); })
            || word.mid(1) != word.mid(1).toLower())
            continue;
        const bool lowerCase = word.front().isLower();
        const std::string entry = word.toStdString();
        word[0] = word[0].toUpper();
        if (seen.contains(word) || !standsAlone(dictionary, entry))
            continue;
        seen.insert(word);
        (lowerCase ? words.lowerCase : words.capitalised) << word;
    }
    return words;
}

// The words of `words` that `skip` says no to left out.
template<class Skip>
QStringList without(const QStringList& words, Skip skip)
{
    QStringList kept;
    for (const QString& word : words)
        if (!skip(word))
            kept << word;
    return kept;
}

// Every so many of `words`, in their order: at most `most`.
inline QStringList sample(const QStringList& words, qsizetype most)
{
    const qsizetype stride = words.size() / most + 1;
    QStringList result;
    for (qsizetype at = 0; at < words.size(); at += stride)
        result << words[at];
    return result;
}

// A list of persons' names has the word: a given name or a surname the
// dictionaries mark, one of German's names, a capitalised entry of the
// dictionary of `language`, the mail's, or a name of that language's list.
inline bool personMarked(const platform::detail::NameEntryList& entries, const QString& word,
                         const QString& language)
{
    const platform::detail::NameEntryList::Marks marks = entries.marksOf(word);
    return marks.germanName || marks.givenName || marks.surname || marks.czechSurname
        || marks.entryLanguages.contains(language) || marks.listedGivenName.contains(language)
        || marks.listedSurname.contains(language);
}

// What a tagger found and replaced in one class of texts.
struct ClassCounts {
    TaggedCounts counts;
    int texts = 0;
};

// Counts of one language, by class.
using Measured = QMap<QString, ClassCounts>;

// Tags the texts made of `section`'s templates: for each name of `names`
// at every place, and each ordinary word of `ordinary` ("%") and `nouns`
// ("&") at every place for them. Prints what was missed or replaced when
// `report`.
inline Measured measureSection(const platform::NameTagger& tagger, const RecallSection& section,
                               const QStringList& names, const QStringList& ordinary, const QStringList& nouns,
                               bool report)
{
    using namespace Qt::StringLiterals;
    Measured measured;
    const std::string language = section.language.toStdString();
    for (const RecallSection::Template& position : section.positions) {
        ClassCounts& counts = measured[position.kind];
        for (const QString& name : names) {
            counts.counts += countTagged(tagger, labelled(name, QString(position.text).replace(u'$', name)),
                                         language + " " + position.kind.toStdString(), report);
            ++counts.texts;
        }
    }
    for (const RecallSection::Template& kept : section.kept) {
        ClassCounts& counts = measured[u"keeps "_s + kept.kind];
        const bool ofNouns = kept.text.contains(u'&');
        const bool ofWords = ofNouns || kept.text.contains(u'%');
        for (const QString& word : ofWords ? (ofNouns ? nouns : ordinary) : QStringList{kept.text}) {
            const QString text = QString(kept.text).replace(ofNouns ? u'&' : u'%', word);
            counts.counts
                += countTagged(tagger, labelled(word, text), language + " " + kept.kind.toStdString(), report);
            ++counts.texts;
        }
    }
    return measured;
}

inline void printMeasured(const QString& language, const Measured& measured)
{
    for (auto it = measured.cbegin(); it != measured.cend(); ++it) {
        const TaggedCounts& counts = it->counts;
        std::printf("[ measured ] %s %-22s names %5d/%-5d (%5.1f %%)  words replaced %5d/%-6d (%4.1f %%)\n",
                    language.toStdString().c_str(), it.key().toStdString().c_str(), counts.namesFound(),
                    counts.names(), counts.names() ? 100.0 * counts.namesFound() / counts.names() : 100.0,
                    counts.wordsTagged, counts.words, counts.words ? 100.0 * counts.wordsTagged / counts.words : 0.0);
    }
}

} // namespace scrivla::test
