/*
 * Runs authoredText() on mail bodies and compares what it keeps with the user's own words. A table
 * covers the places where the text ends, such as quotes, reply headers, signatures and legal
 * notices, next to near misses that have to stay whole. A second test pins how far into a long
 * text the search for such a marker reaches.
 */
#include "ScrivlaCore/Learning/AuthoredText.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

TEST(AuthoredText, CutsAtTheEndOfTheUsersOwnText)
{
    // A closing phrase on its own line stays and what follows it goes, while a quote or header
    // marker goes together with its line. Matching ignores case, and "-- " cuts where "---"
    // doesn't. A carriage return and a line feed count as two breaks, so "a\r\nb" gains an empty
    // line.
    const struct {
        QString text;
        QString authored;
    } cases[] = {
        {u""_s, u""_s},
        {u"  \n\n \t"_s, u""_s},
        {u"> quoted\nMy answer"_s, u""_s},
        {u"Sounds good.\n\nBest regards,\nThe Team\n+420 123 456"_s, u"Sounds good.\n\nBest regards,"_s},
        {u"Thanks!"_s, u"Thanks!"_s},
        {u"thank you for everything you did\nSee you"_s, u"thank you for everything you did\nSee you"_s},
        {u"Fine.\nOn Monday, Anna WROTE:\n> hi"_s, u"Fine."_s},
        {u"Fine.\nOn my way\nAnn"_s, u"Fine.\nOn my way\nAnn"_s},
        {u"Fine.\nSENT FROM MY phone"_s, u"Fine."_s},
        {u"Fine.\n   FROM: x"_s, u"Fine."_s},
        {u"The mail from: Bob is here"_s, u"The mail from: Bob is here"_s},
        {u"Text\n-- \nAnn"_s, u"Text"_s},
        {u"Text\n---\nAnn"_s, u"Text\n---\nAnn"_s},
        {u"a\r\nb"_s, u"a\n\nb"_s},
        {u"Hi,\n  indented\nok"_s, u"Hi,\n  indented\nok"_s},
        {u"> quoted\n\nreply below"_s, u""_s},
        {u"Bis bald.\nMIT FREUNDLICHEN GRU\u0308\u1E9EEN,\nMaren Vogt"_s, u"Bis bald.\nMIT FREUNDLICHEN GRU\u0308\u1E9EEN,"_s},
        {u"Danke.\nMaren"_s, u"Danke."_s},
        {u"Passt.\nMit freundlichen Gru\u0308ßen,\nMaren Vogt"_s, u"Passt.\nMit freundlichen Gru\u0308ßen,"_s},
        {u"Hi Anna,\nSounds good.\nBest,\nJan"_s, u"Hi Anna,\nSounds good.\nBest,"_s},
        {u"Ja.\nAm 3. März schrieb Jan:\nalt"_s, u"Ja."_s},
        {u"Ano.\nDne 3. 3. napsal Jan:\nstaré"_s, u"Ano."_s},
        {u"Text\nCONFIDENTIALITY NOTICE: …"_s, u"Text"_s},
        {u"Text\nDiese Nachricht enthält vertrauliche Daten"_s, u"Text"_s},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(authoredText(entry.text), entry.authored) << entry.text.toStdString();
}

TEST(AuthoredText, LooksAtTheFirstThirtyThousandCharactersOnly)
{
    // A family emoji is one character of several code points: a cut by code
    // units would end far earlier.
    const QString family = u"👨‍👩‍👧"_s;
    QString text;
    for (int i = 0; i < 29'999; ++i)
        text += family;
    // The 29,999 families and the newline fill the 30,000 characters, so the ">" is the first one
    // outside and cuts nothing. The newline is still trimmed from the result.
    const QString withMarker = text + u"\n> quoted"_s;
    EXPECT_EQ(authoredText(withMarker), text);
    // With one family fewer, the ">" is character 30,000, the last one inside the limit, and the
    // quote is cut.
    const QString early = text.left(text.size() - family.size()) + u"\n> quoted"_s;
    EXPECT_EQ(authoredText(early), text.left(text.size() - family.size()));
}
