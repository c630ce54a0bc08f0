// What the name tagger finds and replaces, measured on the labelled sets of
// this folder: LabelledMails.txt, and NameRecall.txt for names that are
// ordinary words too, in each language it serves.

#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/HunspellNameTagger.h"

#include "tests/platform/Language/LabelledText.h"
#include "tests/platform/Language/NameRecallSet.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::StringLiterals;

namespace {

// One session of the Debian dictionaries for the measurements, as a learning
// run keeps one for all its mails.
NameTaggerSession& sharedSession()
{
    static const HunspellNameTaggers taggers;
    static const std::shared_ptr<NameTaggerSession> session = taggers.beginSession();
    return *session;
}

std::vector<test::LabelledText> labelledMails()
{
    QFile file(u":/LabelledMails.txt"_s);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<test::LabelledText> mails;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'#'))
            continue;
        if (line.startsWith(u"=== "_s)) {
            mails.push_back({.id = line.mid(4), .text = {}, .labels = {}});
            continue;
        }
        if (mails.empty())
            continue;
        mails.back().append(line);
        mails.back().text += u'\n';
    }
    return mails;
}

TEST(HunspellNameTagger, LabelledMailsMeetTheMeasuredRates)
{
    // As style learning tags an excerpt: with the tagger of the language
    // recognised in it.
    const Cld2LanguageRecognizer recognizer;
    NameTaggerSession* const session = &sharedSession();
    int withoutExcerpt = 0;
    test::TaggedCounts all;
    QMap<QString, test::TaggedCounts> byLanguage;
    const std::vector<test::LabelledText> mails = labelledMails();
    ASSERT_GE(mails.size(), 60u);
    for (const test::LabelledText& mail : mails) {
        // A mail without a recognised language keeps no excerpt.
        const std::optional<QString> language = recognizer.recognize(mail.text, 1).dominantLanguage;
        if (!language) {
            std::cout << "[ no excerpt ] " << mail.id.toStdString() << "\n";
            ++withoutExcerpt;
            continue;
        }
        const std::unique_ptr<NameTagger> tagger = session->makeTagger(*language);
        ASSERT_NE(tagger, nullptr) << mail.id.toStdString() << ": " << language->toStdString();
        const test::TaggedCounts counts = test::countTagged(*tagger, mail, language->toStdString());
        all += counts;
        byLanguage[*language] += counts;
    }
    for (auto it = byLanguage.cbegin(); it != byLanguage.cend(); ++it)
        std::printf("[ measured ] %s: names after greetings, sign-offs and titles %d/%d, other names %d/%d, other "
                    "words replaced %d/%d\n",
                    it.key().toStdString().c_str(), it->byPositionFound, it->byPosition, it->othersFound, it->others,
                    it->wordsTagged, it->words);
    std::printf("[ measured ] names after greetings, sign-offs and titles: %d/%d, other names: %d/%d, other words "
                "replaced: %d/%d, mails without an excerpt: %d\n",
                all.byPositionFound, all.byPosition, all.othersFound, all.others, all.wordsTagged, all.words,
                withoutExcerpt);
    EXPECT_GE(double(all.byPositionFound) / all.byPosition, 0.95);
    EXPECT_GE(double(all.othersFound) / all.others, 0.75);
    EXPECT_LE(double(all.wordsTagged) / all.words, 0.03);
    EXPECT_LE(withoutExcerpt, 2);
}

// What a language must reach: the names found in running text and in the
// greeted mails (greeting and body), of all made for its names, and at most
// this many of the ordinary words of its mails replaced.
struct Goal {
    int running = 0;
    int greeted = 0;
    int mailNames = 0;
    int replaced = 0;
};

