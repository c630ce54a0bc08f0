// The Linux name tagger over the hunspell dictionaries that
// scripts/install-deps installs.

#include "Platform/Language/HunspellNameTagger.h"
#include "Platform/Language/IcuWordTokenizer.h"

#include "ScrivlaCore/Learning/PersonalWriting.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::StringLiterals;

namespace {

using Kind = TaggedName::Kind;

std::vector<TaggedName> namesIn(const NameTagger& tagger, const QString& text)
{
    std::vector<TaggedName> names;
    tagger.enumerateNames(text, [&names](const TaggedName& name) {
        names.push_back(name);
        return true;
    });
    return names;
}

std::string printable(const std::vector<TaggedName>& names)
{
    QStringList parts;
    for (const TaggedName& name : names)
        parts << name.text + u'/' + QString::number(int(name.kind));
    return parts.join(u" | "_s).toStdString();
}

TEST(HunspellNameTagger, ShortCases)
{
    const HunspellNameTagger tagger;
    const struct {
        QString text;
        std::vector<TaggedName> names;
    } cases[] = {
        // German nouns are words, the names in it are not.
        {u"Hallo Anna,\n\ndie Rechnung für das Projekt liegt im Anhang. Der Termin mit dem Kunden ist am Montag "
         u"bestätigt, die Besprechung findet im Büro statt.\n\nViele Grüße\nKlaus"_s,
         {{u"Anna"_s, Kind::personalName}, {u"Klaus"_s, Kind::personalName}}},
        {u"Bitte geben Sie Frau Weber Bescheid, dass der Termin morgen im Büro stattfindet."_s,
         {{u"Weber"_s, Kind::personalName}}},
        {u"Ich habe mit Jürgen Weber über den Vertrag gesprochen, er schickt ihn morgen."_s,
         {{u"Jürgen Weber"_s, Kind::personalName}}},
        // A sign-off, and the name on its own line under it.
        {u"Thanks for the update.\n\nBest regards,\nJana Novak"_s, {{u"Jana Novak"_s, Kind::personalName}}},
        {u"Díky, Ondřej"_s, {{u"Ondřej"_s, Kind::personalName}}},
        {u"Grazie,\nMarco Rossi\n"_s, {{u"Marco Rossi"_s, Kind::personalName}}},
        // Organisations by their legal form.
        {u"We signed the contract with R&D GmbH yesterday."_s, {{u"R&D GmbH"_s, Kind::organizationName}}},
        {u"The Acme Widgets Inc. team and Sabores del Sur S.L. agreed."_s,
         {{u"Acme Widgets Inc"_s, Kind::organizationName}, {u"Sabores del Sur S.L"_s, Kind::organizationName}}},
        // A name at the start of a sentence.
        {u"Novak will send the files tomorrow."_s, {{u"Novak"_s, Kind::personalName}}},
        {u"Jürgen schickt die Unterlagen morgen."_s, {{u"Jürgen"_s, Kind::personalName}}},
        // Next to punctuation.
        {u"Please ask (Novak) about it, or Dvořák."_s,
         {{u"Novak"_s, Kind::personalName}, {u"Dvořák"_s, Kind::personalName}}},
        {u"The invoice went to „Kowalczyk“ today, and Jana's copy too."_s,
         {{u"Kowalczyk"_s, Kind::personalName}, {u"Jana"_s, Kind::personalName}}},
        // Outside the Basic Multilingual Plane, and with combining marks.
        {u"Hi 𝐉𝐚𝐧𝐚 Novak,\n\nthanks."_s, {{u"𝐉𝐚𝐧𝐚 Novak"_s, Kind::personalName}}},
        {u"Hi Jana Nova\u0301k, thanks."_s, {{u"Jana Nova\u0301k"_s, Kind::personalName}}},
        {u"I met Zdene\u030Ck yesterday."_s, {{u"Zdene\u030Ck"_s, Kind::personalName}}},
        // Titles, in a greeting or not.
        {u"Sehr geehrter Herr Dr. Müller-Lüdenscheidt,\n\nvielen Dank."_s,
         {{u"Müller-Lüdenscheidt"_s, Kind::personalName}}},
        {u"Dobrý den, pane Nováku,\n\nděkuji za Vaši zprávu."_s, {{u"Nováku"_s, Kind::personalName}}},
        {u"Herr Thomas Müller kommt morgen."_s, {{u"Thomas Müller"_s, Kind::personalName}}},
        // Places the French dictionary marks.
        {u"I flew to Paris with Marco on Monday."_s,
         {{u"Paris"_s, Kind::placeName}, {u"Marco"_s, Kind::personalName}}},
        // A group is no one's name; months, weekdays and languages neither.
        {u"Hi all,\n\nthe Team meets in the kitchen on Monday in May. Do you speak German?"_s, {}},
        {u"Sehr geehrte Damen und Herren,\n\nanbei die Unterlagen."_s, {}},
        {u"Io oggi sono in riunione tutto il giorno, ci sentiamo domani."_s, {}},
        {QString(), {}},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(namesIn(tagger, entry.text), entry.names)
            << entry.text.toStdString() << "\n  tagged: " << printable(namesIn(tagger, entry.text));
}

TEST(HunspellNameTagger, StopsWhenTheVisitorSaysSo)
{
    std::vector<QString> seen;
    HunspellNameTagger().enumerateNames(u"Hi Jana,\n\nask Novak.\n\nBest,\nTom"_s, [&seen](const TaggedName& name) {
        seen.push_back(name.text);
        return false;
    });
    EXPECT_EQ(seen, std::vector{u"Jana"_s});
}

// Mails with their names marked: [[…]] where mail puts names (greetings,
// sign-offs, titles), {{…}} anywhere else.
struct LabelledMail {
    struct Label {
        qsizetype start = 0;
        qsizetype end = 0;
        bool byPosition = false;
    };
    QString id;
    QString text;
    std::vector<Label> labels;
};

std::vector<LabelledMail> labelledMails()
{
    QFile file(u":/LabelledMails.txt"_s);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<LabelledMail> mails;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u'#'))
            continue;
        if (line.startsWith(u"=== "_s)) {
            mails.push_back({line.mid(4), {}, {}});
            continue;
        }
        if (mails.empty())
            continue;
        LabelledMail& mail = mails.back();
        for (qsizetype at = 0; at < line.size();) {
            const QStringView rest = QStringView(line).mid(at);
            const bool byPosition = rest.startsWith(u"[["_s);
            if (byPosition || rest.startsWith(u"{{"_s)) {
                const qsizetype close = line.indexOf(byPosition ? u"]]"_s : u"}}"_s, at + 2);
                EXPECT_GT(close, at) << mail.id.toStdString();
                const QString name = line.mid(at + 2, close - at - 2);
                mail.labels.push_back({mail.text.size(), mail.text.size() + name.size(), byPosition});
                mail.text += name;
                at = close + 2;
            } else {
                mail.text += line[at++];
            }
        }
        mail.text += u'\n';
    }
    return mails;
}

