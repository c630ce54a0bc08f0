/*
 * Checks the comparison that decides from the visible text before and after a paste whether the
 * inserted lines arrived once and in one piece. Texts are compared as lists of lines, with blank
 * lines and the kind of line break ignored. The answer is yes only if there is exactly one place
 * where removing the inserted lines gives back the old text. A second function accepts the
 * insertion at the start alone.
 */
#include "ScrivlaCore/Compose/NativePasteVerification.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(NativePasteVerification, MatchesOneCleanInsertionOfWholeLines)
{
    struct Case {
        const char* name;
        QString before;
        QString after;
        QString inserted;
        bool matches;
    };
    // Ambiguity counts as failure: if A is added to A, B, the result A, A, B fits an insertion
    // before or after the old A, so nothing proves which line is new. Within a line the compare is
    // strict about case and trailing spaces, but treats composed and decomposed letters as equal.
    // A text with nothing but line breaks has no lines to look for and does not match.
    const Case cases[] = {
        {"in the middle", u"A\nB"_s, u"A\nX\nB"_s, u"X"_s, true},
        {"at the start", u"A\nB"_s, u"X\nA\nB"_s, u"X"_s, true},
        {"at the end", u"A\nB"_s, u"A\nB\nX"_s, u"X"_s, true},
        {"into an empty draft", u""_s, u"X\nY"_s, u"X\nY"_s, true},
        {"several lines together", u"A\nB"_s, u"A\nX\nY\nB"_s, u"X\nY"_s, true},
        {"another line arrived", u"A\nB"_s, u"A\nY\nB"_s, u"X"_s, false},
        {"lines torn apart", u"A\nB"_s, u"A\nX\nB\nY"_s, u"X\nY"_s, false},
        {"pasted twice", u"A\nB"_s, u"A\nX\nX\nB"_s, u"X"_s, false},
        {"nothing to insert", u"A\nB"_s, u"A\nB"_s, u""_s, false},
        {"only line breaks to insert", u"A\nB"_s, u"A\nB"_s, u"\n\r\n"_s, false},
        {"ambiguous among equal lines", u"A\nA"_s, u"A\nA\nA"_s, u"A"_s, false},
        {"ambiguous beside its twin", u"A\nB"_s, u"A\nA\nB"_s, u"A"_s, false},
        {"blank lines and CRLF do not count", u"A\r\n\r\nB"_s, u"A\nX\nB"_s, u"X"_s, true},
        {"other Unicode line breaks", u"A\u2028B"_s, u"A\u2029X\u0085B"_s, u"X\r"_s, true},
        {"a trailing space differs", u"A\nB"_s, u"A \nX\nB"_s, u"X"_s, false},
        {"case differs", u"A\nB"_s, u"a\nX\nB"_s, u"X"_s, false},
        {"composed and decomposed letters are equal", u"Caf\u00e9\nB"_s, u"Cafe\u0301\nNa\u0308he\nB"_s,
         u"N\u00e4he"_s, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativePasteVerification::visibleInsertionMatches(c.before, c.after, c.inserted), c.matches) << c.name;
}

TEST(NativePasteVerification, PrefixMatchesOnlyTheInsertedLinesFirst)
{
    EXPECT_TRUE(NativePasteVerification::visiblePrefixMatches(u"A\nB"_s, u"X\r\nA\n\nB"_s, u"X"_s));
    // The same insertion one line further down, which visibleInsertionMatches would accept.
    EXPECT_FALSE(NativePasteVerification::visiblePrefixMatches(u"A\nB"_s, u"A\nX\nB"_s, u"X"_s));
    EXPECT_FALSE(NativePasteVerification::visiblePrefixMatches(u"A\nB"_s, u"A\nB"_s, u"\n"_s));
}

TEST(NativePasteVerification, LongDraftsAreComparedInLinearTime)
{
    // Trying every split with whole-list compares would take minutes here.
    const qsizetype count = 40'000;
    // The worst case for a search by position: 40,000 equal lines grow by 20,000 more, so the
    // inserted block fits at each possible place. That makes it ambiguous, and the answer is no.
    const QString same = u"Same line\n"_s;
    EXPECT_FALSE(NativePasteVerification::visibleInsertionMatches(same.repeated(count), same.repeated(count * 3 / 2),
                                                                   same.repeated(count / 2)));
    QStringList before;
    // Only seven different lines repeat, so long stretches look alike while the inserted line
    // occurs once.
    for (qsizetype i = 0; i < count; ++i)
        before.append(u"Line %1"_s.arg(i % 7));
    QStringList after = before;
    // In the middle, so that 20,000 lines have to match on either side of it.
    after.insert(count / 2, u"Reply"_s);
    EXPECT_TRUE(NativePasteVerification::visibleInsertionMatches(before.join(u'\n'), after.join(u'\n'), u"Reply"_s));
}
