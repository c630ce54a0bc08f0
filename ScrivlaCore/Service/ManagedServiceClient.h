#pragma once
// The one client of the hosted service. Every endpoint operation goes through
// `sendRequest`: cancellation check, the content gate, the request built with
// the caller's bearer token, the transport run inside the gate, and the reply
// turned into its body bytes or one error. Endpoint operations only choose the
// path, token, body and request id, and decode the reply with
// `decodeServiceReply` (ManagedServiceReply.h).
//
// An immutable value: copies share the transport and the gate, and the client
// keeps nothing between calls (no token, no cache, no retries). Its operations
// are coroutines on the object they are called on, which must outlive them.
//
// What a call can fail with: CancellationError (the caller was cancelled, the
// transport was, or the AI mode changed while content was in flight; never a
// service error), PrivateAIError (the gate refused the path in Private Mode;
// nothing was sent), or a ManagedServiceError: `signInRequired` for a malformed
// token (nothing sent), the mapping of a failure reply, a connection failure
// (`connectionLost`, `timeout`, `offline`, `unavailable`), or `invalidResponse`
// for a reply that cannot be read or fails its checks. An error thrown by a
// stream's receive callback passes through unchanged.

#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "ScrivlaCore/Model/DraftInput.h"
#include "ScrivlaCore/Model/DraftingModel.h"
#include "ScrivlaCore/Model/GeneratedReplies.h"
#include "ScrivlaCore/Model/ReplyEngine.h"
#include "ScrivlaCore/PreDraft/PreDraftQueueResponse.h"
#include "ScrivlaCore/Service/EngineModelUsage.h"
#include "ScrivlaCore/Service/HTTPTransport.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/PKCEAttempt.h"
#include "ScrivlaCore/Service/ResearchReply.h"
#include "ScrivlaCore/Service/ServiceAccount.h"
#include "ScrivlaCore/Service/ServiceSession.h"
#include "ScrivlaCore/Support/JsonFwd.h"
#include "ScrivlaCore/Translation/TranslatedEmail.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>

namespace scrivla {

// One call on the common request path.
struct ServiceRequest {
    QString path; // relative to the base URL, without a leading slash ("auth/refresh")
    std::optional<QString> accessToken = std::nullopt; // the session's bearer token; none for health and sign-in
    std::optional<QByteArray> body = std::nullopt; // encoded JSON; present makes the request a POST
    std::optional<QUuid> requestID = std::nullopt; // sent as the idempotency key and given to the gate
    std::optional<AIContentPolicy::ResearchConsent> researchConsent = std::nullopt;
    // Set to ask for a streamed reply: called once per server-sent event, when
    // the transport can stream (otherwise the reply is read whole and it is
    // never called).
    ServerSentEventReceiver receive = nullptr;
};

class ManagedServiceClient {
public:
    // The reply of "health".
    struct Health {
        QString service;
        QString status;
        bool generationEnabled = false;

        bool operator==(const Health&) const = default;
        static Health fromJson(const json::Json& value);
    };

    static constexpr Duration requestTimeout = std::chrono::seconds(60);
    static constexpr qsizetype maximumTokenBytes = ServiceSession::maximumTokenBytes;

    // Throws ManagedServiceError(notConfigured) unless `baseURL` is https
    // (written in lower case) with a host, no user, password, query or
    // fragment, no port other than 443, and an empty or "/" path. The gate
    // and the clock (which dates request checks) must outlive the client and
    // its copies.
    ManagedServiceClient(const QString& baseURL, std::shared_ptr<HTTPTransport> transport,
                         AIContentPolicy& contentPolicy, const Clock& clock);

    // The base URL as parsed (scheme and host in lower case).
    const QUrl& baseURL() const { return m_baseURL; }
    const Clock& clock() const { return *m_clock; }
    // The base URL with `path` appended ("auth/start" gives /auth/start).
    QUrl endpointURL(const QString& path) const;

    // The name the service reports in its health reply.
    static QString serviceName();

    // The common request path; returns the body of a 2xx reply.
    QCoro::Task<QByteArray> sendRequest(ServiceRequest request, CancellationToken token) const;

