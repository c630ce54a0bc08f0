/*
 * Tests an evaluation of generated replies against fixed sample mails. A table of fixtures
 * supplies each message, its directions and what a good reply should look like. A fixture builds
 * the draft request with or without a learned writing style, a score checks a reply against its
 * fixture, and a record keeps replies, scores and diagnostics as JSON. Fake recognizers fix the
 * detected language, so that the scores depend on the reply and the fixture alone, while words and
 * sentences for the style are split by ICU.
 */
#include "ScrivlaCore/Usage/WritingEvaluationFixture.h"
#include "ScrivlaCore/Usage/WritingEvaluationRecord.h"
#include "ScrivlaCore/Usage/WritingEvaluationScore.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"
#include "ScrivlaCore/Support/Clock.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "tests/support/LanguageFakes.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const test::FixedRecognizer english(platform::LanguageRecognition{u"en"_s, {{u"en"_s, 0.9}}});
// A result without a dominant language, for which the score has to leave its verdict open.
const test::FixedRecognizer unsure(platform::LanguageRecognition{std::nullopt, {}});

// Finds a fixture by its id in the shared list. The id must be one from the table, because the
// result of the search is dereferenced without a test for the end. The returned reference outlives
// the call only because all() refers to one lasting list, which the first test checks by address.
const WritingEvaluationFixture& fixture(const QString& id)
{
    const auto& all = WritingEvaluationFixtures::all();
    return *std::ranges::find(all, id, &WritingEvaluationFixture::id);
}

TEST(WritingEvaluationFixtures, TheTableInItsOrder)
{
    struct Row {
        const char* id;
        const char* title;
        const char* language;
        qint64 maximumWords;
        std::optional<QString> greeting, closing;
        QStringList anchors;
    };
    // A missing greeting or closing does not mean that anything goes: the score of such a fixture
    // fails a reply that opens with "Hi," or ends in a sign-off on its last lines. The order
    // matters, since the loop below pairs rows and fixtures by position.
    const Row rows[] = {
        {"en-brief", "Short English · no greeting", "en", 35, std::nullopt, std::nullopt, {u"tuesday"_s}},
        {"en-formal", "Formal English", "en", 70, u"dear"_s, u"kind regards"_s, {}},
        {"de-du", "German du · conversational", "de", 35, std::nullopt, std::nullopt, {u"14:00"_s}},
        {"de-sie", "German Sie · restrained business", "de", 70, u"guten tag"_s, u"mit freundlichen grüßen"_s, {}},
        {"cs-brief", "Short Czech", "cs", 35, std::nullopt, std::nullopt, {}},
        {"en-spec", "Document-grounded technical reply", "en", 65, std::nullopt, std::nullopt, {u"24"_s, u"2"_s}},
    };
    const QList<WritingEvaluationFixture>& all = WritingEvaluationFixtures::all();
    // Has to stop the test when it fails, because the loop would otherwise read past the end of
    // the rows.
    ASSERT_EQ(all.size(), 6);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Row& row = rows[i];
        const WritingEvaluationFixture& f = all[i];
        EXPECT_EQ(f.id, QString::fromUtf8(row.id));
        EXPECT_EQ(f.title, QString::fromUtf8(row.title));
        EXPECT_EQ(f.language, QString::fromUtf8(row.language));
        EXPECT_EQ(f.maximumWords, row.maximumWords) << row.id;
        EXPECT_EQ(f.expectedGreeting, row.greeting) << row.id;
        EXPECT_EQ(f.expectedClosing, row.closing) << row.id;
        EXPECT_EQ(f.requiredAnchors, row.anchors) << row.id;
        EXPECT_EQ(f.originals.size(), 5) << row.id;
        // Stored composed.
        for (const QString& text : f.originals + QStringList{f.message, f.directions, f.title})
            EXPECT_EQ(text, text::nfc(text)) << row.id;
        // Only the technical case sends a document.
        EXPECT_EQ(f.documents.size(), f.id == u"en-spec"_s ? 1 : 0) << row.id;
    }
    const DocumentContext& manual = fixture(u"en-spec"_s).documents.front();
    EXPECT_EQ(manual.name, u"Synthetic Device A manual"_s);
    EXPECT_EQ(manual.text, u"Device A\nSupported input voltage: 24 V\nWarranty: 2 years\nAvailability is not specified."_s);
    EXPECT_EQ(fixture(u"en-brief"_s).originals.at(1), u"Sounds good. I'll be there."_s);
    // The personalized arm learns its style from these very words.
    EXPECT_EQ(fixture(u"en-spec"_s).originals,
              (QStringList{u"It supports that input. The manual has the exact limits."_s,
                           u"Yes, that model is compatible. Please check the connector first."_s,
                           u"The warranty covers that period. Keep the receipt."_s,
                           u"That configuration works within the stated limits."_s,
                           u"Those values match the specification. No changes are needed."_s}));
    EXPECT_EQ(&WritingEvaluationFixtures::all(), &all);
}

