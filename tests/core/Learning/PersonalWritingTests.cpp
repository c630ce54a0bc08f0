#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

test::FixedRecognizer recognizing(const QString& language, double probability)
{
    return test::FixedRecognizer({language, {{language, probability}}});
}

} // namespace

TEST(PersonalWriting, EmptyContextHasNoProfile)
{
    const PersonalWritingContext& empty = PersonalWritingContext::empty();
    EXPECT_EQ(empty, (PersonalWritingContext{std::nullopt, {}, std::nullopt, u"No learned profile"_s}));
}

TEST(PersonalWriting, LanguageAskedForInTheInstructions)
{
    // The message alone would say Swedish.
    const test::FixedRecognizer swedish = recognizing(u"sv"_s, 0.99);
    const struct {
        QString instructions;
        std::optional<QString> expected;
    } cases[] = {
        {u"Please reply in German."_s, u"de"_s},
        {u"Antworte auf Deutsch"_s, u"de"_s},
        {u"odpověz česky"_s, u"cs"_s},
        {u"in English please"_s, u"en"_s},
        {u"Write in français, s'il vous plaît"_s, u"fr"_s},
        {u"English summary"_s, u"sv"_s},
        {u"Do not reply in English, answer in French"_s, u"fr"_s},
        {u"do not reply in English"_s, u"sv"_s},
        {u"Don’t reply in Italian"_s, u"sv"_s},
        {u"Translate to English, then reply in German"_s, u"de"_s},
        {u"We cannot reply in English"_s, u"sv"_s},
        {u"Respond in Spanish"_s, u"es"_s},
        {u"Reply in Germany's time zone"_s, u"sv"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PersonalWriting::language(u"Hej, hur mår du?"_s, c.instructions, swedish), c.expected)
            << c.instructions.toStdString();
}

TEST(PersonalWriting, MessageLanguageNeedsConfidence)
{
    EXPECT_EQ(PersonalWriting::language(u"Hallo zusammen"_s, u""_s, recognizing(u"de"_s, 0.5)), std::nullopt);
    EXPECT_EQ(PersonalWriting::language(u"Hallo zusammen"_s, u""_s, recognizing(u"de"_s, 0.55)), u"de"_s);
    EXPECT_EQ(PersonalWriting::language(u"Hallo zusammen"_s, u""_s, test::FixedRecognizer({std::nullopt, {}})),
              std::nullopt);
    // The probability is read from the most likely hypothesis only.
    EXPECT_EQ(PersonalWriting::language(u"Hallo"_s, u""_s, test::FixedRecognizer({u"de"_s, {{u"en"_s, 0.9}}})),
              std::nullopt);
}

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
