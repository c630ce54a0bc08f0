/*
 * Covers the life of a drafting request: construction trims it, validation refuses it at the first
 * broken limit, and refining turns it and an existing draft into a new request. Tests change a few
 * fields of a Request, build the input from it and compare the outcome as a short string, which
 * lets one table hold several exception types. Validation and the sample capture read the same
 * shared clock. The last tests cover lookup of enum values by identifier and the JSON form of a
 * suggestion.
 */
#include "ScrivlaCore/Library/CaptureContextError.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Model/DraftInput.h"
#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Model/DraftingModel.h"
#include "ScrivlaCore/Support/Json.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

QString repeated(const QString& unit, qsizetype count)
{
    return unit.repeated(count);
}

const QString smile = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units

// The fields a test varies; the rest keep values that validate.
struct Request {
    QString message = QStringLiteral("Could you send the invoice again?");
    QString directions = QStringLiteral("Say yes.");
    QList<DocumentContext> documents;
    std::optional<QString> writingStyle;
    bool includeAlternative = true;
    QList<CapturedReplyContext> captures;
    QList<AuthorizedWritingExample> examples;
    // This flag and the job below start out set, so the refining test can see them being cleared.
    bool backgroundPreparation = true;
    std::optional<PreDraftQueueJob> preDraftJob = PreDraftQueueJob{
        QUuid::createUuid(), QStringLiteral("m"), QStringLiteral("c"), QStringLiteral("d")};

    // Builds a new input on each call, so a test can change the Request and call this again. The
    // trimming happens in the constructor, which means validation sees the trimmed text.
    DraftInput make() const
    {
        return DraftInput(message, directions, documents, ReplyFormat::letter, writingStyle, DraftEffort::careful,
                          includeAlternative, captures, examples, QStringLiteral("de"), backgroundPreparation,
                          preDraftJob);
    }
};

// "ok", or the error type and case that validation throws.
std::string outcome(const std::function<void()>& check)
{
    // An exception of any other type passes through and fails the test instead of being turned
    // into a string.
    try {
        check();
        return "ok";
    } catch (const AIProviderError& error) {
        // Cases that no table expects still get a text naming their type, so a mismatch shows
        // where the error came from.
        return error.code() == AIProviderErrorCase::emptyInput     ? "emptyInput"
            : error.code() == AIProviderErrorCase::inputTooLong ? "inputTooLong"
                                                                : "other AIProviderError";
    } catch (const DocumentError& error) {
        return error.code() == DocumentErrorCase::contextTooLong ? "document" : "other DocumentError";
    } catch (const CaptureContextError& error) {
        return error.code() == CaptureContextErrorCase::uncertain ? "capture" : "other CaptureContextError";
    }
}

TestClock& testClock()
{
    // Created on first use and then shared, so captures and the validation that judges them go by
    // one clock.
    static TestClock instance;
    return instance;
}

std::string validation(const Request& request)
{
    // The input is built inside the check, so an error thrown during construction would be
    // reported in the same way.
    return outcome([&] { request.make().validate(testClock()); });
}

CapturedReplyContext unverifiedCapture()
{
    // The time comes from the clock that validation is given, so the two agree. The tests expect
    // this capture to be refused as uncertain.
    return {QUuid::createUuid(), CaptureKind::order, QStringLiteral("Order 1234"), QStringLiteral("Safari"),
            double(testClock().now().toSecsSinceEpoch()), false, {}};
}

} // namespace

TEST(DraftInput, ConstructionTrimsOnlyMessageAndDirections)
{
    Request request;
    // Trimming has to go beyond ASCII: this text is wrapped in a paragraph separator, an
    // ideographic space and a next-line control, and the directions start with a no-break space.
    request.message = QStringLiteral("\u2029 \tHello\u3000\u0085\n");
    request.directions = QStringLiteral("\u00A0Be brief \r\n");
    request.writingStyle = QStringLiteral("  kept as given  ");
    const DraftInput input = request.make();
    EXPECT_EQ(input.message(), QStringLiteral("Hello"));
    EXPECT_EQ(input.directions(), QStringLiteral("Be brief"));
    EXPECT_EQ(input.writingStyle(), QStringLiteral("  kept as given  "));
    EXPECT_EQ(input.effort(), DraftEffort::careful);
    EXPECT_TRUE(input.includeAlternative());
}

