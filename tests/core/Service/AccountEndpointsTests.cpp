/*
 * Checks the client's read calls for account, model usage, diagnostics and health against canned
 * replies. The fixture shares one TransportScript with the client's fake transport: a test sets
 * `script->reply`, drives the returned task with runTask, then looks at the decoded value, the
 * thrown error or `script->requests`. A reply stays in force until it is replaced, and requests
 * pile up over a test, so their counts are cumulative.
 */
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "tests/support/FakeServiceTransport.h"
#include "tests/support/Printers.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

using C = ManagedServiceErrorCase;

const QString token = u"access-token"_s;
// Six characters are replaced by six, so the length stays 64: ten times `a`, then `0123ef`, then
// 48 more `a`. The account test cuts, extends and upper-cases this value to get ids that are
// refused.
const QString owner = QString(64, u'a').replace(10, 6, u"0123ef"_s);

QByteArray usageJSON(const QString& day = u"2025-03-14"_s, qint64 maxDaily = 50)
{
    return uR"({"day":"%1","attempts":3,"successful":2,"pending":1,"queued":0,"maxDaily":%2})"_s.arg(day).arg(maxDaily).toUtf8();
}

class AccountEndpointsTest : public ::testing::Test {
protected:
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    AIContentPolicy gate{AIMode::cloud};
    SystemClock clock;
    // The base URL ends in a slash here, while the URLs expected below have a single slash before
    // the path, so the join must not double it.
    ManagedServiceClient client{u"https://service.example/"_s, std::make_shared<FakeTransport>(script), gate, clock};

    // Runs `call` against a reply body; true when it ends with invalidResponse.
    template <typename T>
    bool refuses(const QByteArray& body, QCoro::Task<T> (ManagedServiceClient::*call)(QString, CancellationToken) const)
    {
        script->reply = {body, 200};
        const auto error = errorThrown<ManagedServiceError>([&] { runTask((client.*call)(token, {})); });
        return error && error->code() == C::invalidResponse;
    }

    bool healthRefuses(const QByteArray& body)
    {
        script->reply = {body, 200};
        const auto error = errorThrown<ManagedServiceError>([&] { runTask(client.generationEnabled({})); });
        return error && error->code() == C::invalidResponse;
    }
};

QByteArray healthJSON(const QString& service, const QString& status, const QString& enabled)
{
    // `enabled` goes in without quotes, so the caller picks its JSON type: `true` is a boolean,
    // `"true"` with its quotes a string, `1` a number.
    return uR"({"service":"%1","status":"%2","generationEnabled":%3})"_s.arg(service, status, enabled).toUtf8();
}

} // namespace

TEST_F(AccountEndpointsTest, EachEndpointIsAGetOnItsPathWithoutIdempotencyKey)
{
    // One reply serves the next two calls: it is valid model usage, and diagnostics hands its body
    // back without parsing it.
    script->reply = {R"({"days":30,"models":[]})", 200};
    runTask(client.modelUsage(token, {}));
    runTask(client.diagnostics(token, {}));
    script->reply = {"{}", 200};
    runTask(client.account(token, {}));
    script->reply = {healthJSON(ManagedServiceClient::serviceName(), u"ok"_s, u"true"_s), 200};
    runTask(client.generationEnabled({}));

    const struct {
        QString url;
        bool authorized;
    } expected[] = {
        {u"https://service.example/v1/diagnostics"_s, true},
        {u"https://service.example/v1/diagnostics"_s, true},
        {u"https://service.example/v1/account"_s, true},
        {u"https://service.example/health"_s, false},
    };
    ASSERT_EQ(script->requests.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const HTTPRequest& request = script->requests[i];
        EXPECT_EQ(request.method, "GET") << i;
        EXPECT_EQ(request.url, QUrl(expected[i].url)) << i;
        EXPECT_TRUE(request.body.isEmpty()) << i;
        EXPECT_EQ(request.header("Authorization"),
                  expected[i].authorized ? std::optional<QByteArray>("Bearer access-token") : std::nullopt)
            << i;
        EXPECT_FALSE(request.header("Idempotency-Key")) << i;
        EXPECT_FALSE(request.header("Content-Type")) << i;
    }
}

