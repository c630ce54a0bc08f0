#pragma once
// An account-store fixture whose client talks to a scripted service
// (`service`), with a signed-in store and token expiry at hand, for tests of
// the store's authorized requests.

#include "ScrivlaCore/Support/Json.h"
#include "tests/app/support/AccountStoreFixture.h"
#include "tests/support/ServiceRoutes.h"
#include "tests/support/TestHelpers.h"

#include <optional>

namespace scrivla::test {

inline const QString refreshPath = QStringLiteral("auth/refresh");
inline const QString accountPath = QStringLiteral("v1/account");
inline const HTTPResult refusedReply{R"({"error":{"code":"sign_in_required"}})", 401};
inline const HTTPResult unavailableReply{R"({"error":{"code":"unavailable"}})", 503};

inline HTTPResult accountReply(const QString& email)
{
    return {QStringLiteral(R"({"email":"%1"})").arg(email).toUtf8(), 200};
}

// The case of the error of type E that a finished task ended with.
template <typename E, typename T>
std::optional<typename E::Case> failureOf(StartedTask<T>& task)
{
    const std::optional<E> error = errorThrown<E>([&] { task.get(); });
    return error ? std::optional(error->code()) : std::nullopt;
}

template <typename T>
bool cancelled(StartedTask<T>& task)
{
    return errorThrown<CancellationError>([&] { task.get(); }).has_value();
}

class AuthorizedStoreFixture : public AccountStoreFixture {
protected:
    // Signs in with `session` through the saved login, lets the start-up
    // account refresh finish and forgets the requests made so far. The
    // account is answered with `account`, or with the session's address.
    void signIn(const ServiceSession& session, Options options = {}, std::optional<HTTPResult> account = std::nullopt)
    {
        service.on(accountPath,
                   {account.value_or(accountReply(session.email.value_or(QStringLiteral("none@example.com"))))});
        putSavedLogin(session);
        options.transport = service.transport();
        make(options);
        waitForStartupRestore();
        ASSERT_TRUE(store->isSignedIn());
        ASSERT_TRUE(waitUntil([this] { return !store->isRefreshingUsage(); }));
        service.clearRequests();
    }

    double nowSeconds() const { return double(clock.now().toMSecsSinceEpoch()) / 1000.0; }

    // The answer of "auth/refresh": a new access token valid for an hour.
    HTTPResult renewal(const QString& accessToken, std::optional<QString> refreshToken = std::nullopt,
                       std::optional<QString> email = std::nullopt) const
    {
        const ServiceSession session{.accessToken = accessToken, .expiresAt = nowSeconds() + 3600,
                                     .refreshToken = refreshToken, .email = email};
        return {json::serialize(session.toJson()), 200};
    }

    // Moves the wall clock so that the session's token has `seconds` left.
    void leaveOnTheToken(double seconds)
    {
        const double expiresAt = store->sessionKeeper().session()->expiresAt;
        clock.setNow(QDateTime::fromMSecsSinceEpoch(qint64((expiresAt - seconds) * 1000.0)));
    }

    // Signs in with a token ten seconds from expiry. The renewal it needs is
    // answered with `reply` (a new token by default) once the test releases it.
    void signInNearExpiry(const ServiceSession& session, std::optional<HTTPResult> reply = std::nullopt)
    {
        signIn(session);
        leaveOnTheToken(10);
        service.on(refreshPath, {reply ? *reply : renewal(QStringLiteral("renewed"))});
        service.hold(refreshPath);
    }

    ServiceRoutes service;
};

} // namespace scrivla::test
