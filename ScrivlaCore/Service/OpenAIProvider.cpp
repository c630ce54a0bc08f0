/*
 * Talks to the OpenAI API directly, either to check that a key can reach a model or to generate a
 * pair of drafts. Both operations normalize the key, build on makeRequest() and go through send(),
 * which runs the transport under the content policy and turns failures into AIProviderError.
 * generate() asks for output that follows a JSON schema, and decodeDrafts() unpacks it in two
 * stages: first the response envelope, then the JSON document carried in its text.
 */
#include "OpenAIProvider.h"

#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Policy/ReplyPrompt.h"
#include "ScrivlaCore/Service/URLError.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

// Awaited tasks are bound to named variables first (see Support/Task.h).

namespace scrivla {

namespace {

using C = AIProviderErrorCase;
using json::Json;

const QString apiBase = QStringLiteral("https://api.openai.com/v1/");
// The path given to the content policy for both operations; it is not part of the request URL.
const QString gatePath = QStringLiteral("legacy/openai");
constexpr auto requestTimeout = std::chrono::seconds(60);
constexpr qsizetype maximumDraftLength = 12'000;

struct ModelInfo {
    QString id;
    static ModelInfo fromJson(const Json& value) { return {json::ObjectReader(value).required<QString>("id")}; }
};

// A "refusal" part has no text field. Were text required, the whole response would fail to decode
// and the refusal would be reported as an invalid response.
struct ResponseContent {
    QString type;
    std::optional<QString> text;
    static ResponseContent fromJson(const Json& value)
    {
        const json::ObjectReader reader(value);
        return {reader.required<QString>("type"), reader.optional<QString>("text")};
    }
};

// The role is optional because the output list can also hold items that are not messages, such as
// "reasoning" items, which have none.
struct ResponseOutput {
    QString type;
    std::optional<QString> role;
    QList<ResponseContent> content; // missing reads as empty
    static ResponseOutput fromJson(const Json& value)
    {
        const json::ObjectReader reader(value);
        return {reader.required<QString>("type"), reader.optional<QString>("role"),
                reader.optional<QList<ResponseContent>>("content", {})};
    }
};

struct Response {
    QString status;
    QList<ResponseOutput> output;
    static Response fromJson(const Json& value)
    {
        const json::ObjectReader reader(value);
        return {reader.required<QString>("status"), reader.required<QList<ResponseOutput>>("output")};
    }
};

// Decoded from the text the model wrote, not from the HTTP body.
struct Drafts {
    QList<DraftSuggestion> suggestions;
    static Drafts fromJson(const Json& value)
    {
        return {json::ObjectReader(value).required<QList<DraftSuggestion>>("suggestions")};
    }
};

struct Failure {
    std::optional<QString> code;
    static Failure fromJson(const Json& value)
    {
        const Json& detail = value.at("error"); // an object was checked by the reader
        return {json::ObjectReader(detail).optional<QString>("code")};
    }
};

// Turns a JSON error into an empty result, so that each caller can choose the error it reports.
template <typename T>
std::optional<T> decodeOrNothing(const QByteArray& body)
{
    try {
        return json::decodeFromBytes<T>(body);
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

// Yields nothing for a body that is not JSON, has no "error" member or has an error without a
// code; send() then judges by the status.
std::optional<QString> failureCode(const QByteArray& body)
{
    try {
        const Json root = json::parse(body);
        if (!json::ObjectReader(root).has("error"))
            return std::nullopt;
        return Failure::fromJson(root).code;
    } catch (const json::JsonError&) {
        return std::nullopt;
    }
}

// Sees only failures whose code send() did not recognize. Examples: 503 gives providerUnavailable,
// 400 gives requestFailed.
C statusError(qint64 status)
{
    switch (status) {
    case 401:
        return C::invalidCredentials;
    case 403:
        return C::accessDenied;
    case 404:
        return C::modelUnavailable;
    case 429:
        return C::rateLimited;
    default:
        return status >= 500 && status <= 599 ? C::providerUnavailable : C::requestFailed;
    }
}

// These keys end up inside the text of the user message, so renaming one changes what the model
// reads, not the API call.
Json contextObject(const DraftInput& input)
{
    json::ObjectWriter writer;
    writer.set("email_context", input.message()).set("include_alternative", true);
    if (!input.documents().isEmpty())
        writer.set("reference_documents", input.documents());
    if (input.format() == ReplyFormat::letter)
        writer.set("reply_format", rawValue(ReplyFormat::letter));
    writer.set("user_directions", input.directions()).setOptional("writing_style", input.writingStyle());
    return writer.take();
}

// Strict mode demands that additionalProperties is false and that every property is listed as
// required. The schema fixes the number of drafts at two but not one of each label, their order or
// that their texts differ, so decodeDrafts() checks those.
Json draftsFormat()
{
    // These strings have to match the label constants that decodeDrafts() compares with, or every
    // answer would be rejected.
    const Json label = {{"type", "string"}, {"enum", {"Natural", "Alternative"}}};
    const Json item = {{"type", "object"},
                       {"additionalProperties", false},
                       {"required", {"label", "text"}},
                       {"properties", {{"label", label}, {"text", {{"type", "string"}}}}}};
    const Json suggestions = {{"type", "array"}, {"minItems", 2}, {"maxItems", 2}, {"items", item}};
    const Json schema = {{"type", "object"},
                         {"additionalProperties", false},
                         {"required", {"suggestions"}},
                         {"properties", {{"suggestions", suggestions}}}};
    return {{"type", "json_schema"}, {"name", "scrivla_drafts"}, {"strict", true}, {"schema", schema}};
}

QByteArray generationBody(const DraftInput& input, DraftingModel model)
{
    // Careful drafting raises the output limit from 2,048 to 4,096 tokens and sets the reasoning
    // effort to "low". The sol model gets "low" even without it, but keeps the limit of 2,048.
    const bool careful = input.effort() == DraftEffort::careful;
    // The context is serialized first and then encoded again as a JSON string, because the API
    // expects the message text to be a string, not an object.
    const Json userText = json::encode(QString::fromUtf8(json::serializeSorted(contextObject(input))));
    const Json message = {{"role", "user"}, {"content", Json::array({{{"type", "input_text"}, {"text", userText}}})}};
    // With truncation disabled, the API refuses a context that is too long instead of silently
    // dropping part of it; send() reports that as contextTooLong.
    const Json body = {
        {"input", Json::array({message})},
        {"instructions", json::encode(ReplyPrompt::instructions())},
        {"max_output_tokens", careful ? 4'096 : 2'048},
        {"model", json::encode(OpenAIProvider::modelName(model))},
        {"reasoning", {{"effort", careful || model == DraftingModel::sol ? "low" : "none"}}},
        {"store", false},
        {"text", {{"format", draftsFormat()}}},
        {"truncation", "disabled"},
    };
    return json::serializeSorted(body);
}

// Only a timeout keeps a case of its own; every other connection error code is reported as
// offline.
[[noreturn]] void throwTranslated(std::exception_ptr failure)
{
    const URLError error = connectionFailure(std::move(failure));
    throw AIProviderError(error.code() == URLErrorCode::timedOut ? C::timeout : C::offline);
}

} // namespace

// The transport is shared, but the policy and the clock are kept as plain pointers, so both have
// to outlive the provider.
OpenAIProvider::OpenAIProvider(std::shared_ptr<HTTPTransport> transport, AIContentPolicy& contentPolicy,
                               const Clock& clock)
    : m_transport(std::move(transport)), m_contentPolicy(&contentPolicy), m_clock(&clock)
{
}

// Trimming comes first, so a key pasted with a trailing line break is accepted, while "ab cd"
// fails on its inner space (0x20). The range check also keeps line breaks out of the Authorization
// header and makes the Latin-1 conversion in makeRequest() lossless.
QString OpenAIProvider::normalizedKey(const QString& key)
{
    const QString trimmed = text::trimmed(key);
    if (trimmed.isEmpty())
        throw AIProviderError(C::missingKey);
    // All units visible ASCII, so the length in units is the length in bytes.
    for (const QChar c : trimmed)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            throw AIProviderError(C::invalidKey);
    if (trimmed.size() > maximumKeyBytes)
        throw AIProviderError(C::invalidKey);
    return trimmed;
}

// Any value other than sol yields the name of luna, so a new model needs a branch here before it
// can be requested.
QString OpenAIProvider::modelName(DraftingModel model)
{
    return model == DraftingModel::sol ? rawValue(DraftingModel::sol) : rawValue(DraftingModel::luna);
}

// Expects a key that has already been through normalizedKey(). The result is a GET without a body,
// which generate() turns into a POST.
HTTPRequest OpenAIProvider::makeRequest(const QString& path, const QString& apiKey)
{
    HTTPRequest request;
    request.url = QUrl(apiBase + path);
    request.method = QByteArrayLiteral("GET");
    request.timeout = requestTimeout;
    request.setHeader("Authorization", "Bearer " + apiKey.toLatin1());
    request.setHeader("Accept", "application/json");
    return request;
}

QCoro::Task<QByteArray> OpenAIProvider::send(HTTPRequest request, CancellationToken token) const
{
    token.throwIfCancelled();
    // Holds its own copies of the transport pointer and the request, so it does not rely on this
    // coroutine's variables when the policy runs it.
    AIContentPolicy::Operation operation = [transport = m_transport, request](CancellationToken operationToken) {
        return transport->send(request, operationToken);
    };
    QCoro::Task<HTTPResult> sent
        = m_contentPolicy->send(gatePath, std::nullopt, std::nullopt, std::move(operation), token);
    std::optional<HTTPResult> result;
    try {
        result = co_await std::move(sent);
    } catch (...) {
        // Does not return, so past this block the result is known to hold a value.
        throwTranslated(std::current_exception());
    }
    // A reply that arrives after the caller was cancelled is dropped.
    token.throwIfCancelled();

    if (result->statusCode >= 200 && result->statusCode <= 299) {
        const QByteArray body = result->data;
        co_return body;
    }
    // A known error code says more than the status it came with.
    const std::optional<QString> code = failureCode(result->data);
    if (code == QStringLiteral("context_length_exceeded"))
        throw AIProviderError(C::contextTooLong);
    // The API sends this code with status 429, which the status alone would turn into rateLimited,
    // although waiting does not restore a used-up quota.
    if (code == QStringLiteral("insufficient_quota"))
        throw AIProviderError(C::quotaExceeded);
    throw AIProviderError(statusError(result->statusCode));
}

QCoro::Task<void> OpenAIProvider::checkConnection(QString apiKey, DraftingModel model, CancellationToken token)
{
    const QString name = modelName(model);
    QCoro::Task<QByteArray> sent = send(makeRequest(QStringLiteral("models/") + name, normalizedKey(apiKey)), token);
    const QByteArray body = co_await std::move(sent);
    const std::optional<ModelInfo> info = decodeOrNothing<ModelInfo>(body);
    // A success status is not enough: the body has to name the requested model, which rules out an
    // unrelated page served with status 200.
    if (!info || info->id != name)
        throw AIProviderError(C::invalidResponse);
}

QCoro::Task<QList<DraftSuggestion>> OpenAIProvider::generate(DraftInput input, QString apiKey, DraftingModel model,
                                                             CancellationToken token)
{
    // Input problems are reported before key problems, because the key is normalized only
    // afterwards.
    input.validate(*m_clock);
    HTTPRequest request = makeRequest(QStringLiteral("responses"), normalizedKey(apiKey));
    request.method = QByteArrayLiteral("POST");
    request.setHeader("Content-Type", "application/json");
    request.body = generationBody(input, model);

    QCoro::Task<QByteArray> sent = send(std::move(request), token);
    const QByteArray body = co_await std::move(sent);
    co_return decodeDrafts(body);
}

QList<DraftSuggestion> OpenAIProvider::decodeDrafts(const QByteArray& body)
{
    const std::optional<Response> response = decodeOrNothing<Response>(body);
    if (!response)
        throw AIProviderError(C::invalidResponse);
    // Checked before the text is parsed: an answer cut off at the token limit has the status
    // "incomplete", and its broken JSON would otherwise be reported as invalidResponse.
    if (response->status != QStringLiteral("completed"))
        throw AIProviderError(C::incomplete);

    QList<ResponseContent> content;
    // Gathers the parts of all assistant messages in order, since the drafts may be spread over
    // more than one part.
    for (const ResponseOutput& output : response->output)
        if (output.type == QStringLiteral("message") && output.role == QStringLiteral("assistant"))
            content += output.content;
    QString text;
    for (const ResponseContent& item : content) {
        // A refusal in any part discards the text gathered so far.
        if (item.type == QStringLiteral("refusal"))
            throw AIProviderError(C::refused);
        if (item.type == QStringLiteral("output_text") && item.text)
            text += *item.text;
    }

    // With no text at all this fails as well, because an empty string is not valid JSON.
    const std::optional<Drafts> drafts = decodeOrNothing<Drafts>(text.toUtf8());
    if (!drafts || drafts->suggestions.size() != 2)
        throw AIProviderError(C::invalidResponse);
    QList<DraftSuggestion> suggestions = drafts->suggestions;
    // Trimming has to come before the checks below: a draft of spaces becomes empty and is
    // rejected, and "Yes." and "Yes. " count as the same text.
    for (DraftSuggestion& suggestion : suggestions)
        suggestion.text = text::trimmed(suggestion.text);
    const DraftSuggestion& natural = suggestions[0];
    const DraftSuggestion& alternative = suggestions[1];
    // The schema allows either label in either place, so the order is enforced here.
    if (natural.label != DraftSuggestion::naturalLabel || alternative.label != DraftSuggestion::alternativeLabel)
        throw AIProviderError(C::invalidResponse);
    for (const DraftSuggestion& suggestion : suggestions)
        if (suggestion.text.isEmpty() || suggestion.text.size() > maximumDraftLength)
            throw AIProviderError(C::invalidResponse);
    if (natural.text == alternative.text)
        throw AIProviderError(C::invalidResponse);
    return suggestions;
}

} // namespace scrivla
