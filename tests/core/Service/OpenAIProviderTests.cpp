#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Policy/ReplyPrompt.h"
#include "ScrivlaCore/Service/OpenAIProvider.h"
#include "ScrivlaCore/Service/URLError.h"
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

using C = AIProviderErrorCase;
const QString key = u"sk-test-123"_s;

// A Responses reply whose assistant message carries `texts` as output text items.
QByteArray responseJSON(const QStringList& texts, const QString& status = u"completed"_s)
{
    json::Json content = json::Json::array();
    for (const QString& text : texts)
        content.push_back({{"type", "output_text"}, {"text", json::encode(text)}});
    const json::Json output = json::Json::array(
        {{{"type", "reasoning"}}, {{"type", "message"}, {"role", "assistant"}, {"content", content}}});
    return json::serialize({{"status", json::encode(status)}, {"output", output}});
}

QString draftsText(const QString& first, const QString& second, const QString& firstLabel = u"Natural"_s,
                   const QString& secondLabel = u"Alternative"_s)
{
    const json::Json drafts = {{"suggestions", json::Json::array({DraftSuggestion{firstLabel, first}.toJson(),
                                                                  DraftSuggestion{secondLabel, second}.toJson()})}};
    return QString::fromUtf8(json::serialize(drafts));
}

class OpenAIProviderTest : public ::testing::Test {
protected:
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    AIContentPolicy gate{AIMode::cloud};
    SystemClock clock;
    OpenAIProvider provider{std::make_shared<FakeTransport>(script), gate, clock};

    QList<DraftSuggestion> generate(const DraftInput& input, DraftingModel model = DraftingModel::luna,
                                    const QString& apiKey = key)
    {
        return runTask(provider.generate(input, apiKey, model, {}));
    }

    json::Json sentBody() const { return json::parse(script->requests.last().body); }

    // The provider error that `action` ends with, or none.
    std::optional<C> failure(const std::function<void()>& action)
    {
        const auto error = errorThrown<AIProviderError>(action);
        return error ? std::optional(error->code()) : std::nullopt;
    }
};

} // namespace

TEST_F(OpenAIProviderTest, KeysAreTrimmedAndMustBeVisibleASCII)
{
    EXPECT_EQ(OpenAIProvider::normalizedKey(u"  sk-abc\n"_s), u"sk-abc"_s);
    EXPECT_EQ(OpenAIProvider::normalizedKey(QString(1'024, u'k')).size(), 1'024);
    const std::pair<QString, C> refused[] = {
        {u"   \t"_s, C::missingKey},     {u""_s, C::missingKey},         {u"sk abc"_s, C::invalidKey},
        {u"sk\tabc"_s, C::invalidKey},   {u"sk-é"_s, C::invalidKey},     {QString(1'025, u'k'), C::invalidKey},
    };
    for (const auto& [typed, code] : refused)
        EXPECT_EQ(failure([&] { OpenAIProvider::normalizedKey(typed); }), code) << typed.toStdString();
}

TEST_F(OpenAIProviderTest, CheckConnectionAsksForTheModelAndComparesItsName)
{
    script->reply = {R"({"id":"gpt-6-luna","object":"model"})", 200};
    runTask(provider.checkConnection(u" "_s + key + u"\n"_s, DraftingModel::automatic, {}));
    const HTTPRequest& request = script->requests.last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, QUrl(u"https://api.openai.com/v1/models/gpt-6-luna"_s));
    EXPECT_EQ(request.header("Authorization"), "Bearer " + key.toLatin1());
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));

    script->reply = {R"({"id":"gpt-6.1-sol-2026-01-01"})", 200};
    EXPECT_EQ(failure([&] { runTask(provider.checkConnection(key, DraftingModel::sol, {})); }), C::invalidResponse);
    EXPECT_EQ(script->requests.last().url, QUrl(u"https://api.openai.com/v1/models/gpt-6.1-sol"_s));
}

TEST_F(OpenAIProviderTest, GenerationBodyIsSortedCompactJSONWithTheStrictSchema)
{
    script->reply = {responseJSON({draftsText(u"Friday works."_s, u"Friday works well."_s)}), 200};
    DraftInputFields fields;
    fields.documents = {DocumentContext{u"terms.pdf"_s, u"Net 30."_s}};
    fields.format = ReplyFormat::letter;
    fields.writingStyle = u""_s;
    fields.includeAlternative = false;
    fields.expectedLanguage = u"de"_s;
    fields.backgroundPreparation = true;
    generate(fields.make(), DraftingModel::automatic);

    const HTTPRequest& request = script->requests.last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, QUrl(u"https://api.openai.com/v1/responses"_s));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer " + key.toLatin1());

    const QString userMessage
        = uR"({"email_context":"%1","include_alternative":true,"reference_documents":[{"name":"terms.pdf","text":"Net 30."}],)"
          uR"("reply_format":"letter","user_directions":"%2","writing_style":""})"_s.arg(fields.message, fields.directions);
    json::Json expected = {
        {"input", json::Json::array({{{"content", json::Json::array({{{"text", json::encode(userMessage)},
                                                                      {"type", "input_text"}}})},
                                      {"role", "user"}}})},
        {"instructions", json::encode(ReplyPrompt::instructions())},
        {"max_output_tokens", 2048},
        {"model", "gpt-6-luna"},
        {"reasoning", {{"effort", "none"}}},
        {"store", false},
        {"text",
         {{"format",
           {{"name", "scrivla_drafts"},
            {"schema",
             {{"additionalProperties", false},
              {"properties",
               {{"suggestions",
                 {{"items",
                   {{"additionalProperties", false},
                    {"properties",
                     {{"label", {{"enum", {"Natural", "Alternative"}}, {"type", "string"}}}, {"text", {{"type", "string"}}}}},
                    {"required", {"label", "text"}},
                    {"type", "object"}}},
                  {"maxItems", 2},
                  {"minItems", 2},
                  {"type", "array"}}}}},
              {"required", {"suggestions"}},
              {"type", "object"}}},
            {"strict", true},
            {"type", "json_schema"}}}}},
        {"truncation", "disabled"},
    };
    EXPECT_EQ(request.body, json::serialize(expected));
}