TEST_F(AccountEndpointsTest, HealthMustNameThisServiceAndSayOk)
{
    const QString name = ManagedServiceClient::serviceName();
    // A service that is up but has generation switched off is a valid answer, so the result is
    // false and nothing is thrown.
    script->reply = {healthJSON(name, u"ok"_s, u"false"_s), 200};
    EXPECT_FALSE(runTask(client.generationEnabled({})));
    script->reply = {healthJSON(name, u"ok"_s, u"true"_s), 200};
    EXPECT_TRUE(runTask(client.generationEnabled({})));

    // Status and name must match exactly, including case. generationEnabled must be present and a
    // JSON boolean, so `"true"` and `1` fail as well.
    for (const QByteArray& body :
         {healthJSON(name, u"OK"_s, u"true"_s), healthJSON(name, u"degraded"_s, u"true"_s),
          healthJSON(name + u'x', u"ok"_s, u"true"_s), healthJSON(name.toUpper(), u"ok"_s, u"true"_s),
          healthJSON(name, u"ok"_s, u"\"true\""_s), healthJSON(name, u"ok"_s, u"1"_s),
          uR"({"service":"%1","status":"ok"})"_s.arg(name).toUtf8(), QByteArray("ok"), QByteArray()})
        EXPECT_TRUE(healthRefuses(body)) << body.toStdString();
}

TEST_F(AccountEndpointsTest, ModelUsageIsCheckedEntryByEntry)
{
    script->reply = {R"({"days":30,"models":[],"extra":true})", 200};
    const EngineModelUsage empty = runTask(client.modelUsage(token, {}));
    EXPECT_EQ(empty, (EngineModelUsage{30, {}}));
    EXPECT_EQ(empty.total(), 0);

    // One letter plus 79 dots makes 80 characters, the longest name accepted; `longest + u'a'`
    // further down has 81 and is refused.
    const QString longest = u'a' + QString(79, u'.');
    script->reply = {uR"({"days":30,"models":[{"model":"gpt-6.1-sol","count":1000000},{"model":"%1","count":1},{"model":"0_luna","count":7}]})"_s
                         .arg(longest)
                         .toUtf8(),
                     200};
    const EngineModelUsage usage = runTask(client.modelUsage(token, {}));
    EXPECT_EQ(usage.models, (QList<EngineModelUsage::Entry>{{u"gpt-6.1-sol"_s, 1'000'000}, {longest, 1}, {u"0_luna"_s, 7}}));
    EXPECT_EQ(usage.total(), 1'000'008);

    // The names run from m0 to m100 and are all different, so the duplicate check cannot be what
    // refuses this body; its 101 entries are.
    QByteArray hundredAndOne = R"({"days":30,"models":[)";
    for (int i = 0; i < 101; ++i)
        hundredAndOne += (i ? "," : "") + uR"({"model":"m%1","count":1})"_s.arg(i).toUtf8();
    hundredAndOne += "]}";

    const auto one = [](const QString& model, const QString& count) {
        return uR"({"days":30,"models":[{"model":"%1","count":%2}]})"_s.arg(model, count).toUtf8();
    };
    // Refused here are 7 days instead of 30, a repeated name, and counts that are not whole
    // numbers from 1 to 1,000,000. A name must be lower case, start with a letter or digit and
    // hold no space. Leaving out either top-level key, or sending an array as the root, also
    // fails.
    for (const QByteArray& body : {
             QByteArray(R"({"days":7,"models":[]})"),
             hundredAndOne,
             QByteArray(R"({"days":30,"models":[{"model":"sol","count":1},{"model":"sol","count":2}]})"),
             one(u"sol"_s, u"0"_s),
             one(u"sol"_s, u"-1"_s),
             one(u"sol"_s, u"1000001"_s),
             one(u"sol"_s, u"1.5"_s),
             one(u"sol"_s, u"\"3\""_s),
             one(u"Sol"_s, u"1"_s),
             one(u"-sol"_s, u"1"_s),
             one(u".sol"_s, u"1"_s),
             one(u"so l"_s, u"1"_s),
             one(u""_s, u"1"_s),
             one(longest + u'a', u"1"_s),
             QByteArray(R"({"models":[]})"),
             QByteArray(R"({"days":30})"),
             QByteArray(R"([])"),
         })
        EXPECT_TRUE(refuses(body, &ManagedServiceClient::modelUsage)) << body.left(120).toStdString();
}

