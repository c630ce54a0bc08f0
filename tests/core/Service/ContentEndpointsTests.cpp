/*
 * Checks the two client calls that post user content, queueing pre-drafts and research, from
 * argument checks through the sent body to the reply. Input and `capture` build a valid draft
 * whose fields a test varies, `queueReply` and `researchReply` supply replies that pass, and the
 * scripted transport records what went out. `queueFailure` and `researchFailure` reduce a refusal
 * to its error case, or to nothing on success. Bad arguments must fail before a request is
 * recorded, so the tests count requests as well as errors.
 */
#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/FakeServiceTransport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

using C = ManagedServiceErrorCase;

const QString token = u"access-token"_s;

// The fields a test varies; the rest keep values that validate.
struct Input {
    QString message = u"The printer stops after each page."_s;
    QString directions = u"Be brief."_s;
    QList<DocumentContext> documents;
    std::optional<QString> writingStyle;
    QList<CapturedReplyContext> captures;
    std::optional<QString> expectedLanguage;
    bool backgroundPreparation = false;

    DraftInput make() const
    {
        return DraftInput(message, directions, documents, ReplyFormat::letter, writingStyle, DraftEffort::careful,
                          true, captures, {{u"Thanks, Jana"_s, u"en"_s}}, expectedLanguage, backgroundPreparation,
                          std::nullopt);
    }
};

CapturedReplyContext capture()
{
    return {.id = QUuid::createUuid(),
            .text = u"Model X200, firmware 2.1"_s,
            .sourceApp = u"Notes"_s,
            .capturedAt = double(QDateTime::currentSecsSinceEpoch()) - 10,
            .verified = true,
            .fields = {}};
}

PreDraftQueueJob job(int n)
{
    // The last value repeats one digit 64 times and cycles every ten jobs, so job(3) and job(13)
    // share it; only requestID is unique for each job.
    return {QUuid::createUuid(), QString(64, u'a'), QString(64, u'b'), QString(64, QChar(u'0' + n % 10))};
}

QByteArray queueReply(const QList<QUuid>& accepted, qint64 maxDaily = 50)
{
    QStringList ids;
    for (const QUuid& id : accepted)
        ids.append(u"\"%1\""_s.arg(json::uuidText(id)));
    return uR"({"accepted":[%1],"usage":{"day":"2025-03-14","attempts":3,"successful":2,"pending":1,"queued":0,"maxDaily":%2}})"_s
        .arg(ids.join(u','))
        .arg(maxDaily)
        .toUtf8();
}

QByteArray researchReply()
{
    // The time is taken from the clock, five seconds back, so the reply is recent whenever the
    // test runs.
    return uR"({"reply":"Update the firmware [1].","findings":"Firmware 2.2 fixes it.","sources":[{"title":"Notes","url":"https://example.com/fw"}],"researchedAt":%1})"_s
        .arg(QDateTime::currentSecsSinceEpoch() - 5)
        .toUtf8();
}

class ContentEndpointsTest : public ::testing::Test {
protected:
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    AIContentPolicy gate{AIMode::cloud};
    SystemClock clock;
    ManagedServiceClient client{u"https://service.example"_s, std::make_shared<FakeTransport>(script), gate, clock};

    // Defaults to the first request of the test, not the latest; requests accumulate, so later
    // calls need an index.
    json::Json sentBody(qsizetype index = 0) const { return json::parse(script->requests.at(index).body); }

    std::optional<C> queueFailure(const QList<PreDraftQueueJob>& jobs, qint64 limit)
    {
        // No reply is set here, so a caller that expects the request to go out must set
        // `script->reply` first.
        const auto error = errorThrown<ManagedServiceError>([&] { runTask(client.enqueuePreDrafts(jobs, limit, token, {})); });
        return error ? std::optional(error->code()) : std::nullopt;
    }

    ResearchReply research(const DraftInput& input, const QString& query)
    {
        // A good reply is put in place each time, so a refusal seen through `researchFailure`
        // comes from the input or the query.
        script->reply = {researchReply(), 200};
        return runTask(client.research(input, query, token, QUuid::createUuid(), std::nullopt, {}));
    }

    std::optional<C> researchFailure(const DraftInput& input, const QString& query)
    {
        const auto error = errorThrown<ManagedServiceError>([&] { research(input, query); });
        return error ? std::optional(error->code()) : std::nullopt;
    }
};

} // namespace

