/*
 * Checks which characters comparableScalars drops, turns into a plain space or leaves alone, using
 * a table of texts and expected UTF-32 results.
 */
#include "ScrivlaCore/Compose/ComparableScalars.h"

#include <gtest/gtest.h>

using namespace scrivla;

TEST(ComparableScalars, DropsInvisibleCharactersAndReadsNoBreakSpaceAsSpace)
{
    // U+1F600 takes two units in the QString but one element in the expected string, while "E" and
    // U+0301 remain two elements.
    const struct {
        const char* name;
        QString text;
        std::u32string expected;
    } cases[] = {
        {"empty", QString(), U""},
        {"only invisibles", QStringLiteral("\u200B\u200C\u200D\u2060\uFEFF"), U""},
        {"no-break space", QStringLiteral("a\u00A0b"), U"a b"},
        {"left-to-right mark stays", QStringLiteral("a\u200Eb"), U"a\u200Eb"},
        {"object replacement removed", QStringLiteral("x\uFFFCy"), U"xy"},
        {"other spaces, case and composition stay", QStringLiteral(" E\u0301\u2007\u202F\U0001F600 "),
         U" E\u0301\u2007\u202F\U0001F600 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comparableScalars(c.text), c.expected) << c.name;
}
