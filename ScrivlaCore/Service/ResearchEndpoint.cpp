/*
 * Asks the service to research a query for a draft and returns the reply with its sources. The
 * draft input is validated first, then the query is redacted, trimmed and measured, and only after
 * that is the JSON body built and sent. The reply is decoded and must pass its own checks against
 * the client's clock before it is returned. The two local structs exist only to give that body its
 * shape.
 */
#include "ManagedServiceClient.h"

#include "ScrivlaCore/Service/ManagedServiceReply.h"
#include "ScrivlaCore/Service/TovinEngineQuery.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

namespace {

const QString researchPath = QStringLiteral("v1/research");

struct ResearchDraft {
    QString message;
    QString directions;
    // The request below sets no model, so this default is the value that goes out.
    QString model = QStringLiteral("automatic");
    QList<DocumentContext> documents;
    ReplyFormat format = ReplyFormat::email;
    std::optional<QString> writingStyle;
    std::optional<QString> expectedLanguage;
    QList<CapturedReplyContext> capturedContext; // left out when empty
    QList<AuthorizedWritingExample> historicalExamples;

    json::Json toJson() const
    {
        json::ObjectWriter writer;
        writer.set("message", message)
            .set("directions", directions)
            .set("model", model)
            .set("documents", documents)
            .set("format", format)
            .setOptional("writingStyle", writingStyle)
            .setOptional("expectedLanguage", expectedLanguage);
        // Only this list is dropped when empty; documents and historical examples are written even
        // with nothing in them.
        if (!capturedContext.isEmpty())
            writer.set("capturedContext", capturedContext);
        return writer.set("historicalExamples", historicalExamples).take();
    }
};

// The body of the research request.
struct ResearchRequest {
    QString query;
    ResearchDraft draft;

    json::Json toJson() const { return json::ObjectWriter().set("query", query).set("draft", draft).take(); }
};

// The service knows a few languages by name; any other is "other".
std::optional<QString> researchLanguage(const std::optional<QString>& expected)
{
    // The match is exact: "de" stays "de", while "pt", "DE" and "de-AT" all become "other". No
    // expected language stays absent and does not turn into "other".
    static const QStringList named{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("cs"),
                                   QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("it")};
    if (!expected)
        return std::nullopt;
    return named.contains(*expected) ? *expected : QStringLiteral("other");
}

} // namespace

QCoro::Task<ResearchReply> ManagedServiceClient::research(DraftInput input, QString query, QString accessToken,
                                                          QUuid requestID,
                                                          std::optional<AIContentPolicy::ResearchConsent> researchConsent,
                                                          CancellationToken token) const
{
    input.validate(*m_clock);
    // Personal and secret details never leave the machine in the query.
    const QString cleaned = text::trimmed(TovinEngineQuery::redacted(query));
    // The length is taken after redaction and trimming, so it is the text really sent that must
    // fit the limits, not the one typed. Input marked as background preparation is refused
    // whatever its query.
    if (cleaned.size() < minimumResearchQueryLength || cleaned.size() > maximumResearchQueryLength
        || input.backgroundPreparation())
        throw ManagedServiceError(ManagedServiceErrorCase::invalidInput);

    // Built from the cleaned query; using the raw one here would undo the redaction above.
    const ResearchRequest request{
        cleaned,
        {
            .message = input.message(),
            .directions = input.directions(),
            .documents = input.documents(),
            .format = input.format(),
            .writingStyle = input.writingStyle(),
            .expectedLanguage = researchLanguage(input.expectedLanguage()),
            .capturedContext = input.capturedContext(),
            .historicalExamples = input.historicalExamples(),
        },
    };
    // The request id and the research consent go to sendRequest beside the body and are not part
    // of the JSON.
    QCoro::Task<QByteArray> sent = sendRequest({.path = researchPath,
                                                .accessToken = std::move(accessToken),
                                                .body = json::encodeToBytes(request),
                                                .requestID = requestID,
                                                .researchConsent = researchConsent},
                                               token);
    const QByteArray body = co_await std::move(sent);
    ResearchReply reply = decodeServiceReply<ResearchReply>(body);
    // Decoding only yields the fields; text lengths, sources and the research time are checked
    // here.
    if (!reply.valid(*m_clock))
        throwInvalidResponse();
    co_return reply;
}

} // namespace scrivla
