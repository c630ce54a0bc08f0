/*
 * Tests the check for a reply that holds two alternative drafts at once, which it tells by both
 * headings of one pair standing alone on their lines. The first test settles which texts count.
 * The second times the same function on very long runs of blanks.
 */
#include "ScrivlaCore/Translation/ReplyTextValidation.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(ReplyTextValidationTest, FindsTwoHeadingLinesOfOnePair)
{
    const struct {
        QString text;
        bool expected;
    } cases[] = {
        {u"Option A:\nThanks, see you then.\nOption B:\nThank you, I will be there."_s, true},
        {u"  version a)\nYes.\n\nVERSION   B.  \nSure."_s, true},
        {u"OptionB\nfirst\nA\nsecond"_s, true}, // order and spacing do not matter
        {u"Natural\nHi.\nAlternative:\nHello."_s, true},
        {u"Option A:\nOnly one option here."_s, false},
        {u"Natural\nHi.\nOption B\nHello."_s, false}, // headings of different pairs
        {u"Option A: yes\nOption B: no"_s, false},   // labels not alone on their lines
        {u"Plan A and plan B both work."_s, false},
        {u"A:\nB::\n"_s, false}, // at most one trailing mark
        {u"Natural.\r\nx\r\nalternative\r\n"_s, true},
        {u""_s, false},
        {u"\n\n \u2028\n Option A \n\u00a0\n\n\nOption B\u2029"_s, true}, // blank lines around the labels
        {u"Option\n\nA\nB"_s, true},
        {u"A\vB"_s, true}, // a vertical tab ends a line as well
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyTextValidation::containsAlternativeDrafts(c.text), c.expected) << c.text.toStdString();
}

TEST(ReplyTextValidationTest, LongRunsOfLineBreaksTakeLinearTime)
{
    // A label's words may lie on different lines, so a search that starts again at each break
    // could rescan the rest of the run: 20,000 breaks would then take about 200 million steps.
    const QString blank(20'000, u'\n');
    const struct {
        QString text;
        bool expected;
    } cases[] = {
        {blank, false},
        {QString(20'000, u' ') + u"\nx"_s, false},
        {blank + u"Option A:\n"_s + blank + u"Option B:"_s, true},
        {u"Option"_s + blank + u"A"_s + blank + u"x"_s, false},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so the limit of 500 applies to one call and not to their sum.
        const double before = test::cpuMilliseconds();
        EXPECT_EQ(ReplyTextValidation::containsAlternativeDrafts(c.text), c.expected);
        EXPECT_LT(test::cpuMilliseconds() - before, 500);
    }
}
