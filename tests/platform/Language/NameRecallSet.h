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
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scrivla::test {

// One language's part of the set.
struct RecallSection {
    // A text made for each name or each ordinary word of a class (the marks
    // are told in NameRecall.txt). Those of NameRecallHeldOut.txt are held
    // out: counted on their own and never printed word by word.
    struct Template {
        QString kind;
        QString text;
        bool heldOut = false;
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

// Reads one file of the set into `sections`; a section of a language read
// before goes on.
inline void readRecallFile(const QString& path, bool heldOut, std::vector<RecallSection>& sections)
{
    using namespace Qt::StringLiterals;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    RecallSection* section = nullptr;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u"@ "_s)) {
            const QString language = line.mid(2).trimmed();
            const auto known = std::ranges::find(sections, language, &RecallSection::language);
            section = known != sections.end()
                ? &*known
                : &sections.emplace_back(RecallSection{.language = language, .positions = {}, .kept = {},
                                                       .surnames = {}, .givenNames = {}, .mails = {}});
            continue;
        }
        const qsizetype colon = line.indexOf(u": "_s);
        if (line.startsWith(u'#') || !section || colon < 0)
            continue;
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 2);
        if (key == u"running" || key == u"greeted")
            section->positions.push_back({key, value, heldOut});
        else if (key.startsWith(u"at "_s))
            section->positions.push_back({key.mid(3), value, heldOut});
        else if (key.startsWith(u"keeps "_s))
            section->kept.push_back({key.mid(6), value, heldOut});
        else if (key == u"surnames" && !heldOut)
            section->surnames << value.split(u' ', Qt::SkipEmptyParts);
        else if (key == u"given" && !heldOut)
            section->givenNames << value.split(u' ', Qt::SkipEmptyParts);
        else if (key == u"mail" && !heldOut)
            section->mails.push_back(labelled(u"mail %1"_s.arg(section->mails.size() + 1), value));
        else
            ADD_FAILURE() << path.toStdString() << ": unknown line: " << line.toStdString();
    }
}

inline std::vector<RecallSection> recallSections()
{
    using namespace Qt::StringLiterals;
    std::vector<RecallSection> sections;
    readRecallFile(u":/NameRecall.txt"_s, false, sections);
    readRecallFile(u":/NameRecallHeldOut.txt"_s, true, sections);
    return sections;
}

// The path of a language's dictionary files without their extension.
inline QString dictionaryStem(const QString& language)
{
    using namespace Qt::StringLiterals;
    static const QMap<QString, QString> files{{u"en"_s, u"en_US"_s}, {u"de"_s, u"de_DE"_s}, {u"fr"_s, u"fr_FR"_s},
                                              {u"es"_s, u"es_ES"_s}, {u"it"_s, u"it_IT"_s}, {u"cs"_s, u"cs_CZ"_s}};
    return platform::HunspellNameTaggers::standardFolder() + u'/' + files.value(language);
}

