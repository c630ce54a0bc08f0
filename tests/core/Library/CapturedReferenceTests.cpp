#include "ScrivlaCore/Library/CapturedReference.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(CapturedReference, MatchingTextAddsTheSubjectOfTheLeadingHeaderBlock)
{
    struct Case {
        const char* name;
        QString text;
        QString subject; // empty: no suffix
    };
    const Case cases[] = {
        {"blank lines, From, Subject", u"\n  \t\nFrom: Anna <anna@example.com>\nSubject: Delivery 123\n\nWhere is it?"_s,
         u"Delivery 123"_s},
        {"subject after the block is ignored", u"From: Anna\n\nSubject: Later\nWhere is it?"_s, QString()},
        {"last subject wins, CR LF lines", u"Betreff: Erste\r\nVon: Anna\r\nObjet: Second\r\n\r\nBonjour"_s,
         u"Second"_s},
        {"case-insensitive names, Czech subject", u"od: Jan\npŘEDMĚT:   Faktura 7\n\nDobrý den"_s, u"Faktura 7"_s},
        {"body first", u"Hello Anna,\nSubject: not a header\n"_s, QString()},
        {"empty subject", u"Subject:\nFrom: x\n\nHi"_s, QString()},
    };
    for (const Case& c : cases) {
        const QString base = ReplyLanguage::sample(c.text, false);
        const QString expected = c.subject.isEmpty() ? base : base + u"\nCurrent email subject: "_s + c.subject;
        EXPECT_EQ(CapturedReference::matchingText(c.text, false), expected) << c.name;
    }
}

TEST(CapturedReference, MatchingTextLooksAtTheFirstThirtyLinesOnly)
{
    QString headers;
    for (int line = 0; line < 29; ++line)
        headers += u"To: someone\n"_s;
    const QString within = headers + u"Subject: Inside\n\nBody"_s;
    const QString beyond = headers + u"To: one more\nSubject: Outside\n\nBody"_s;
    EXPECT_TRUE(CapturedReference::matchingText(within, false).endsWith(u"\nCurrent email subject: Inside"_s));
    EXPECT_EQ(CapturedReference::matchingText(beyond, false), ReplyLanguage::sample(beyond, false));
}

TEST(CapturedReference, MatchingTextSamplesADraftAsADraft)
{
    const QString draft = u"Thanks, will do.\n\nOn 3 May 2026, Anna wrote:\n> Can you send the invoice?"_s;
    EXPECT_EQ(CapturedReference::matchingText(draft, true), ReplyLanguage::sample(draft, true));
    EXPECT_NE(ReplyLanguage::sample(draft, true), ReplyLanguage::sample(draft, false));
}
