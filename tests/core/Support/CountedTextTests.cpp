/*
 * Checks that a count picks the singular or plural wording, both with the number put in front and
 * as a bare choice of form.
 */
#include "ScrivlaCore/Support/CountedText.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

// Exactly one takes the singular; none and many the plural, as English
// counts them.
TEST(CountedText, OneTakesTheSingularEveryOtherNumberThePlural)
{
    const struct {
        // The last case needs more than 32 bits and ends in 1, yet takes the plural and no digit
        // grouping.
        qint64 count;
        QString counted;
        QString form;
    } cases[] = {
        {0, u"0 saved references"_s, u"%1 of %2 items"_s},
        {1, u"1 saved reference"_s, u"%1 of %2 item"_s},
        {2, u"2 saved references"_s, u"%1 of %2 items"_s},
        {11, u"11 saved references"_s, u"%1 of %2 items"_s},
        {1'000'000'000'001, u"1000000000001 saved references"_s, u"%1 of %2 items"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(counted(c.count, u"saved reference"_s, u"saved references"_s), c.counted) << c.count;
        // The placeholders come back unfilled.
        EXPECT_EQ(forCount(c.count, u"%1 of %2 item"_s, u"%1 of %2 items"_s), c.form) << c.count;
    }
}