TEST_F(ContentEndpointsTest, QueueRefusesArgumentsOutsideItsBoundsBeforeSending)
{
    QList<PreDraftQueueJob> jobs;
    for (int n = 0; n < 21; ++n)
        jobs.append(job(n));
    EXPECT_EQ(queueFailure(jobs, 50), C::invalidInput);
    // With 21 jobs refused at a valid limit, dropping one leaves 20, which passes below; limits 0
    // and 51 are then refused on their own account.
    jobs.removeLast();
    EXPECT_EQ(queueFailure(jobs, 0), C::invalidInput);
    EXPECT_EQ(queueFailure(jobs, 51), C::invalidInput);
    EXPECT_TRUE(script->requests.isEmpty());

    script->reply = {queueReply({jobs[0].requestID, jobs[19].requestID}), 200};
    const PreDraftQueueResponse response = runTask(client.enqueuePreDrafts(jobs, 50, token, {}));
    EXPECT_EQ(response.accepted, (QList<QUuid>{jobs[0].requestID, jobs[19].requestID}));
    EXPECT_EQ(response.usage.maxDaily, 50);

    ASSERT_EQ(script->requests.size(), 1);
    const HTTPRequest& request = script->requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, QUrl(u"https://service.example/v1/predrafts/queue"_s));
    EXPECT_FALSE(request.header("Idempotency-Key"));
    const json::Json body = sentBody();
    EXPECT_EQ(body["dailyLimit"], 50);
    ASSERT_EQ(body["jobs"].size(), 20u);
    EXPECT_EQ(body["jobs"][0], json::encode(jobs[0]));
}

TEST_F(ContentEndpointsTest, QueueRepliesMustAnswerTheJobsSent)
{
    const QList<PreDraftQueueJob> jobs{job(1), job(2)};
    // Having no jobs is valid: the call is still sent, with `[]` for the jobs. The usage says 50
    // although the limit asked for is 5, so the two need not agree.
    script->reply = {queueReply({}), 200};
    EXPECT_TRUE(runTask(client.enqueuePreDrafts({}, 5, token, {})).accepted.isEmpty());
    EXPECT_EQ(sentBody()["jobs"], json::Json::array());

    // An id may repeat while the count holds.
    script->reply = {queueReply({jobs[0].requestID, jobs[0].requestID}), 200};
    EXPECT_EQ(runTask(client.enqueuePreDrafts(jobs, 5, token, {})).accepted.size(), 2);

    // In turn: an id that was not sent, three ids for two jobs, and a maxDaily of 49. The second
    // holds only known ids and repeats are allowed, so the count alone refuses it. The last has a
    // malformed id and also a usage without fields.
    const QByteArray refused[] = {
        queueReply({jobs[0].requestID, QUuid::createUuid()}),
        queueReply({jobs[0].requestID, jobs[1].requestID, jobs[1].requestID}),
        queueReply({jobs[0].requestID}, 49),
        R"({"accepted":["not-a-uuid"],"usage":{}})",
    };
    for (const QByteArray& reply : refused) {
        script->reply = {reply, 200};
        EXPECT_EQ(queueFailure(jobs, 5), C::invalidResponse) << reply.toStdString();
    }
}

TEST_F(ContentEndpointsTest, ResearchSendsTheRedactedQueryWithTheDraft)
{
    Input input;
    input.writingStyle = u"Short and warm."_s;
    input.captures = {capture()};
    input.expectedLanguage = u"de"_s;
    const QUuid requestID = QUuid::createUuid();
    script->reply = {researchReply(), 200};
    // The query is trimmed and the phone number becomes `[number removed]`, while the digits in
    // X200 stay.
    const ResearchReply reply = runTask(client.research(
        input.make(), u"  Printer X200 stops, call +41 44 123 45 67 \n"_s, token, requestID, std::nullopt, {}));
    EXPECT_EQ(reply.sources.size(), 1);

    ASSERT_EQ(script->requests.size(), 1);
    const HTTPRequest& request = script->requests[0];
    EXPECT_EQ(request.url, QUrl(u"https://service.example/v1/research"_s));
    EXPECT_EQ(request.header("Idempotency-Key"), json::uuidText(requestID).toLatin1());
    // The capture has a random id and a clock time, so its JSON is encoded from the same object
    // instead of being written out.
    const json::Json expected = json::Json::parse(uR"({"query":"Printer X200 stops, call [number removed]","draft":{
        "message":"The printer stops after each page.","directions":"Be brief.","model":"automatic",
        "documents":[],"format":"letter","writingStyle":"Short and warm.","expectedLanguage":"de",
        "capturedContext":[%1],"historicalExamples":[{"text":"Thanks, Jana","language":"en"}]}})"_s
                                                      .arg(QString::fromStdString(json::encode(input.captures[0]).dump()))
                                                      .toStdString());
    EXPECT_EQ(sentBody(), expected);
    EXPECT_EQ(sentBody().dump(), expected.dump()) << "keys in their order";
}