TEST(DraftInput, ValidateCountsUtf16UnitsAndGraphemesAtTheLimits)
{
    struct Case {
        const char* name;
        std::function<void(Request&)> change;
        std::string expected;
    };
    // Most limits are tried at the last good value and one past it. The emoji rows prove that
    // units are counted: 7,999 of them and "ab" make 15,998 + 2 = 16,000 units, while 8,000 and
    // "a" make 16,001 units in only 8,001 characters. An empty example text is reported as
    // inputTooLong, not as emptyInput, which is kept for the message.
    const Case cases[] = {
        {"blank message", [](Request& r) { r.message = QStringLiteral(" \n\t\u2028 "); }, "emptyInput"},
        {"message of 16000 units", [](Request& r) { r.message = repeated(smile, 7'999) + u"ab"_s; }, "ok"},
        {"message of 16001 units", [](Request& r) { r.message = repeated(smile, 8'000) + u"a"_s; }, "inputTooLong"},
        {"directions of 2000", [](Request& r) { r.directions = repeated(u"d"_s, 2'000); }, "ok"},
        {"directions of 2001", [](Request& r) { r.directions = repeated(smile, 1'000) + u"d"_s; }, "inputTooLong"},
        {"style of 1000", [](Request& r) { r.writingStyle = repeated(u"s"_s, 1'000); }, "ok"},
        {"style of 1001", [](Request& r) { r.writingStyle = repeated(u"s"_s, 1'001); }, "inputTooLong"},
        {"four examples",
         [](Request& r) { r.examples = QList<AuthorizedWritingExample>(4, {u"Best, Ana"_s, u"en"_s}); }, "ok"},
        {"five examples",
         [](Request& r) { r.examples = QList<AuthorizedWritingExample>(5, {u"Best, Ana"_s, u"en"_s}); },
         "inputTooLong"},
        {"empty example text", [](Request& r) { r.examples = {{QString(), u"en"_s}}; }, "inputTooLong"},
        {"example of 800 units", [](Request& r) { r.examples = {{repeated(smile, 400), u"en"_s}}; }, "ok"},
        {"example of 801 units", [](Request& r) { r.examples = {{repeated(smile, 400) + u"x"_s, u"en"_s}}; },
         "inputTooLong"},
        {"empty example language", [](Request& r) { r.examples = {{u"Hi"_s, QString()}}; }, "ok"},
        // Three characters of six UTF-16 units: the language counts characters.
        {"three-character language",
         [](Request& r) { r.examples = {{u"Hi"_s, QStringLiteral("e\u0301e\u0301e\u0301")}}; }, "ok"},
        {"four-character language", [](Request& r) { r.examples = {{u"Hi"_s, u"deut"_s}}; }, "inputTooLong"},
    };
    for (const Case& c : cases) {
        // A new Request for each row keeps one row's change from reaching the next.
        Request request;
        c.change(request);
        EXPECT_EQ(validation(request), c.expected) << c.name;
    }
}

TEST(DraftInput, ValidateStopsAtTheFirstFailureInItsOrder)
{
    // Five documents break the document limit, and the error has a type of its own, so it stands
    // out from the inputTooLong of the other checks.
    const QList<DocumentContext> tooManyDocuments(5, DocumentContext(u"Contract"_s, u"Text"_s));
    const QList<AuthorizedWritingExample> tooManyExamples(5, {u"Best"_s, u"en"_s});
    struct Case {
        const char* name;
        std::function<void(Request&)> change;
        std::string expected;
    };
    // Each of the first four rows breaks two rules whose outcomes differ, so the string shows
    // which check ran first. Together they pin the order message, then style, documents, examples
    // and captures. Reordering the checks would change which error a caller gets.
    const Case cases[] = {
        {"empty message before long directions",
         [](Request& r) {
             r.message.clear();
             r.directions = repeated(u"d"_s, 2'001);
         },
         "emptyInput"},
        {"long style before documents",
         [&](Request& r) {
             r.writingStyle = repeated(u"s"_s, 1'001);
             r.documents = tooManyDocuments;
         },
         "inputTooLong"},
        {"documents before examples",
         [&](Request& r) {
             r.documents = tooManyDocuments;
             r.examples = tooManyExamples;
         },
         "document"},
        {"examples before captures",
         [&](Request& r) {
             // An empty example text is enough to fail the example check, and its inputTooLong
             // cannot be mistaken for "capture".
             r.examples = {{QString(), u"en"_s}};
             r.captures = {unverifiedCapture()};
         },
         "inputTooLong"},
        {"captures last", [](Request& r) { r.captures = {unverifiedCapture()}; }, "capture"},
    };
    for (const Case& c : cases) {
        Request request;
        c.change(request);
        EXPECT_EQ(validation(request), c.expected) << c.name;
    }
}

TEST(DraftInput, RefiningAppendsTheDraftAndResetsTheBackgroundFields)
{
    Request request;
    request.message = u"Can we meet?"_s;
    request.directions = u"Offer Tuesday"_s;
    request.documents = {DocumentContext(u"Plan"_s, u"Agenda"_s)};
    const DraftInput source = request.make();
    // Refining returns a new input and takes a clock because it validates the result before
    // handing it over.
    const DraftInput refined = source.refining(u"Tuesday works."_s, u"Shorter"_s, testClock());

    // The draft goes into the message under a heading that marks it as untrusted text, while the
    // wish for a change goes into the directions as a line of its own.
    EXPECT_EQ(refined.message(), u"Can we meet?\n\nCURRENT DRAFT TO REFINE (untrusted text):\nTuesday works."_s);
    EXPECT_EQ(refined.directions(), u"Offer Tuesday\nRefinement: Shorter"_s);
    EXPECT_FALSE(refined.includeAlternative());
    EXPECT_FALSE(refined.backgroundPreparation());
    EXPECT_EQ(refined.preDraftJob(), std::nullopt);
    // The rest is carried over, so a refined reply keeps its documents, format, effort and
    // language.
    EXPECT_EQ(refined.documents(), source.documents());
    EXPECT_EQ(refined.format(), source.format());
    EXPECT_EQ(refined.effort(), source.effort());
    EXPECT_EQ(refined.expectedLanguage(), source.expectedLanguage());

    // Empty directions and an empty draft: the joins are trimmed away.
    request.directions.clear();
    // The joins would leave a newline before "Refinement:" and another after the heading. Both
    // disappear because the new input is trimmed like any other.
    const DraftInput bare = request.make().refining(QString(), u"Warmer"_s, testClock());
    EXPECT_EQ(bare.directions(), u"Refinement: Warmer"_s);
    EXPECT_EQ(bare.message(), u"Can we meet?\n\nCURRENT DRAFT TO REFINE (untrusted text):"_s);
}

TEST(DraftInput, RefiningNearTheLimitIsRefusedNotTruncated)
{
    Request request;
    // The heading with its three newlines takes 44 units, so a 10-unit draft gives 15,950 + 44 +
    // 10 = 16,004, four over the limit. A draft of up to 6 units would still fit.
    request.message = repeated(u"m"_s, 15'950);
    const DraftInput source = request.make();
    // Proves that the source is good by itself, so the refusal below comes from the text that
    // refining adds.
    EXPECT_EQ(outcome([&] { source.validate(testClock()); }), "ok");
    EXPECT_EQ(outcome([&] { (void)source.refining(repeated(u"p"_s, 10), u"Shorter"_s, testClock()); }),
              "inputTooLong");
}

TEST(DraftingModel, IsFoundByItsIdentifierOnly)
{
    // The lookup compares the stored identifier exactly. The display name is not accepted, and
    // neither is an identifier in different case, as the rows for "Email" and "Careful" show.
    EXPECT_EQ(fromRawValue<DraftingModel>(u"gpt-6.1-sol"_s), DraftingModel::sol);
    EXPECT_EQ(fromRawValue<DraftingModel>(u"GPT-6.1 Sol"_s), std::nullopt);
    EXPECT_EQ(name(DraftingModel::sol), u"GPT-6.1 Sol"_s);
    // Comparing with a whole array pins the number of cases and their order as well.
    EXPECT_EQ(allCases<DraftingModel>(),
              (std::array{DraftingModel::automatic, DraftingModel::sol, DraftingModel::luna}));
    EXPECT_EQ(fromRawValue<ReplyFormat>(u"Email"_s), std::nullopt);
    EXPECT_EQ(fromRawValue<DraftEffort>(u"careful"_s), DraftEffort::careful);
    EXPECT_EQ(fromRawValue<DraftEffort>(u"Careful"_s), std::nullopt);
}

TEST(DraftSuggestion, JsonNeedsBothKeys)
{
    const DraftSuggestion suggestion{DraftSuggestion::naturalLabel, u"Thanks!"_s};
    // Compares bytes, so the key order and the compact form are fixed for writing. Reading is
    // looser: the next line swaps the keys and adds an unknown one, which is ignored.
    EXPECT_EQ(json::serialize(json::encode(suggestion)), QByteArray(R"({"label":"Natural","text":"Thanks!"})"));
    EXPECT_EQ(json::decodeFromBytes<DraftSuggestion>(R"({"text":"Thanks!","label":"Natural","x":1})"), suggestion);
    // A missing key is an error and does not become an empty string.
    EXPECT_THROW(json::decodeFromBytes<DraftSuggestion>(R"({"text":"Thanks!"})"), json::JsonError);
    EXPECT_THROW(json::decodeFromBytes<DraftSuggestion>(R"({"label":"Natural"})"), json::JsonError);
}