TEST(HunspellNameTagger, LabelledMailsMeetTheMeasuredRates)
{
    const HunspellNameTagger tagger;
    const IcuWordTokenizer words;
    int byPosition = 0, byPositionFound = 0, others = 0, othersFound = 0, otherWords = 0, otherWordsTagged = 0;
    const std::vector<LabelledMail> mails = labelledMails();
    ASSERT_GE(mails.size(), 60u);
    for (const LabelledMail& mail : mails) {
        std::vector<std::pair<qsizetype, qsizetype>> tagged;
        qsizetype from = 0;
        for (const TaggedName& name : namesIn(tagger, mail.text)) {
            const qsizetype at = mail.text.indexOf(name.text, from);
            ASSERT_GE(at, 0) << mail.id.toStdString() << ": " << name.text.toStdString();
            tagged.emplace_back(at, at + name.text.size());
            from = at + name.text.size();
        }
        const auto isTagged = [&tagged](qsizetype at) {
            return std::any_of(tagged.begin(), tagged.end(), [at](const auto& range) {
                return at >= range.first && at < range.second;
            });
        };
        for (const LabelledMail::Label& label : mail.labels) {
            bool found = true;
            for (qsizetype at = label.start; at < label.end; ++at)
                found = found && (mail.text[at].isSpace() || isTagged(at));
            (label.byPosition ? byPosition : others) += 1;
            (label.byPosition ? byPositionFound : othersFound) += found ? 1 : 0;
            if (!found)
                std::cout << "[ missed   ] " << mail.id.toStdString() << ": "
                          << mail.text.mid(label.start, label.end - label.start).toStdString() << "\n";
        }
        words.enumerateWords(mail.text, [&](qsizetype start, qsizetype length) {
            const auto inLabel = [&](const LabelledMail::Label& label) {
                return start < label.end && start + length > label.start;
            };
            if (std::any_of(mail.labels.begin(), mail.labels.end(), inLabel))
                return true;
            ++otherWords;
            bool hit = false;
            for (qsizetype at = start; at < start + length; ++at)
                hit = hit || isTagged(at);
            if (hit) {
                ++otherWordsTagged;
                std::cout << "[ replaced ] " << mail.id.toStdString() << ": "
                          << mail.text.mid(start, length).toStdString() << "\n";
            }
            return true;
        });
    }
    const double byPositionRate = double(byPositionFound) / byPosition;
    const double othersRate = double(othersFound) / others;
    const double wordsRate = double(otherWordsTagged) / otherWords;
    std::cout << "[ measured ] names after greetings, sign-offs and titles: " << byPositionFound << "/" << byPosition
              << ", other names: " << othersFound << "/" << others << ", other words replaced: " << otherWordsTagged
              << "/" << otherWords << "\n";
    EXPECT_GE(byPositionRate, 0.95);
    EXPECT_GE(othersRate, 0.75);
    EXPECT_LE(wordsRate, 0.03);
}