TEST(WritingEvaluationFixtures, TheRequestsOfBothArms)
{
    const platform::IcuWordTokenizer words;
    const platform::IcuSentenceTokenizer sentences;
    const TestClock clock;
    for (const WritingEvaluationFixture& f : WritingEvaluationFixtures::all()) {
        // Answers with the fixture's own language, so that the sample mails are taken to be
        // written in the language of the reply.
        const test::FixedRecognizer recognizer({f.language, {{f.language, 0.9}}});
        const StyleAnalyzers analyzers{words, sentences, recognizer};
        // The first flag turns the learned style on; the second concerns only the excerpts from
        // past mails. With true and false the style stays and the excerpts go.
        const DraftInput plain = f.input(false, true, clock, analyzers);
        const DraftInput personal = f.input(true, true, clock, analyzers);
        const DraftInput withoutExcerpts = f.input(true, false, clock, analyzers);
        // All three requests must agree in everything except style and excerpts. Otherwise a
        // difference between the replies could come from something else.
        for (const DraftInput* input : {&plain, &personal, &withoutExcerpts}) {
            EXPECT_EQ(input->message(), f.message) << f.id.toStdString();
            EXPECT_EQ(input->directions(), f.directions);
            EXPECT_EQ(input->documents(), f.documents);
            EXPECT_EQ(input->format(), ReplyFormat::email);
            EXPECT_TRUE(input->includeAlternative());
            EXPECT_EQ(input->effort(), DraftEffort::standard);
            EXPECT_TRUE(input->capturedContext().isEmpty());
            EXPECT_EQ(input->expectedLanguage(), f.language);
            EXPECT_FALSE(input->backgroundPreparation());
            EXPECT_EQ(input->preDraftJob(), std::nullopt);
        }
        EXPECT_EQ(plain.writingStyle(), std::nullopt);
        EXPECT_TRUE(plain.historicalExamples().isEmpty());

        // Five fictional sent mails dated an hour ago: a learned style, and
        // up to three of them as excerpts in the reply's language.
        ASSERT_TRUE(personal.writingStyle()) << f.id.toStdString();
        EXPECT_FALSE(personal.writingStyle()->isEmpty());
        EXPECT_GE(personal.historicalExamples().size(), 1) << f.id.toStdString();
        EXPECT_LE(personal.historicalExamples().size(), 3);
        for (const AuthorizedWritingExample& example : personal.historicalExamples())
            EXPECT_EQ(example.language, f.language);
        // Leaving out the excerpts must not change the style, so that the effect of each can be
        // told apart.
        EXPECT_EQ(withoutExcerpts.writingStyle(), personal.writingStyle());
        EXPECT_TRUE(withoutExcerpts.historicalExamples().isEmpty());
    }
}

