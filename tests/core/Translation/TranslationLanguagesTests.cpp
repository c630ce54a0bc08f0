/*
 * Tests the list of translation languages, their names, the syntax of their codes, language
 * detection and the comparison of base languages. Detection is tested twice: with a fake
 * recognizer built from a fixed result, to pin the threshold, and with the CLD2 recognizer, to pin
 * which part of a draft is judged. The code links the functions: names are looked up by it, and
 * detection returns it as the recognizer gave it.
 */
#include "ScrivlaCore/Translation/TranslationLanguages.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "tests/support/LanguageFakes.h"
#include "tests/support/TestHelpers.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(TranslationLanguages, CodesAreTheIsoLanguagesWithChineseScripts)
{
    const QStringList& codes = TranslationLanguages::codes();
    EXPECT_GT(codes.size(), 100);
    EXPECT_EQ(codes.count(u"zh-Hans"_s), 1);
    EXPECT_EQ(codes.count(u"zh-Hant"_s), 1);
    EXPECT_FALSE(codes.contains(u"und"_s));
    EXPECT_FALSE(codes.contains(u"zxx"_s));
    for (const QString& code : {u"en"_s, u"de"_s, u"pt"_s, u"gsw"_s})
        EXPECT_TRUE(codes.contains(code)) << code.toStdString();
    EXPECT_EQ(QSet<QString>(codes.cbegin(), codes.cend()).size(), codes.size()) << "no duplicates";
    // Compares addresses, not contents: both calls must refer to the same list.
    EXPECT_EQ(&TranslationLanguages::codes(), &codes) << "computed once";

    // Sorted by display name, case-insensitively.
    for (qsizetype i = 1; i < codes.size(); ++i) {
        const QString previous = TranslationLanguages::name(codes[i - 1]);
        const QString current = TranslationLanguages::name(codes[i]);
        // Only neighbours that both begin with an ASCII letter are compared, and only by that
        // letter. A locale may sort "Å" beside "A", where comparing code points would report an
        // error that is none.
        const bool asciiLetters = previous.at(0).isLetter() && current.at(0).isLetter()
            && previous.at(0).unicode() < 0x80 && current.at(0).unicode() < 0x80;
        if (asciiLetters) {
            EXPECT_LE(previous.at(0).toLower(), current.at(0).toLower())
                << previous.toStdString() << " / " << current.toStdString();
        }
    }
}

TEST(TranslationLanguages, NamesFallBackToTheCode)
{
    EXPECT_NE(TranslationLanguages::name(u"de"_s), u"de"_s);
    // Chinese is listed once per script, so the two names must differ for a reader to tell the
    // entries apart.
    EXPECT_NE(TranslationLanguages::name(u"zh-Hant"_s), TranslationLanguages::name(u"zh-Hans"_s));
    // ISO 639 reserves qaa to qtz for local use, so "qqx" has no language name to find.
    EXPECT_EQ(TranslationLanguages::name(u"qqx"_s), u"qqx"_s);
    EXPECT_EQ(TranslationLanguages::name(u"not a code"_s), u"not a code"_s);
}

TEST(TranslationLanguages, EnglishNamesFallBackToTheCode)
{
    // The exact text is expected here, while the test of name() only asks that it differ from the
    // code.
    EXPECT_EQ(TranslationLanguages::englishName(u"de"_s), u"German"_s);
    EXPECT_EQ(TranslationLanguages::englishName(u"pt"_s), u"Portuguese"_s);
    EXPECT_EQ(TranslationLanguages::englishName(u"fr"_s), u"French"_s);
    EXPECT_EQ(TranslationLanguages::englishName(u"qqx"_s), u"qqx"_s);
    EXPECT_EQ(TranslationLanguages::englishName(u"not a code"_s), u"not a code"_s);
}

