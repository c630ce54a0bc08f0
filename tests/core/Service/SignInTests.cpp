/*
 * Checks sign-in from its first address to the stored session. A PKCE attempt gives the state and
 * challenge for the start address, and later takes the code out of the callback address only if
 * everything in it matches. The client then trades that code, or a refresh token, for a session,
 * here through a fake transport that records requests and gives back a scripted reply. The last
 * tests cover the session's JSON form and the rule that decides whether a saved session may be
 * used with the current service address.
 */
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Service/PKCEAttempt.h"
#include "ScrivlaCore/Service/ServiceOriginPolicy.h"
#include "ScrivlaCore/Service/ServiceSession.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/FakeServiceTransport.h"
#include "tests/support/Printers.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

using C = ManagedServiceErrorCase;

// 32 random bytes take 43 characters in base64url without padding: 256 bits at 6 bits each is
// 42.67, rounded up. Padding with '=' would fail both the length and the alphabet.
bool isBase64Url43(const QString& text)
{
    static const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"_s;
    return text.size() == 43 && std::ranges::all_of(text, [](QChar c) { return alphabet.contains(c); });
}

// Shared by the callback and endpoint tests, whose literal addresses contain this state and the
// challenge of this verifier. Changing either value means changing those addresses too. The state
// mixes upper and lower case so that a callback with the same letters in lower case can be told
// apart.
const PKCEAttempt attempt{u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s, u"Zs0m3St4te"_s};

} // namespace

TEST(PKCEAttempt, ChallengeIsTheS256OfTheVerifier)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(attempt.challenge(), u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
}

TEST(PKCEAttempt, EachAttemptDrawsFreshBase64UrlValues)
{
    const PKCEAttempt first = PKCEAttempt::create();
    const PKCEAttempt second = PKCEAttempt::create();
    // The braces copy both attempts into a temporary list, which lives until the loop ends.
    for (const PKCEAttempt& made : {first, second}) {
        EXPECT_TRUE(isBase64Url43(made.verifier)) << made.verifier.toStdString();
        EXPECT_TRUE(isBase64Url43(made.state)) << made.state.toStdString();
        EXPECT_TRUE(isBase64Url43(made.challenge()));
        // The state travels in the open in the start address, so it must not reveal the verifier,
        // which is first sent with the exchange.
        EXPECT_NE(made.verifier, made.state);
    }
    EXPECT_NE(first.verifier, second.verifier);
    EXPECT_NE(first.state, second.state);
}

TEST(PKCEAttempt, ReadsTheCodeOfAMatchingCallback)
{
    EXPECT_EQ(attempt.code(u"com.corvane.mac://auth/callback?state=Zs0m3St4te&code=abc"_s), u"abc"_s);
    // The parameters may come in either order, and unknown ones are passed over, even one without
    // a value such as x. The code is percent-decoded once: %2B becomes a plus sign and %20 a
    // space.
    EXPECT_EQ(attempt.code(u"com.corvane.mac://auth/callback?x&code=a%2Bb%20c&state=Zs0m3St4te&other=1"_s),
              u"a+b c"_s);
    // The longest code still accepted; the next test goes one byte over it.
    const QString longest(PKCEAttempt::maximumCodeBytes, u'c');
    EXPECT_EQ(attempt.code(u"com.corvane.mac://auth/callback?state=Zs0m3St4te&code="_s + longest), longest);
}