TEST(WritingEvaluationScore, ChecksAReplyAgainstItsFixture)
{
    // A copy, because its expected closing is replaced at the end of this test. The shared fixture
    // must stay as it is for the other tests.
    WritingEvaluationFixture formal = fixture(u"en-formal"_s);
    const WritingEvaluationFixture& brief = fixture(u"en-brief"_s);
    struct Case {
        const char* name;
        const WritingEvaluationFixture* against;
        QString reply;
        bool greeting, closing, length, anchors;
        qint64 words;
    };
    // An expected greeting must open the reply, after blanks at most, while an expected closing
    // may stand anywhere. Where none is expected, "Hi" counts as a greeting only with a comma or
    // blank after it, but "hey" counts even as the start of "Heyday". A sign-off within a single
    // line passes; on the last lines of a longer reply it fails. The limit here is 35 words, so 36
    // are too many. A reply without words passes all checks but the anchors.
    const Case cases[] = {
        {"one line", &brief, u"Tuesday at 2 works. See you then."_s, true, true, true, true, 7},
        {"opener with a comma", &brief, u"Hi, Tuesday works."_s, false, true, true, true, 3},
        {"opener with a blank", &brief, u"Hi Tuesday works."_s, false, true, true, true, 3},
        {"only Hi", &brief, u"Hi"_s, true, true, true, false, 1},
        {"heyday counts as hey", &brief, u"Heyday on Tuesday."_s, false, true, true, true, 3},
        {"one line ending with a sign-off", &brief, u"Tuesday works. Kind regards"_s, true, true, true, true, 4},
        {"two last lines with a sign-off", &brief, u"Tuesday works.\n\nThanks again.\nCheers"_s, true, false, true,
         true, 5},
        {"expected greeting after blanks", &formal, u"  Dear Alex,\n\nReceived.\n\nKind regards"_s, true, true, true,
         true, 5},
        {"expected closing anywhere", &formal, u"Dear Alex, kind regards and thanks.\nReceived."_s, true, true, true,
         true, 7},
        {"too long", &brief, QStringList(36, u"Tuesday"_s).join(u'\n'), true, true, false, true, 36},
        {"no words", &brief, u" \n\t"_s, true, true, true, false, 0},
    };
    for (const Case& c : cases) {
        const WritingEvaluationScore score = WritingEvaluationScore::evaluate(c.reply, *c.against, english);
        EXPECT_EQ(score.greetingMatches, c.greeting) << c.name;
        EXPECT_EQ(score.closingMatches, c.closing) << c.name;
        EXPECT_EQ(score.lengthMatches, c.length) << c.name;
        EXPECT_EQ(score.anchorsCovered, c.anchors) << c.name;
        EXPECT_EQ(score.words, c.words) << c.name;
    }

    // The anchor "2" is covered by "24 V".
    EXPECT_TRUE(WritingEvaluationScore::evaluate(u"Yes, it supports 24 V."_s, fixture(u"en-spec"_s), english)
                    .anchorsCovered);
    // A composed "grüße" in the reply matches a decomposed one expected.
    formal.expectedClosing = text::nfd(u"mit freundlichen grüßen"_s);
    // Case is ignored as well: the capitals in the reply match the lower-case phrase.
    EXPECT_TRUE(WritingEvaluationScore::evaluate(u"Dear Alex\nMit freundlichen Grüßen"_s, formal, english).closingMatches);
}