TEST_F(ContentEndpointsTest, ResearchMapsTheExpectedLanguageAndLeavesOutEmptyParts)
{
    // `pt` is sent as `other`, `de` as itself, and no language means the key is missing, not null.
    const struct {
        std::optional<QString> language;
        std::optional<std::string> sent;
    } cases[] = {{u"pt"_s, "other"}, {u"de"_s, "de"}, {std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        Input input;
        input.expectedLanguage = c.language;
        research(input.make(), u"Printer X200 error"_s);
        const json::Json draft = sentBody(script->requests.size() - 1)["draft"];
        EXPECT_EQ(draft.contains("expectedLanguage"), c.sent.has_value());
        if (c.sent) {
            EXPECT_EQ(draft["expectedLanguage"], *c.sent);
        }
        EXPECT_FALSE(draft.contains("capturedContext"));
        EXPECT_FALSE(draft.contains("writingStyle"));
    }
}

TEST_F(ContentEndpointsTest, ResearchRefusesQueriesAndInputsOutsideItsBounds)
{
    const DraftInput input = Input().make();
    EXPECT_EQ(researchFailure(input, u" \n\t "_s), C::invalidInput);
    // Length is measured after trimming: this leaves 5 characters, which is too few.
    EXPECT_EQ(researchFailure(input, u"  short  "_s), C::invalidInput);
    // A link alone shrinks to its placeholder, which is long enough.
    EXPECT_NO_THROW(research(input, u"https://example.com/a-very-long-path"_s));
    // One past the limit. The 2,000 characters in the next call pass although the raw text is
    // 2,003 long with its two spaces and newline, as trimming comes first.
    EXPECT_EQ(researchFailure(input, QString(2'001, u'q')), C::invalidInput);
    EXPECT_NO_THROW(research(input, u"  "_s + QString(2'000, u'q') + u"\n"_s));

    // A draft marked for background preparation cannot start research, even with a query that
    // passes elsewhere.
    Input background;
    background.backgroundPreparation = true;
    EXPECT_EQ(researchFailure(background.make(), u"Printer X200 error"_s), C::invalidInput);

    Input empty;
    empty.message.clear();
    // An empty message fails with AIProviderError, a type `researchFailure` does not look for,
    // hence the separate check.
    const auto inputError = errorThrown<AIProviderError>([&] { research(empty.make(), u"Printer X200 error"_s); });
    ASSERT_TRUE(inputError);
    EXPECT_EQ(inputError->code(), AIProviderErrorCase::emptyInput);
    EXPECT_EQ(script->requests.size(), 2) << "only the two accepted queries were sent";
}

TEST_F(ContentEndpointsTest, ResearchChecksTheReplyAndPassesTheConsentToTheGate)
{
    const DraftInput input = Input().make();
    // There are no sources and the time is one second after the epoch; the test does not tell
    // which of the two is refused.
    script->reply = {R"({"reply":"x","findings":"y","sources":[],"researchedAt":1})", 200};
    const auto invalid = errorThrown<ManagedServiceError>(
        [&] { runTask(client.research(input, u"Printer X200 error"_s, token, QUuid::createUuid(), std::nullopt, {})); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->code(), C::invalidResponse);

    runTask(gate.setMode(AIMode::privateAI));
    const QUuid requestID = QUuid::createUuid();
    const auto blocked = errorThrown<PrivateAIError>(
        [&] { runTask(client.research(input, u"Printer X200 error"_s, token, requestID, std::nullopt, {})); });
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->code(), PrivateAIErrorCase::cloudBlocked);

    // Consent is given for the same requestID that was just blocked; passing it lets the call
    // through while the gate stays in private mode.
    const AIContentPolicy::ResearchConsent consent = runTask(gate.consentToResearch(requestID));
    script->reply = {researchReply(), 200};
    runTask(client.research(input, u"Printer X200 error"_s, token, requestID, consent, {}));
    // These are the call with the refused reply and the consented one; the blocked call in between
    // sent nothing.
    EXPECT_EQ(script->requests.size(), 2);
}