TEST(PKCEAttempt, RefusesEveryOtherCallback)
{
    const QString base = u"com.corvane.mac://auth/callback"_s;
    const QString good = u"?state=Zs0m3St4te&code=abc"_s;
    const QString tooLong(PKCEAttempt::maximumCodeBytes + 1, u'c');
    // The escape %C3%A9 decodes to one character of two UTF-8 bytes. The code therefore has
    // exactly the permitted number of characters but one byte too many, which shows that the limit
    // counts bytes after decoding.
    const QString tooManyBytes = QString(PKCEAttempt::maximumCodeBytes - 1, u'c') + u"%C3%A9"_s; // 2,049 bytes
    // Each address differs from a good one in one respect. The first group changes the scheme,
    // host, port, user or path, where even letter case and a closing slash count. Next come
    // fragments, including an empty one, then a state that is missing, different, repeated or
    // without a value. An error parameter refuses the callback even beside a good state and code.
    // The last group has codes that are missing, empty, repeated, too long, not UTF-8 once
    // decoded, or written with a raw space.
    const QString refused[] = {
        u"Com.corvane.mac://auth/callback"_s + good,
        u"com.corvane.app://auth/callback"_s + good,
        u"com.corvane.mac://Auth/callback"_s + good,
        u"com.corvane.mac://auth:443/callback"_s + good,
        u"com.corvane.mac://me@auth/callback"_s + good,
        u"com.corvane.mac://auth/callback/"_s + good,
        u"com.corvane.mac://auth/"_s + good,
        u"com.corvane.mac://auth/Callback"_s + good,
        base + good + u"#"_s,
        base + good + u"#top"_s,
        base,
        base + u"?code=abc"_s,
        base + u"?state=zs0m3st4te&code=abc"_s,
        base + u"?state=Zs0m3St4te&state=Zs0m3St4te&code=abc"_s,
        base + u"?State=Zs0m3St4te&code=abc"_s,
        base + u"?state&code=abc"_s,
        base + good + u"&error=access_denied"_s,
        base + u"?error&state=Zs0m3St4te&code=abc"_s,
        base + u"?state=Zs0m3St4te"_s,
        base + u"?state=Zs0m3St4te&code="_s,
        base + u"?state=Zs0m3St4te&code"_s,
        base + u"?state=Zs0m3St4te&code=abc&code=abc"_s,
        base + u"?state=Zs0m3St4te&Code=abc"_s,
        base + u"?state=Zs0m3St4te&code="_s + tooLong,
        base + u"?state=Zs0m3St4te&code="_s + tooManyBytes,
        base + u"?state=Zs0m3St4te&code=%FF"_s,
        base + u"?state=Zs0m3St4te&code=a b"_s,
    };
    for (const QString& url : refused) {
        // Both halves are needed: a call that returns a code leaves no error to look at, and an
        // error with another code must not count as a refused callback.
        const auto error = errorThrown<ManagedServiceError>([&] { attempt.code(url); });
        EXPECT_TRUE(error && error->code() == C::invalidCallback) << url.toStdString();
    }
}

class SignInEndpointsTest : public ::testing::Test {
protected:
    // Held by the test and by the fake transport inside the client, so a reply set here is what
    // the client receives, and the requests it sends can be read back here.
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    AIContentPolicy gate{AIMode::cloud};
    TestClock clock; // 1,800,000,000 seconds since 1970
    // Must stay below the script, gate and clock. Members are initialised in the order they are
    // declared, and this one is built from all three.
    ManagedServiceClient client{u"https://service.example/"_s, std::make_shared<FakeTransport>(script), gate, clock};

    // Runs one code exchange against a reply with status 200 and the given body. Errors from the
    // client pass through to the caller, which the test of refused replies relies on.
    ServiceSession exchangeReplying(const QByteArray& body)
    {
        script->reply = {body, 200};
        return runTask(client.exchange(u"the-code"_s, attempt.verifier, {}, clock));
    }
};

TEST_F(SignInEndpointsTest, StartAddressCarriesStateThenChallenge)
{
    // The base address in the fixture ends in a slash, the one further down does not. Both must
    // give the same start address, without a doubled or missing slash before the path.
    const QUrl url = client.authorizationURL(attempt);
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              u"https://service.example/auth/start?state=Zs0m3St4te&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);

    const ManagedServiceClient bare{u"https://service.example"_s, std::make_shared<FakeTransport>(script), gate, clock};
    EXPECT_EQ(bare.authorizationURL(attempt), url);
}