TEST(WritingEvaluationScore, LanguageFillerAndVocabulary)
{
    const WritingEvaluationFixture& brief = fixture(u"en-brief"_s);
    WritingEvaluationScore sure = WritingEvaluationScore::evaluate(u"Tuesday works."_s, brief, english);
    EXPECT_EQ(sure.language, u"en"_s);
    EXPECT_EQ(sure.languageMatches, true);
    // Calls value() because the optional itself tests true as soon as it holds a verdict, even the
    // verdict false.
    EXPECT_FALSE(WritingEvaluationScore::evaluate(u"Tuesday works."_s, fixture(u"de-du"_s), english).languageMatches.value());
    // An unknown language is neither a match nor a mismatch, so both fields stay empty.
    const WritingEvaluationScore none = WritingEvaluationScore::evaluate(u"Tuesday works."_s, brief, unsure);
    EXPECT_EQ(none.language, std::nullopt);
    EXPECT_EQ(none.languageMatches, std::nullopt);

    // The typographic apostrophe is another phrase; each phrase counts once.
    EXPECT_EQ(WritingEvaluationScore::evaluate(u"Don’t hesitate to ask."_s, brief, english).unfamiliarFiller, 0);
    // "Don't hesitate" occurs twice but adds one, and "more than happy to" adds the other.
    EXPECT_EQ(WritingEvaluationScore::evaluate(u"Don't hesitate. Don't hesitate! More than happy to."_s, brief, english)
                  .unfamiliarFiller,
              2);

    struct Overlap {
        QString reply;
        std::function<void(WritingEvaluationFixture&)> change;
        double expected;
    };
    // The overlap is the number of shared words divided by the number of distinct words on both
    // sides together, leaving out words under three characters. If that leaves no words at all,
    // the result is 0 and not the NaN of 0 / 0.
    const Overlap overlaps[] = {
        {brief.originals.join(u' '), [](WritingEvaluationFixture&) {}, 1.0},
        {u"Zebra xylophone quokka."_s, [](WritingEvaluationFixture&) {}, 0.0},
        // Nothing of three characters or more on either side.
        {u"Ok, go."_s, [](WritingEvaluationFixture& f) { f.originals = {u"Ja."_s}; }, 0.0},
        // {thanks, tuesday} against {thanks, all}: 1 of 3.
        {u"Thanks, Tuesday!"_s, [](WritingEvaluationFixture& f) { f.originals = {u"Thanks all"_s}; }, 1.0 / 3.0},
    };
    for (const Overlap& o : overlaps) {
        // Each case changes its own copy, so that no case sees the originals set by another.
        WritingEvaluationFixture f = brief;
        o.change(f);
        EXPECT_DOUBLE_EQ(WritingEvaluationScore::evaluate(o.reply, f, english).vocabularyOverlap, o.expected)
            << o.reply.toStdString();
    }
}

TEST(WritingEvaluationScore, WordEdits)
{
    // Holds 600 different words, w0 to w599, which is more than the 500 that are compared.
    QStringList six;
    for (int i = 0; i < 600; ++i)
        six << u"w%1"_s.arg(i);
    // The change hits the 550th word. It lies beyond the first 500, so the count of edits stays 0.
    QStringList changedLate = six;
    changedLate[549] = u"other"_s;
    QStringList seven(7, u"word"_s);
    // Inserting "on" is one edit. Case and punctuation belong to the word, so "thanks," and
    // "Tuesday" without its full stop make two. Any run of blanks or line breaks separates words,
    // and a text of blanks has none. Against an empty text, 600 words count as 500. The composed
    // and decomposed spellings of "Grüße" are the same word.
    const std::tuple<QString, QString, qint64> cases[] = {
        {u"Thanks, see you Tuesday."_s, u"Thanks, see you on Tuesday."_s, 1},
        {u"Thanks, see you Tuesday."_s, u"Thanks, see you Tuesday."_s, 0},
        {u"Thanks, see you Tuesday."_s, u"thanks, see you Tuesday"_s, 2},
        {six.join(u' '), changedLate.join(u' '), 0},
        {QString(), seven.join(u"  \n"_s), 7},
        {QString(), six.join(u' '), 500},
        {six.join(u' '), QString(), 500},
        {QString(), u" \t "_s, 0},
        {u"Grüße"_s, text::nfd(u"Grüße"_s), 0},
    };
    // Only the first 40 characters are printed, as some of the texts run to 600 words.
    for (const auto& [original, edited, expected] : cases)
        EXPECT_EQ(WritingEvaluationScore::wordEdits(original, edited), expected) << edited.left(40).toStdString();
}

