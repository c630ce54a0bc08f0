// The Linux name tagger over the hunspell dictionaries that
// scripts/install-deps installs.

#include "Platform/Language/HunspellDictionary.h"
#include "Platform/Language/HunspellNameEntries.h"
#include "Platform/Language/HunspellNameTagger.h"
#include "Platform/Language/HunspellNameTagging.h"
#include "Platform/Language/IcuWordTokenizer.h"

#include "ScrivlaCore/Learning/PersonalWriting.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TestHelpers.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <span>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::StringLiterals;

namespace {

using Kind = TaggedName::Kind;

// A name as tagged: its text and kind.
struct Found {
    QString text;
    Kind kind = Kind::personalName;

    bool operator==(const Found&) const = default;
};

std::vector<Found> namesIn(const NameTagger& tagger, const QString& text)
{
    std::vector<Found> names;
    tagger.enumerateNames(text, [&](const TaggedName& name) {
        names.push_back({text.mid(name.start, name.length), name.kind});
        return true;
    });
    return names;
}

std::string printable(const std::vector<Found>& names)
{
    QStringList parts;
    for (const Found& name : names)
        parts << name.text + u'/' + QString::number(int(name.kind));
    return parts.join(u" | "_s).toStdString();
}

// One session of the Debian dictionaries for the whole suite.
NameTaggerSession& session()
{
    static const HunspellNameTaggers taggers;
    static const std::shared_ptr<NameTaggerSession> shared = taggers.beginSession();
    return *shared;
}

std::unique_ptr<NameTagger> taggerFor(const QString& language)
{
    std::unique_ptr<NameTagger> tagger = session().makeTagger(language);
    EXPECT_NE(tagger, nullptr) << language.toStdString();
    return tagger;
}

TEST(HunspellNameTagger, ShortCases)
{
    const struct {
        QString language;
        QString text;
        std::vector<Found> names;
    } cases[] = {
        // German nouns are words, the names in it are not.
        {u"de"_s,
         u"Hallo Anna,\n\ndie Rechnung für das Projekt liegt im Anhang. Der Termin mit dem Kunden ist am Montag "
         u"bestätigt, die Besprechung findet im Büro statt.\n\nViele Grüße\nKlaus"_s,
         {{u"Anna"_s, Kind::personalName}, {u"Klaus"_s, Kind::personalName}}},
        {u"de"_s, u"Bitte geben Sie Frau Weber Bescheid, dass der Termin morgen im Büro stattfindet."_s,
         {{u"Weber"_s, Kind::personalName}}},
        {u"de"_s, u"Ich habe mit Jürgen Weber über den Vertrag gesprochen, er schickt ihn morgen."_s,
         {{u"Jürgen Weber"_s, Kind::personalName}}},
        // A sign-off, and the name on its own line under it.
        {u"en"_s, u"Thanks for the update.\n\nBest regards,\nJana Novak"_s, {{u"Jana Novak"_s, Kind::personalName}}},
        {u"cs"_s, u"Díky, Ondřej"_s, {{u"Ondřej"_s, Kind::personalName}}},
        {u"it"_s, u"Grazie,\nMarco Rossi\n"_s, {{u"Marco Rossi"_s, Kind::personalName}}},
        // Organisations by their legal form.
        {u"en"_s, u"We signed the contract with R&D GmbH yesterday."_s, {{u"R&D GmbH"_s, Kind::organizationName}}},
        {u"en"_s, u"The Acme Widgets Inc. team and Sabores del Sur S.L. agreed."_s,
         {{u"Acme Widgets Inc"_s, Kind::organizationName}, {u"Sabores del Sur S.L"_s, Kind::organizationName}}},
        // A name at the start of a sentence.
        {u"en"_s, u"Novak will send the files tomorrow."_s, {{u"Novak"_s, Kind::personalName}}},
        {u"de"_s, u"Jürgen schickt die Unterlagen morgen."_s, {{u"Jürgen"_s, Kind::personalName}}},
        // Next to punctuation.
        {u"en"_s, u"Please ask (Novak) about it, or Dvořák."_s,
         {{u"Novak"_s, Kind::personalName}, {u"Dvořák"_s, Kind::personalName}}},
        {u"en"_s, u"The invoice went to „Kowalczyk“ today, and Jana's copy too."_s,
         {{u"Kowalczyk"_s, Kind::personalName}, {u"Jana"_s, Kind::personalName}}},
        // Outside the Basic Multilingual Plane, and with combining marks.
        {u"en"_s, u"Hi 𝐉𝐚𝐧𝐚 Novak,\n\nthanks."_s, {{u"𝐉𝐚𝐧𝐚 Novak"_s, Kind::personalName}}},
        {u"en"_s, u"Hi Jana Nova\u0301k, thanks."_s, {{u"Jana Nova\u0301k"_s, Kind::personalName}}},
        {u"en"_s, u"I met Zdene\u030Ck yesterday."_s, {{u"Zdene\u030Ck"_s, Kind::personalName}}},
        // Titles, in a greeting or not.
        {u"de"_s, u"Sehr geehrter Herr Dr. Müller-Lüdenscheidt,\n\nvielen Dank."_s,
         {{u"Müller-Lüdenscheidt"_s, Kind::personalName}}},
        {u"cs"_s, u"Dobrý den, pane Nováku,\n\nděkuji za Vaši zprávu."_s, {{u"Nováku"_s, Kind::personalName}}},
        {u"de"_s, u"Herr Thomas Müller kommt morgen."_s, {{u"Thomas Müller"_s, Kind::personalName}}},
        // Places the French dictionary marks.
        {u"fr"_s, u"Je suis allé à Paris avec Marco lundi."_s,
         {{u"Paris"_s, Kind::placeName}, {u"Marco"_s, Kind::personalName}}},
        // Months given as first names, after a greeting or before a surname.
        {u"en"_s, u"Hi June,\n\nthe slides are ready."_s, {{u"June"_s, Kind::personalName}}},
        {u"en"_s, u"I asked April Novak and May Dvořák yesterday."_s,
         {{u"April Novak"_s, Kind::personalName}, {u"May Dvořák"_s, Kind::personalName}}},
        {u"de"_s, u"Hallo Mai,\n\nich habe gestern mit Juni Nguyen gesprochen."_s,
         {{u"Mai"_s, Kind::personalName}, {u"Juni Nguyen"_s, Kind::personalName}}},
        // A group is no one's name; months, weekdays and languages neither.
        {u"en"_s, u"Hi all,\n\nthe Team meets in the kitchen on Monday in May. Do you speak German?"_s, {}},
        {u"de"_s, u"Sehr geehrte Damen und Herren,\n\nanbei die Unterlagen."_s, {}},
        {u"it"_s, u"Io oggi sono in riunione tutto il giorno, ci sentiamo domani."_s, {}},
        {u"es"_s, u"Otra cosa. ¿Llega también el sábado? Toda la semana va bien."_s, {}},
        // A numbered bullet's first word opens its sentence: a verb opening
        // a question there stays.
        {u"it"_s, u"Domande:\n1) Arriva il pacco domani?\n2) Costa molto il nuovo link?"_s, {}},
        {u"es"_s, u"Preguntas:\n1) ¿Funciona ya el enlace?\n2) ¿Queda para todos el horario nuevo?"_s, {}},
        {u"en"_s, QString(), {}},
    };
    for (const auto& entry : cases) {
        const std::unique_ptr<NameTagger> tagger = taggerFor(entry.language);
        ASSERT_NE(tagger, nullptr);
        EXPECT_EQ(namesIn(*tagger, entry.text), entry.names)
            << entry.text.toStdString() << "\n  tagged: " << printable(namesIn(*tagger, entry.text));
    }
}

TEST(HunspellNameTagger, StopsWhenTheVisitorSaysSo)
{
    std::vector<Found> seen;
    const QString text = u"Hi Jana,\n\nask Novak.\n\nBest,\nTom"_s;
    taggerFor(u"en"_s)->enumerateNames(text, [&](const TaggedName& name) {
        seen.push_back({text.mid(name.start, name.length), name.kind});
        return false;
    });
    EXPECT_EQ(seen, (std::vector<Found>{{u"Jana"_s, Kind::personalName}}));
}

TEST(HunspellNameTaggers, WithoutAUsableDictionaryNoTaggerIsMadeAndTheLogSaysSoOnce)
{
    const test::TempFolder folder;
    // German is there but not in UTF-8; Czech's word list is a link to
    // nothing; English is missing.
    QFile german(folder.file(u"de_DE.aff"_s));
    ASSERT_TRUE(german.open(QIODevice::WriteOnly));
    german.write("# affixes\nSET ISO8859-1\n");
    german.close();
    QFile::copy(HunspellNameTaggers::standardFolder() + u"/de_DE.dic"_s, folder.file(u"de_DE.dic"_s));
    QFile::copy(HunspellNameTaggers::standardFolder() + u"/cs_CZ.aff"_s, folder.file(u"cs_CZ.aff"_s));
    QFile::link(folder.file(u"gone.dic"_s), folder.file(u"cs_CZ.dic"_s));
    QFile::copy(HunspellNameTaggers::standardFolder() + u"/it_IT.aff"_s, folder.file(u"it_IT.aff"_s));
    QFile::copy(HunspellNameTaggers::standardFolder() + u"/it_IT.dic"_s, folder.file(u"it_IT.dic"_s));

    const test::LogCapture log("scrivla.language");
    const HunspellNameTaggers taggers(folder.path());
    EXPECT_EQ(taggers.languages(), (QStringList{u"en"_s, u"de"_s, u"fr"_s, u"es"_s, u"it"_s, u"cs"_s}));
    for (const QString& language : {u"en"_s, u"de"_s, u"cs"_s, u"pt"_s, u"und"_s, QString()}) {
        EXPECT_FALSE(taggers.serves(language)) << language.toStdString();
        for (int session = 0; session < 2; ++session)
            EXPECT_EQ(taggers.beginSession()->makeTagger(language), nullptr) << language.toStdString();
    }
    EXPECT_TRUE(taggers.serves(u"it"_s));
    EXPECT_NE(taggers.beginSession()->makeTagger(u"it"_s), nullptr);
    // Once for each of the three languages of the six that were asked for.
    ASSERT_EQ(log.messages().size(), 3) << log.messages().join(u'\n').toStdString();
    EXPECT_TRUE(log.messages().front().contains(u"No usable hunspell dictionary en_US"_s))
        << log.messages().front().toStdString();
}

// A session loads a language on its first tagger, once, and only that one.
TEST(HunspellNameTaggers, ASessionLoadsOnlyTheLanguagesAskedFor)
{
    const HunspellNameTaggers taggers;
    const std::shared_ptr<NameTaggerSession> run = taggers.beginSession();
    const std::unique_ptr<NameTagger> english = run->makeTagger(u"en"_s);
    const std::unique_ptr<NameTagger> again = run->makeTagger(u"en"_s);
    ASSERT_NE(english, nullptr);
    ASSERT_NE(again, nullptr);
    // German nouns are unknown words to the English dictionary alone.
    const QString german = u"Die Rechnung liegt im Anhang."_s;
    EXPECT_FALSE(namesIn(*english, german).empty()) << printable(namesIn(*english, german));
    EXPECT_EQ(namesIn(*again, german), namesIn(*english, german));
    EXPECT_EQ(namesIn(*taggerFor(u"de"_s), german), std::vector<Found>{});
}

TEST(HunspellNameTagger, ExcerptsOfSentMailKeepNoNames)
{
    const SentMailSample sample{1, QDateTime::fromSecsSinceEpoch(1'800'000'000), u"tom@example.com"_s,
                                u"Hi Jana Novak, the figures from Brightline Logistics Ltd look fine. I showed them "
                                u"to Marco in Lisbon.\n\nBest,\nTom"_s,
                                {u"jana@example.com"_s}, u"Figures"_s, false, std::nullopt};
    StyleObservation observation;
    observation.digest = QString(64, u'a');
    observation.words = 20;
    EXPECT_EQ(PersonalWriting::example(sample, observation, taggerFor(u"en"_s).get()).text,
              u"Hi [name], the figures from [name] look fine. I showed them to [name] in [name].\n\nBest,"_s);
}

// The excerpt style learning keeps of a sent mail in `language`.
QString excerptOf(const QString& language, const QString& text)
{
    const SentMailSample sample{1, QDateTime::fromSecsSinceEpoch(1'800'000'000), u"tom@example.com"_s, text,
                                {u"jana@example.com"_s}, u"Note"_s, false, std::nullopt};
    StyleObservation observation;
    observation.digest = QString(64, u'a');
    observation.words = 10;
    return PersonalWriting::example(sample, observation, taggerFor(language).get()).text;
}

struct ExcerptCase {
    QString language;
    QString text;
    QString excerpt;
};

void expectExcerpts(std::span<const ExcerptCase> cases)
{
    for (const ExcerptCase& entry : cases)
        EXPECT_EQ(excerptOf(entry.language, entry.text), entry.excerpt)
            << entry.language.toStdString() << ": " << entry.text.toStdString();
}

// A name's word used elsewhere in the mail, even as a common word at a
// sentence's start, or a name joined to a mark or a character of another
// script: each tagged person's name goes wherever its word stands.
TEST(HunspellNameTagger, ExcerptsLoseTheNamesWhereTheyStand)
{
    const ExcerptCase cases[] = {
        {u"en"_s, u"Mark the date in your calendar. I told Mark about it yesterday."_s,
         u"[name] the date in your calendar. I told [name] about it yesterday."_s},
        {u"en"_s, u"Bill the client for the hours. I told Bill about it yesterday."_s,
         u"[name] the client for the hours. I told [name] about it yesterday."_s},
        {u"en"_s, u"June was warm. Hi June, I said, and June Novak smiled."_s,
         u"[name] was warm. Hi [name], I said, and [name] smiled."_s},
        {u"de"_s, u"Weber gibt es viele. Ich habe es Frau Weber gestern gesagt."_s,
         u"[name] gibt es viele. Ich habe es Frau [name] gestern gesagt."_s},
        {u"de"_s, u"Mai ist schön. Im Mai kommt Herr Mai Nguyen zu uns."_s,
         u"[name] ist schön. Im [name] kommt Herr [name] zu uns."_s},
        // After a greeting, then starting a sentence.
        {u"en"_s, u"Hi Mark,\n\nMark will call you tomorrow."_s, u"Hi [name],\n\n[name] will call you tomorrow."_s},
        {u"en"_s, u"Hi Grace,\n\nGrace will bring the slides."_s, u"Hi [name],\n\n[name] will bring the slides."_s},
        {u"es"_s, u"Hola Rosa,\n\nRosa llamará mañana por la tarde."_s,
         u"Hola [name],\n\n[name] llamará mañana por la tarde."_s},
        // Only the word as written: not in lower case, nor inside another.
        {u"de"_s, u"Heute kommt Herr Fischer vorbei. Die Fischerei und die fischer sind zu."_s,
         u"Heute kommt Herr [name] vorbei. Die Fischerei und die fischer sind zu."_s},
        {u"en"_s, u"Please ask Tanaka様 about the order."_s, u"Please ask [name]様 about the order."_s},
        {u"de"_s, u"Die Formel stammt von Herrn Weber² und Frau Nováková³."_s,
         u"Die Formel stammt von Herrn [name]² und Frau [name]³."_s},
        {u"en"_s, u"I met Jana Novak\u20DD yesterday."_s, u"I met [name] yesterday."_s},
    };
    expectExcerpts(cases);
}

// Names that the dictionary of another language than the mail's has: each
// mail is tagged with the dictionary of its own language and the name
// entries of all.
TEST(HunspellNameTagger, NamesOfOtherLanguagesGo)
{
    const ExcerptCase cases[] = {
        // Given names and surnames that are Italian words.
        {u"it"_s, u"Ho parlato con Chiara Rossi e Marco Bianchi ieri."_s, u"Ho parlato con [name] e [name] ieri."_s},
        // Names that are German nouns as well.
        {u"de"_s, u"Gestern habe ich Mark Weber getroffen."_s, u"Gestern habe ich [name] getroffen."_s},
        // Given names that are English words, with their surnames.
        {u"en"_s, u"Maria Garcia and Rose Turner will join the call."_s, u"[name] and [name] will join the call."_s},
        // An English passage in a German mail.
        {u"de"_s,
         u"Vielen Dank für die Unterlagen, ich schaue sie mir morgen an.\n\nI met Mark Fischer yesterday and he "
         u"liked the plan."_s,
         u"Vielen Dank für die Unterlagen, ich schaue sie mir morgen an.\n\nI met [name] yesterday and he liked "
         u"the plan."_s},
        // A Spanish word as a French given name.
        {u"es"_s, u"Ayer hablé con Marco Rossi sobre el proyecto."_s, u"Ayer hablé con [name] sobre el proyecto."_s},
        // A given name that is a Czech word.
        {u"cs"_s, u"Včera jsem mluvil s Rose o projektu."_s, u"Včera jsem mluvil s [name] o projektu."_s},
        // A Czech surname that is a French word.
        {u"fr"_s, u"J'ai parlé avec Tomáš Berger hier au bureau."_s, u"J'ai parlé avec [name] hier au bureau."_s},
    };
    expectExcerpts(cases);
}

// Whether a word is an ordinary one is for the mail's language to say: a
// German noun in German mail, an English word in English mail, stays
// wherever it stands, whatever another dictionary marks it as; it is a name
// beside another name, after a title or in a greeting.
TEST(HunspellNameTagger, OrdinaryWordsStayWithoutANamesCompany)
{
    const ExcerptCase cases[] = {
        // German nouns that French marks as names, in running text.
        {u"de"_s,
         u"Das spielt keine Rolle, ich habe die Unterlagen im Internet gefunden. Das Essen am Freitag war sehr gut."_s,
         u"Das spielt keine Rolle, ich habe die Unterlagen im Internet gefunden. Das Essen am Freitag war sehr gut."_s},
        {u"de"_s,
         u"Der Koch hat heute frei, der Richter hat das Urteil verschoben, und das Schiff liegt noch im Hafen. "
         u"Der Stein war zu schwer, der Brand wurde schnell gelöscht, und nach dem Sturm lag überall Sand."_s,
         // A noun French marks as a surname, without an article in running
         // text, goes as a surname would ("mit Koch telefoniert").
         u"Der Koch hat heute frei, der Richter hat das Urteil verschoben, und das Schiff liegt noch im Hafen. "
         u"Der Stein war zu schwer, der Brand wurde schnell gelöscht, und nach dem Sturm lag überall [name]."_s},
        {u"de"_s,
         u"Das Messer ist stumpf und die Orange war sauer. Hinter dem Haus fließt ein Bach, das Horn war laut, und der "
         u"Fuchs war wieder im Garten. Die Marine übt im Norden, die Tankstelle von Shell hat zu."_s,
         u"Das Messer ist stumpf und die Orange war sauer. Hinter dem Haus fließt ein Bach, das Horn war laut, und der "
         u"Fuchs war wieder im Garten. Die Marine übt im Norden, die Tankstelle von [name] hat zu."_s},
        {u"de"_s,
         u"Auf dem Markt arbeiten ein Weber, ein Fischer, ein Müller und ein Schneider, und jeder Turner kennt sie."_s,
         u"Auf dem Markt arbeiten ein Weber, ein Fischer, ein Müller und ein Schneider, und jeder Turner kennt sie."_s},
        // At a sentence's start: a plural or the first of several nouns on
        // no list of names stays, a noun French marks as a person's name
        // goes as a name would, unless the mail has it as a noun elsewhere.
        {u"de"_s,
         u"Essen gibt es um zwölf. Brot und Butter haben wir genug. Internet haben wir im Büro. Rolle spielt das "
         u"keine. Fischer fahren früh hinaus."_s,
         u"Essen gibt es um zwölf. Brot und Butter haben wir genug. Internet haben wir im Büro. [name] spielt das "
         u"keine. Fischer fahren früh hinaus."_s},
        {u"de"_s, u"Die Rolle ist klein. Rolle spielt das keine."_s, u"Die Rolle ist klein. Rolle spielt das keine."_s},
        // A month before a noun.
        {u"de"_s, u"Wir machen im Mai Urlaub und im Juni Pause."_s, u"Wir machen im Mai Urlaub und im Juni Pause."_s},
        // A place after a preposition of places.
        {u"de"_s, u"Die Tagung ist in Leipzig, das Essen gibt es danach in der Kantine."_s,
         u"Die Tagung ist in [name], das Essen gibt es danach in der Kantine."_s},
        // Beside the names that still go: after a title, beside another
        // name, in the greeting.
        {u"de"_s,
         u"Hallo Frau Müller,\n\nHerr Koch kommt morgen, und Mark Weber bringt die Unterlagen. Das Essen bestellt "
         u"Jürgen Schneider."_s,
         u"Hallo Frau [name],\n\nHerr [name] kommt morgen, und [name] bringt die Unterlagen. Das Essen bestellt "
         u"[name]."_s},
        // A noun no name list has stays after an article; one a list has
        // goes, as "the White family" does. The firm in running text is a
        // name, and so is the one in a list with it.
        {u"en"_s, u"The Post confirmed the delivery, and the Board meets on Monday. Orange and Shell raised prices."_s,
         u"The [name] confirmed the delivery, and the Board meets on Monday. [name] and [name] raised prices."_s},
        {u"en"_s, u"I told Mark about it, and Rose Turner will join the call with Will Smith."_s,
         u"I told [name] about it, and [name] will join the call with [name]."_s},
    };
    expectExcerpts(cases);
}

// A greeting to a group or a role names no one: the group's word stays in
// the greeting and wherever it stands again. A greeting word no dictionary
// knows as a name goes from the greeting alone.
TEST(HunspellNameTagger, GroupGreetingsKeepTheirWords)
{
    const ExcerptCase cases[] = {
        {u"en"_s, u"Dear Customer,\n\nas a valued Customer you get early access. Every Customer counts."_s,
         u"Dear Customer,\n\nas a valued Customer you get early access. Every Customer counts."_s},
        {u"en"_s,
         u"Dear Hiring Manager,\n\nI am applying for the role. The Manager of my team can confirm my work."_s,
         u"Dear Hiring Manager,\n\nI am applying for the role. The Manager of my team can confirm my work."_s},
        {u"en"_s, u"Hi Team,\n\nthe Team meets on Monday, and Jana sends the notes."_s,
         u"Hi Team,\n\nthe Team meets on Monday, and [name] sends the notes."_s},
        {u"de"_s,
         u"Sehr geehrter Kunde,\n\nals langjähriger Kunde erhalten Sie einen Rabatt. Jeder Kunde zählt für uns."_s,
         u"Sehr geehrter Kunde,\n\nals langjähriger Kunde erhalten Sie einen Rabatt. Jeder Kunde zählt für uns."_s},
        {u"de"_s, u"Liebe Eltern,\n\ndie Eltern der dritten Klasse treffen sich am Montag in der Schule."_s,
         u"Liebe Eltern,\n\ndie Eltern der dritten Klasse treffen sich am Montag in der Schule."_s},
        {u"de"_s, u"Liebe Freunde,\n\nFreunde wie euch findet man selten, danke für alles."_s,
         u"Liebe Freunde,\n\nFreunde wie euch findet man selten, danke für alles."_s},
        {u"de"_s, u"Liebe Kolleginnen und Kollegen,\n\ndie Kollegen aus dem Vertrieb kommen morgen zu uns."_s,
         u"Liebe Kolleginnen und Kollegen,\n\ndie Kollegen aus dem Vertrieb kommen morgen zu uns."_s},
        {u"fr"_s, u"Chers clients,\n\nClients fidèles depuis des années, vous recevez une remise."_s,
         u"Chers clients,\n\nClients fidèles depuis des années, vous recevez une remise."_s},
        {u"fr"_s, u"Bonjour l'équipe,\n\nÉquipe du matin et du soir, la réunion est lundi."_s,
         u"Bonjour l'équipe,\n\nÉquipe du matin et du soir, la réunion est lundi."_s},
        // A wish that closes a mail, though "Bon" is a given name too.
        {u"fr"_s, u"Merci pour tout.\n\nBon week-end à toutes et à tous !\nBonne soirée et à lundi."_s,
         u"Merci pour tout.\n\nBon week-end à toutes et à tous !\nBonne soirée et à lundi."_s},
        {u"es"_s, u"Estimados clientes,\n\nClientes como ustedes nos ayudan a mejorar cada día."_s,
         u"Estimados clientes,\n\nClientes como ustedes nos ayudan a mejorar cada día."_s},
        {u"es"_s, u"Hola equipo,\n\nEquipo y familia son lo primero para nosotros."_s,
         u"Hola equipo,\n\nEquipo y familia son lo primero para nosotros."_s},
        {u"it"_s, u"Cari colleghi,\n\nColleghi e amici sono invitati alla cena di venerdì."_s,
         u"Cari colleghi,\n\nColleghi e amici sono invitati alla cena di venerdì."_s},
        {u"it"_s, u"Gentili clienti,\n\nClienti e fornitori riceveranno il nuovo listino."_s,
         u"Gentili clienti,\n\nClienti e fornitori riceveranno il nuovo listino."_s},
        {u"cs"_s, u"Vážení zákazníci,\n\nZákazníci s věrnostní kartou mají slevu."_s,
         u"Vážení zákazníci,\n\nZákazníci s věrnostní kartou mají slevu."_s},
        {u"cs"_s, u"Ahoj kolegové,\n\nKolegové z vedení přijedou zítra ráno."_s,
         u"Ahoj kolegové,\n\nKolegové z vedení přijedou zítra ráno."_s},
        // Not a group's word, nor a name: it goes from the greeting only.
        {u"de"_s, u"Hallo Vertriebsteam,\n\ndas Vertriebsteam trifft sich am Montag. Das Vertriebsteam lädt ein."_s,
         u"Hallo [name],\n\ndas Vertriebsteam trifft sich am Montag. Das Vertriebsteam lädt ein."_s},
        {u"en"_s, u"Dear Reviewer,\n\nthank you for your time. The Reviewer notes were very helpful."_s,
         u"Dear [name],\n\nthank you for your time. The Reviewer notes were very helpful."_s},
    };
    expectExcerpts(cases);
}

// A capital on an ordinary word in running text makes it a name, where no
// article, heading or Title Case run explains it; in German, a word its
// dictionary has only in lower case or as a name's form. A name found after
// a greeting is one again in the body.
TEST(HunspellNameTagger, NamesThatAreWordsGoWhereAPersonSeesThem)
{
    const ExcerptCase cases[] = {
        {u"en"_s, u"I spoke with White yesterday, and Baker sends the notes to Long."_s,
         u"I spoke with [name] yesterday, and [name] sends the notes to [name]."_s},
        {u"en"_s, u"Hi Carter,\nThanks for the call. I will send Carter the draft tomorrow."_s,
         u"Hi [name],\nThanks for the call. I will send [name] the draft tomorrow."_s},
        {u"en"_s, u"Hi Hope,\n\nthanks for the notes, Hope, they helped."_s,
         u"Hi [name],\n\nthanks for the notes, [name], they helped."_s},
        {u"fr"_s, u"Hier j'ai parlé avec Petit du budget, et Blanc est d'accord."_s,
         u"Hier j'ai parlé avec [name] du budget, et [name] est d'accord."_s},
        {u"es"_s, u"Ayer hablé con Moreno sobre el presupuesto."_s, u"Ayer hablé con [name] sobre el presupuesto."_s},
        {u"it"_s, u"Ieri ho parlato con Rossi del bilancio, e Colombo è d'accordo."_s,
         u"Ieri ho parlato con [name] del bilancio, e [name] è d'accordo."_s},
        {u"cs"_s, u"Rozpočet už viděl i Svoboda a souhlasí."_s, u"Rozpočet už viděl i [name] a souhlasí."_s},
        // German given names its dictionary has in lower case or as a form
        // of another name, and a surname that is a noun without an article.
        {u"de"_s, u"Ich habe gestern mit Kurt, Albert und Andreas telefoniert, danach mit Koch."_s,
         u"Ich habe gestern mit [name], [name] und [name] telefoniert, danach mit [name]."_s},
        {u"de"_s, u"Der Koch hat heute frei, also essen wir bei Weber."_s,
         u"Der Koch hat heute frei, also essen wir bei [name]."_s},
        {u"de"_s, u"Hallo Malte,\n\nwie besprochen bringt Malte die Unterlagen mit."_s,
         u"Hallo [name],\n\nwie besprochen bringt [name] die Unterlagen mit."_s},
        // A noun after a given name is its surname where a name list has
        // it ("Glück" is a capitalised entry elsewhere), not otherwise, nor
        // as the object of a "haben" that ends its clause.
        {u"de"_s, u"Sag bitte Anna Bescheid, dass Jonas Glück hatte und Lena Blumen mitbringt."_s,
         u"Sag bitte [name] Bescheid, dass [name] Glück hatte und [name] Blumen mitbringt."_s},
        {u"de"_s, u"Jonas Glück hat gestern angerufen."_s, u"[name] hat gestern angerufen."_s},
        {u"de"_s, u"Sandra Wolf und Thomas Bauer kommen morgen."_s, u"[name] und [name] kommen morgen."_s},
        {u"en"_s, u"I love New York, and Will Smith and Grace Hill agree."_s,
         u"I love [name], and [name] and [name] agree."_s},
        // Titles.
        {u"es"_s, u"Estimada Dra. Moreno:\n\nle escribo sobre el informe."_s,
         u"Estimada Dra. [name]:\n\nle escribo sobre el informe."_s},
        {u"it"_s, u"Grazie per la pazienza.\n\nCordiali saluti,\nIng. Giorgio Monti"_s,
         u"Grazie per la pazienza.\n\nCordiali saluti,\nIng. [name]"_s},
    };
    expectExcerpts(cases);
}

// What stays: Title Case runs, German nouns its dictionary holds as it holds
// names, nouns in short texts, groups, polite address, holidays.
TEST(HunspellNameTagger, WordsWithACapitalThatNameNoOneStay)
{
    const QString unchanged[][2] = {
        {u"en"_s, u"please send the Loan Agreement and the Grant Application to my Line Manager by Friday, and "
                  u"register for the Summer School. The Young Professionals meet at the Summer Party."_s},
        {u"en"_s, u"Dear Residents,\n\nthe Residents meeting moves to Thursday, and we want to stay good "
                  u"Neighbours."_s},
        {u"en"_s, u"Dear Neighbours,\n\nwe want to stay good Neighbours, so the party ends before New Year's Eve."_s},
        {u"en"_s, u"Dear Volunteers,\n\nthank you, Volunteers, for your help over Easter."_s},
        {u"de"_s, u"Mein Akku ist leer, das Abo läuft aus, und die Info kam per Fax. Der Lkw und der Pkw stehen vor "
                  u"der Uni. Nach Mathe mache ich ein Nickerchen, das ist keine Lappalie. Die Mediathek ist gut. "
                  u"Ich gehe Gassi und kaufe Soja und Muskat. Das Roaming ist teuer."_s},
        {u"de"_s, u"Wir haben Raum."_s},
        {u"de"_s, u"Ich brauche Aufschub."_s},
        {u"de"_s, u"Sehr geehrte Bewerberinnen und Bewerber,\n\nalle Bewerberinnen und Bewerber erhalten eine "
                  u"Antwort. Könnten Sie uns Ihre Unterlagen schicken?"_s},
        {u"de"_s, u"Liebe Gäste,\n\nunsere Gäste sind eingeladen, zu Ostern und an Pfingsten ist zu. Alles Gute "
                  u"und etwas Neues im Allgemeinen."_s},
        {u"de"_s, u"Liebe Studierende,\n\ndie Vorlesung fällt aus."_s},
        {u"fr"_s, u"Joyeux Noël ! Nous serons fermés à Pâques et pour la Toussaint, et la connexion Internet est "
                  u"coupée."_s},
        {u"es"_s, u"Estimados Padres,\n\nlos Padres de la clase están invitados. Respondemos a todos los "
                  u"Padres."_s},
        {u"es"_s, u"Hola Todos,\n\ngracias a Todos por venir. Cerramos en Semana Santa y en Año Nuevo. ¡Feliz "
                  u"Navidad!"_s},
        {u"it"_s, u"Egregio Direttore,\n\nLa ringrazio per la Sua lettera. Il Direttore ha ricevuto tutto. Buon "
                  u"Natale e buona Pasqua!"_s},
        {u"cs"_s, u"Veselé Vánoce a šťastný nový rok! O Velikonocích máme zavřeno, děkujeme za Vaši přízeň."_s},
    };
    for (const auto& [language, text] : unchanged)
        EXPECT_EQ(excerptOf(language, text), text) << language.toStdString();
}

// Where a capital says nothing (a sentence's, a line's or a bullet's start,
// after a label's colon), a word a name list has is a name, unless the mail
// has it as a word elsewhere; in a list beside a name, any capitalised word
// is one. After an article and any adjectives, a word is a name only where a
// name list has it; a label, a Title Case run with its joining words, a
// product and a set phrase keep their words.
TEST(HunspellNameTagger, NamesGoAndWordsStayByTheirPlaceInTheSentence)
{
    const ExcerptCase cases[] = {
        // Places that say nothing of the capital.
        {u"en"_s, u"Thanks for the notes. White will check the figures.\nNext steps:\n- Baker checks the plan"_s,
         u"Thanks for the notes. [name] will check the figures.\nNext steps:\n- [name] checks the plan"_s},
        {u"es"_s, u"Responsable: Moreno\nFecha: viernes"_s, u"Responsable: [name]\nFecha: viernes"_s},
        {u"cs"_s, u"Díky za poznámky. Svoboda zítra zkontroluje čísla."_s,
         u"Díky za poznámky. [name] zítra zkontroluje čísla."_s},
        // French takes a determiner before a singular noun, none before a
        // name.
        {u"fr"_s, u"Merci pour les notes. Mercier vérifiera les chiffres."_s,
         u"Merci pour les notes. [name] vérifiera les chiffres."_s},
        // German given names its dictionary takes for nouns, and a German
        // name that a determiner makes a noun.
        {u"de"_s, u"Danke für die Unterlagen. Frank prüft morgen die Zahlen."_s,
         u"Danke für die Unterlagen. [name] prüft morgen die Zahlen."_s},
        {u"de"_s, u"Roaming ist teuer. Das Abo läuft aus, und die Anna weiß es."_s,
         u"[name] ist teuer. Das Abo läuft aus, und die [name] weiß es."_s},
        // The mail says what the word is: in lower case elsewhere, a word;
        // as a name elsewhere, a name.
        {u"en"_s, u"Long story short: we wait. It took long."_s, u"Long story short: we wait. It took long."_s},
        {u"it"_s, u"Ieri ho parlato con Gallo. Gallo controllerà i numeri."_s,
         u"Ieri ho parlato con [name]. [name] controllerà i numeri."_s},
        // Lists of names.
        {u"fr"_s, u"Roux, Jana et Tom ont participé. Participants : Jana, Roux et Tom."_s,
         u"[name], [name] et [name] ont participé. Participants : [name], [name] et [name]."_s},
        // A lone capital letter after a name is an initial or "I", which
        // makes no title of the names before it; after a title's word, a
        // letter stays with it.
        {u"en"_s, u"Yesterday I met Rose and Grace and M at the office."_s,
         u"Yesterday I met [name] and [name] and M at the office."_s},
        {u"en"_s, u"The slides come from Hope and I; see Plan B and Appendix A."_s,
         u"The slides come from [name] and I; see Plan B and Appendix A."_s},
        // After an article and any adjectives.
        {u"en"_s, u"We had dinner with the White family. I met the young Baker, and we need the new Plan."_s,
         u"We had dinner with the [name] family. I met the young [name], and we need the new Plan."_s},
        {u"es"_s, u"Ayer vi a la Moreno en la oficina."_s, u"Ayer vi a la [name] en la oficina."_s},
        {u"fr"_s, u"Samedi, nous avons dîné chez les Mercier."_s, u"Samedi, nous avons dîné chez les [name]."_s},
        {u"de"_s, u"Der alte Koch hat angerufen, und wir brauchen den neuen Lehrer."_s,
         u"Der alte [name] hat angerufen, und wir brauchen den neuen Lehrer."_s},
        {u"de"_s, u"Wir waren bei der Familie Koch."_s, u"Wir waren bei der Familie [name]."_s},
        // Labels, Title Case runs, products, set phrases.
        {u"en"_s, u"Click “Archive”, then press Done; the ticket is marked as Pending (Urgent)."_s,
         u"Click “Archive”, then press Done; the ticket is marked as Pending (Urgent)."_s},
        {u"de"_s, u"Dann auf Speichern klicken, es ist als Erledigt markiert."_s,
         u"Dann auf Speichern klicken, es ist als Erledigt markiert."_s},
        {u"en"_s, u"She is the Head of Research, and I use the Bear app and Notes Pro."_s,
         u"She is the Head of Research, and I use the Bear app and Notes Pro."_s},
        {u"it"_s, u"Il Consiglio di Amministrazione usa l'app Bilancio."_s,
         u"Il Consiglio di Amministrazione usa l'app Bilancio."_s},
        {u"cs"_s, u"Poznámky mám v aplikaci Zápisník."_s, u"Poznámky mám v aplikaci Zápisník."_s},
        // Czech declines a person's name after a preposition; a word as the
        // dictionary has it there is a product's.
        {u"cs"_s, u"Pozvánku pošlu přes Kalendář, s Vrbou jsem to už probral."_s,
         u"Pozvánku pošlu přes Kalendář, s [name] jsem to už probral."_s},
        {u"de"_s, u"Ich bin heute zu Hause und fahre morgen Abend nach Hause, im Großen und Ganzen passt das."_s,
         u"Ich bin heute zu Hause und fahre morgen Abend nach Hause, im Großen und Ganzen passt das."_s},
    };
    expectExcerpts(cases);
}

// What the sentence says of a word on no list of persons' names: a label
// that names persons before its colon; in Spanish, Italian and French, a
// bare word before a verb; in Spanish and Italian, a word after "la" that
// does not agree with it or takes no elision, an adjective, or one another
// name list has; in English, a word before "family"; in French, a word
// after "chez" and a determiner; in German, a noun of a person or one a
// name list has bare after a preposition other than "ohne", and a noun that
// "haben" takes as its object.
TEST(HunspellNameTagger, TheSentenceTellsANameFromAWord)
{
    const ExcerptCase cases[] = {
        {u"en"_s, u"Owner: Sky\nStatus: Open"_s, u"Owner: [name]\nStatus: Open"_s},
        {u"fr"_s, u"Responsable : Parfait\nStatut : Terminé"_s, u"Responsable : [name]\nStatut : Terminé"_s},
        {u"de"_s, u"Zuständig: Pfarrer\nStatus: Erledigt"_s, u"Zuständig: [name]\nStatus: Erledigt"_s},
        {u"it"_s, u"Grazie per gli appunti. Colombo controllerà i numeri. Finalmente arriva la bozza. Spero vada bene."_s,
         u"Grazie per gli appunti. [name] controllerà i numeri. Finalmente arriva la bozza. Spero vada bene."_s},
        {u"it"_s, u"Prossimi passi:\n- Colombo controlla i numeri"_s, u"Prossimi passi:\n- [name] controlla i numeri"_s},
        // Italian's dictionary has "monti" only as a form of "montare".
        {u"it"_s, u"Grazie. Monti controllerà i numeri."_s, u"Grazie. [name] controllerà i numeri."_s},
        {u"es"_s, u"Gracias por las notas. Nieto revisará las cifras. Siempre llega tarde."_s,
         u"Gracias por las notas. [name] revisará las cifras. Siempre llega tarde."_s},
        // French "chez" takes persons: after it and a determiner, a word
        // French has in the plural too is a family's name.
        {u"fr"_s, u"Ce soir, nous dînons chez les Gris, puis nous dormons chez une amie."_s,
         u"Ce soir, nous dînons chez les [name], puis nous dormons chez une amie."_s},
        // French: a noun that is a verb's form too, bare before a verb of the
        // third person; not an infinitive nor an adverb there.
        {u"fr"_s, u"Merci pour tout. Forge enverra les chiffres. Attendre coûte cher. Demain arrive le colis."_s,
         u"Merci pour tout. [name] enverra les chiffres. Attendre coûte cher. Demain arrive le colis."_s},
        {u"it"_s, u"Ieri ho visto la Colombo, la povera Rossi e la Assunta. La Direzione ha scritto."_s,
         u"Ieri ho visto la [name], la povera [name] e la [name]. La Direzione ha scritto."_s},
        {u"es"_s, u"Hablé con la Nieto, con la Flores y con la Soler, y la Oficina lo sabe."_s,
         u"Hablé con la [name], con la [name] y con la [name], y la Oficina lo sabe."_s},
        {u"en"_s, u"We had dinner with the Sparrow family, and the Board met."_s,
         u"We had dinner with the [name] family, and the Board met."_s},
        {u"de"_s, u"Ich habe gestern mit Jäger telefoniert."_s, u"Ich habe gestern mit [name] telefoniert."_s},
        {u"de"_s, u"Er arbeitet als Pfarrer bei uns."_s, u"Er arbeitet als Pfarrer bei uns."_s},
        // Bare after a preposition, a noun of a person on no list of names
        // is a plural or a note's shorthand.
        {u"de"_s, u"Das klappt auch mit Jurist ganz gut, und die Kurse für Anfänger sind voll."_s,
         u"Das klappt auch mit Jurist ganz gut, und die Kurse für Anfänger sind voll."_s},
        // German puts the subject right after the verb when another part of
        // the sentence stands first, and an interjection before a comma:
        // the word there is no one's, whatever a name list says.
        {u"de"_s, u"Danke dir. Leider kann ich morgen nicht. Gleich melde ich mich."_s,
         u"Danke dir. Leider kann ich morgen nicht. Gleich melde ich mich."_s},
        {u"de"_s, u"Danke dir. Gut, dann machen wir es so. Klar, mache ich."_s,
         u"Danke dir. Gut, dann machen wir es so. Klar, mache ich."_s},
        {u"de"_s, u"Danke dir. Scharf hat die Zahlen geprüft, und Rau, Edel und Jana kommen."_s,
         u"Danke dir. [name] hat die Zahlen geprüft, und [name], [name] und [name] kommen."_s},
        {u"de"_s, u"Danke dir. Scharf hat sie gestern eingeladen."_s,
         u"Danke dir. [name] hat sie gestern eingeladen."_s},
        {u"de"_s, u"Danke dir. Ehrlich gesagt passt mir das nicht. Gut gemacht!"_s,
         u"Danke dir. Ehrlich gesagt passt mir das nicht. Gut gemacht!"_s},
        {u"de"_s, u"Danke dir. Klein gehört jetzt zum Team."_s, u"Danke dir. [name] gehört jetzt zum Team."_s},
        // "Ohne" takes any noun bare, a person's or one a name list has.
        {u"de"_s, u"Ohne Spediteur und ohne Sommer geht es nicht."_s,
         u"Ohne Spediteur und ohne Sommer geht es nicht."_s},
        // After "la" and any adjectives: a word a name list has, an
        // adjective, or a man's noun is a woman's surname; a noun on no list
        // stays a word.
        {u"it"_s, u"Stamattina la Serra ha chiamato, e la brava Riva manda i conti alla Segreteria."_s,
         u"Stamattina la [name] ha chiamato, e la brava [name] manda i conti alla Segreteria."_s},
        {u"it"_s, u"Ho sentito la Principe e la Poeta, poi la Serena ha scritto alla Direzione."_s,
         u"Ho sentito la [name] e la [name], poi la [name] ha scritto alla Direzione."_s},
        {u"es"_s, u"El lunes la pobre Amable firma el contrato con la Gerencia."_s,
         u"El lunes la pobre [name] firma el contrato con la Gerencia."_s},
        // French writes a noun of a person in lower case: with a capital
        // after a determiner and an adjective, it is a name; a thing's noun
        // or a title right after its article stays.
        {u"fr"_s, u"J'ai croisé le jeune Mercier et la petite Berger, puis le nouveau Plan et le Président."_s,
         u"J'ai croisé le jeune [name] et la petite [name], puis le nouveau Plan et le Président."_s},
        // A word that opens a greeting, a sign-off or a label's
        // introduction is that only where it can be: a greeting's or a
        // sign-off's at a sentence's start, a label's introduction before
        // its label. Elsewhere a name list's word goes.
        {u"de"_s, u"Wir haben Jana, Reiter und Tom eingeladen. Der alte Reiter hat angerufen."_s,
         u"Wir haben [name], [name] und [name] eingeladen. Der alte [name] hat angerufen."_s},
        {u"de"_s, u"Öffne den Reiter Allgemein. Liebe Grüße und bis bald"_s,
         u"Öffne den Reiter Allgemein. Liebe Grüße und bis bald"_s},
        // A month that the mail's language's list has as a name is one
        // where no date stands; beside a day, a year or another month it
        // is the date.
        {u"de"_s, u"Ich habe mit Hilde Mai gesprochen. Wir haben Jana, Mai und Tom eingeladen.\nZuständig: Mai"_s,
         u"Ich habe mit [name] gesprochen. Wir haben [name], [name] und [name] eingeladen.\nZuständig: [name]"_s},
        {u"de"_s, u"Der Termin ist am 3. Mai, Jana. Anfang Mai sind Jana, Juni und Mai frei."_s,
         u"Der Termin ist am [detail]Mai, [name]. Anfang Mai sind [name], Juni und Mai frei."_s},
        {u"en"_s, u"Thanks Jana, April works for me."_s, u"Thanks [name], April works for me."_s},
        // Spanish writes its weekdays in lower case: one of its given
        // names before a surname starts the name, at a sentence's start too.
        {u"es"_s, u"Domingo Bravo se une a nosotros el viernes. El domingo vamos al cine."_s,
         u"[name] se une a nosotros el viernes. El domingo vamos al cine."_s},
        // An Italian preposition that a name list has opens a sentence
        // before its noun phrase; before its verb it is the subject.
        {u"it"_s, u"Durante la riunione abbiamo parlato del budget. Salvo imprevisti, arrivo alle tre. Secondo te, va bene?"_s,
         u"Durante la riunione abbiamo parlato del budget. Salvo imprevisti, arrivo alle tre. Secondo te, va bene?"_s},
        {u"it"_s, u"Grazie. Salvo ha confermato la data."_s, u"Grazie. [name] ha confermato la data."_s},
        // A German noun of a person, bare before its verb at a sentence's
        // start, is one person's name.
        {u"de"_s, u"Danke dir. Pfarrer prüft morgen die Zahlen."_s, u"Danke dir. [name] prüft morgen die Zahlen."_s},
        // Where the sentence cannot tell, a word the mail's language's list
        // of names has goes: after a noun and a preposition, in a pair, at a
        // sentence's start, after an article and an adjective. An
        // imperative before its object and a noun before a noun open a
        // sentence as words; a label line names no one.
        {u"en"_s, u"I fixed the date with Baker yesterday. Grace period ends today. Mark the date, please. Hope you are well."_s,
         u"I fixed the date with [name] yesterday. Grace period ends today. Mark the date, please. Hope you are well."_s},
        {u"it"_s,
         u"Ho fissato la data con Farina ieri. Testa e Rocca arrivano domani. Ieri la giovane Gioia ha chiamato. Pesce ha confermato la data."_s,
         u"Ho fissato la data con [name] ieri. [name] e [name] arrivano domani. Ieri la giovane [name] ha chiamato. [name] ha confermato la data."_s},
        {u"es"_s, u"Castillo y Moreno llegan mañana. Fijé la fecha con Castillo."_s,
         u"[name] y [name] llegan mañana. Fijé la fecha con [name]."_s},
        // French never writes a feminine word after "le" and an adjective.
        {u"fr"_s,
         u"J'ai fixé la date avec Bonnet hier. Caron et Poirier arrivent demain. Hier le jeune Vallée a appelé.\nProchaine étape : envoyer le contrat."_s,
         u"J'ai fixé la date avec [name] hier. [name] et [name] arrivent demain. Hier le jeune [name] a appelé.\nProchaine étape : envoyer le contrat."_s},
        // French gives a body's name its article: two capitalised words
        // joined by "et" without one are two persons, and a given name
        // before a capitalised word, or two that open a sentence before its
        // verb, a person's name; a heading's noun before its complement
        // stays, and under a label of persons a line starts with one.
        {u"fr"_s,
         u"Mouton et Lion seront là. J'ai déjeuné avec Faucon et Rossignol, puis avec la Recherche et Développement. J'ai parlé avec Pierre Mouton. Alizée Pasteur nous rejoint. Cerise Mignon l'a lu."_s,
         u"[name] et [name] seront là. J'ai déjeuné avec [name] et [name], puis avec la Recherche et Développement. J'ai parlé avec [name]. [name] nous rejoint. [name] l'a lu."_s},
        {u"fr"_s, u"Points ouverts :\n- Budget du nouveau bureau\n- Budget et coûts\n- Budget et Suivi\nQui vient :\nTonnelier de l'équipe commerciale"_s,
         u"Points ouverts :\n- Budget du nouveau bureau\n- Budget et coûts\n- Budget et Suivi\nQui vient :\n[name] de l'équipe commerciale"_s},
        // A French noun agrees with its determiner and adjectives, and a
        // family goes by its name after "famille" and a capitalised "Les";
        // "de" ends a noun phrase; names in a pair after a plural noun are
        // its members'.
        {u"fr"_s,
         u"Hier, j'ai revu la petite Mouton, et notre cher vieux Vallée a appelé. Les Mouton arrivent samedi chez la famille Rossignol. J'ai reçu les chiffres de Tonnelier, puis de mes collègues Faucon et Lion."_s,
         u"Hier, j'ai revu la petite [name], et notre cher vieux [name] a appelé. Les [name] arrivent samedi chez la famille [name]. J'ai reçu les chiffres de [name], puis de mes collègues [name] et [name]."_s},
        // A German given name with the surname German's list has, and two
        // given names at a sentence's start; "Recht" is on no German list.
        {u"de"_s, u"Gestern hat Sandra Wolf angerufen. Ich gebe Anna Recht. Ernst und Jonas kommen morgen."_s,
         u"Gestern hat [name] angerufen. Ich gebe [name] Recht. [name] und [name] kommen morgen."_s},
        // Spanish and Italian give a noun its article: a capitalised word
        // bare before its verb, across the pronouns between, is its
        // subject, alone or in a list; so is a pair after a preposition with
        // no article. A plural copula follows a list of names, not a
        // heading's singular one; an adverb of time opens a sentence.
        {u"it"_s,
         u"Grazie. Corvo mi manda la fattura. Verde e Grigio saranno alla riunione. Ho pranzato con Orso e Merlo. Budget e Costi è il titolo. Stamattina mi ha scritto Rossi."_s,
         u"Grazie. [name] mi manda la fattura. [name] e [name] saranno alla riunione. Ho pranzato con [name] e [name]. Budget e Costi è il titolo. Stamattina mi ha scritto [name]."_s},
        {u"es"_s, u"Gracias. Toro, Lobo y Cuervo revisarán las cifras. Tengo una llamada con Toro y Lobo."_s,
         u"Gracias. [name], [name] y [name] revisarán las cifras. Tengo una llamada con [name] y [name]."_s},
        // An article that opens the sentence makes no Title Case name; a
        // given name of the language's list takes the word after it as its
        // surname; after Spanish's plural article a word without the
        // plural's ending is a family.
        {u"it"_s,
         u"La Farina ha confermato la data. La nostra cara Rizzo va in pensione. Ho parlato con Guido Corvo."_s,
         u"La [name] ha confermato la data. La nostra cara [name] va in pensione. Ho parlato con [name]."_s},
        {u"es"_s, u"Los Moreno llegan el sábado. Nuestra querida Castellano se jubila."_s,
         u"Los [name] llegan el sábado. Nuestra querida [name] se jubila."_s},
        // A verb between an article and a word makes the article its
        // object and the word its subject; the sentence's first word makes
        // no Title Case run with the article and the word after it.
        {u"it"_s,
         u"Lo controlleranno Verde o Grigio questa settimana. Secondo la Corvo il preventivo va bene."_s,
         u"Lo controlleranno [name] o [name] questa settimana. Secondo la [name] il preventivo va bene."_s},
        {u"es"_s, u"Lo revisarán Toro o Lobo esta semana. Según la Castellano, el contrato está bien."_s,
         u"Lo revisarán [name] o [name] esta semana. Según la [name], el contrato está bien."_s},
        // A label that asks for persons names one on each line under it.
        {u"it"_s, u"Chi viene:\nCorvo dell'ufficio vendite\nio\n\nDa fare:\nBudget del nuovo ufficio"_s,
         u"Chi viene:\n[name] dell'ufficio vendite\nio\n\nDa fare:\nBudget del nuovo ufficio"_s},
        {u"es"_s, u"Quién viene:\nCordero del equipo de ventas\nyo"_s, u"Quién viene:\n[name] del equipo de ventas\nyo"_s},
        // A verb opens a question; a name before its verb still goes.
        {u"it"_s, u"Domande:\n- Arriva il pacco domani?\n- Costa molto il nuovo link?\n\nGrazie. Rossi arriva domani?"_s,
         u"Domande:\n- Arriva il pacco domani?\n- Costa molto il nuovo link?\n\nGrazie. [name] arriva domani?"_s},
        // A verb's form that no list has opens a question before another
        // verb's form, an adjective's or a noun's there; an adverb between a
        // line's first word and the rest is no verb; a listed name before
        // its verb goes.
        {u"it"_s,
         u"Vale la pena di aspettare? Resta ancora valida l'offerta?\n\nciao!\nArriva ancora il link di ieri\n\n"
         u"Grazie. Monti controlla ancora l'offerta?"_s,
         u"Vale la pena di aspettare? Resta ancora valida l'offerta?\n\nciao!\nArriva ancora il link di ieri\n\n"
         u"Grazie. [name] controlla ancora l'offerta?"_s},
        {u"es"_s, u"¿Vale la pena esperar a la nueva versión? ¿Sigue todavía válida la oferta? Cordero todavía revisa las cifras."_s,
         u"¿Vale la pena esperar a la nueva versión? ¿Sigue todavía válida la oferta? [name] todavía revisa las cifras."_s},
        // A dash or a pictograph ends a clause: a verb after it opens a
        // question and a name before its verb still goes; a past participle
        // is no verb of a subject before it.
        {u"it"_s,
         u"Ricevuto, grazie — Arriva anche il sabato? Perfetto 👍 Funziona anche per te? Ho parlato con Bianchi — "
         u"Corvo arriva domani."_s,
         u"Ricevuto, grazie — Arriva anche il sabato? Perfetto 👍 Funziona anche per te? Ho parlato con [name] — "
         u"[name] arriva domani."_s},
        {u"es"_s, u"¿Queda confirmada la cita? ¿Toma confirmada la reserva? Recibido — Llega también el sábado? "
                  u"Hablé con García — Cordero revisa las cifras."_s,
         u"¿Queda confirmada la cita? ¿Toma confirmada la reserva? Recibido — Llega también el sábado? "
         u"Hablé con [name] — [name] revisa las cifras."_s},
        // A full stop before a word in lower case or a number ends an
        // abbreviation within the question, not the question.
        {u"it"_s, u"Serve anche la fattura n. 123? Vale anche per l'art. 5 del contratto? Rossi arriva domani."_s,
         u"Serve anche la fattura n. [detail]? Vale anche per l'art. 5 del contratto? [name] arriva domani."_s},
        // A question that mail wraps goes on in lower case on the next line.
        {u"it"_s,
         u"Ciao,\n\nCosta anche il pacco con i campioni o dobbiamo\naspettare lunedì?\nRossi arriva domani?"_s,
         u"Ciao,\n\nCosta anche il pacco con i campioni o dobbiamo\naspettare lunedì?\n[name] arriva domani?"_s},
        // A greeting's comma and Spanish's opening marks open a sentence:
        // the capital after them says nothing, and a list does not go on
        // across them.
        {u"es"_s, u"Hola, ¿Llega el paquete mañana? Pero ¿Funciona ya el enlace? Gracias por todo ¿ Sirve el anexo?"_s,
         u"Hola, ¿Llega el paquete mañana? Pero ¿Funciona ya el enlace? Gracias por todo ¿ Sirve el anexo?"_s},
        {u"it"_s, u"Ciao Marta, Arriva il pacco domani?\n\nBuongiorno a tutti, Resta la data di lunedì?"_s,
         u"Ciao [name], Arriva il pacco domani?\n\nBuongiorno a tutti, Resta la data di lunedì?"_s},
        // Italian and Spanish write their weekdays in lower case: with a
        // capital inside a sentence, one a given-name list has is a person;
        // at a sentence's start it is the day, unless the mail names the
        // person elsewhere.
        {u"it"_s, u"Grazie. Domenica ci vediamo in ufficio."_s, u"Grazie. Domenica ci vediamo in ufficio."_s},
        {u"it"_s, u"Ho parlato con Domenica del preventivo. Domenica passa in ufficio."_s,
         u"Ho parlato con [name] del preventivo. [name] passa in ufficio."_s},
        {u"es"_s, u"El domingo hablé con Domingo y Rosa sobre el pedido."_s,
         u"El domingo hablé con [name] y [name] sobre el pedido."_s},
        {u"es"_s, u"Gracias. Domingo cerramos la oficina."_s, u"Gracias. Domingo cerramos la oficina."_s},
        // Bare after a preposition, a German noun a name list has is a
        // name; a mass or abstract noun on none stays.
        {u"de"_s, u"Am Montag habe ich mit Sommer gesprochen und danach mit Freude den Bericht gelesen."_s,
         u"Am Montag habe ich mit [name] gesprochen und danach mit Freude den Bericht gelesen."_s},
        // German: a pair at a sentence's start or after "dank", a list of
        // capitalised words, a given name and a noun after a preposition,
        // which governs the two; nouns on no list stay, and an adjective
        // before its noun.
        {u"de"_s, u"Gute Nachrichten. Koch und Kellner sind am Montag dabei. Dank Weber und Adler lief es gut."_s,
         u"Gute Nachrichten. [name] und [name] sind am Montag dabei. Dank [name] und [name] lief es gut."_s},
        {u"de"_s, u"Heute kommen Adler, Sommer und Winter vorbei. Wir brauchen Äpfel, Birnen und Trauben."_s,
         u"Heute kommen [name], [name] und [name] vorbei. Wir brauchen Äpfel, Birnen und Trauben."_s},
        {u"de"_s, u"Ich habe sowohl Weber als auch Adler gefragt, ob sie sowohl Äpfel als auch Birnen mögen."_s,
         u"Ich habe sowohl [name] als auch [name] gefragt, ob sie sowohl Äpfel als auch Birnen mögen."_s},
        {u"de"_s, u"Bitte schicken Sie die Rechnung an Andreas Rabe, ich habe mit Frank Linde darüber gesprochen."_s,
         u"Bitte schicken Sie die Rechnung an [name], ich habe mit [name] darüber gesprochen."_s},
        // Among persons, in a pair or a list a conjunction ends, a German
        // noun on no list is a name; beside another noun it stays one.
        {u"de"_s, u"Wir haben Jana, Specht und Tom eingeladen. Gestern war ich mit Tom und Lamm essen."_s,
         u"Wir haben [name], [name] und [name] eingeladen. Gestern war ich mit [name] und [name] essen."_s},
        {u"de"_s, u"Bitte informiere Jana, Vertrieb und Einkauf bis Freitag."_s,
         u"Bitte informiere [name], Vertrieb und Einkauf bis Freitag."_s},
        // "C'est" takes the sentence's capital: the pair after it is no
        // title.
        {u"fr"_s, u"C'est Mouton et Lion qui s'en occupent cette semaine."_s,
         u"C'est [name] et [name] qui s'en occupent cette semaine."_s},
        // A given name and a noun are one name after a copula, before
        // another noun phrase's determiner and as the subject that opens
        // the sentence; an object stays at the end.
        {u"de"_s, u"Gestern hat Ingo Strauß die Zahlen geschickt. Ansprechpartner ist Malte Lamm. Ich gebe Anna Recht."_s,
         u"Gestern hat [name] die Zahlen geschickt. Ansprechpartner ist [name]. Ich gebe [name] Recht."_s},
        {u"de"_s, u"Danke. Frank Linde kommt am Freitag dazu."_s, u"Danke. [name] kommt am Freitag dazu."_s},
        // After "in", a noun that another language has only as a person's
        // name is no place.
        {u"de"_s, u"Das nehmen wir in Kauf. Morgen fliege ich nach Leipzig."_s,
         u"Das nehmen wir in Kauf. Morgen fliege ich nach [name]."_s},
        // A German imperative before an object pronoun or a particle opens
        // a request, whatever a name list says of it.
        {u"de"_s, u"Danke für die Unterlagen. Koch mir bitte einen Tee. Lauf bitte nicht weg."_s,
         u"Danke für die Unterlagen. Koch mir bitte einen Tee. Lauf bitte nicht weg."_s},
    };
    expectExcerpts(cases);
}

// The name entries of the Debian dictionaries, read once for the suite.
const detail::NameEntryList& nameEntries()
{
    static const detail::NameEntryList list(HunspellNameTaggers::standardFolder());
    return list;
}

// Of German's capitalised entries, the list of names every mail uses holds
// those German's noun test finds no noun: names, not the nouns that would
// join the names beside them.
TEST(HunspellNameTaggers, TheNameEntriesHoldGermansNamesNotItsNouns)
{
    using Marks = detail::NameEntryList::Marks;
    const detail::NameEntryList& list = nameEntries();
    const struct {
        QString word;
        Marks marks;
    } cases[] = {
        {u"Jürgen"_s,
         {.germanName = true, .otherEntry = true, .givenName = true, .czechSurname = true,
          .entryLanguages = {u"de"_s, u"fr"_s, u"cs"_s}}},
        {u"Ulrike"_s,
         {.germanName = true, .otherEntry = true, .czechSurname = true, .entryLanguages = {u"de"_s, u"cs"_s}}},
        {u"Bärbel"_s, {.germanName = true, .entryLanguages = {u"de"_s}}},
        {u"Motel"_s, {}},
        {u"Rolle"_s, {.otherEntry = true, .surname = true, .entryLanguages = {u"fr"_s}}},
        {u"Haus"_s, {.otherEntry = true, .entryLanguages = {u"cs"_s}}},
        {u"Vergussanlage"_s, {}},
        {u"Koch"_s,
         {.otherEntry = true, .surname = true, .czechSurname = true, .entryLanguages = {u"en"_s, u"fr"_s, u"cs"_s}}},
        {u"Mark"_s,
         {.otherEntry = true, .givenName = true, .czechSurname = true, .entryLanguages = {u"en"_s, u"fr"_s, u"cs"_s}}},
        {u"Paris"_s, {.otherEntry = true, .properNoun = true, .entryLanguages = {u"en"_s, u"fr"_s, u"cs"_s}}},
        {u"Svoboda"_s, {.otherEntry = true, .czechSurname = true, .entryLanguages = {u"cs"_s}}},
        // German entries that take no affix, though they could take the
        // genitive's, and that no other list has: nouns.
        {u"Gassi"_s, {}},
        {u"Mathe"_s, {}},
        // The genitive "-es" is a noun's.
        {u"Muskat"_s, {}},
    };
    for (const auto& entry : cases) {
        // The dictionaries' marks; the lists the program carries have a
        // test of their own.
        Marks found = list.marksOf(entry.word);
        found.listedGivenName.clear();
        found.listedSurname.clear();
        EXPECT_EQ(found, entry.marks) << entry.word.toStdString() << ": german " << found.germanName << ", other "
                                      << found.otherEntry << ", given " << found.givenName << ", surname "
                                      << found.surname << ", proper " << found.properNoun << ", Czech surname "
                                      << found.czechSurname << ", in "
                                      << found.entryLanguages.join(u',').toStdString();
    }
}

// The names of the lists the program carries, each language's file read as
// it is written.
QSet<QString> carriedNames()
{
    QSet<QString> names;
    for (const QString& language : HunspellNameTaggers().languages()) {
        QFile file(HunspellNameTaggers::nameListPath(language));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                names.insert(QString::fromUtf8(line.left(line.indexOf('\t'))));
    }
    return names;
}

// No ordinary word of the installed dictionaries, written with a capital as
// at a sentence's start, is taken for an entry of the list it is not (the
// lists of persons' names hold ordinary words as well: "Baker", "Koch").
TEST(HunspellNameTaggers, NoOrdinaryWordIsTakenForANameEntry)
{
    const detail::NameEntryList& list = nameEntries();
    const auto entryWord = [](const QByteArray& line) {
        qsizetype end = 0;
        while (end < line.size() && line[end] != '/' && line[end] != ' ' && line[end] != '\t')
            ++end;
        return QString::fromUtf8(line.first(end)).normalized(QString::NormalizationForm_C);
    };
    // What is an entry with a capital in any of them may have marks.
    QSet<QString> capitalised = carriedNames();
    QStringList ordinary;
    for (const char* name : {"en_US", "de_DE", "fr_FR", "es_ES", "it_IT", "cs_CZ"}) {
        QFile file(HunspellNameTaggers::standardFolder() + u'/' + QString::fromLatin1(name) + u".dic"_s);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QString word = entryWord(line);
            if (word.size() < 2)
                continue;
            if (word.front().isUpper())
                capitalised.insert(word);
            else if (word.front().isLower())
                ordinary << (word.front().toUpper() + word.mid(1)).normalized(QString::NormalizationForm_C);
        }
    }
    qsizetype checked = 0;
    QStringList taken;
    for (const QString& form : std::as_const(ordinary)) {
        if (capitalised.contains(form))
            continue;
        ++checked;
        if (list.marksOf(form) != detail::NameEntryList::Marks{})
            taken << form;
    }
    std::cout << "[ measured ] ordinary words looked up: " << checked << "\n";
    EXPECT_GT(checked, 400'000);
    EXPECT_TRUE(taken.isEmpty()) << taken.size() << ": " << taken.mid(0, 30).join(u", "_s).toStdString();
    // Those that 32-bit keys took for entries, in running text of their
    // language.
    for (const QString& word : {u"Stabiliscono"_s, u"Disattenderebbero"_s, u"Mondo"_s, u"Irréalité"_s,
                                u"Politicologue"_s, u"Amerikanisieren"_s, u"Přitulit"_s, u"Dlabávání"_s})
        EXPECT_EQ(list.marksOf(word), detail::NameEntryList::Marks{}) << word.toStdString();
}

// The lists of persons' names the program carries: every language has one,
// every line of it is a single name that the entries hold with its kinds,
// and each kind counts for its own language only.
TEST(HunspellNameTaggers, TheCarriedNameListsHoldNamesOfTheirLanguage)
{
    using Marks = detail::NameEntryList::Marks;
    const detail::NameEntryList& list = nameEntries();
    for (const QString& language : HunspellNameTaggers().languages()) {
        QFile file(HunspellNameTaggers::nameListPath(language));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language.toStdString();
        const QList<QByteArray> lines = file.readAll().split('\n');
        EXPECT_GT(lines.size(), 1'000) << language.toStdString();
        for (const QByteArray& line : lines) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> fields = line.split('\t');
            ASSERT_EQ(fields.size(), 2) << line.toStdString();
            const QString name = QString::fromUtf8(fields[0]);
            ASSERT_EQ(name, name.normalized(QString::NormalizationForm_C)) << line.toStdString();
            if (name.contains(u'-'))
                continue;
            const Marks marks = list.marksOf(name);
            EXPECT_EQ(marks.listedGivenName.contains(language), fields[1].contains('g')) << line.toStdString();
            EXPECT_EQ(marks.listedSurname.contains(language), fields[1].contains('s')) << line.toStdString();
        }
    }
    const struct {
        QString word;
        QStringList givenNames;
        QStringList surnames;
    } cases[] = {
        {u"Koch"_s, {}, {u"en"_s, u"de"_s, u"cs"_s}},
        {u"Farina"_s, {}, {u"it"_s}},
        {u"Mercier"_s, {}, {u"fr"_s}},
        {u"Sandra"_s, {u"en"_s, u"de"_s, u"fr"_s, u"es"_s, u"it"_s, u"cs"_s}, {}},
        {u"O’Brien"_s, {}, {u"en"_s}},
        // Ordinary words of every language, on no list.
        {u"Bescheid"_s, {}, {}},
        {u"Direzione"_s, {}, {}},
        {u"Plan"_s, {}, {}},
    };
    for (const auto& entry : cases) {
        const Marks marks = list.marksOf(entry.word);
        EXPECT_EQ(marks.listedGivenName, entry.givenNames) << entry.word.toStdString();
        EXPECT_EQ(marks.listedSurname, entry.surnames) << entry.word.toStdString();
    }
}

// A line of a list that is not one name (a space, a digit, a sign other
// than a hyphen or an apostrophe between letters, a kind that is none, no
// capital) adds nothing; the names around it count.
TEST(HunspellNameTaggers, ANameListLineThatIsNoSingleNameIsPassedOver)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"de.txt"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Weber\ts\nAnna\tg\nMaria\tgs\nD'Amico\ts\nVan Dyke\ts\nR2D2\tg\nalert(1)\ts\nOtto;\ts\n"
               "Max\tx\nMoritz\nlower\tg\nO''Hara\ts\nLena-\tg\n-Lena\tg\n\tg\nJana\t\nE\u0301milie\tg\nKarl\ts");
    file.close();
    std::array<QString, nameLexicon::languageCount> lists;
    lists[nameLexicon::german] = path;
    const std::shared_ptr<const NameEntries> entries = NameEntries::read({}, lists, nullptr);
    const NameMarks given = listedGivenName(nameLexicon::german);
    const NameMarks surname = listedSurname(nameLexicon::german);
    const struct {
        QString word;
        NameMarks marks;
    } cases[] = {
        {u"Weber"_s, surname}, {u"Anna"_s, given}, {u"Maria"_s, given | surname}, {u"D'Amico"_s, surname},
        {u"D’Amico"_s, surname}, {u"Karl"_s, surname},
        // Written decomposed, found composed.
        {u"Émilie"_s, given},
        {u"Van"_s, 0}, {u"Dyke"_s, 0}, {u"Van Dyke"_s, 0}, {u"R2D2"_s, 0}, {u"Otto"_s, 0}, {u"Otto;"_s, 0},
        {u"Max"_s, 0}, {u"Moritz"_s, 0}, {u"Lower"_s, 0}, {u"lower"_s, 0}, {u"O''Hara"_s, 0}, {u"Lena"_s, 0},
        {u"Jana"_s, 0},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(entries->marksOf(entry.word), entry.marks) << entry.word.toStdString();
}

// The fuzzed text that hung the search of a name's text: every name goes, and
// ten times the text costs about ten times the time, not a hundred.
TEST(HunspellNameTagger, NamesBesideOtherScriptsGoInLinearTime)
{
    const std::unique_ptr<NameTagger> tagger = taggerFor(u"en"_s);
    const auto redact = [&tagger](qsizetype units, double& milliseconds) {
        const QString unit = u"Jana様 Novak² "_s;
        const QString text = unit.repeated(units / unit.size());
        milliseconds = std::numeric_limits<double>::max();
        QString result;
        // Processor time, the least of three runs, so that a busy machine
        // does not decide.
        for (int run = 0; run < 3; ++run) {
            const double start = test::cpuMilliseconds();
            result = PersonalWriting::withoutNames(text, *tagger);
            milliseconds = std::min(milliseconds, test::cpuMilliseconds() - start);
        }
        EXPECT_FALSE(result.contains(u"Jana"_s)) << units;
        EXPECT_FALSE(result.contains(u"Novak"_s)) << units;
        EXPECT_EQ(result.count(u"[name]"_s), 2 * (units / unit.size())) << units;
    };
    double small = 0;
    double large = 0;
    redact(10'000, small);
    redact(100'000, large);
    std::cout << "[ measured ] 10,000 units: " << small << " ms, 100,000 units: " << large << " ms\n";
    EXPECT_LT(large, small * 30);
}

// The steps one tagging takes.
HunspellNameTagger::Steps stepsOf(const NameTagger& tagger, const QString& text)
{
    return HunspellNameTagger::TestAccess::stepsOf(dynamic_cast<const HunspellNameTagger&>(tagger), text);
}

std::size_t wordsIn(const QString& text)
{
    std::size_t words = 0;
    IcuWordTokenizer().enumerateWords(text, [&words](qsizetype, qsizetype) {
        ++words;
        return true;
    });
    return words;
}

// A learning run tags whole sent mails: a name spreads along a list of
// thousands either way, a Title Case run goes on for thousands of words, a
// word can be tens of thousands of units long. Each costs steps in
// proportion to the text's words: the rule for lists looks at a word once
// for each of its four neighbours that becomes a name, the Title Case runs
// are worked out once, and a word longer than any a dictionary knows is
// never brought to normal form.
TEST(HunspellNameTagger, LongTextsCostStepsInProportionToTheirWords)
{
    const std::unique_ptr<NameTagger> german = taggerFor(u"de"_s);
    // German nouns of persons that only a list of names makes names.
    const QStringList nouns{u"Jäger"_s,     u"Lehrer"_s,  u"Schmied"_s, u"Meister"_s,
                            u"Gärtner"_s,   u"Förster"_s, u"Kellner"_s, u"Schreiner"_s};
    QStringList listed;
    for (qsizetype at = 0; at < 2'000; ++at)
        listed << nouns[at % nouns.size()];
    // The name that spreads ends the list, or starts it.
    for (const QString& text : {u"Hallo Anna,\n\nzum Fest kommen "_s + listed.join(u", "_s) + u" und Anna."_s,
                                u"Hallo Anna,\n\nAnna, "_s + listed.join(u", "_s) + u" kommen zum Fest."_s}) {
        EXPECT_EQ(namesIn(*german, text).size(), 2'002u);
        const HunspellNameTagger::Steps steps = stepsOf(*german, text);
        std::cout << "[ measured ] list of 2,000: " << steps.listedWords << " steps, " << wordsIn(text) << " words\n";
        EXPECT_LE(steps.listedWords, 4 * wordsIn(text));
    }

    // Up to the 20,000 units a learning run keeps, without a sentence's end.
    const QStringList titled{u"Annual"_s, u"Report"_s, u"Loan"_s,    u"Agreement"_s, u"Head"_s,
                             u"Office"_s, u"Line"_s,   u"Manager"_s, u"Summer"_s,    u"School"_s};
    QString headings;
    for (qsizetype at = 0; headings.size() < 20'000; ++at)
        headings += titled[at % titled.size()] + u' ';
    const std::unique_ptr<NameTagger> english = taggerFor(u"en"_s);
    EXPECT_EQ(namesIn(*english, headings), std::vector<Found>{});
    const HunspellNameTagger::Steps steps = stepsOf(*english, headings);
    std::cout << "[ measured ] Title Case run: " << steps.titleCaseWords << " steps, " << wordsIn(headings)
              << " words\n";
    // Once to work the runs out, and once for each of at most two questions.
    EXPECT_LE(steps.titleCaseWords, 3 * wordsIn(headings));

    // Combining marks of two classes, which normal form C would sort.
    QString word = u"A"_s;
    for (qsizetype at = 0; word.size() < 80'000; ++at)
        word += QChar(at % 2 == 0 ? u'\u0316' : u'\u0301');
    const QString text = u"Ich habe mit "_s + word + u" gesprochen, und "_s + word.toLower() + u" auch."_s;
    EXPECT_EQ(namesIn(*german, text), (std::vector<Found>{{word, Kind::personalName}}));
    EXPECT_LT(stepsOf(*german, text).normalisedUnits, std::size_t(word.size()));
}

// The tagger looks up no word of more code points than four times the
// longest one a dictionary can know, as Unicode decomposes no character
// into more than four; hunspell knows no word of more than
// `HunspellDictionary::longestWordBytes`, not even a compound.
TEST(HunspellNameTaggers, NoWordBeyondTheLookupsBoundIsKnown)
{
    // German compounds of "Haus" and "bau", of the longest length hunspell
    // looks up and of one a part longer.
    const auto compound = [](std::size_t bytes) {
        std::string word = "Haus";
        while (word.size() + 4 <= bytes - 3)
            word += "haus";
        while (word.size() < bytes)
            word += "bau";
        return word;
    };
    const std::string longest = compound(HunspellDictionary::longestWordBytes);
    const std::string longer = compound(HunspellDictionary::longestWordBytes + 3);
    ASSERT_EQ(longest.size(), HunspellDictionary::longestWordBytes);
    ASSERT_EQ(longer.size(), HunspellDictionary::longestWordBytes + 3);
    const std::shared_ptr<const HunspellDictionary> german
        = loadDictionary(HunspellNameTaggers::standardFolder(), nameLexicon::german);
    ASSERT_NE(german, nullptr);
    EXPECT_TRUE(german->knows(longest));
    EXPECT_FALSE(german->knows(longer));
    EXPECT_TRUE(german->analyses(longer).empty());

    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_NotAssigned || category == QChar::Other_Surrogate
            || category == QChar::Other_PrivateUse)
            continue;
        const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
        ASSERT_LE(std::size_t(decomposed.toUcs4().size()), nameTagging::longestCanonicalDecomposition)
            << "U+" << std::hex << std::uint32_t(c);
    }
}

} // namespace