TEST_F(SignInEndpointsTest, TokenEndpointsPostTheirBodyWithoutCredentialsEvenInPrivateMode)
{
    // Set before either call, so both requests are made while the private mode is in force.
    // Signing in sends no message text and must still work then.
    runTask(gate.setMode(AIMode::privateAI));
    // The expiry is 60 seconds after the test clock. This one reply serves both calls below.
    script->reply = {R"({"accessToken":"a","expiresAt":1800000060,"refreshToken":"r","email":"e@x.example"})", 200};
    const ServiceSession expected{u"a"_s, 1'800'000'060, u"r"_s, u"e@x.example"_s};
    EXPECT_EQ(runTask(client.exchange(u"the-code"_s, u"the-verifier"_s, {}, clock)), expected);
    EXPECT_EQ(runTask(client.refresh(u"the-refresh"_s, {}, clock)), expected);

    // Has to be an ASSERT, since the loop indexes both entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(script->requests.size(), 2);
    const auto bodies = {R"({"code":"the-code","verifier":"the-verifier"})", R"({"refreshToken":"the-refresh"})"};
    const auto paths = {u"/auth/exchange"_s, u"/auth/refresh"_s};
    for (qsizetype i = 0; i < 2; ++i) {
        const HTTPRequest& request = script->requests[i];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url.path(), paths.begin()[i]);
        EXPECT_EQ(request.body, bodies.begin()[i]);
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        // The codes and tokens travel in the body alone. These requests come before there is a
        // usable session, so there is no access token to put in a header.
        EXPECT_EQ(request.header("Authorization"), std::nullopt);
        EXPECT_EQ(request.header("Idempotency-Key"), std::nullopt);
    }
}

