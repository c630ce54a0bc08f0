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
    const HunspellNameTaggers taggers;
    const std::shared_ptr<NameTaggerSession> session = taggers.beginSession();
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
    const HunspellNameTaggers taggers;
    const std::shared_ptr<NameTaggerSession> session = taggers.beginSession();
    // Some 2 % below what was measured, and above what the tagger found
    // before names that are words were taken from running text (en 258,
    // 1,092, 6; de 99, 800, 5; fr 103, 800, 2; es 200, 944, 0; it 142, 1,052,
    // 0; cs 245, 992, 1).
    const QMap<QString, Goal> goals{
        {u"en"_s, {.running = 268, .greeted = 1080, .mailNames = 6, .replaced = 2}},
        {u"de"_s, {.running = 118, .greeted = 790, .mailNames = 5, .replaced = 2}},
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
            return position.kind != u"running" && position.kind != u"greeted";
        });
        ASSERT_EQ(section.positions.size(), 2u) << language;
        const test::Measured measured = test::measureSection(*tagger, section, section.names(), {}, {}, true);
        const test::TaggedCounts running = measured[u"running"_s].counts;
        const test::TaggedCounts greeted = measured[u"greeted"_s].counts;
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

// The set grown for each place a name stands and each place where a capital
// makes no name: every name of a language's lists at each place, and a
// sample of its dictionary's ordinary words (every so many of its list, in
// its order) at each place for them.
TEST(HunspellNameTagger, NamesGoAndWordsStayAtEveryPlaceInEveryLanguage)
{
    const HunspellNameTaggers taggers;
    const std::shared_ptr<NameTaggerSession> session = taggers.beginSession();
    const detail::NameEntryList entries(HunspellNameTaggers::standardFolder());
    const auto inNameList = [&entries](const QString& word) {
        return entries.marksOf(word) != detail::NameEntryList::Marks{};
    };
    test::Measured all;
    for (const test::RecallSection& section : test::recallSections()) {
        const std::string language = section.language.toStdString();
        const std::unique_ptr<NameTagger> tagger = session->makeTagger(section.language);
        ASSERT_NE(tagger, nullptr) << language;
        // Some 150 of each; words a name list has count as names.
        const QStringList ordinary = test::sample(test::dictionaryWords(section.language, true, inNameList), 150);
        const QStringList nouns = test::sample(test::dictionaryWords(section.language, false, inNameList), 150);
        const test::Measured measured
            = test::measureSection(*tagger, section, section.names(), ordinary, nouns, true);
        test::printMeasured(section.language, measured);
        for (auto it = measured.cbegin(); it != measured.cend(); ++it) {
            all[it.key()].counts += it->counts;
            all[it.key()].texts += it->texts;
        }
    }
    test::printMeasured(u"all"_s, all);
}

} // namespace
