// The sign-in operations of ManagedServiceClient. Codes, verifiers and
// tokens pass through here: none of them is ever logged.

#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Service/ManagedServiceReply.h"
#include "ScrivlaCore/Support/Json.h"

#include <QUrlQuery>

namespace scrivla {

namespace {

const QString startPath = QStringLiteral("auth/start");
const QString exchangePath = QStringLiteral("auth/exchange");
const QString refreshPath = QStringLiteral("auth/refresh");

} // namespace

// Only the challenge goes into the address; the verifier is sent later, in the body of `exchange`.
QUrl ManagedServiceClient::authorizationURL(const PKCEAttempt& attempt) const
{
    QUrl url = endpointURL(startPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), attempt.state);
    query.addQueryItem(QStringLiteral("code_challenge"), attempt.challenge());
    url.setQuery(query);
    return url;
}

QCoro::Task<ServiceSession> ManagedServiceClient::exchange(QString code, QString verifier, CancellationToken token,
                                                           const Clock& clock) const
{
    json::Json body = json::ObjectWriter().set("code", code).set("verifier", verifier).take();
    QCoro::Task<ServiceSession> session = sessionRequest(exchangePath, std::move(body), token, clock);
    co_return co_await std::move(session);
}

// The result holds only what the reply carried: when that has no refresh token, the one passed in
// is not copied over.
QCoro::Task<ServiceSession> ManagedServiceClient::refresh(QString refreshToken, CancellationToken token,
                                                          const Clock& clock) const
{
    json::Json body = json::ObjectWriter().set("refreshToken", refreshToken).take();
    QCoro::Task<ServiceSession> session = sessionRequest(refreshPath, std::move(body), token, clock);
    co_return co_await std::move(session);
}

// Shared by `exchange` and `refresh`, which differ in path and body only. `clock` is a reference
// used after the wait, so it must outlive the task; the parameters taken by value live in the
// coroutine itself.
QCoro::Task<ServiceSession> ManagedServiceClient::sessionRequest(QString path, json::Json body,
                                                                 CancellationToken token, const Clock& clock) const
{
    QCoro::Task<QByteArray> sent = sendRequest({.path = std::move(path), .body = json::serialize(body)}, token);
    const QByteArray reply = co_await std::move(sent);
    const ServiceSession session = decodeServiceReply<ServiceSession>(reply);
    // The clock is read after the reply has arrived, so time spent on the network counts against
    // the expiry. Dividing by 1000.0 keeps the fraction: 1,500 ms become 1.5 s.
    const double now = double(clock.now().toMSecsSinceEpoch()) / 1000.0;
    // A reply can decode well and still carry an empty token or a past expiry; such a session
    // never reaches the caller.
    if (!session.acceptable(now))
        throwInvalidResponse();
    co_return session;
}

} // namespace scrivla