    // "v1/account": the signed-in account.
    QCoro::Task<ServiceAccount> account(QString accessToken, CancellationToken token) const;
    // "health", without a token: whether the service generates replies now.
    QCoro::Task<bool> generationEnabled(CancellationToken token) const;
    // "v1/diagnostics": the service's diagnostics document, unchanged.
    QCoro::Task<QByteArray> diagnostics(QString accessToken, CancellationToken token) const;
    // "v1/diagnostics" read as the per-model usage of the last 30 days.
    QCoro::Task<EngineModelUsage> modelUsage(QString accessToken, CancellationToken token) const;

    // Sign-in. The browser start address of an attempt: "auth/start" with
    // the query "state" then "code_challenge".
    QUrl authorizationURL(const PKCEAttempt& attempt) const;
    // "auth/exchange" and "auth/refresh", sent without an access token; the
    // session must pass `ServiceSession::acceptable` at `clock`'s current
    // time, else ManagedServiceError(invalidResponse).
    QCoro::Task<ServiceSession> exchange(QString code, QString verifier, CancellationToken token,
                                         const Clock& clock) const;
    QCoro::Task<ServiceSession> refresh(QString refreshToken, CancellationToken token, const Clock& clock) const;

    // "v1/drafts": the two checked suggestions ("Natural", then "Alternative")
    // with the service's diagnostics. The input is validated first (its own
    // error, nothing sent). With a progress callback the reply is streamed and
    // its stage, preview and reset events are reported in order, each awaited;
    // a preview that fails its checks ends the generation.
    QCoro::Task<GeneratedReplies> generateDetailed(DraftInput input, QString accessToken, DraftingModel model,
                                                   QUuid requestID, ReplyEngine::ProgressCallback progress,
                                                   CancellationToken token) const;
    // The same without progress (the reply is read whole): only the suggestions.
    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, QString accessToken, DraftingModel model,
                                                 QUuid requestID, CancellationToken token) const;

    static constexpr qsizetype maximumQueuedJobs = 20;
    static constexpr qint64 maximumDailyPreDrafts = 50;
    static constexpr qsizetype minimumResearchQueryLength = 8;
    static constexpr qsizetype maximumResearchQueryLength = 2'000;

    // "v1/predrafts/queue": announces up to 20 jobs under a daily limit of 1
    // to 50 (anything else is invalidInput, nothing sent). The answer must
    // carry valid usage and accept only jobs that were sent.
    QCoro::Task<PreDraftQueueResponse> enqueuePreDrafts(QList<PreDraftQueueJob> jobs, qint64 dailyLimit,
                                                        QString accessToken, CancellationToken token) const;
    // "v1/translate": the e-mail translated, in reply mode with a drafted reply
    // and its translation. Both languages must be well-formed codes (the reply
    // language may also be "auto"); background work may not ask. A reply with
    // two labelled options is translationMultipleReplies.
    QCoro::Task<TranslatedEmail> translate(DraftInput input, TranslationMode mode, QString targetLanguage,
                                           QString replyLanguage, QString accessToken, QUuid requestID,
                                           CancellationToken token) const;
    // "v1/research": a source-backed reply. The query is redacted and trimmed
    // here and must then be 8 to 2,000 units; background work may not ask.
    // The input's own validation error passes unchanged.
    QCoro::Task<ResearchReply> research(DraftInput input, QString query, QString accessToken, QUuid requestID,
                                        std::optional<AIContentPolicy::ResearchConsent> researchConsent,
                                        CancellationToken token) const;

private:
    QCoro::Task<ServiceSession> sessionRequest(QString path, json::Json body, CancellationToken token,
                                               const Clock& clock) const;
    static QCoro::Task<void> handleDraftEvent(ReplyEngine::ProgressCallback progress, QString name, QByteArray data);
    static GeneratedReplies checkGeneratedReplies(const QByteArray& body);

    HTTPRequest makeRequest(const ServiceRequest& request, bool streamed) const;
    [[noreturn]] static void throwConnectionError(std::exception_ptr failure, const QString& path,
                                                  const std::optional<QUuid>& requestID);
    [[noreturn]] static void throwInvalidResponse();

    QUrl m_baseURL;
    std::shared_ptr<HTTPTransport> m_transport;
    AIContentPolicy* m_contentPolicy;
    const Clock* m_clock;
};

} // namespace scrivla