TEST_F(OpenAIProviderTest, EffortAndModelChooseTokensAndReasoning)
{
    script->reply = {responseJSON({draftsText(u"a"_s, u"b"_s)}), 200};
    const struct {
        DraftingModel model;
        DraftEffort effort;
        int tokens;
        const char* reasoning;
    } cases[] = {
        {DraftingModel::luna, DraftEffort::standard, 2048, "none"},
        {DraftingModel::luna, DraftEffort::careful, 4096, "low"},
        {DraftingModel::sol, DraftEffort::standard, 2048, "low"},
    };
    for (const auto& c : cases) {
        DraftInputFields fields;
        fields.effort = c.effort;
        generate(fields.make(), c.model);
        const json::Json body = sentBody();
        EXPECT_EQ(body["max_output_tokens"], c.tokens);
        EXPECT_EQ(body["reasoning"]["effort"], c.reasoning);
        EXPECT_EQ(body["model"], json::encode(OpenAIProvider::modelName(c.model)));
        const json::Json context = json::Json::parse(body["input"][0]["content"][0]["text"].get<std::string>());
        EXPECT_FALSE(context.contains("reference_documents"));
        EXPECT_FALSE(context.contains("reply_format"));
        EXPECT_FALSE(context.contains("writing_style"));
    }
}

TEST_F(OpenAIProviderTest, FailureRepliesMapCodesBeforeStatuses)
{
    const struct {
        qint64 status;
        QByteArray body;
        C expected;
    } cases[] = {
        {429, R"({"error":{"code":"insufficient_quota","message":"x"}})", C::quotaExceeded},
        {429, R"({"error":{"code":"rate_limit_exceeded"}})", C::rateLimited},
        {429, R"({"error":{}})", C::rateLimited},
        {400, R"({"error":{"code":"context_length_exceeded"}})", C::contextTooLong},
        {400, R"({"error":{"code":"invalid_value"}})", C::requestFailed},
        {401, "<html>no</html>", C::invalidCredentials},
        {403, "", C::accessDenied},
        {404, R"({"error":{"code":null}})", C::modelUnavailable},
        {503, "", C::providerUnavailable},
        {500, R"({"error":{"code":"insufficient_quota"}})", C::quotaExceeded},
        {302, "", C::requestFailed},
        {600, "", C::requestFailed},
    };
    for (const auto& c : cases) {
        script->reply = {c.body, c.status};
        EXPECT_EQ(failure([&] { generate(DraftInputFields{}.make()); }), c.expected) << c.status << " " << c.body.toStdString();
    }
}

