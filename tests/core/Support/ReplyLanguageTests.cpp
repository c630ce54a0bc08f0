#include "ScrivlaCore/Support/ReplyLanguage.h"

#include "ScrivlaCore/Support/Regex.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <random>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

struct MailCase {
    const char* name;
    QString text;
    QString received; // sample of the text as a received message
    QString draft;    // sample of the text as the body of an open draft
};

const MailCase mailCases[] = {
    {"english reply",
     u"Thanks, that works for me.\n\nOn Mon, 3 Jun 2024 at 09:12, Anna Berg <anna@example.com> wrote:\n> Could we meet at ten?\n"_s,
     u"Thanks, that works for me."_s, u"Could we meet at ten?"_s},
    {"attribution wrapped over two lines",
     u"Great!\n\nOn Mon, Jun 3, 2024 at 9:12 AM Anna Berg <\nanna@example.com> wrote:\n> Hi Tom,\n> are you in?"_s,
     u"Great!"_s, u"Hi Tom,\nare you in?"_s},
    {"german with CRLF and sign-off",
     u"Hallo Peter,\r\n\r\nvielen Dank für die Unterlagen.\r\n\r\nViele Grüße\r\nJonas\r\n\r\nAm 12.03.2024 um 10:15 schrieb Peter Maier <peter@example.de>:\r\n> Anbei die Unterlagen.\r\n"_s,
     u"Hallo Peter,\n\nvielen Dank für die Unterlagen."_s, u"Anbei die Unterlagen."_s},
    {"french with CR only",
     u"Bonjour Claire,\rMerci pour votre retour.\rCordialement,\rMarc\r\rLe mar. 4 juin 2024 à 14:03, Claire Dubois a écrit :\r> Pouvez-vous confirmer la date ?"_s,
     u"Bonjour Claire,\nMerci pour votre retour."_s, u"Pouvez-vous confirmer la date ?"_s},
    {"czech with napsal(a)",
     u"Dobrý den,\nděkuji.\n\nS pozdravem\nJan\n\nDne 5. 6. 2024 v 10:00 Petr Novák napsal(a):\n> Posílám fakturu.\n> \n> S pozdravem\n> Petr"_s,
     u"Dobrý den,\nděkuji."_s, u"Posílám fakturu."_s},
    {"spanish reply",
     u"Perfecto, nos vemos.\n\nEl lun, 3 jun 2024 a las 9:00, Lucía Gómez escribió:\n> ¿Quedamos el martes?\n>\n> Saludos,\n> Lucía"_s,
     u"Perfecto, nos vemos."_s, u"¿Quedamos el martes?"_s},
    {"nested quotes keep only the newest quoted message",
     u"Ok!\n\nOn Tue, Bob wrote:\n> Sounds good.\n>\n> On Mon, Alice wrote:\n>> Shall we?\n"_s,
     u"Ok!"_s, u"Sounds good."_s},
    {"outlook separator with header block",
     u"Sure, attached.\n\n-----Original Message-----\nFrom: Tom Berg\nSent: Tuesday, June 4, 2024 8:30 AM\nTo: Anna\nSubject: Invoice\n\nPlease send the invoice.\n\nBest regards\nTom"_s,
     u"Sure, attached."_s, u"Please send the invoice."_s},
    {"italian forwarded header block without separator",
     u"Ti inoltro questa richiesta.\n\nDa: Giulia Rossi <giulia@example.it>\nInviato: lunedì 3 giugno 2024 09:00\nA: Ufficio\nOggetto: Preventivo\n\nBuongiorno, ci servirebbe un preventivo.\n\nCordiali saluti\nGiulia"_s,
     u"Ti inoltro questa richiesta.\n\nDa: Giulia Rossi <giulia@example.it>\nInviato: lunedì 3 giugno 2024 09:00\nA: Ufficio\nOggetto: Preventivo\n\nBuongiorno, ci servirebbe un preventivo."_s,
     u"Buongiorno, ci servirebbe un preventivo."_s},
    {"leading header block goes with the blank line after it",
     u"\nFrom: Anna Berg <anna@example.com>\nSubject: Lunch\n\nHi Tom, lunch on Friday?\n"_s,
     u"Hi Tom, lunch on Friday?"_s, u"Hi Tom, lunch on Friday?"_s},
    {"signature marker with trailing blanks",
     u"See you then.\n-- \t\nTom Berg\nSales"_s, u"See you then."_s, u"See you then."_s},
    {"signature marker alone",
     u"See you then.\n--\nTom"_s, u"See you then."_s, u"See you then."_s},
    {"draft with only the user's own text",
     u"  Hi Anna,\nthanks for the quick reply.\n\n"_s,
     u"Hi Anna,\nthanks for the quick reply."_s, u"Hi Anna,\nthanks for the quick reply."_s},
    {"only a quote", u"> Are you coming?\n> Tell me soon."_s, QString(), u"Are you coming?\nTell me soon."_s},
    {"empty", QString(), QString(), QString()},
};

