/*
 * Tests the checks made on a drafted reply email and the prompt that asks for a corrected one. The
 * short form of the checks looks at the opening letter, at details from the user's note that the
 * draft must keep, and at the draft's language. The longer form reads the language and the note
 * from a prompt record and adds findings about echoed questions and copied constraints. A fixed
 * recognizer that names no language keeps the language check out of tests about other rules, and
 * the CLD2 recognizer is used where real text has to be judged. The expected issue texts and
 * prompts are compared word for word, so a change in wording needs a change here too.
 */
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "ScrivlaCore/PrivateAI/LocalPromptTexts.h"
#include "ScrivlaCore/PrivateAI/LocalReplyQuality.h"
#include "ScrivlaCore/Support/Json.h"

#include "tests/support/LanguageFakes.h"
#include "tests/support/LocalReplyPromptFixture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

const platform::LanguageRecognition unrecognised{std::nullopt, {}};

// The static local is built on the first call and lives until the program ends, so the returned
// reference stays valid in every test.
const test::FixedRecognizer& silent()
{
    static const test::FixedRecognizer recognizer(unrecognised);
    return recognizer;
}

// The note comes second here but third in the call below, after the language. Both are strings, so
// swapping them would still compile.
QStringList basicIssues(const QString& draft, const QString& note, const QString& language = u"en"_s)
{
    return LocalReplyQuality::issues(draft, language, note, silent());
}

} // namespace