TEST_F(SignInEndpointsTest, AcceptsASessionWithoutOptionalMembers)
{
    const QString token(ServiceSession::maximumTokenBytes, u't');
    // Half a second after the clock is late enough, and the fraction is kept. An empty refresh
    // token stays an empty string, while a missing one in the next reply becomes no value at all.
    // The unknown member is ignored.
    const QByteArray body = uR"({"accessToken":"%1","expiresAt":1800000000.5,"refreshToken":"","extra":1})"_s.arg(token).toUtf8();
    EXPECT_EQ(exchangeReplying(body), (ServiceSession{token, 1'800'000'000.5, u""_s, std::nullopt}));
    EXPECT_EQ(exchangeReplying(R"({"accessToken":"a","expiresAt":1800000001})"),
              (ServiceSession{u"a"_s, 1'800'000'001, std::nullopt, std::nullopt}));
}

TEST_F(SignInEndpointsTest, RefusesRepliesThatAreNoUsableSession)
{
    const QString tooLong(ServiceSession::maximumTokenBytes + 1, u't');
    // As many characters as the limit allows, but the last takes two bytes in UTF-8, so the token
    // is one byte too long.
    const QString tooManyBytes = QString(ServiceSession::maximumTokenBytes - 1, u't') + u"é"_s;
    // The first two replies expire exactly at the clock's time and one second before it, so a
    // session must end strictly later than now. The number 1e400 is too large for a double. An
    // optional refresh token may be left out, but when present it must be a string within the same
    // length limit.
    const QByteArray refused[] = {
        R"({"accessToken":"a","expiresAt":1800000000})",
        R"({"accessToken":"a","expiresAt":1799999999})",
        R"({"accessToken":"a","expiresAt":"1800000060"})",
        R"({"accessToken":"a","expiresAt":1e400})",
        R"({"accessToken":"a","expiresAt":null})",
        R"({"accessToken":"a"})",
        R"({"accessToken":"","expiresAt":1800000060})",
        R"({"accessToken":7,"expiresAt":1800000060})",
        R"({"expiresAt":1800000060})",
        uR"({"accessToken":"%1","expiresAt":1800000060})"_s.arg(tooLong).toUtf8(),
        uR"({"accessToken":"%1","expiresAt":1800000060})"_s.arg(tooManyBytes).toUtf8(),
        uR"({"accessToken":"a","expiresAt":1800000060,"refreshToken":"%1"})"_s.arg(tooLong).toUtf8(),
        R"({"accessToken":"a","expiresAt":1800000060,"refreshToken":5})",
        R"([])",
        R"(not json)",
    };
    for (const QByteArray& body : refused) {
        const auto error = errorThrown<ManagedServiceError>([&] { exchangeReplying(body); });
        EXPECT_TRUE(error && error->code() == C::invalidResponse) << body.left(120).toStdString();
    }
}

TEST(ServiceSession, LeavesMissingOptionalsOutOfItsJson)
{
    // The two members not given here start without a value, and the JSON must leave them out
    // rather than write null. A quarter second has an exact binary form, so the number comes back
    // unchanged.
    const ServiceSession bare{u"a"_s, 1'800'000'060.25};
    const QByteArray encoded = json::encodeToBytes(bare);
    EXPECT_EQ(encoded, R"({"accessToken":"a","expiresAt":1800000060.25})");
    EXPECT_EQ(json::decodeFromBytes<ServiceSession>(encoded), bare);

    const ServiceSession full{u"a"_s, 1'800'000'060, u"r"_s, u"e@x.example"_s};
    EXPECT_EQ(json::decodeFromBytes<ServiceSession>(json::encodeToBytes(full)), full);
    EXPECT_NE(full, bare);
}

TEST(ServiceOriginPolicy, SessionsFollowTheServiceOnlyToNewerHosts)
{
    // The order of this list carries meaning: a session may move from a host to any later one,
    // never back. So a to c is allowed by skipping b, but c to b is not.
    const ServiceOriginPolicy policy({u"a.example"_s, u"b.example"_s, u"c.example"_s});
    struct Case {
        QString saved;
        QString current;
        bool restores;
    };
    // Hosts outside the list restore only for the same origin. Letter case, a closing slash and
    // the explicit default port 443 make no difference there. Another scheme or port, a user name,
    // a path, or even an empty query or fragment in the saved address stops it.
    const Case cases[] = {
        {u"https://a.example"_s, u"https://b.example"_s, true},
        {u"https://a.example/"_s, u"https://c.example/"_s, true},
        {u"https://b.example"_s, u"https://c.example"_s, true},
        {u"https://b.example"_s, u"https://a.example"_s, false},
        {u"https://c.example"_s, u"https://a.example"_s, false},
        {u"https://c.example"_s, u"https://b.example"_s, false},
        {u"https://a.example"_s, u"https://other.example"_s, false},
        {u"https://other.example"_s, u"https://c.example"_s, false},
        {u"https://other.example"_s, u"https://other.example/"_s, true},
        {u"HTTPS://Other.EXAMPLE"_s, u"https://other.example"_s, true},
        {u"https://other.example:443"_s, u"https://other.example"_s, true},
        {u"https://other.example/v1"_s, u"https://other.example"_s, false},
        {u"https://other.example:8443"_s, u"https://other.example"_s, false},
        {u"http://other.example"_s, u"https://other.example"_s, false},
        {u"https://me@other.example"_s, u"https://other.example"_s, false},
        {u"https://other.example?"_s, u"https://other.example"_s, false},
        {u"https://other.example#"_s, u"https://other.example"_s, false},
        {u"https://"_s, u"https://other.example"_s, false},
        {u"not a url"_s, u"https://other.example"_s, false},
        {u"https://other.example"_s, u"https://other.example:8443"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(policy.canRestore(c.saved, QUrl(c.current)), c.restores)
            << c.saved.toStdString() << " -> " << c.current.toStdString();

    // The scheme and the slash are dropped and the host comes back in lower case, so hosts can be
    // compared as plain text.
    EXPECT_EQ(ServiceOriginPolicy::normalizedHost(u"HTTPS://Service.Example/"_s), u"service.example"_s);
}
