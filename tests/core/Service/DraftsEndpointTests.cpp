/*
 * Checks draft generation over both ways of reading a reply: an event stream that reports
 * progress, and a plain body read whole. A test fills DraftInputFields, sets `script->events` and
 * `script->reply`, and calls `generate`, which records the progress steps in `reported`. `refused`
 * runs this path for one set of events and one body and tells whether it ended in invalidResponse.
 * Requests accumulate in the shared script, and `sentBody` reads the latest.
 */
#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/DraftInputFixture.h"
#include "tests/support/FakeServiceTransport.h"
#include "tests/support/Printers.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString accessToken = u"access-token"_s;
const QUuid requestID = QUuid::fromString(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_s);

json::Json suggestion(const QString& label, const QString& text)
{
    return DraftSuggestion{label, text}.toJson();
}

QByteArray repliesJSON(const QList<std::pair<QString, QString>>& suggestions, const json::Json& extra = json::Json::object())
{
    json::Json list = json::Json::array();
    for (const auto& [label, text] : suggestions)
        list.push_back(suggestion(label, text));
    // `extra` is copied first, so a `suggestions` key in it would be overwritten by the list.
    json::Json root = extra;
    root["suggestions"] = list;
    return json::serialize(root);
}

QByteArray goodReplies()
{
    // The texts must differ and Natural must come first, or the final check refuses the reply.
    return repliesJSON({{u"Natural"_s, u"Friday works."_s}, {u"Alternative"_s, u"Friday works well for me."_s}});
}

class DraftsEndpointTest : public ::testing::Test {
protected:
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    AIContentPolicy gate{AIMode::cloud};
    SystemClock clock;
    ManagedServiceClient client{u"https://service.example"_s, std::make_shared<FakeStreamingTransport>(script), gate,
                                clock};
    QList<DraftProgress> reported;

    ReplyEngine::ProgressCallback recorder()
    {
        // The lambda holds `this`, so the callback must not outlive the fixture; `co_return` makes
        // it a coroutine, as its Task return type needs.
        return [this](DraftProgress progress) -> QCoro::Task<void> {
            reported.append(progress);
            co_return;
        };
    }

    GeneratedReplies generate(const DraftInput& input, DraftingModel model = DraftingModel::automatic)
    {
        return runTask(client.generateDetailed(input, accessToken, model, requestID, recorder(), {}));
    }

    json::Json sentBody() const { return json::parse(script->requests.last().body); }

    // True when a stream of `events` (or a final reply `body`) ends with invalidResponse.
    bool refused(const QList<ServerSentEvent>& events, const QByteArray& body = goodReplies())
    {
        // Both are set each time, so nothing is left over from the previous case of a table.
        script->events = events;
        script->reply = {body, 200};
        // Success and other service error codes both give false; an exception of another type
        // passes through and fails the test.
        try {
            generate(DraftInputFields{}.make());
        } catch (const ManagedServiceError& error) {
            return error.code() == ManagedServiceErrorCase::invalidResponse;
        }
        return false;
    }
};

// Names come in the order in which the object yields them, so comparing the lists also checks key
// order.
QStringList keys(const json::Json& object)
{
    QStringList names;
    for (const auto& item : object.items())
        names.append(QString::fromStdString(item.key()));
    return names;
}

} // namespace

TEST_F(DraftsEndpointTest, BodyCarriesOnlyWhatTheInputHas)
{
    script->reply = {goodReplies(), 200};
    DraftInputFields fields;
    fields.format = ReplyFormat::letter;
    fields.effort = DraftEffort::careful;
    fields.expectedLanguage = u"de"_s;
    // The input says false, yet the body sent for this careful draft carries true.
    fields.includeAlternative = false;
    generate(fields.make());

    const json::Json body = sentBody();
    EXPECT_EQ(keys(body), (QStringList{u"message"_s, u"directions"_s, u"model"_s, u"format"_s, u"effort"_s,
                                       u"includeAlternative"_s, u"expectedLanguage"_s}));
    EXPECT_EQ(body["message"], json::encode(fields.message));
    EXPECT_EQ(body["model"], "automatic");
    EXPECT_EQ(body["format"], "letter");
    EXPECT_EQ(body["effort"], "careful");
    EXPECT_EQ(body["includeAlternative"], true);
    EXPECT_EQ(body["expectedLanguage"], "de");

    // Starting again from defaults drops format, effort and language, so their keys must vanish
    // from the second body.
    fields = {};
    fields.documents = {DocumentContext{u"terms.pdf"_s, u"Net 30."_s}};
    fields.writingStyle = u""_s;
    fields.backgroundPreparation = true;
    generate(fields.make(), DraftingModel::luna);
    EXPECT_EQ(keys(sentBody()), (QStringList{u"message"_s, u"directions"_s, u"model"_s, u"documents"_s,
                                             u"writingStyle"_s, u"includeAlternative"_s, u"backgroundPreparation"_s}));
    EXPECT_EQ(sentBody()["model"], "gpt-6-luna");
    EXPECT_EQ(sentBody()["documents"], json::Json::parse(R"([{"name":"terms.pdf","text":"Net 30."}])"));
    EXPECT_EQ(sentBody()["backgroundPreparation"], true);

    const HTTPRequest& request = script->requests.last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, QUrl(u"https://service.example/v1/drafts"_s));
    // The header carries the id in upper case and without braces.
    EXPECT_EQ(request.header("Idempotency-Key"), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
}

