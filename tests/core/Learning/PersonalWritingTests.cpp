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

namespace {

SentMailSample sentMail(QString text, std::optional<QString> subject = std::nullopt, bool automated = false)
{
    return {1, QDateTime::fromSecsSinceEpoch(1'800'000'000), u"ann@example.com"_s, std::move(text), {}, std::move(subject),
            automated, std::nullopt};
}

} // namespace

TEST(PersonalWritingClassifiers, AutomatedOrForwarded)
{
    const QString thousand = QString(999, u'a') + u" "_s;
    const struct {
        SentMailSample sample;
        bool automated;
    } cases[] = {
        {sentMail(u"Hi"_s, std::nullopt, true), true},
        {sentMail(u"Hi"_s, u"Fwd: plans"_s), true},
        {sentMail(u"Hi"_s, u"FW: plans"_s), true},
        {sentMail(u"Hi"_s, u"  wg: Termin"_s), true},
        {sentMail(u"Hi"_s, u"Re: Fwd: plans"_s), false},
        {sentMail(u"Hi"_s, u"Out of office"_s), true},
        // "unsubscribe" ending at character 1,000, and beginning at 1,001.
        {sentMail(QString(989, u'a') + u"unsubscribe"_s), true},
        {sentMail(thousand + u"unsubscribe"_s), false},
        {sentMail(u"Begin forwarded message:"_s, u"Plans"_s), true},
        {sentMail(u"Hi Bob, see you"_s, u"Plans"_s), false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PersonalWriting::isAutomated(entry.sample), entry.automated)
            << entry.sample.subject.value_or(u"-"_s).toStdString() << " " << entry.sample.text.left(40).toStdString();
}

TEST(PersonalWritingClassifiers, ConversationStyle)
{
    const struct {
        QString text;
        WritingContext context;
    } cases[] = {
        {u"Sehr geehrte Damen und Herren, anbei die Unterlagen."_s, WritingContext::formal},
        {u"Könnten Sie mir das schicken?"_s, WritingContext::formal},
        {u"sie kommt morgen"_s, WritingContext::neutral},
        {u"Hi there, lunch?"_s, WritingContext::conversational},
        {u"Dear colleague, the report is attached."_s, WritingContext::neutral},
        {u"Hi Anna, können Sie morgen?"_s, WritingContext::formal},
        {u"Passt gut.\n\nAm 3. März 2026 um 10:00 schrieb Jan <jan@example.com>:\n> Sehr geehrte Frau Vogt,"_s,
         WritingContext::neutral},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PersonalWriting::context(entry.text), entry.context) << entry.text.toStdString();
}