TEST_F(AccountEndpointsTest, AccountRepliesAreDecodedAndChecked)
{
    script->reply = {uR"({"ownerID":"%1","email":"ada@example.com","preDraftUsage":%2,"plan":"pro"})"_s
                         .arg(owner, QString::fromUtf8(usageJSON()))
                         .toUtf8(),
                     200};
    EXPECT_EQ(runTask(client.account(token, {})),
              (ServiceAccount{owner, u"ada@example.com"_s, PreDraftUsage{u"2025-03-14"_s, 3, 2, 1, 0, 50}}));

    // An explicit null leaves the field at its default, so the result equals an empty
    // ServiceAccount.
    script->reply = {R"({"ownerID":null,"email":null})", 200};
    EXPECT_EQ(runTask(client.account(token, {})), ServiceAccount{});

    // An owner id must have exactly 64 characters: 63, 65 and upper case fail. In the raw string
    // `\n` is a JSON escape, so that id decodes to 64 good characters and a real newline, which a
    // loosely anchored pattern could let through. A usage with maxDaily 40 fails too, though 50
    // passes.
    for (const QByteArray& body : {
             uR"({"ownerID":"%1"})"_s.arg(owner.left(63)).toUtf8(),
             uR"({"ownerID":"%1"})"_s.arg(owner + u'a').toUtf8(),
             uR"({"ownerID":"%1"})"_s.arg(owner.toUpper()).toUtf8(),
             uR"({"ownerID":"%1\n"})"_s.arg(owner).toUtf8(),
             QByteArray(R"({"ownerID":7})"),
             QByteArray(R"({"email":["a"]})"),
             R"({"preDraftUsage":)" + usageJSON(u"2025-03-14"_s, 40) + "}",
             QByteArray(R"({"preDraftUsage":{"day":"2025-03-14"}})"),
             QByteArray("not json"),
         })
        EXPECT_TRUE(refuses(body, &ManagedServiceClient::account)) << body.toStdString();
}

TEST_F(AccountEndpointsTest, DiagnosticsReturnsTheBodyUnread)
{
    // The byte `\xff` is not valid UTF-8, so a detour through QString would change it; equality
    // shows the raw bytes come back.
    script->reply = {"not JSON at all \xff", 200};
    EXPECT_EQ(runTask(client.diagnostics(token, {})), "not JSON at all \xff");
}

TEST_F(AccountEndpointsTest, InPrivateModeOnlyAccountAndHealthGoOut)
{
    runTask(gate.setMode(AIMode::privateAI));
    // Both calls fail with PrivateAIError, and the empty request list afterwards shows that they
    // are stopped before the transport.
    EXPECT_TRUE(errorThrown<PrivateAIError>([&] { runTask(client.diagnostics(token, {})); }));
    EXPECT_TRUE(errorThrown<PrivateAIError>([&] { runTask(client.modelUsage(token, {})); }));
    EXPECT_TRUE(script->requests.isEmpty());

    script->reply = {"{}", 200};
    runTask(client.account(token, {}));
    script->reply = {healthJSON(ManagedServiceClient::serviceName(), u"ok"_s, u"true"_s), 200};
    EXPECT_TRUE(runTask(client.generationEnabled({})));
    EXPECT_EQ(script->requests.size(), 2);
}