TEST_F(DraftsEndpointTest, OnlySixLanguagesAreNamedToTheService)
{
    script->reply = {goodReplies(), 200};
    // The match is exact: `EN` and `en-US` become `other`, just as `pt` does, without folding case
    // or cutting the region.
    const std::pair<QString, std::string> cases[] = {
        {u"en"_s, "en"}, {u"cs"_s, "cs"}, {u"it"_s, "it"}, {u"pt"_s, "other"}, {u"EN"_s, "other"}, {u"en-US"_s, "other"}};
    for (const auto& [language, sent] : cases) {
        DraftInputFields fields;
        fields.expectedLanguage = language;
        generate(fields.make());
        EXPECT_EQ(sentBody()["expectedLanguage"], sent) << language.toStdString();
    }
}

TEST_F(DraftsEndpointTest, InvalidInputFailsBeforeAnythingIsSent)
{
    DraftInputFields fields;
    // A message of spaces counts as empty.
    fields.message = u"  "_s;
    const auto error = errorThrown<AIProviderError>([&] { generate(fields.make()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AIProviderErrorCase::emptyInput);
    EXPECT_TRUE(script->requests.isEmpty());
}

TEST_F(DraftsEndpointTest, StreamReportsStagePreviewAndResetInOrder)
{
    // Five events give four steps. The status data is not parsed, a `message` event is skipped,
    // and a reset needs no data. A preview of spaces passes, whereas a final reply with blank text
    // is refused.
    script->events = {{u"status"_s, "not json at all"},
                      {u"preview"_s, R"({"label":"Natural","text":"Friday"})"},
                      {u"message"_s, R"({"label":"Alternative","text":"ignored"})"},
                      {u"reset"_s, ""},
                      {u"preview"_s, R"({"label":"Natural","text":"   "})"}};
    script->reply = {goodReplies(), 200};
    const GeneratedReplies replies = generate(DraftInputFields{}.make());

    EXPECT_EQ(replies.suggestions.size(), 2);
    EXPECT_EQ(reported, (QList<DraftProgress>{DraftProgress::stage(u"Preparing two replies…"_s),
                                              DraftProgress::preview({u"Natural"_s, u"Friday"_s}),
                                              DraftProgress::reset(),
                                              DraftProgress::preview({u"Natural"_s, u"   "_s})}));
}

TEST_F(DraftsEndpointTest, WithoutProgressTheReplyIsReadWhole)
{
    // This preview would end a streamed generation, so getting a result shows the events were not
    // read.
    script->events = {{u"preview"_s, R"({"label":"Alternative","text":"would fail"})"}};
    script->reply = {goodReplies(), 200};
    const QList<DraftSuggestion> suggestions
        = runTask(client.generate(DraftInputFields{}.make(), accessToken, DraftingModel::sol, requestID, {}));
    EXPECT_EQ(suggestions.first().label, u"Natural"_s);
    EXPECT_EQ(script->streamedRequests, 0);
    EXPECT_EQ(script->requests.last().header("Accept"), "application/json");
    EXPECT_EQ(sentBody()["model"], "gpt-6.1-sol");
}

TEST_F(DraftsEndpointTest, APreviewFailingItsChecksEndsTheGeneration)
{
    // In turn: a wrong label, no text, a label in lower case, a missing field, 12,001 characters,
    // and two headed options packed into one text.
    const QByteArray previews[] = {
        R"({"label":"Alternative","text":"Friday works."})",
        R"({"label":"Natural","text":""})",
        R"({"label":"natural","text":"Friday"})",
        R"({"label":"Natural"})",
        json::serialize(suggestion(u"Natural"_s, QString(12'001, u'x'))),
        json::serialize(suggestion(u"Natural"_s, u"Option A:\nFriday.\nOption B:\nFriday works."_s)),
    };
    for (const QByteArray& preview : previews) {
        reported.clear();
        EXPECT_TRUE(refused({{u"preview"_s, preview}})) << preview.toStdString();
        // A preview is checked before it is reported, so a failing one does not reach the
        // callback.
        EXPECT_TRUE(reported.isEmpty());
    }
    // 12,000 characters are still accepted, one fewer than the refused length.
    EXPECT_FALSE(refused({{u"preview"_s, json::serialize(suggestion(u"Natural"_s, QString(12'000, u'x')))}}));
}

TEST_F(DraftsEndpointTest, FinalRepliesAreCheckedStrictly)
{
    const QString limit(12'000, u'x');
    // This differs from the accepted diagnostics in the next test only in `attempts`, 3 against 2.
    const json::Json badDiagnostics = json::Json::parse(
        R"({"diagnostics":{"promptVersion":"p","route":"r","initialSlot":"a","finalSlot":"a","model":"m","attempts":3,)"
        R"("inputTokens":1,"outputTokens":1,"estimatedNanodollars":1,"spendKnown":true,"completeMs":5,"success":true}})");
    // The refused bodies have one or three suggestions, the wrong order, equal texts, blank text,
    // 12,001 characters, two headings inside one text, bad diagnostics, or a string where the list
    // belongs. The accepted one sits exactly at 12,000 and has a single heading, which shows that
    // one heading alone is no ground for refusal.
    const struct {
        QByteArray body;
        bool accepted;
    } cases[] = {
        {repliesJSON({{u"Natural"_s, u"Friday."_s}}), false},
        {repliesJSON({{u"Natural"_s, u"a"_s}, {u"Alternative"_s, u"b"_s}, {u"Alternative"_s, u"c"_s}}), false},
        {repliesJSON({{u"Alternative"_s, u"a"_s}, {u"Natural"_s, u"b"_s}}), false},
        {repliesJSON({{u"Natural"_s, u"same"_s}, {u"Alternative"_s, u"same"_s}}), false},
        {repliesJSON({{u"Natural"_s, u" \n "_s}, {u"Alternative"_s, u"b"_s}}), false},
        {repliesJSON({{u"Natural"_s, u"a"_s}, {u"Alternative"_s, limit + u"x"_s}}), false},
        {repliesJSON({{u"Natural"_s, u"a"_s}, {u"Alternative"_s, u"Natural\nHi\nAlternative\nHello"_s}}), false},
        {repliesJSON({{u"Natural"_s, u"a"_s}, {u"Alternative"_s, u"b"_s}}, badDiagnostics), false},
        {R"({"suggestions":"none"})", false},
        {repliesJSON({{u"Natural"_s, limit}, {u"Alternative"_s, u"Option A:\nonly one heading"_s}}), true},
    };
    // No events are passed, so a refusal can only come from the final body. The printed text is
    // cut with std::min because `first` requires a length within the array.
    for (const auto& c : cases)
        EXPECT_EQ(refused({}, c.body), !c.accepted) << c.body.first(std::min<qsizetype>(120, c.body.size())).toStdString();
}

TEST_F(DraftsEndpointTest, FinalRepliesAreReturnedAsReceived)
{
    json::Json diagnostics = json::Json::parse(
        R"({"promptVersion":"p","route":"r","initialSlot":"a","finalSlot":"a","model":"m","attempts":2,)"
        R"("inputTokens":1,"outputTokens":1,"estimatedNanodollars":1,"spendKnown":true,"completeMs":5,"success":true})");
    // The leading space and trailing newline must survive: blank text is refused, but accepted
    // text is not trimmed. The extra key is ignored.
    script->reply = {repliesJSON({{u"Natural"_s, u" Friday."_s}, {u"Alternative"_s, u"Friday works.\n"_s}},
                                 {{"diagnostics", diagnostics}, {"extra", 1}}),
                     200};
    const GeneratedReplies replies = generate(DraftInputFields{}.make());
    EXPECT_EQ(replies.suggestions,
              (QList<DraftSuggestion>{{u"Natural"_s, u" Friday."_s}, {u"Alternative"_s, u"Friday works.\n"_s}}));
    // This check is fatal because the next line dereferences the optional.
    ASSERT_TRUE(replies.diagnostics);
    EXPECT_EQ(replies.diagnostics->attempts, 2);
}