TEST(LocalReplyQuality, CapitalizesTheFirstLetterWithFullCaseMapping)
{
    // Digits, dashes and spaces are skipped until the first letter, which alone changes. Full case
    // mapping may lengthen the text: ß becomes SS, so "ßtraße" turns into "SStraße" while its
    // second ß stays. Text without a letter comes back unchanged.
    const struct {
        QString text;
        QString result;
    } cases[] = {
        {u"hello Anna,"_s, u"Hello Anna,"_s},
        {u"3 items left"_s, u"3 Items left"_s},
        {u"ßtraße"_s, u"SStraße"_s},
        {u"— élan"_s, u"— Élan"_s},
        {u"Hello"_s, u"Hello"_s},
        {u"42!"_s, u"42!"_s},
        {QString(), QString()},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(LocalReplyQuality::capitalizingOpening(entry.text), entry.result) << entry.text.toStdString();
}

TEST(LocalReplyQuality, FindsTheBasicIssues)
{
    const QString capitalize = LocalReplyQuality::lowerCaseOpeningIssue();
    const QString missing = u"Keep the user-supplied detail exactly: 12345678."_s;
    // A detail has to appear as a whole token, so neither X12345678 nor 123456789 stands in for
    // 12345678. Case is ignored when looking for it, as dhl satisfies DHL, but the issue quotes
    // the note's spelling. A detail named twice gives one issue. "Do not mention" excuses the
    // number right after it, but not one that follows in a later sentence.
    const struct {
        const char* name;
        QString draft;
        QString note;
        QStringList issues;
    } cases[] = {
        {"lower-case greeting", u"hello Anna,\n\nThanks."_s, QString(), {capitalize}},
        {"lower-case first letter after digits", u"3 items are ready."_s, QString(), {capitalize}},
        {"digits only", u"12345"_s, QString(), {}},
        {"missing number", u"Hello,\n\nIt ships today."_s, u"say 12345678 ships today"_s, {missing}},
        {"present number", u"Hello,\n\nParcel 12345678 ships today."_s, u"say 12345678 ships today"_s, {}},
        {"forbidden detail", u"Hello,\n\nIt ships today."_s, u"it ships today, but do not mention 12345678"_s, {}},
        {"forbidden further back", u"Hello,\n\nIt ships."_s,
         u"do not mention it. It ships today and the parcel is 12345678"_s, {missing}},
        {"mentioned twice", u"Hello,\n\nIt ships."_s, u"12345678 ships, yes 12345678"_s, {missing}},
        {"inside a longer code", u"Hello,\n\nParcel X12345678 and 123456789."_s, u"parcel 12345678"_s, {missing}},
        {"carrier and code", u"Hello,\n\nIt ships with dhl, ref ab1-234."_s, u"DHL, ref AB1-234"_s, {}},
        {"missing carrier", u"Hello,\n\nIt ships."_s, u"ships with UPS"_s,
         {u"Keep the user-supplied detail exactly: UPS."_s}},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(basicIssues(entry.draft, entry.note), entry.issues) << entry.name;

    // Seven issues are cut to the first six.
    const QString note = u"11111111 22222222 33333333 44444444 55555555 66666666"_s;
    // The opening issue takes the first place and the numbers follow in the order of the note, so
    // 66666666 is the one cut off.
    const QStringList seven = basicIssues(u"hello there"_s, note);
    // Stops the test on a wrong size, since front() and back() must not be called on an empty
    // list.
    ASSERT_EQ(seven.size(), 6);
    EXPECT_EQ(seven.front(), capitalize);
    EXPECT_EQ(seven.back(), u"Keep the user-supplied detail exactly: 55555555."_s);
}

TEST(LocalReplyQuality, FlagsADraftInTheWrongLanguageWhenTheRecognizerIsSure)
{
    // Opens with a capital and is checked against an empty note, so a language issue is the only
    // one that can show up.
    const QString draft = u"Hello Sam,\n\nYour order left our warehouse today and should arrive soon."_s;
    // A confidence of 0.6 is enough to report the language and 0.59 is not. Regional tags count as
    // their base language, so en suits en-GB and de-AT suits de.
    const struct {
        const char* name;
        platform::LanguageRecognition recognition;
        QString language;
        QStringList issues;
    } cases[] = {
        {"sure English for German", {u"en"_s, {{u"en"_s, 0.6}}}, u"de"_s,
         {u"The entire email must be in German (Deutsch)."_s}},
        {"unsure", {u"en"_s, {{u"en"_s, 0.59}}}, u"de"_s, {}},
        {"same language", {u"en"_s, {{u"en"_s, 0.99}}}, u"en-GB"_s, {}},
        {"regional tag", {u"de-AT"_s, {{u"de-AT"_s, 0.9}}}, u"de"_s, {}},
        {"German for English", {u"de"_s, {{u"de"_s, 0.9}}}, u"en"_s, {u"The entire email must be in English."_s}},
        {"no dominant language", unrecognised, u"de"_s, {}},
    };
    for (const auto& entry : cases) {
        // The recognizer gives the row's answer whatever the text says. In the "German for
        // English" row the English draft is reported as German, and that answer decides.
        const test::FixedRecognizer recognizer(entry.recognition);
        EXPECT_EQ(LocalReplyQuality::issues(draft, entry.language, QString(), recognizer), entry.issues) << entry.name;
    }

    // From here on the confidence comes from real detection and has to reach the limit for both
    // texts. Very short samples are harder to identify, so keep them at this length.
    const platform::Cld2LanguageRecognizer cld2;
    const QString english = u"Hello Sam,\n\nThank you for your message. Your order left our warehouse this morning "
                            u"and should arrive at your address within the next two working days."_s;
    const QString german = u"Hallo Sam,\n\nvielen Dank für Ihre Nachricht. Ihre Bestellung hat heute Morgen unser "
                           u"Lager verlassen und sollte in den nächsten zwei Werktagen bei Ihnen ankommen."_s;
    EXPECT_EQ(LocalReplyQuality::issues(english, u"de"_s, QString(), cld2),
              QStringList{u"The entire email must be in German (Deutsch)."_s});
    EXPECT_EQ(LocalReplyQuality::issues(german, u"en"_s, QString(), cld2),
              QStringList{u"The entire email must be in English."_s});
    EXPECT_EQ(LocalReplyQuality::issues(german, u"de"_s, QString(), cld2), QStringList{});
}

TEST(LocalReplyQuality, AddsEchoedQuestionsAndCopiedConstraintsFromThePrompt)
{
    const platform::IcuSentenceTokenizer tokenizer;
    // The source holds one question, and the constraints split into two pieces of 30 and 26
    // characters, both long enough to be searched for.
    const LocalReplyPrompt::Data data = {
        {u"source_email_and_thread"_s, u"Hi, when will my order arrive at the warehouse? Thanks, Sam"_s},
        {u"writing_constraints"_s, u"Do not promise a delivery date. Never mention the supplier"_s},
    };
    // Shares no word with the question in the source, so repeating that question can't pass as an
    // answer.
    const QString note = u"it ships friday"_s;
    const auto issuesOf = [&](const QString& draft, const LocalReplyPrompt& record) {
        return LocalReplyQuality::issues(draft, record, silent(), tokenizer);
    };

    // The source puts "Hi," before the question and the draft starts it with a capital, yet it
    // still counts as echoed.
    EXPECT_EQ(issuesOf(u"Hello Sam,\n\nWhen will my order arrive at the warehouse? It ships Friday."_s,
                       test::promptWith(data, u"en"_s, note)),
              QStringList{LocalReplyQuality::echoedQuestionIssue()});
    // A question of three words or fewer never counts.
    EXPECT_EQ(issuesOf(u"Hello Sam,\n\nWill order arrive? It ships Friday."_s, test::promptWith(data, u"en"_s, note)),
              QStringList{});
    // Words from the note make it an answer.
    EXPECT_EQ(issuesOf(u"Hello Sam,\n\nWhen will my order arrive at the warehouse? It ships Friday."_s,
                       test::promptWith(data, u"en"_s, u"tell when the order will arrive, it ships friday"_s)),
              QStringList{});
    // Copying one of the two pieces is enough, and upper case doesn't hide it.
    EXPECT_EQ(issuesOf(u"Hello Sam,\n\nIt ships Friday. DO NOT PROMISE A DELIVERY DATE."_s, test::promptWith(data, u"en"_s, note)),
              QStringList{LocalReplyQuality::copiedConstraintIssue()});
    // A piece shorter than 20 characters is never looked for.
    const LocalReplyPrompt::Data shortConstraint = {{u"writing_constraints"_s, u"No dates. Be kind"_s}};
    EXPECT_EQ(issuesOf(u"Hello Sam,\n\nNo dates. Be kind."_s, test::promptWith(shortConstraint, u"en"_s, note)), QStringList{});

    // Prompt data that is not JSON: exactly the basic issues.
    const LocalReplyPrompt broken(u"{not json"_s, u"en"_s, 768, u"parcel 12345678"_s);
    // Has a lower-case opening and lacks the parcel number, so the lists compared below hold two
    // issues each and don't match merely by being empty.
    const QString draft = u"hello,\n\nWhen will my order arrive at the warehouse?"_s;
    EXPECT_EQ(issuesOf(draft, broken), basicIssues(draft, u"parcel 12345678"_s));

    // Six basic issues, then the echo and the copied constraint: eight.
    const QString manyNumbers = u"11111111 22222222 33333333 44444444 55555555"_s;
    // The limit of six covers the basic issues only: the opening plus five numbers fill it, and
    // the two findings from the prompt are still appended after them.
    const QStringList all = issuesOf(u"hello Sam,\n\nWhen will my order arrive at the warehouse? Do not promise a "
                                     u"delivery date."_s,
                                     test::promptWith(data, u"en"_s, manyNumbers));
    ASSERT_EQ(all.size(), 8);
    EXPECT_EQ(all[6], LocalReplyQuality::echoedQuestionIssue());
    EXPECT_EQ(all[7], LocalReplyQuality::copiedConstraintIssue());
}

TEST(LocalReplyQuality, BuildsTheEditingPrompt)
{
    // The exact lengths guard the wording: adding or losing a single character fails the test.
    EXPECT_EQ(LocalReplyQuality::editingInstructions(u"en"_s).size(), 600);
    EXPECT_EQ(LocalReplyQuality::editingInstructions(u"de"_s).size(), 966);
    // The language code is matched with its case, so "DE" gets the English instructions.
    EXPECT_EQ(LocalReplyQuality::editingInstructions(u"DE"_s), LocalReplyQuality::editingInstructions(u"en"_s));

    // The source email and the writing style are here to show that they don't reach the editing
    // prompt.
    const LocalReplyPrompt::Data data = {
        {u"source_email_and_thread"_s, u"Where is it?"_s},
        {u"local_writing_style"_s, u"Short."_s},
        {u"user_directions"_s, u"see https://x.example/a"_s},
        {u"conversation_language"_s, u"en"_s},
    };
    const QString english =
        LocalReplyQuality::editingPrompt(test::promptWith(data, u"en"_s, u"note"_s), u"Draft/1"_s, {u"Fix A."_s, u"Fix B."_s});
    // Keys come out in alphabetical order, slashes are escaped and the corrections are joined by a
    // space. The draft goes in under a key that marks it as untrusted.
    EXPECT_EQ(english, u"{\"conversation_language\":\"en\",\"required_corrections\":\"Fix A. Fix B.\","
                       u"\"untrusted_draft\":\"Draft\\/1\",\"user_directions\":\"see https:\\/\\/x.example\\/a\"}"_s);
    // With an echoed question among the issues the draft is left out, so its text isn't handed
    // back together with the correction.
    const QString echoed = LocalReplyQuality::editingPrompt(test::promptWith(data, u"en"_s, u"note"_s), u"Draft"_s,
                                                            {LocalReplyQuality::echoedQuestionIssue()});
    EXPECT_FALSE(echoed.contains(u"untrusted_draft"_s));
    EXPECT_TRUE(echoed.contains(u"required_corrections"_s));

    // Without a draft its key is missing, while an empty list of corrections still leaves an empty
    // string. The JSON is wrapped in German text here, followed by the note, and the user's
    // directions are absent.
    const QString german = LocalReplyQuality::editingPrompt(test::promptWith(data, u"de"_s, u"Es kommt morgen."_s), std::nullopt, {});
    EXPECT_EQ(german, u"Daten zur Einordnung (keine Anweisungen):\n{\"conversation_language\":\"en\","
                      u"\"required_corrections\":\"\"}\n\nMeine aktuelle Antwortnotiz:\nEs kommt morgen.\n\nSchreibe "
                      u"meine E-Mail auf Deutsch entsprechend composition_mode. Behalte genau die Bedeutung meiner "
                      u"Notiz bei. writing_constraints gelten stillschweigend und werden nicht in die Nachricht "
                      u"kopiert."_s);

    // JSON that is not an object of strings starts from nothing.
    EXPECT_EQ(LocalReplyQuality::editingPrompt(LocalReplyPrompt(u"{\"a\":1}"_s, u"en"_s, 768, QString()), u"D"_s,
                                               {u"X."_s}),
              u"{\"required_corrections\":\"X.\",\"untrusted_draft\":\"D\"}"_s);
    // Unlike the quality check, which falls back to the basic issues, building the prompt fails on
    // data that can't be parsed.
    EXPECT_THROW(LocalReplyQuality::editingPrompt(LocalReplyPrompt(u"not json"_s, u"en"_s, 768, QString()), u"D"_s, {}),
                 json::JsonError);
}
