#include "ScrivlaCore/Support/ReplyLanguage.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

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

// A search that takes too long counts as finding nothing, so even a hostile
// mail gives a sample instead of an error.
TEST(ReplyLanguage, HostileMailStillGivesASample)
{
    const QString mail = u"Thanks\n-----Original Message-----"_s + QString(4000, u' ') + u"x"_s;
    EXPECT_EQ(ReplyLanguage::sample(mail, false), mail.trimmed());
    EXPECT_FALSE(ReplyLanguage::hasQuotedConversation(mail));
}

} // namespace