TEST_F(OpenAIProviderTest, ConnectionFailuresAndCancellation)
{
    const std::pair<URLErrorCode, C> cases[] = {{URLErrorCode::timedOut, C::timeout},
                                                {URLErrorCode::cannotFindHost, C::offline},
                                                {URLErrorCode::networkConnectionLost, C::offline}};
    for (const auto& [code, expected] : cases) {
        script->failure = std::make_exception_ptr(URLError(code));
        EXPECT_EQ(failure([&] { runTask(provider.checkConnection(key, DraftingModel::luna, {})); }), expected);
    }
    script->failure = std::make_exception_ptr(URLError(URLErrorCode::cancelled));
    EXPECT_THROW(runTask(provider.checkConnection(key, DraftingModel::luna, {})), CancellationError);

    // A reply that arrives after the caller was cancelled is dropped.
    script->failure = nullptr;
    script->reply = {R"({"id":"gpt-6-luna"})", 200};
    const CancellationToken caller;
    script->whileSending = [caller] { caller.cancel(); };
    EXPECT_THROW(runTask(provider.checkConnection(key, DraftingModel::luna, caller)), CancellationError);
}

TEST_F(OpenAIProviderTest, DraftsAreJoinedTrimmedAndChecked)
{
    const QString drafts = draftsText(u"  Friday works.\n"_s, u"Friday works well."_s);
    script->reply = {responseJSON({drafts.first(20), drafts.mid(20)}), 200};
    EXPECT_EQ(generate(DraftInputFields{}.make()),
              (QList<DraftSuggestion>{{u"Natural"_s, u"Friday works."_s}, {u"Alternative"_s, u"Friday works well."_s}}));

    const QString limit(12'000, u'x');
    const struct {
        QByteArray body;
        std::optional<C> expected;
    } cases[] = {
        {responseJSON({draftsText(limit, u"b"_s)}), std::nullopt},
        {responseJSON({draftsText(limit + u"x"_s, u"b"_s)}), C::invalidResponse},
        {responseJSON({draftsText(u"a"_s, u"b"_s)}, u"incomplete"_s), C::incomplete},
        {responseJSON({draftsText(u"a"_s, u"b"_s, u"Alternative"_s, u"Natural"_s)}), C::invalidResponse},
        {responseJSON({draftsText(u"a"_s, u"b"_s, u"Natural"_s, u"Natural"_s)}), C::invalidResponse},
        {responseJSON({draftsText(u"   "_s, u"b"_s)}), C::invalidResponse},
        {responseJSON({draftsText(u" same"_s, u"same\n"_s)}), C::invalidResponse},
        {responseJSON({uR"({"suggestions":[{"label":"Natural","text":"a"}]})"_s}), C::invalidResponse},
        {responseJSON({u"not json"_s}), C::invalidResponse},
        {R"({"status":"completed"})", C::invalidResponse},
        {R"({"status":"completed","output":[{"type":"message","content":[{"type":"output_text","text":"{}"}]}]})",
         C::invalidResponse}, // no role: dropped
        {R"({"status":"completed","output":[{"type":"message","role":"assistant","content":[)"
         R"({"type":"output_text","text":"{\"suggestions\":[]}"},{"type":"refusal","refusal":"no"}]}]})",
         C::refused},
    };
    for (const auto& c : cases) {
        script->reply = {c.body, 200};
        if (c.expected)
            EXPECT_EQ(failure([&] { generate(DraftInputFields{}.make()); }), c.expected) << c.body.first(100).toStdString();
        else
            EXPECT_NO_THROW(generate(DraftInputFields{}.make()));
    }
}

TEST_F(OpenAIProviderTest, InputAndKeyErrorsComeBeforeThePrivateModeBlock)
{
    runTask(gate.setMode(AIMode::privateAI));
    DraftInputFields empty;
    empty.message = u""_s;
    EXPECT_EQ(failure([&] { generate(empty.make(), DraftingModel::luna, u""_s); }), C::emptyInput);
    EXPECT_EQ(failure([&] { generate(DraftInputFields{}.make(), DraftingModel::luna, u"a b"_s); }), C::invalidKey);
    EXPECT_THROW(generate(DraftInputFields{}.make()), PrivateAIError);
    EXPECT_THROW(runTask(provider.checkConnection(key, DraftingModel::luna, {})), PrivateAIError);
    EXPECT_TRUE(script->requests.isEmpty());
}
