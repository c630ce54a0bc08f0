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
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyTextValidation::containsAlternativeDrafts(c.text), c.expected) << c.text.toStdString();
}