TEST(ReplyLanguage, SamplesTheSendersOwnWords)
{
    for (const MailCase& mail : mailCases) {
        EXPECT_EQ(ReplyLanguage::sample(mail.text, false), mail.received) << mail.name << " (received)";
        EXPECT_EQ(ReplyLanguage::sample(mail.text, true), mail.draft) << mail.name << " (draft)";
    }
}

TEST(ReplyLanguage, LineEndsInCRLFOrCRBehaveLikeLineFeeds)
{
    const QString lineFeeds = u"Fine by me.\n\nOn Mon, Anna wrote:\n> Tomorrow?\n> \n> Kind regards\n> Anna"_s;
    for (const QString& lineEnd : {u"\r\n"_s, u"\r"_s}) {
        QString other = lineFeeds;
        other.replace(u'\n', lineEnd);
        for (const bool draft : {false, true})
            EXPECT_EQ(ReplyLanguage::sample(other, draft), ReplyLanguage::sample(lineFeeds, draft));
        EXPECT_TRUE(ReplyLanguage::hasQuotedConversation(other));
    }
}

TEST(ReplyLanguage, FindsQuotedConversations)
{
    struct Case {
        QString text;
        bool quoted;
    };
    const Case cases[] = {
        {u"Hello,\n>  \t\nbye"_s, false},           // a marker with nothing after it
        {u">\n> "_s, false},
        {u"Hello,\n> .\nbye"_s, true},
        {u"Hello\r>\tyes"_s, true},
        {u"On Mon, 3 Jun 2024, Anna wrote:"_s, true},
        {u"---------- Forwarded message ---------\nFrom: Anna"_s, true},
        {u"Von: Anna Berg\nGesendet: Montag\nAn: Tom\nBetreff: Termin\n\nHallo"_s, true},
        {u"On Monday I finished the report."_s, false},
        {u"Please see the attached invoice: it is due on Friday."_s, false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyLanguage::hasQuotedConversation(c.text), c.quoted) << c.text.toStdString();
}

// A separator padded with blanks before stray text is no separator, and a
// slow start of the search never hides a real attribution further on.
TEST(ReplyLanguage, HostileMailStillGivesASample)
{
    const QString mail = u"Thanks\n-----Original Message-----"_s + QString(4000, u' ') + u"x"_s;
    EXPECT_EQ(ReplyLanguage::sample(mail, false), mail.trimmed());
    EXPECT_FALSE(ReplyLanguage::hasQuotedConversation(mail));

    const QString quoting = u"-----Original Message-----"_s + QString(16000, u' ') + u"x\nGlad to hear it.\n\nOn Mon, Anna wrote:\nAll done."_s;
    EXPECT_TRUE(ReplyLanguage::hasQuotedConversation(quoting));
    EXPECT_EQ(ReplyLanguage::sample(quoting, true), u"All done."_s);
}

// The finders against the patterns themselves, run by ICU's engine with no
// time limit.
class MailPatterns {
public:
    void expectSameFinds(const QString& text) const
    {
        const auto context = [&] { return describe(text); };
        EXPECT_EQ(ReplyLanguage::firstAttributionLine(text), first(attribution, text)) << context();
        EXPECT_EQ(ReplyLanguage::firstForwardedHeaderBlock(text), first(forwardedHeaders, text)) << context();
        EXPECT_EQ(ReplyLanguage::firstQuotedLine(text), first(quotedLine, text)) << context();
        EXPECT_EQ(ReplyLanguage::firstQuotedLineWithContent(text), first(quotedLineWithContent, text)) << context();
        EXPECT_EQ(ReplyLanguage::firstSignOff(text), first(signOff, text)) << context();
        EXPECT_EQ(ReplyLanguage::isHeaderLine(text), headerLine.contains(text)) << context();
        EXPECT_EQ(ReplyLanguage::startsWithQuoteMarker(text), quoteMarkerAtStart.contains(text)) << context();
        EXPECT_EQ(ReplyLanguage::withoutQuoteMarkers(text), quoteMarkers.replaceAll(text, QString())) << context();
    }

private:
    static std::optional<ReplyLanguage::PatternMatch> first(const Regex& pattern, const QString& text)
    {
        const auto match = pattern.firstMatch(text);
        if (!match)
            return std::nullopt;
        return ReplyLanguage::PatternMatch{match->whole.start, match->whole.end};
    }

    static std::string describe(const QString& text)
    {
        std::string out;
        for (const QChar c : text) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
                out += char(c.unicode());
            else
                out += QString::asprintf("\\u%04X", c.unicode()).toStdString();
        }
        return out;
    }

    Regex attribution{
        uR"re((?im)^[\t ]*(?:>[\t ]*)*(?:(?:On|Am|Dne|Le|El|Il|Em)[\t ]+[^\n]{0,350}?(?:\n[^\n]{0,350}?){0,4}?(?:wrote|schrieb|napsal(?:a)?|a écrit|a ecrit|escribió|escribio|ha scritto|escreveu)[^\n]{0,200}|[-\t ]*(?:Original Message|Ursprüngliche Nachricht|Forwarded message|Begin forwarded message|Původní zpráva)[-\t ]*)[\t ]*:?[\t ]*(?:\n|$))re"_s};
    Regex forwardedHeaders{
        uR"re((?im)^[\t ]*(?:From|Von|De|Da|Od):[^\n]*\n(?:[^\n]*\n){1,5}?[\t ]*(?:Subject|Betreff|Objet|Oggetto|Předmět):[^\n]*(?:\n|$))re"_s};
    Regex quotedLine{uR"re((?m)^[\t ]*>)re"_s};
    Regex quotedLineWithContent{uR"re((?m)^[\t ]*>[^\n]*\S)re"_s};
    Regex signOff{
        uR"re((?im)^[\t ]*(?:mit freundlichen gr[üu]ßen|freundliche gr[üu]ße|viele gr[üu]ße|beste gr[üu]ße|kind regards|best regards|best wishes|regards|sincerely|bien cordialement|cordialement|meilleures salutations|saludos cordiales|saludos|atentamente|un saludo|cordiali saluti|distinti saluti|s pozdravem|s úctou|--[\t ]*$)[^\n]*)re"_s};
    Regex headerLine{
        uR"re((?i)^[\t ]*(?:Subject|From|To|Cc|Bcc|Sent|Date|Betreff|Von|An|Gesendet|Datum|De|À|Objet|Envoyé|Da|A|Oggetto|Inviato|Od|Komu|Předmět|Odesláno):)re"_s};
    Regex quoteMarkers{uR"re((?m)^[\t ]*>[\t ]?)re"_s};
    Regex quoteMarkerAtStart{uR"re(^[\t ]*>)re"_s};
};

