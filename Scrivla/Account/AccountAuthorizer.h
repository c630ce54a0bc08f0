#pragma once
// What a request to the hosted service asks of the account: the client, the
// sign-in, the revision its result must still belong to, and a runner that
// hands the request a valid access token. The account store's session keeper
// is the one authorizer of the program; the feature requests take it.

#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Support/Task.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace scrivla {

class AccountAuthorizer {
public:
    template <typename T>
    using AuthorizedOperation = std::function<QCoro::Task<T>(QString accessToken)>;

    virtual ~AccountAuthorizer() = default;

    // None: the program runs without the service.
    virtual const std::optional<ManagedServiceClient>& client() const = 0;
    virtual bool isSignedIn() const = 0;
    // Renewed whenever pending work is dropped; a result of work begun under
    // another revision is dropped too.
    virtual QUuid revision() const = 0;
    // Runs `operation` with a valid token; after a signInRequired answer it
    // renews the token and runs it once more. Ends as cancelled when the
    // revision changed meanwhile. Cancelling `token` cancels this request
    // only, never a shared renewal.
    virtual QCoro::Task<void> authorizedRun(AuthorizedOperation<void> operation, CancellationToken token) = 0;
    // A cloud request has ended, whatever its outcome: the account record
    // follows it.
    virtual void cloudRequestEnded() = 0;

    // `authorizedRun` for an operation with a result.
    template <typename T>
    QCoro::Task<T> authorizedRequest(AuthorizedOperation<T> operation, CancellationToken token = {});

private:
    template <typename T>
    static QCoro::Task<void> runInto(AuthorizedOperation<T> operation, QString accessToken, std::optional<T>* result)
    {
        QCoro::Task<T> run = operation(std::move(accessToken));
        *result = co_await std::move(run);
    }
};

template <typename T>
QCoro::Task<T> AccountAuthorizer::authorizedRequest(AuthorizedOperation<T> operation, CancellationToken token)
{
    std::optional<T> result;
    AuthorizedOperation<void> run = [operation = std::move(operation), &result](QString accessToken) {
        return runInto(operation, std::move(accessToken), &result);
    };
    QCoro::Task<void> authorized = authorizedRun(std::move(run), std::move(token));
    co_await std::move(authorized);
    T value = std::move(*result);
    co_return value;
}

} // namespace scrivla
