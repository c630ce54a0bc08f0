#include "SampleAccountService.h"

#include "ScrivlaCore/Service/EphemeralHTTPTransport.h"
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Support/Json.h"

#include <QDate>

namespace scrivla::test {

namespace {

const QByteArray ownerID = QByteArrayLiteral("5f2b9c1e7a3d4f60b8e19c2d3a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d");

// Requests for the service's address go to the stand-in's port instead.
class StandInTransport final : public StreamingHTTPTransport {
public:
    StandInTransport(Clock& clock, const StandInService& service)
        : m_port(service.baseUrl().port()),
          m_inner(clock, EphemeralHTTPTransport::Configuration{.ssl = service.clientConfiguration()})
    {
    }

    QCoro::Task<HTTPResult> send(HTTPRequest request, CancellationToken token) override
    {
        return m_inner.send(redirected(std::move(request)), std::move(token));
    }

    QCoro::Task<HTTPResult> sendStream(HTTPRequest request, ServerSentEventReceiver receive,
                                       CancellationToken token) override
    {
        return m_inner.sendStream(redirected(std::move(request)), std::move(receive), std::move(token));
    }

private:
    HTTPRequest redirected(HTTPRequest request) const
    {
        if (request.url.host() == QUrl(SampleAccountService::baseURL).host() && request.url.port(443) == 443)
            request.url.setPort(m_port);
        return request;
    }

    int m_port;
    EphemeralHTTPTransport m_inner;
};

QByteArray today()
{
    return QDate::currentDate().toString(Qt::ISODate).toUtf8();
}

// The numbers agree with each other: 3 successful and 1 pending make the 4 attempts, below the
// daily 50.
QByteArray preDraftUsage()
{
    return R"({"day":")" + today() + R"(","attempts":4,"successful":3,"pending":1,"queued":0,"maxDaily":50})";
}

// The blank line ends the event. The data must stay on one line, as a raw newline would start a
// new field; JSON strings escape theirs, so the paragraphs in a suggestion do no harm.
QByteArray event(const QByteArray& name, const QByteArray& data)
{
    return "event: " + name + "\ndata: " + data + "\n\n";
}

StandInReply drafts()
{
    const QList<DraftSuggestion> suggestions = SampleAccountService::suggestions();
    json::Json list = json::Json::array();
    for (const DraftSuggestion& suggestion : suggestions)
        list.push_back(suggestion.toJson());
    // The preview carries the first suggestion by itself, while the final event wraps the whole
    // list in an object under "suggestions".
    json::Json replies = json::Json::object();
    replies["suggestions"] = list;
    return StandInReply::eventStream({
        event("status", "{}"),
        event("preview", json::serialize(suggestions.front().toJson())),
        event("complete", json::serialize(replies)),
    });
}

StandInReply translation(const StandInRequest& request)
{
    const json::Json body = json::parse(request.body);
    // A request without a mode counts as a plain translation: both reply fields are still present,
    // but empty.
    const bool reply = body.value("mode", std::string()) == "reply";
    json::Json answer = json::Json::object();
    answer["sourceLanguage"] = "de";
    answer["translation"] = "Could we move the photo shoot to Tuesday and Wednesday next week?";
    answer["reply"] = reply ? "Dienstag und Mittwoch passen uns. Ich blocke beide Tage." : "";
    answer["replyTranslation"] = reply ? "Tuesday and Wednesday work for us. I'll block both days." : "";
    return StandInReply::body(200, json::serialize(answer));
}

StandInReply research()
{
    json::Json answer = json::Json::object();
    // The [1] in the reply points to the first entry of "sources", so the two must change
    // together.
    answer["reply"] = "The venue opens at 8 am on both days [1], so a 9 am start works.";
    answer["findings"] = "The studio's published hours start at 8 am on weekdays.";
    answer["sources"] = json::Json::array({json::Json{{"title", "Studio hours"}, {"url", "https://studio.example.com/hours"}}});
    // Seconds since the epoch, one minute back, so the research looks recent but never lies in the
    // future of the system clock.
    answer["researchedAt"] = double(QDateTime::currentSecsSinceEpoch() - 60);
    return StandInReply::body(200, json::serialize(answer));
}

// Every announced job is accepted.
StandInReply preDraftQueue(const StandInRequest& request)
{
    // The answer lists the request IDs in the order of the jobs. Without "jobs" the list is empty,
    // and a job without an ID adds an empty string. The usage stays the same however many jobs are
    // accepted.
    const json::Json body = json::parse(request.body);
    json::Json accepted = json::Json::array();
    for (const json::Json& job : body.value("jobs", json::Json::array()))
        accepted.push_back(job.value("requestID", std::string()));
    return StandInReply::body(200, R"({"accepted":)" + json::serialize(accepted) + R"(,"usage":)" + preDraftUsage() + "}");
}

} // namespace

SampleAccountService::SampleAccountService()
{
    m_service.on("GET", "/health",
                 StandInReply::body(200, R"({"service":")" + ManagedServiceClient::serviceName().toUtf8()
                                             + R"(","status":"ok","generationEnabled":true})"));
    // This reply is built once, so its usage day is the day of construction; the queue route works
    // the day out at each request.
    m_service.on("GET", "/v1/account",
                 StandInReply::body(200, R"({"ownerID":")" + ownerID + R"(","email":")" + email.toUtf8()
                                             + R"(","preDraftUsage":)" + preDraftUsage() + "}"));
    m_service.on("GET", "/v1/diagnostics",
                 StandInReply::body(200, R"({"days":30,"models":[{"model":"gpt-6.1-sol","count":128},)"
                                         R"({"model":"gpt-6-luna","count":41}]})"));
    // Each renewal counts its day from the system's time at the request, not from the clock a test
    // gave to transport(). The tokens themselves stay the same.
    m_service.on("POST", "/auth/refresh", [](const StandInRequest&) {
        SystemClock clock;
        return StandInReply::body(200, json::serialize(session(clock).toJson()));
    });
    m_service.on("POST", "/v1/drafts", [](const StandInRequest&) { return drafts(); });
    m_service.on("POST", "/v1/translate", [](const StandInRequest& request) { return translation(request); });
    m_service.on("POST", "/v1/research", [](const StandInRequest&) { return research(); });
    m_service.on("POST", "/v1/predrafts/queue", [](const StandInRequest& request) { return preDraftQueue(request); });
}

std::shared_ptr<StreamingHTTPTransport> SampleAccountService::transport(Clock& clock) const
{
    return std::make_shared<StandInTransport>(clock, m_service);
}

ServiceSession SampleAccountService::session(const Clock& clock)
{
    return ServiceSession{
        .accessToken = QStringLiteral("sample-access-token"),
        .expiresAt = double(clock.now().toSecsSinceEpoch() + 24 * 3600),
        .refreshToken = QStringLiteral("sample-refresh-token"),
        .email = email,
    };
}

// The order matters: drafts() streams the first entry as the preview.
QList<DraftSuggestion> SampleAccountService::suggestions()
{
    return {
        {DraftSuggestion::naturalLabel,
         QStringLiteral("Hi Tomás,\n\nTuesday and Wednesday both work for us, and I have blocked both days for the "
                        "catalogue photos. Could you send the shot list when you have it?\n\nBest,\nMaren")},
        {DraftSuggestion::alternativeLabel,
         QStringLiteral("Hi Tomás,\n\nThanks for the dates. We are confirmed for Tuesday and Wednesday that week. "
                        "Please share the shot list when you can.\n\nKind regards,\nMaren")},
    };
}

} // namespace scrivla::test