const MailPatterns& mailPatterns()
{
    static const MailPatterns instance;
    return instance;
}

QString repeated(const QString& unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

TEST(ReplyLanguage, FindsWhatThePatternsFindInTheMailTable)
{
    for (const MailCase& mail : mailCases) {
        QString text = mail.text;
        text.replace(u"\r\n"_s, u"\n"_s);
        mailPatterns().expectSameFinds(mail.text);
        mailPatterns().expectSameFinds(text);
    }
}

// Drafts made to be slow for a backtracking search, kept small enough for
// the patterns to finish on them.
TEST(ReplyLanguage, FindsWhatThePatternsFindInHostileDrafts)
{
    const QString blanks(80, u' ');
    const QString lookalike = u"On Monday we discussed the plan and the budget with everyone"_s;
    const QString drafts[] = {
        u"-----Original Message-----"_s + blanks + u"x"_s,
        u"-----Original Message-----"_s + blanks + u"\n> Hi"_s,
        u"Thanks\n-- \t-Original Message- \t"_s + blanks + u":"_s + blanks + u"\u2028x"_s,
        u"-----Original Message-----"_s + blanks + u":"_s + blanks + u":"_s,
        repeated(u"> \t"_s, 60) + u"---- Forwarded message ----"_s + blanks + u"x\n"_s,
        repeated(u"> "_s, 60) + u"On"_s + blanks + u"x wrote"_s + blanks + u"y"_s,
        repeated(lookalike + u"\n"_s, 40),
        repeated(lookalike + u"\r\n"_s, 20) + repeated(lookalike + u"\r"_s, 20) + u"On Mon, Anna wrote:\r\n> Lunch?"_s,
        repeated(lookalike + u"\u2028"_s, 30) + u"wrote"_s,
        u"On "_s + repeated(u"wrote "_s, 40) + QString(60, u' ') + u"x"_s,
        u"On x "_s + repeated(u"napsala"_s, 30) + QString(60, u' ') + u":"_s + QString(60, u' ') + u"y"_s,
        u"On x wrote"_s + QString(199, u'y') + u"\u2028z"_s + QString(30, u'y'),
        u"Am "_s + repeated(u"😀"_s, 349) + u"schrieb:\n"_s,
        u"Am "_s + repeated(u"😀"_s, 351) + u"schrieb:\n"_s,
        u"On\t"_s + repeated(u"x\n"_s, 4) + u"wrote\n"_s,
        u"On\t"_s + repeated(u"x\n"_s, 5) + u"wrote\n"_s,
        repeated(u"From: someone at the office\n"_s, 60),
        repeated(u"From: someone at the office\r\n"_s, 30) + u"Subject: Re: budget"_s,
        u"Von: a\n"_s + repeated(u"\n"_s, 5) + u"Betreff: b"_s,
        u"Von: a\n"_s + repeated(u"\n"_s, 6) + u"Betreff: b"_s,
        repeated(QString(300, u' ') + u"x\n"_s, 20) + QString(300, u'\t') + u"Kind regards"_s,
        repeated(QString(200, u' ') + u"\u2028"_s, 20) + u"-- \n"_s + QString(200, u' ') + u">"_s + QString(200, u' '),
        repeated(u">"_s + QString(100, u' ') + u"\u000B"_s, 30) + u"> \u3000\n"_s,
        u"MIT FREUNDLICHEN GRÜSSEN\nStraße"_s,
        u"Betreﬀ: x\nSubject: y\nVon: \u212A"_s,
    };
    for (const QString& draft : drafts) {
        mailPatterns().expectSameFinds(draft);
        for (const QString& line : draft.split(u'\n'))
            mailPatterns().expectSameFinds(line);
    }
}

// Texts pieced together from the patterns' own words, blanks, markers and
// every kind of line end, and lines shaped like attributions, separators,
// header blocks and sign-offs with the counts around their bounds.
TEST(ReplyLanguage, FindsWhatThePatternsFindInGeneratedLookalikes)
{
    std::mt19937 random(1108);
    const auto pick = [&](const QStringList& items) { return items[qsizetype(random() % items.size())]; };
    const QStringList pieces = {
        u"On"_s, u"ON"_s, u"Am"_s, u"Dne"_s, u"Le"_s, u"El"_s, u"Il"_s, u"İl"_s, u"Em"_s, u"wrote"_s, u"WROTE"_s,
        u"schrieb"_s, u"ſchrieb"_s, u"napsal"_s, u"napsalA"_s, u"a"_s, u"a écrit"_s, u"A ÉCRIT"_s, u"a ecrit"_s,
        u"escribió"_s, u"escribio"_s, u"ha scritto"_s, u"escreveu"_s, u"-"_s, u"---"_s, u"Original Message"_s,
        u"URSPRÜNGLICHE NACHRICHT"_s, u"Forwarded message"_s, u"Begin forwarded message"_s, u"Původní zpráva"_s,
        u"From:"_s, u"From"_s, u"Von:"_s, u"De:"_s, u"Da:"_s, u"Od:"_s, u"Subject:"_s, u"Betreff:"_s, u"Betreﬀ:"_s,
        u"Objet:"_s, u"Oggetto:"_s, u"Předmět:"_s, u"To:"_s, u"A:"_s, u"À:"_s, u"An:"_s, u"Odesláno:"_s,
        u">"_s, u"> "_s, u" "_s, u"  "_s, u"\t"_s, u":"_s, u"\n"_s, u"\n"_s, u"\n"_s, u"\u2028"_s, u"\u2029"_s,
        u"\v"_s, u"\f"_s, u"\u0085"_s, u"\r"_s, u"\r\n"_s, u"x"_s, u"word "_s, u"é"_s, u"\u00A0"_s, u"\u3000"_s,
        u"\u200B"_s, u"😀"_s, QString(QChar(0xD800)), QString(QChar(0xDC00)), u"ß"_s, u"ẞ"_s, u"K"_s, u"ǰ"_s,
        u"mit freundlichen grüßen"_s, u"freundliche grusse"_s, u"beste gruẞe"_s, u"Kind regards"_s, u"regards"_s,
        u"Sincerely"_s, u"Cordialement"_s, u"Saludos"_s, u"un saludo"_s, u"S pozdravem"_s, u"S ÚCTOU"_s, u"--"_s,
        u"-- "_s, QString(199, u'x'), QString(200, u'x'), QString(201, u'x'), QString(350, u'x'), QString(351, u'x'),
        QString(30, u' '), repeated(u"😀"_s, 50),
    };
    const QStringList prefixes = {u""_s, u" "_s, u">"_s, u"> >"_s, u"\t> "_s, u"-"_s, u" - "_s, u">-"_s, u"->"_s};
    const QStringList openings = {u"On"_s, u"Am"_s, u"dne"_s, u"LE"_s, u"El"_s, u"Il"_s, u"Em"_s, u"Onx"_s};
    const QStringList verbs = {u"wrote"_s, u"schrieb"_s, u"napsal"_s, u"napsala"_s, u"a écrit"_s, u"a ecrit"_s,
                               u"escribió"_s, u"ha scritto"_s, u"escreveu"_s, u"ſchrieb"_s};
    const QStringList separators = {u"Original Message"_s, u"Ursprüngliche Nachricht"_s, u"Forwarded message"_s,
                                    u"Begin forwarded message"_s, u"Původní zpráva"_s};
    const QStringList tails = {u""_s, u":"_s, u" : "_s, u"x"_s, u" :x"_s, u":  "_s, u"::"_s, u"- "_s, u" \u2028"_s};
    const QStringList senders = {u"From:"_s, u"Von:"_s, u"de:"_s, u"DA:"_s, u"Od:"_s, u"From"_s};
    const QStringList subjects = {u"Subject:"_s, u"Betreff:"_s, u"Objet:"_s, u"oggetto:"_s, u"Předmět:"_s, u"Subject"_s};
    const QStringList lineEnds = {u"\n"_s, u"\n"_s, u"\n"_s, u"\n"_s, u"\u2028"_s, u"\v"_s, u"\u0085"_s, u"\r"_s};
    const QStringList fill = {u"x"_s, u" "_s, u"e"_s, u"😀"_s, u"\t"_s, u":"_s, u"w"_s, u"a"_s};
    const auto filler = [&](int longest) {
        static const int bounds[] = {199, 200, 201, 349, 350, 351, 0, 1, 2};
        const int length = random() % 3 == 0 ? bounds[random() % std::size(bounds)] : int(random() % (longest + 1));
        const QString unit = pick(fill);
        QString text;
        while (text.size() < length)
            text += random() % 2 ? unit : pick(fill);
        return text;
    };
    const auto line = [&]() -> QString {
        switch (random() % 6) {
        case 0: {
            QString text = pick(prefixes) + pick(openings) + QString(random() % 3, u' ') + filler(60);
            for (int breaks = random() % 3 ? 0 : int(random() % 7); breaks > 0; --breaks)
                text += u"\n"_s + filler(20);
            return text + (random() % 4 ? pick(verbs) : QString()) + filler(30) + pick(tails);
        }
        case 1:
            return pick(prefixes) + QString(random() % 4, u'-') + pick(separators) + QString(random() % 4, u'-')
                   + QString(random() % 3, u' ') + pick(tails);
        case 2: {
            QString text = QString(random() % 2, u' ') + pick(senders) + filler(20);
            if (random() % 2) {
                for (int skipped = int(random() % 8); skipped > 0; --skipped)
                    text += u"\n"_s + filler(10);
                text += u"\n"_s + pick(subjects) + filler(10);
            }
            return text;
        }
        case 3: return QString(random() % 2, u'\t') + pick(subjects) + filler(20);
        case 4: return filler(40);
        default: return QString(random() % 3, u' ') + (random() % 2 ? u"--"_s : u"Kind regards"_s) + filler(3);
        }
    };

    for (int round = 0; round < 1500; ++round) {
        QString text;
        if (round % 2) {
            for (int lines = int(random() % 10); lines > 0; --lines)
                text += line() + pick(lineEnds);
        } else {
            for (int count = int(random() % 25); count > 0; --count)
                text += pick(pieces);
        }
        mailPatterns().expectSameFinds(text);
        if (HasFailure())
            return;
    }
}

} // namespace
