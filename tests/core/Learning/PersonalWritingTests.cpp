#include "ScrivlaCore/Learning/PersonalWriting.h"

#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

TEST(PersonalWritingLanguage, TakesTheLastLanguageTheInstructionsAskFor)
{
    const test::FixedRecognizer english({u"en"_s, {{u"en"_s, 0.9}}});
    const struct {
        QString instructions;
        std::optional<QString> language;
    } cases[] = {
        {u"Please reply in German."_s, u"de"_s},
        {u"Antworte auf Deutsch"_s, u"de"_s},
        {u"odpověz česky"_s, u"cs"_s},
        {u"in English please"_s, u"en"_s},
        {u"Do not reply in English, answer in French"_s, u"fr"_s},
        {u"Translate to English, then reply in German"_s, u"de"_s},
        {u"Antworte nicht auf Deutsch"_s, u"en"_s},
        {u"We cannot reply in Spanish"_s, u"en"_s},
        {u"English summary"_s, u"en"_s},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PersonalWriting::language(u"Hello there, how are you?"_s, entry.instructions, english),
                  entry.language)
            << entry.instructions.toStdString();
}

TEST(PersonalWritingLanguage, TrustsTheMessageFromAProbabilityOf055)
{
    const test::FixedRecognizer unsure({u"de"_s, {{u"de"_s, 0.5}}});
    const test::FixedRecognizer sure({u"de"_s, {{u"de"_s, 0.55}}});
    const test::FixedRecognizer none({std::nullopt, {}});
    EXPECT_EQ(PersonalWriting::language(u"Wo ist mein Paket?"_s, QString(), unsure), std::nullopt);
    EXPECT_EQ(PersonalWriting::language(u"Wo ist mein Paket?"_s, QString(), sure), u"de"_s);
    EXPECT_EQ(PersonalWriting::language(u"Wo ist mein Paket?"_s, QString(), none), std::nullopt);
}

TEST(PersonalWritingContext, EmptyHasNoProfile)
{
    EXPECT_EQ(PersonalWritingContext::empty(),
              (PersonalWritingContext{std::nullopt, {}, std::nullopt, u"No learned profile"_s}));
}