TEST(HunspellNameTagger, WithoutDictionariesNamesComeFromTheirPlaceAndTheLogSaysSoOnce)
{
    const test::TempFolder empty;
    const test::LogCapture log("scrivla.language");
    const HunspellNameTaggers taggers(empty.path());
    const QString text = u"Dear Ms Whitfield,\n\nthe contract with Brightline Logistics Ltd is signed and Marco "
                         u"agrees.\n\nKind regards,\nOliver Grant"_s;
    const std::vector<TaggedName> expected{{u"Whitfield"_s, Kind::personalName},
                                           {u"Brightline Logistics Ltd"_s, Kind::organizationName},
                                           {u"Oliver Grant"_s, Kind::personalName}};
    EXPECT_EQ(namesIn(*taggers.makeTagger(), text), expected);
    EXPECT_EQ(namesIn(*taggers.makeTagger(), text), expected);
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().front().contains(u"No hunspell dictionary"_s)) << log.messages().front().toStdString();
}

TEST(HunspellNameTagger, ExcerptsOfSentMailKeepNoNames)
{
    const HunspellNameTaggers taggers;
    const SentMailSample sample{1, QDateTime::fromSecsSinceEpoch(1'800'000'000), u"tom@example.com"_s,
                                u"Hi Jana Novak, the figures from Brightline Logistics Ltd look fine. I showed them "
                                u"to Marco in Lisbon.\n\nBest,\nTom"_s,
                                {u"jana@example.com"_s}, u"Figures"_s, false, std::nullopt};
    StyleObservation observation;
    observation.digest = QString(64, u'a');
    observation.words = 20;
    EXPECT_EQ(PersonalWriting::example(sample, observation, taggers.makeTagger().get()).text,
              u"Hi [name], the figures from [name] look fine. I showed them to [name] in [name].\n\nBest,"_s);
}

} // namespace