TEST(WritingEvaluationRecord, JsonAndEditKeys)
{
    WritingEvaluationScore score;
    score.words = 12;
    score.greetingMatches = true;
    score.vocabularyOverlap = 0.25;
    const json::Json scoreJson = score.toJson();
    // An empty optional is left out of the JSON, not written as null.
    EXPECT_FALSE(scoreJson.contains("language"));
    EXPECT_FALSE(scoreJson.contains("languageMatches"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : scoreJson.items())
        keys.push_back(key);
    // Comparing vectors checks the order too. The keys are not in alphabetical order, so the JSON
    // type has to keep them as they were inserted.
    EXPECT_EQ(keys, (std::vector<std::string>{"words", "greetingMatches", "closingMatches", "lengthMatches",
                                              "anchorsCovered", "unfamiliarFiller", "vocabularyOverlap"}));
    // Now both optional fields are set. A verdict of false must come back as false and not as a
    // missing one.
    score.language = u"de"_s;
    score.languageMatches = false;
    EXPECT_EQ(WritingEvaluationScore::fromJson(score.toJson()), score);

    // A run that failed: it has an error and a duration but no suggestions or scores. Designated
    // initialisers must follow the order in which the members are declared.
    const WritingEvaluationRecord failed{.id = u"A1"_s, .fixture = u"de-sie"_s, .personalized = true,
                                         .suggestions = {}, .scores = {}, .diagnostics = std::nullopt,
                                         .elapsedMs = 1250.5, .firstPreviewMs = std::nullopt,
                                         .error = u"The service is unavailable."_s};
    const json::Json encoded = failed.toJson();
    EXPECT_TRUE(encoded["suggestions"].empty());
    EXPECT_TRUE(encoded["scores"].empty());
    EXPECT_FALSE(encoded.contains("diagnostics"));
    EXPECT_FALSE(encoded.contains("firstPreviewMs"));
    EXPECT_EQ(encoded["error"].get<std::string>(), "The service is unavailable.");
    EXPECT_EQ(WritingEvaluationRecord::fromJson(encoded), failed);
    // The key joins the record's id and a number with a hyphen, so that one record can have
    // several. The static form gives the same kind of key from an id alone.
    EXPECT_EQ(failed.editKey(1), u"A1-1"_s);
    EXPECT_EQ(WritingEvaluationRecord::editKey(u"B"_s, 10), u"B-10"_s);

    ReplyEngineMetadata diagnostics;
    diagnostics.promptVersion = u"p"_s;
    diagnostics.inputTokens = 9'007'199'254'740'993; // past a double's exact range
    const WritingEvaluationRecord full{.id = u"B"_s, .fixture = u"en-brief"_s, .personalized = false,
                                       .suggestions = {DraftSuggestion{u"Natural"_s, u"See you Tuesday."_s}},
                                       .scores = {score}, .diagnostics = diagnostics, .elapsedMs = 10,
                                       .firstPreviewMs = 4.5, .error = std::nullopt};
    // Goes through text and not just through the JSON object, since writing or parsing could round
    // the token count. Read as a double, 9,007,199,254,740,993 would come back with a 2 at the
    // end.
    const WritingEvaluationRecord back = WritingEvaluationRecord::fromJson(json::parse(json::serialize(full.toJson())));
    EXPECT_EQ(back, full);
    EXPECT_EQ(back.diagnostics->inputTokens, 9'007'199'254'740'993);

    // Null or missing optional keys decode; a missing required key fails.
    json::Json nulls = failed.toJson();
    // The first two keys are absent from this JSON, which decoded well above, so here they are
    // added as null to try the other form of an empty value.
    nulls["diagnostics"] = nullptr;
    nulls["firstPreviewMs"] = nullptr;
    nulls["error"] = nullptr;
    EXPECT_EQ(WritingEvaluationRecord::fromJson(nulls).error, std::nullopt);
    for (const char* required : {"elapsedMs", "id", "scores"}) {
        // Starts from a complete record each time. With one shared object, the second pass would
        // also lack the first key, and its failure would prove nothing about its own.
        json::Json missing = failed.toJson();
        missing.erase(required);
        EXPECT_THROW(WritingEvaluationRecord::fromJson(missing), json::JsonError) << required;
    }
    // A text is not converted to a boolean: a wrong type is refused in the same way as a missing
    // key.
    json::Json mistyped = failed.toJson();
    mistyped["personalized"] = "yes";
    EXPECT_THROW(WritingEvaluationRecord::fromJson(mistyped), json::JsonError);
}

} // namespace