TEST(TranslationLanguages, ValidCodes)
{
    for (const QString& code : {u"en"_s, u"gsw"_s, u"de-CH"_s, u"zh-Hans"_s, u"zh-Hant-TW"_s, u"sl-rozaj-biske"_s})
        EXPECT_TRUE(TranslationLanguages::valid(code)) << code.toStdString();
    // The refused codes include an upper-case or four-letter base, an underscore, an empty or
    // one-letter part, a part of nine characters and a fourth part. Line breaks at the end are
    // tried because "$" in a regular expression can also match before a final newline.
    for (const QString& code : {QString(), u"e"_s, u"EN"_s, u"engl"_s, u"en_US"_s, u"en-"_s, u"en-x-abc"_s,
                                u"en-abcdefghi"_s, u"zh-Hant-TW-abc"_s, u" en"_s, u"en\n"_s, u"de-CH\r\n"_s,
                                u"en\u2028"_s})
        EXPECT_FALSE(TranslationLanguages::valid(code)) << code.toStdString();
}

TEST(TranslationLanguages, DetectedNeedsTheDominantLanguageAtFiftyFivePercent)
{
    // The text is the same for all cases, so the outcome turns on the recognition alone. The
    // threshold is inclusive: 0.55 passes and 0.5499 does not. The probability has to belong to
    // the dominant language itself, so 0.9 for "nl" does not help "de".
    const QString text = u"Kannst du morgen kommen?"_s;
    const struct {
        const char* name;
        platform::LanguageRecognition recognition;
        std::optional<QString> detected;
    } cases[] = {
        {"exactly the threshold", {u"de"_s, {{u"de"_s, 0.55}}}, u"de"_s},
        {"just below", {u"de"_s, {{u"de"_s, 0.5499}}}, std::nullopt},
        {"no dominant language", {std::nullopt, {{u"de"_s, 0.9}}}, std::nullopt},
        {"no probability for the dominant one", {u"de"_s, {{u"nl"_s, 0.9}}}, std::nullopt},
        {"tag passed on unchanged", {u"zh-Hant"_s, {{u"zh-Hant"_s, 0.99}}}, u"zh-Hant"_s},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(TranslationLanguages::detected(text, false, test::FixedRecognizer(entry.recognition)), entry.detected)
            << entry.name;
}

TEST(TranslationLanguages, DetectedJudgesTheSampleOfTheMail)
{
    const platform::Cld2LanguageRecognizer recognizer;
    EXPECT_EQ(TranslationLanguages::detected(QString(), false, recognizer), std::nullopt);
    const QString english = u"Thank you for the quick answer. I would be happy to meet you next week "
                            u"at the office to talk about the new project and the schedule."_s;
    EXPECT_EQ(TranslationLanguages::detected(english, false, recognizer), u"en"_s);
    // A draft with nothing of its own that quotes a German message.
    const QString draft = u"\n\nAm 12.03.2026 schrieb Anna Berger:\n> Vielen Dank für Ihre schnelle Antwort. "
                          u"Ich würde mich freuen, Sie nächste Woche im Büro zu treffen, um über das neue "
                          u"Projekt und den Zeitplan zu sprechen."_s;
    // The same draft gives German with true and nothing with false: the flag decides whether the
    // quoted message may stand in when the writer has added no text.
    EXPECT_EQ(TranslationLanguages::detected(draft, true, recognizer), u"de"_s);
    EXPECT_EQ(TranslationLanguages::detected(draft, false, recognizer), std::nullopt);
}

TEST(TranslationLanguages, IsNativeComparesBaseLanguages)
{
    struct Case {
        QString code;
        QStringList among;
        bool native;
    };
    // The first part of each code that is not empty is compared, with case kept. So "pt" matches
    // "pt-BR" and "EN" does not match "en", while "-de" and "de--x" both come down to "de". An
    // empty list matches nothing.
    const std::vector<Case> cases = {
        {u"en-GB"_s, {u"en"_s}, true},
        {u"en"_s, {u"en-US"_s}, true},
        {u"de-CH"_s, {u"de"_s}, true},
        {u"EN"_s, {u"en"_s}, false},
        {u"pt"_s, {u"es"_s, u"pt-BR"_s}, true},
        {u"fr"_s, {u"es"_s, u"pt-BR"_s}, false},
        {u"zh-Hant"_s, {u"zh-Hans"_s}, true},
        {u"de"_s, {}, false},
        {u"-de"_s, {u"de--x"_s}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslationLanguages::isNative(c.code, c.among), c.native) << c.code.toStdString();
}