TEST(HunspellNameTagger, NamesThatAreWordsGoInEveryLanguage)
{
    NameTaggerSession* const session = &sharedSession();
    // Some 2 % below what was measured, and above what the tagger found
    // before names that are words were taken from running text (en 258,
    // 1,092, 6; de 99, 800, 5; fr 103, 800, 2; es 200, 944, 0; it 142, 1,052,
    // 0; cs 245, 992, 1).
    const QMap<QString, Goal> goals{
        {u"en"_s, {.running = 268, .greeted = 1080, .mailNames = 6, .replaced = 2}},
        // Where evidence is even, a word a name list has goes: "Roaming" at a
        // sentence's start.
        {u"de"_s, {.running = 187, .greeted = 790, .mailNames = 5, .replaced = 2}},
        {u"fr"_s, {.running = 196, .greeted = 790, .mailNames = 2, .replaced = 2}},
        {u"es"_s, {.running = 230, .greeted = 930, .mailNames = 1, .replaced = 2}},
        {u"it"_s, {.running = 257, .greeted = 1040, .mailNames = 1, .replaced = 2}},
        {u"cs"_s, {.running = 243, .greeted = 980, .mailNames = 1, .replaced = 2}},
    };
    const std::vector<test::RecallSection> sections = test::recallSections();
    ASSERT_EQ(sections.size(), 6u);
    for (test::RecallSection section : sections) {
        const std::string language = section.language.toStdString();
        const std::unique_ptr<NameTagger> tagger = session->makeTagger(section.language);
        ASSERT_NE(tagger, nullptr) << language;
        EXPECT_GE(section.surnames.size(), 100) << language;
        EXPECT_GE(section.givenNames.size(), 50) << language;
        // The places of the last round's set: running text and greeted mails.
        std::erase_if(section.positions, [](const test::RecallSection::Template& position) {
            return position.heldOut || (position.kind != u"running" && position.kind != u"greeted");
        });
        ASSERT_EQ(section.positions.size(), 2u) << language;
        const test::Measured measured = test::measureSection(
            *tagger, section, {section.names(), section.surnames, section.givenNames}, {}, true);
        const test::TaggedCounts running = measured[u"running"_s].development.counts;
        const test::TaggedCounts greeted = measured[u"greeted"_s].development.counts;
        test::TaggedCounts mails;
        for (const test::LabelledText& mail : section.mails)
            mails += test::countTagged(*tagger, mail, language);
        const int replaced = running.wordsTagged + greeted.wordsTagged + mails.wordsTagged;
        const int words = running.words + greeted.words + mails.words;
        std::printf("[ measured ] %s: running text %d/%d, greeted mails %d/%d, other mails %d/%d, "
                    "ordinary words replaced %d/%d\n",
                    language.c_str(), running.namesFound(), running.names(), greeted.namesFound(), greeted.names(),
                    mails.namesFound(), mails.names(), replaced, words);
        const Goal goal = goals.value(section.language);
        EXPECT_GE(running.namesFound(), goal.running) << language;
        EXPECT_GE(greeted.namesFound(), goal.greeted) << language;
        EXPECT_GE(mails.namesFound(), goal.mailNames) << language;
        EXPECT_LE(replaced, goal.replaced) << language;
    }
}

// The classes of ordinary words hold the forms their frames' language
// writes in the frame's slot, by what each dictionary says of the word:
// gender after a masculine article and an adjective, an infinitive or an
// adverb bare before a verb, a German adjective as Title Case writes it.
TEST(HunspellNameTagger, WordClassesTakeTheFormsTheirLanguageWrites)
{
    using Test = bool (*)(const HunspellDictionary&, const QString&);
    const struct {
        const char* language;
        Test test;
        const char* label;
        QStringList taken;
        QStringList left;
    } cases[] = {
        {"fr", test::frenchFeminineOnly, "frenchFeminineOnly", {u"Table"_s, u"Facture"_s}, {u"Budget"_s, u"Rapide"_s}},
        {"fr", test::frenchBareOpener, "frenchBareOpener", {u"Demain"_s, u"Vérifier"_s}, {u"Budget"_s, u"Table"_s}},
        {"it", test::italianFeminineOnly, "italianFeminineOnly", {u"Scuola"_s, u"Bottega"_s, u"Biblioteca"_s, u"Valigia"_s},
         {u"Problema"_s, u"Monarca"_s, u"Libro"_s, u"Pane"_s}},
        {"it", test::italianBareOpener, "italianBareOpener", {u"Verificare"_s, u"Leggere"_s, u"Finalmente"_s},
         {u"Scuola"_s, u"Mare"_s, u"Carattere"_s, u"Mente"_s}},
        {"de", test::germanAdjective, "germanAdjective", {u"Gründlich"_s, u"Geprüft"_s, u"Ehrlich"_s},
         {u"Prüfen"_s, u"Abstimmen"_s, u"Leider"_s}},
    };
    for (const auto& [language, takes, label, taken, left] : cases) {
        const std::unique_ptr<HunspellDictionary> dictionary = test::openDictionary(QString::fromLatin1(language));
        for (const QString& word : taken)
            EXPECT_TRUE(takes(*dictionary, word)) << label << ": " << word.toStdString();
        for (const QString& word : left)
            EXPECT_FALSE(takes(*dictionary, word)) << label << ": " << word.toStdString();
    }
}