// A language's dictionary with every entry, as its files give it.
inline std::unique_ptr<platform::HunspellDictionary> openDictionary(const QString& language)
{
    using namespace Qt::StringLiterals;
    const QString stem = dictionaryStem(language);
    return std::make_unique<platform::HunspellDictionary>(QFile::encodeName(stem + u".aff"_s),
                                                          QFile::encodeName(stem + u".dic"_s));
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

inline DictionaryWords dictionaryWords(const platform::HunspellDictionary& dictionary, const QString& language,
                                       qsizetype stride = 1)
{
    using namespace Qt::StringLiterals;
    QFile file(dictionaryStem(language) + u".dic"_s);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << language.toStdString();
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

// A German noun that counts as a name: German has it as a name, or German's
// list of persons' names has it ("Koch", "Winter").
inline bool germanNameMarked(const platform::detail::NameEntryList& entries, const QString& word)
{
    const platform::detail::NameEntryList::Marks marks = entries.marksOf(word);
    return marks.germanName || marks.listedGivenName.contains(u"de") || marks.listedSurname.contains(u"de");
}

// French has the word (in lower case) only as a feminine one.
inline bool frenchFeminineOnly(const platform::HunspellDictionary& dictionary, const QString& word)
{
    bool feminine = false;
    bool other = false;
    for (const std::string& analysis : dictionary.analyses(word.toLower().toStdString())) {
        feminine = feminine || analysis.find(" is:fem") != std::string::npos;
        other = other || analysis.find(" is:mas") != std::string::npos || analysis.find(" is:epi") != std::string::npos;
    }
    return feminine && !other;
}

// French writes the word bare before a verb: an adverb ("Demain, …",
// "Ensuite vérifiez") or an infinitive ("Vérifier prend du temps").
inline bool frenchBareOpener(const platform::HunspellDictionary& dictionary, const QString& word)
{
    return std::ranges::any_of(dictionary.analyses(word.toLower().toStdString()), [](const std::string& analysis) {
        return analysis.find(" po:adv") != std::string::npos || analysis.find(" po:infi") != std::string::npos;
    });
}

// Italian has the word only as a feminine one: a noun or adjective in "-a"
// whose plural the dictionary has in "-e" ("-he" after "c" and "g", "-ce"
// and "-ge" of "-cia" and "-gia") and none in "-i" ("scuola", "barca",
// never "problema", "monarca").
inline bool italianFeminineOnly(const platform::HunspellDictionary& dictionary, const QString& word)
{
    using namespace Qt::StringLiterals;
    const QString lower = word.toLower();
    if (!lower.endsWith(u'a') || lower.size() < 4)
        return false;
    const QString stem = lower.chopped(1);
    const bool velar = stem.endsWith(u'c') || stem.endsWith(u'g');
    const auto knows = [&](const QString& form) { return dictionary.knows(form.toStdString()); };
    const bool feminine = knows(stem + (velar ? u"he"_s : u"e"_s))
        || ((lower.endsWith(u"cia"_s) || lower.endsWith(u"gia"_s)) && knows(lower.chopped(2) + u'e'));
    return feminine && !knows(stem + u'i') && !(velar && knows(stem + u"hi"_s));
}

// The ending of a Spanish or an Italian infinitive whose gerund the
// dictionary has ("verificare", "verificando"), as a verb's has and an
// adjective's or a noun's in the same ending does not ("familiare",
// "familiar"); none for any other word.
inline QString infinitiveEnding(const platform::HunspellDictionary& dictionary, const QString& language,
                                const QString& lower)
{
    using namespace Qt::StringLiterals;
    using Endings = std::array<std::pair<QString, QString>, 3>;
    const Endings spanish{{{u"ar"_s, u"ando"_s}, {u"er"_s, u"iendo"_s}, {u"ir"_s, u"iendo"_s}}};
    const Endings italian{{{u"are"_s, u"ando"_s}, {u"ere"_s, u"endo"_s}, {u"ire"_s, u"endo"_s}}};
    for (const auto& [infinitive, gerund] : language == u"es" ? spanish : italian)
        if (lower.endsWith(infinitive) && lower.size() - infinitive.size() >= 2
            && dictionary.knows((lower.chopped(infinitive.size()) + gerund).toStdString()))
            return infinitive;
    return {};
}

// Italian writes the word bare before a verb: an infinitive, whose gerund
// the dictionary has ("Verificare è …"), or an adverb in "-mente" of an
// adjective it has ("Finalmente").
inline bool italianBareOpener(const platform::HunspellDictionary& dictionary, const QString& word)
{
    using namespace Qt::StringLiterals;
    const QString lower = word.toLower();
    if (!infinitiveEnding(dictionary, u"it"_s, lower).isEmpty())
        return true;
    const QString adjective = lower.endsWith(u"mente"_s) ? lower.chopped(5) : QString();
    return adjective.size() >= 3
        && (dictionary.knows(adjective.toStdString()) || dictionary.knows((adjective + u'e').toStdString()));
}

// German declines the word as an adjective: the dictionary has it with
// each of the endings an adjective takes ("gründlich", "geprüft"; never an
// infinitive, "prüfen").
inline bool germanAdjective(const platform::HunspellDictionary& dictionary, const QString& word)
{
    using namespace Qt::StringLiterals;
    const QString lower = word.toLower();
    return std::ranges::all_of(QStringList{u"e"_s, u"en"_s, u"em"_s, u"er"_s, u"es"_s}, [&](const QString& ending) {
        return dictionary.knows((lower + ending).toStdString());
    });
}

// The ordinary words a "keeps" text is made for, by the mark that stands
// for them in it.
using WordClasses = QMap<QChar, QStringList>;

// The first of `forms` (lower case) that the dictionary knows, with a
// capital; none when it knows none.
inline QString knownForm(const platform::HunspellDictionary& dictionary, const QStringList& forms)
{
    for (const QString& form : forms)
        if (form.size() >= 3 && dictionary.knows(form.toStdString()))
            return form.front().toUpper() + form.mid(1);
    return {};
}

// The classes of ordinary words of a language's dictionary, each made from
// every `stride`th line of its word list and sampled to at most `most`:
//   %  words it has in lower case, that no list of persons' names has;
//   ¤  of those, the ones French and Italian write after a masculine
//      article and an adjective ("le nouveau", "il nuovo"): all but the
//      words they have only as feminine;
//   °  of those, the ones French and Italian write bare before a verb at
//      a sentence's start, where their nouns take their article: their
//      adverbs and their verbs' infinitives ("Demain", "Vérifier",
//      "Finalmente", "Verificare");
//   &  words it has with a capital, that German has as no name and German's
//      list of names does not hold, nor French as a place's or a body's
//      name ("Potsdam", "Cognac"): its nouns;
//   §  the imperatives of its verbs that a list of persons' names has
//      (English, German: "Mark the date", "Frank mir …" never);
//   ^  the third person's present of its verbs (Spanish, Italian: the
//      infinitives whose gerund it has), as a question opens with it;
//   ~  German adjectives with the ending they take after "die", as a Title
//      Case name writes them ("Allgemeine").
inline WordClasses wordClasses(const QString& language, const platform::detail::NameEntryList& entries,
                               qsizetype stride, qsizetype most)
{
    using namespace Qt::StringLiterals;
    const std::unique_ptr<platform::HunspellDictionary> dictionary = openDictionary(language);
    const DictionaryWords words = dictionaryWords(*dictionary, language, stride);
    WordClasses classes;
    classes[u'%'] = sample(without(words.lowerCase, [&](const QString& word) {
        return personMarked(entries, word, language);
    }), most);
    if (language == u"fr" || language == u"it") {
        const bool french = language == u"fr";
        classes[u'¤'] = sample(without(words.lowerCase, [&](const QString& word) {
            return personMarked(entries, word, language)
                || (french ? frenchFeminineOnly(*dictionary, word) : italianFeminineOnly(*dictionary, word));
        }), most);
        classes[u'°'] = sample(without(words.lowerCase, [&](const QString& word) {
            return personMarked(entries, word, language)
                || !(french ? frenchBareOpener(*dictionary, word) : italianBareOpener(*dictionary, word));
        }), most);
    }
    classes[u'&'] = sample(without(words.capitalised, [&](const QString& word) {
        return germanNameMarked(entries, word) || entries.marksOf(word).properNoun;
    }), most);
    QStringList imperatives;
    QStringList thirdPersons;
    QStringList adjectives;
    QSet<QString> seen;
    const auto addThirdPerson = [&](const QString& form) {
        if (!form.isEmpty() && !seen.contains(form)) {
            seen.insert(form);
            thirdPersons << form;
        }
    };
    for (const QString& word : words.lowerCase) {
        const QString lower = word.toLower();
        if (language == u"en") {
            const QString stem = lower.endsWith(u'e') ? lower.chopped(1) : lower;
            if (!knownForm(*dictionary, {stem + u"ing"_s, lower + lower.back() + u"ing"_s}).isEmpty()
                && personMarked(entries, word, language))
                imperatives << word;
        } else if (language == u"de") {
            const QString imperative = lower.endsWith(u"en"_s) ? knownForm(*dictionary, {lower.chopped(2)}) : QString();
            if (!imperative.isEmpty() && personMarked(entries, imperative, language))
                imperatives << imperative;
            if (germanAdjective(*dictionary, word))
                adjectives << word + u'e';
        } else if (language == u"es" || language == u"it") {
            const QString ending = infinitiveEnding(*dictionary, language, lower);
            if (!ending.isEmpty())
                addThirdPerson(knownForm(*dictionary, {lower.chopped(ending.size()) + (ending.front() == u'a' ? u'a' : u'e')}));
        }
    }
    imperatives.removeDuplicates();
    classes[u'§'] = sample(imperatives, most);
    classes[u'^'] = sample(thirdPersons, most);
    classes[u'~'] = sample(adjectives, most);
    return classes;
}

// The names a set is made of: each at every place, with partners of the
// same lists where a text names more than one.
struct RecallNames {
    QStringList all;
    // Those a text with a given name before them is made for ("$g").
    QStringList surnames;
    QStringList givenNames;
};

// What a tagger found and replaced in one class of texts.
struct ClassCounts {
    TaggedCounts counts;
    int texts = 0;

    ClassCounts& operator+=(const ClassCounts& more)
    {
        counts += more.counts;
        texts += more.texts;
        return *this;
    }
};

// The counts of the development texts of a class and of its held-out ones.
struct PlaceCounts {
    ClassCounts development;
    ClassCounts heldOut;

    PlaceCounts& operator+=(const PlaceCounts& more)
    {
        development += more.development;
        heldOut += more.heldOut;
        return *this;
    }
};

// Counts of one language, by class.
using Measured = QMap<QString, PlaceCounts>;

// The text of `frame` for the name at `at` of `names.all` ("$"), or for the
// surname at `at` of `names.surnames` after a given name ("$g $"); "$2" and
// "$3" are the names after it in its list.
inline QString nameText(const QString& frame, const RecallNames& names, qsizetype at)
{
    using namespace Qt::StringLiterals;
    const bool afterGivenName = frame.contains(u"$g"_s);
    const QStringList& list = afterGivenName ? names.surnames : names.all;
    const auto partner = [&](const QStringList& of, qsizetype offset) { return of[(at + offset) % of.size()]; };
    QString text = frame;
    if (afterGivenName)
        text.replace(u"$g"_s, partner(names.givenNames, 0));
    return text.replace(u"$2"_s, partner(list, 1)).replace(u"$3"_s, partner(list, 2)).replace(u'$', list[at]);
}

// Tags the texts made of `section`'s templates: for each name of `names`
// at every place, and each word of a class of `words` at every place for
// that class ("keeps" texts without a class's mark are measured alone).
// Prints what was missed or replaced in the development texts when
// `report`; never what the held-out texts make.
inline Measured measureSection(const platform::NameTagger& tagger, const RecallSection& section,
                               const RecallNames& names, const WordClasses& words, bool report)
{
    using namespace Qt::StringLiterals;
    Measured measured;
    const std::string language = section.language.toStdString();
    const auto count = [&](const RecallSection::Template& frame, const QString& kind, const LabelledText& text) {
        PlaceCounts& place = measured[kind];
        ClassCounts& counts = frame.heldOut ? place.heldOut : place.development;
        counts.counts += countTagged(tagger, text, language + " " + frame.kind.toStdString(), report && !frame.heldOut);
        ++counts.texts;
    };
    // A frame's own words count once, in a class of their own, so that one
    // replaced in every text made of it weighs as one; but in running text
    // and greeted mails, the last round's measure, every text's.
    const auto frameWords = [](LabelledText text, const std::vector<LabelledText::Label>& words) {
        text.counted.clear();
        qsizetype from = 0;
        for (const LabelledText::Label& word : words) {
            text.counted.emplace_back(from, word.start);
            from = word.end;
        }
        text.counted.emplace_back(from, text.text.size());
        text.labels.clear();
        return text;
    };
    for (const RecallSection::Template& position : section.positions) {
        const bool everyText = position.kind == u"running" || position.kind == u"greeted";
        const qsizetype made = (position.text.contains(u"$g"_s) ? names.surnames : names.all).size();
        for (qsizetype at = 0; at < made; ++at) {
            const QString line = nameText(position.text, names, at);
            LabelledText text = labelled(line, line);
            if (!everyText && at == 0)
                count(position, u"frame words"_s, frameWords(text, text.labels));
            if (!everyText)
                text.counted = {{0, 0}};
            count(position, position.kind, text);
        }
    }
    for (const RecallSection::Template& kept : section.kept) {
        const QList<QChar> marks = words.keys();
        const auto mark = std::ranges::find_if(marks, [&](QChar c) { return kept.text.contains(c); });
        const QString kind = u"keeps "_s + kept.kind;
        if (mark == marks.end()) {
            count(kept, kind, labelled(kept.text, kept.text));
            continue;
        }
        // The words of the class count for it; the frame's own words once,
        // as a frame of its own, so that a frame's word replaced in every
        // text does not weigh as a whole class.
        const QString frame = QString(kept.text).replace(u"\\n"_s, u"\n"_s);
        const auto made = [&](const QString& word) {
            // The report names the frame as well as the word.
            LabelledText text{.id = word + u" in "_s + kept.text, .text = {}, .labels = {}};
            const QList<QStringView> pieces = QStringView(frame).split(*mark);
            for (qsizetype at = 0; at < pieces.size(); ++at) {
                if (at > 0) {
                    text.counted.emplace_back(text.text.size(), text.text.size() + word.size());
                    text.text += word;
                }
                text.text += pieces[at];
            }
            return text;
        };
        const QStringList& population = words.value(*mark);
        for (const QString& word : population)
            count(kept, kind, made(word));
        if (!population.isEmpty()) {
            const LabelledText text = made(population.front());
            std::vector<LabelledText::Label> classWords;
            for (const auto& [start, end] : text.counted)
                classWords.push_back({start, end, false});
            count(kept, u"frame words"_s, frameWords(text, classWords));
        }
    }
    return measured;
}

// Per cent of `whole`; none of none is `empty`.
inline double share(int part, int whole, double empty)
{
    return whole ? 100.0 * part / whole : empty;
}

inline void printMeasured(const QString& language, const Measured& measured)
{
    for (auto it = measured.cbegin(); it != measured.cend(); ++it) {
        const TaggedCounts& development = it->development.counts;
        const TaggedCounts& heldOut = it->heldOut.counts;
        std::printf("[ measured ] %s %-24s names %5d/%-5d (%5.1f %%) held out %5d/%-5d (%5.1f %%)  "
                    "words replaced %5d/%-6d (%4.1f %%) held out %5d/%-6d (%4.1f %%)\n",
                    language.toStdString().c_str(), it.key().toStdString().c_str(), development.namesFound(),
                    development.names(), share(development.namesFound(), development.names(), 100.0),
                    heldOut.namesFound(), heldOut.names(), share(heldOut.namesFound(), heldOut.names(), 100.0),
                    development.wordsTagged, development.words,
                    share(development.wordsTagged, development.words, 0.0), heldOut.wordsTagged, heldOut.words,
                    share(heldOut.wordsTagged, heldOut.words, 0.0));
    }
}

} // namespace scrivla::test