// The set grown for each place a name stands and each place where a capital
// makes no name, sampled (every eighth name of a language's lists, in their
// order, at every place, and some 40 of each class of its dictionary's
// ordinary words at every place for them) so that it runs in seconds; the
// benchmark BM_NameTaggerRecallByPlace measures the whole set, the held-out
// frames beside. Every place reaches 95 % in every language and no class of
// ordinary words loses more than 2 %, all of them together no more than 1 %,
// but where the tagger does not yet: there it may do no worse than the
// sample measured (the floors and ceilings below, some 2 % from it).
TEST(HunspellNameTagger, NamesGoAndWordsStayAtEveryPlaceInEveryLanguage)
{
    NameTaggerSession* const session = &sharedSession();
    const detail::NameEntryList entries(HunspellNameTaggers::standardFolder());
    const QMap<QString, double> floors{
        {u"de article adjective"_s, 0.87}, {u"de pair"_s, 0.90}, {u"fr article adjective"_s, 0.86},
    };
    const QMap<QString, double> ceilings{
        {u"fr keeps opener"_s, 0.85}, {u"es keeps title case"_s, 0.04},
    };
    test::TaggedCounts kept;
    for (const test::RecallSection& section : test::recallSections()) {
        const std::string language = section.language.toStdString();
        const std::unique_ptr<NameTagger> tagger = session->makeTagger(section.language);
        ASSERT_NE(tagger, nullptr) << language;
        // Every fifth line of the dictionary, then every so many of its
        // words of each class. Words a list of persons' names has count as
        // names: given names and surnames the dictionaries mark, German's
        // names, and the capitalised entries of the mail's own dictionary;
        // of German's nouns, those German has as names.
        const test::WordClasses words = test::wordClasses(section.language, entries, 5, 40);
        const QStringList sampled = test::sample(section.names(), section.names().size() / 8);
        const test::RecallNames names{sampled, test::sample(section.surnames, section.surnames.size() / 8),
                                      section.givenNames};
        // The held-out frames are the benchmark's: a failure here prints no
        // word of them.
        test::RecallSection development = section;
        std::erase_if(development.positions, &test::RecallSection::Template::heldOut);
        std::erase_if(development.kept, &test::RecallSection::Template::heldOut);
        const test::Measured measured = test::measureSection(*tagger, development, names, words, true);
        test::printMeasured(section.language, measured);
        for (auto it = measured.cbegin(); it != measured.cend(); ++it) {
            const test::TaggedCounts& counts = it->development.counts;
            const QString place = section.language + u' ' + it.key();
            if (it.key().startsWith(u"keeps "_s) || it.key() == u"frame words") {
                if (!ceilings.contains(place))
                    kept += counts;
                EXPECT_LE(counts.wordsTagged, ceilings.value(place, 0.02) * counts.words) << place.toStdString();
            } else {
                EXPECT_GE(counts.namesFound(), floors.value(place, 0.95) * counts.names()) << place.toStdString();
                EXPECT_LE(counts.wordsTagged, 0.01 * counts.words) << place.toStdString();
            }
        }
    }
    // Of the classes that reach their goal.
    EXPECT_LE(kept.wordsTagged, 0.01 * kept.words);
}

} // namespace
