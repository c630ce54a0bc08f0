/*
 * Takes sign-in, explicit restore and sign-out through their successes, refusals and
 * cancellations, and checks that each ends in a settled connection with the right message. A
 * sign-in shows a page, receives a callback carrying that page's state, exchanges the code for a
 * session and saves the session in the keychain. Most tests answer the page through the fake
 * `host`; two go through a desktop browser and an instance channel, one of them with a real second
 * launch. The operations replace or shut out one another, so the order in which a test starts them
 * is part of what it checks.
 */
#include "Scrivla/Account/AccountStore.h"

#include "Platform/BrowserSignIn/DesktopWebAuthentication.h"
#include "Platform/BrowserSignIn/LinuxSingleInstanceChannel.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/URLError.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/app/support/AccountStoreFixture.h"
#include "tests/support/FakeWebAuthentication.h"
#include "tests/support/InstanceChannelClient.h"
#include "tests/app/support/ProgramPath.h"
#include "tests/support/ProgramLaunch.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace scrivla;
using namespace Qt::StringLiterals;
using Connection = AccountStore::Connection;
using StoredSession = AccountSessionKeeper::StoredSession;

namespace {

// Shown when an explicit restore gives no login, whether the unlock was refused, nothing was saved
// or the login belongs to another service.
const QString lockedMessage = u"The saved login couldn’t be unlocked. Try again, or sign in."_s;

QString messageOf(ManagedServiceErrorCase code)
{
    return ManagedServiceError(code).message();
}

// Gives each test a store whose start-up restore is over, so that what a test sees comes from its
// own calls.
class AccountStoreSignInTest : public test::AccountStoreFixture {
protected:
    // The shared set-up comes first; `remake()` then puts a store that shows its pages through
    // `host` in place of the one built there.
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        remake();
    }

    // A new store whose sign-ins show their page through `host`, once its
    // start-up restore has finished.
    void remake(Options options = {})
    {
        // A web authentication passed by the caller is kept, which is how the desktop browser
        // variant gets its own; otherwise the fake is used.
        if (!options.webAuthentication)
            options.webAuthentication = host;
        make(std::move(options));
        waitForStartupRestore();
    }

    // Starts a sign-in and lets it show its page.
    std::shared_ptr<test::FakeWebAuthentication::Session> startSignIn()
    {
        // `host` outlives the stores made by `remake()` and its list goes on growing, so a new
        // page shows as one more than before, not as a first one.
        const size_t before = host->sessions.size();
        store->signIn();
        // The page appears only once queued work has run, not inside `signIn()` itself.
        test::processEvents();
        EXPECT_EQ(host->sessions.size(), before + 1) << "no sign-in page was shown";
        // Null when no page has ever been shown, so a test that goes on to use the page should
        // check it first.
        return host->sessions.empty() ? nullptr : host->sessions.back();
    }

    // The callback the service sends for the attempt behind `page`.
    static QString callbackFor(const QUrl& page, const QString& code = u"the-code"_s)
    {
        // The state is copied from the page's own address, which ties the callback to that
        // attempt. A callback made for an earlier page does not fit a later one.
        return u"com.corvane.mac://auth/callback?state="_s + QUrlQuery(page).queryItemValue(u"state"_s)
            + u"&code="_s + code;
    }

    // Has to be set before the page is answered, because the exchange follows the callback.
    void exchangeAnswers(const ServiceSession& session) { script->reply = {json::serialize(session.toJson()), 200}; }

    void waitUntilSignInEnds()
    {
        // Waits for any state other than signing in, so it serves successes and failures alike. An
        // ASSERT inside a helper leaves only the helper, so the test goes on to its own checks
        // after a timeout.
        ASSERT_TRUE(test::waitUntil([this] { return store->connection() != Connection::signingIn(); }))
            << "the sign-in did not end";
        test::processEvents();
    }

    void waitUntilRestoreEnds()
    {
        ASSERT_TRUE(test::waitUntil([this] { return !store->isRestoringSession(); })) << "the restore did not end";
        test::processEvents();
    }

    // A new store that signs in through the desktop's browser: pages land in
    // `shownPages`, callbacks come over a channel in `instanceFolder`.
    void remakeWithDesktopBrowser()
    {
        // Stands in for the desktop: it keeps the current application's identity but records https
        // pages instead of opening them.
        auto browser = std::make_shared<platform::InMemoryWorkspace>(workspace.currentApplication());
        browser->setURLHandler(u"https"_s, [this](const QUrl& url) {
            shownPages.push_back(url);
            return true;
        });
        channel = std::make_shared<platform::LinuxSingleInstanceChannel>(instanceFolder);
        // The channel has to listen before a sign-in starts, since the callback arrives over it
        // and not through the page.
        ASSERT_EQ(channel->listen(), platform::LinuxSingleInstanceChannel::ListenResult::listening);
        remake({.webAuthentication = std::make_shared<platform::DesktopWebAuthentication>(browser, channel)});
    }

    std::shared_ptr<test::FakeWebAuthentication> host = std::make_shared<test::FakeWebAuthentication>();
    // Declared before `instanceFolder`, which is built from it; members are initialised in the
    // order they are declared, so the two must not change places.
    test::TempFolder runtime;
    const QString instanceFolder = runtime.file(u"com.corvane.mac"_s);
    // Kept by the fixture and shared with the store's web authentication, so it goes on listening
    // for the whole test.
    std::shared_ptr<platform::LinuxSingleInstanceChannel> channel;
    std::vector<QUrl> shownPages;
};

TEST_F(AccountStoreSignInTest, SignsInWithTheCallbackASecondLaunchForwards)
{
    remakeWithDesktopBrowser();
    const ServiceSession session = signedInSession(u"grace@example.com"_s);
    exchangeAnswers(session);
    bool refreshStartedOnceVerified = false;
    // A refresh may be over before the wait below ends, so the moment when the store is verified
    // and refreshing at once is caught from the signal and kept.
    QObject::connect(store.get(), &AccountStore::changed, store.get(), [&] {
        refreshStartedOnceVerified |= store->connection() == Connection::verified() && store->isRefreshingUsage();
    });

    store->signIn();
    EXPECT_EQ(store->connection(), Connection::signingIn());
    test::processEvents();
    ASSERT_EQ(shownPages.size(), 1u);
    const QUrl page = shownPages[0];
    // Compared without its query, which holds the state and the challenge of this one attempt.
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), u"https://service.example/auth/start"_s);

    // Starts the program as a separate process with the callback as its argument and the same
    // runtime folder. It hands the callback to the listening channel and exits with 0 instead of
    // running on.
    EXPECT_EQ(test::launchProgramWithArgument(test::programPath(), runtime.path(), callbackFor(page)), 0);
    waitUntilSignInEnds();

    EXPECT_EQ(store->connection(), Connection::verified());
    EXPECT_EQ(store->notice(), u"Signed in."_s);
    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_FALSE(store->canRestoreSession());
    EXPECT_EQ(store->sessionKeeper().session(), session);
    EXPECT_EQ(store->email(), u"grace@example.com"_s);
    // The session is stored together with the address of the service it belongs to; a later
    // restore compares that address before using the login.
    EXPECT_EQ(savedLogin(), (StoredSession{.origin = baseURL, .session = session}));
    EXPECT_TRUE(refreshStartedOnceVerified);

    // The code went out with the verifier whose challenge the page was given.
    ASSERT_GE(script->requests.size(), 1);
    // The exchange is the first request. The refresh that starts after it may have sent more by
    // now, which is why at least one is asked for and not exactly one.
    const HTTPRequest& exchange = script->requests[0];
    EXPECT_EQ(exchange.url.toString(), u"https://service.example/auth/exchange"_s);
    const json::Json sent = json::parse(exchange.body);
    const json::ObjectReader body(sent);
    EXPECT_EQ(body.required<QString>("code"), u"the-code"_s);
    // The challenge is the SHA-256 of the verifier in URL-safe Base64 without padding: 32 bytes
    // give 44 characters, and dropping the final `=` leaves 43. Keeping the padding would make the
    // comparison fail.
    const QByteArray challenge = crypto::sha256(body.required<QString>("verifier").toUtf8())
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(QString::fromLatin1(challenge), QUrlQuery(page).queryItemValue(u"code_challenge"_s));
}

TEST_F(AccountStoreSignInTest, CallbacksOutsideAnAttemptChangeNothing)
{
    remakeWithDesktopBrowser();
    // A good answer stands ready, so a callback taken by mistake would sign in and be noticed.
    exchangeAnswers(signedInSession());

    // Before any sign-in: delivered, but nobody takes it.
    EXPECT_TRUE(test::forwardFromAnotherThread(instanceFolder, u"com.corvane.mac://auth/callback?state=S&code=C"_s));
    test::processEvents();

    store->signIn();
    test::processEvents();
    ASSERT_EQ(shownPages.size(), 1u);
    // Ends the attempt but not the channel, so the callback below is still delivered and only its
    // attempt is gone.
    store->cancelSignIn();
    EXPECT_EQ(store->connection(), Connection::signedOut());
    // The right callback, but its attempt has ended.
    EXPECT_TRUE(test::forwardFromAnotherThread(instanceFolder, callbackFor(shownPages[0])));
    test::processEvents();

    EXPECT_EQ(store->connection(), Connection::signedOut());
    EXPECT_EQ(store->error(), std::nullopt);
    EXPECT_FALSE(store->isSignedIn());
    // Neither callback got as far as the exchange; the code in it was not sent.
    EXPECT_TRUE(script->requests.isEmpty());
    EXPECT_EQ(savedLogin(), std::nullopt);
}

TEST_F(AccountStoreSignInTest, FailedSignInsShowTheirMessageAndKeepWhatWasThere)
{
    const QString authenticationFailed = URLError(URLErrorCode::userAuthenticationRequired).message();
    // Keeps the right state and varies what follows, so that a refusal is due to the rest of the
    // callback and not to the state.
    const auto withState = [](const QUrl& page, const QString& rest) {
        return u"com.corvane.mac://auth/callback?state="_s + QUrlQuery(page).queryItemValue(u"state"_s) + rest;
    };
    // One way for a sign-in to fail. An empty `callback` means that the page gives no address
    // back, `arrange` changes the defaults set for each round, and `exchanged` says whether the
    // code should have been sent before the failure.
    struct Case {
        const char* what;
        std::function<QString(const QUrl&)> callback;
        std::function<void()> arrange;
        QString message;
        bool exchanged;
    };
    // The first two are turned down before the exchange, the next two fail at or after it, and the
    // last two have no callback at all.
    const Case cases[] = {
        {"a forged state", [](const QUrl&) { return u"com.corvane.mac://auth/callback?state=forged&code=C"_s; },
         [] {}, messageOf(ManagedServiceErrorCase::invalidCallback), false},
        {"an error item", [&](const QUrl& page) { return withState(page, u"&code=C&error=denied"_s); }, [] {},
         messageOf(ManagedServiceErrorCase::invalidCallback), false},
        {"the exchange is refused", [](const QUrl& page) { return callbackFor(page); },
         [this] { script->reply = {R"({"error":{"code":"sign_in_required"}})", 401}; },
         messageOf(ManagedServiceErrorCase::signInRequired), true},
        {"the keychain refuses the save",
         [](const QUrl& page) { return callbackFor(page); },
         [this] {
             // The exchange succeeds and only the save fails, because the keychain is locked and
             // its prompt is refused. The sign-in then counts as failed and the new session is not
             // kept.
             keychain->setLocked(true);
             keychain->setGrantsUnlock(false);
         },
         CredentialError(qint32(platform::KeychainStatus::userCanceled)).message(), true},
        // No callback: the page ends with neither a URL nor an error, or never shows.
        {"the page ends without an answer", nullptr, [] {}, authenticationFailed, false},
        {"the page cannot be shown", nullptr, [this] { host->startSucceeds = false; }, authenticationFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the round before arranged, such as the locked keychain or a page that cannot
        // start. These defaults must come before `arrange()`, which overrides them.
        keychain->setLocked(false);
        host->startSucceeds = true;
        exchangeAnswers(signedInSession(u"new@example.com"_s));
        script->requests.clear();
        // Put there to show that a failing sign-in removes an older notice, not just that it adds
        // none.
        AccountStoreTestAccess(*store).setNotice(u"An earlier notice"_s);
        c.arrange();
        const auto session = startSignIn();
        ASSERT_TRUE(session);
        // A page that started gets its callback or ends without one. A page that could not start
        // gets nothing, and the store has to end the sign-in by itself.
        if (c.callback)
            session->answer(c.callback(session->url));
        else if (session->started)
            session->fail(std::nullopt);
        waitUntilSignInEnds();
        // Lets the vault finish what is under way before the test claims that nothing was saved.
        drainVault();

        EXPECT_EQ(store->connection(), Connection::failed(c.message));
        EXPECT_EQ(store->error(), c.message);
        EXPECT_EQ(store->notice(), std::nullopt);
        EXPECT_FALSE(store->isSignedIn());
        EXPECT_EQ(store->sessionKeeper().session(), std::nullopt);
        EXPECT_EQ(script->requests.size(), c.exchanged ? 1 : 0);
        // Opened again after the refused save, so that the look at the saved login is not itself
        // stopped by the lock.
        keychain->setLocked(false);
        EXPECT_EQ(savedLogin(), std::nullopt);
    }
}

TEST_F(AccountStoreSignInTest, GuardsAndCancellations)
{
    // Twice in a row: the second call returns while the first runs.
    const auto first = startSignIn();
    store->signIn();
    test::processEvents();
    // Still one page: the second call neither opened another nor cancelled the first.
    EXPECT_EQ(host->sessions.size(), 1u);
    EXPECT_FALSE(first->cancelled);

    // The user closes the sign-in: back where it was, without a message.
    first->fail(platform::WebAuthenticationSessionError::canceledLogin);
    test::processEvents();
    EXPECT_EQ(store->connection(), Connection::signedOut());
    EXPECT_EQ(store->error(), std::nullopt);

    // Cancelled while the page is open: at once, and the late answer changes nothing.
    const auto second = startSignIn();
    store->cancelSignIn();
    EXPECT_EQ(store->connection(), Connection::signedOut());
    EXPECT_TRUE(second->cancelled);
    // This callback carries the right state, so it is ignored only because its attempt has ended.
    second->answer(callbackFor(second->url));
    test::processEvents();
    EXPECT_EQ(store->connection(), Connection::signedOut());
    EXPECT_TRUE(script->requests.isEmpty());

    // With a session held, both ways back lead to signed in.
    putSavedLogin(signedInSession());
    // The login is read at launch, so a store built before it was saved would not hold the
    // session.
    remake();
    ASSERT_TRUE(store->isSignedIn());
    startSignIn()->fail(platform::WebAuthenticationSessionError::canceledLogin);
    test::processEvents();
    // The way back depends on the session held, not on how the sign-in ended; an abandoned sign-in
    // does not sign the user out.
    EXPECT_EQ(store->connection(), Connection::signedIn());
    startSignIn();
    store->cancelSignIn();
    EXPECT_EQ(store->connection(), Connection::signedIn());
    EXPECT_TRUE(store->isSignedIn());

    // Without a service client nothing starts.
    const size_t shown = host->sessions.size();
    remake({.withClient = false});
    store->signIn();
    test::processEvents();
    // Refused with a message but without a failed connection, since no attempt ever began.
    EXPECT_EQ(store->error(), messageOf(ManagedServiceErrorCase::notConfigured));
    EXPECT_EQ(store->connection(), Connection::signedOut());
    EXPECT_EQ(host->sessions.size(), shown);
}

TEST_F(AccountStoreSignInTest, ExplicitRestoreUnlocksTheSavedLogin)
{
    putSavedLogin(signedInSession());
    keychain->setLocked(true);
    // Launched with the keychain locked, so the store ends signed out with the unlock on offer.
    remake();
    ASSERT_TRUE(store->canRestoreSession());
    ASSERT_FALSE(store->isSignedIn());

    // From here a prompt is answered with yes. The launch above asked for none, so the one prompt
    // counted below belongs to the explicit restore.
    keychain->setGrantsUnlock(true);
    store->restoreSavedLogin();
    // The state changes within the call itself: the restore shows and the old message goes before
    // any read has ended.
    EXPECT_TRUE(store->isRestoringSession());
    EXPECT_EQ(store->error(), std::nullopt);
    waitUntilRestoreEnds();
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_EQ(store->connection(), Connection::signedIn());
    EXPECT_EQ(store->notice(), u"Your saved login is restored."_s);
    EXPECT_FALSE(store->canRestoreSession());
    EXPECT_EQ(keychain->promptCount(), 1);

    // Nothing saved, or saved for a service this one does not follow.
    for (const std::optional<QString>& origin : {std::optional<QString>(), std::optional(u"https://other.example"_s)}) {
        // The login from the first part has to go, or the first round would simply restore it.
        keychain->remove({KeychainCredentialStore::accountService(), u"api-key"_s});
        if (origin)
            putSavedLogin(signedInSession(), *origin);
        remake();
        store->restoreSavedLogin();
        waitUntilRestoreEnds();
        // Both rounds end with the same message, so the text alone does not tell a missing login
        // from one of another service.
        EXPECT_EQ(store->error(), lockedMessage);
        EXPECT_FALSE(store->isSignedIn());
        EXPECT_EQ(store->connection(), Connection::signedOut());
        EXPECT_EQ(savedLogin().has_value(), origin.has_value()); // never deleted
    }
}

TEST_F(AccountStoreSignInTest, ARestoreThatReplacedASignInAndFailedLeavesNoSignInShowing)
{
    for (const bool sessionHeld : {false, true}) {
        SCOPED_TRACE(sessionHeld ? "with a session" : "without a session");
        if (sessionHeld) {
            putSavedLogin(signedInSession());
            remake();
        }
        // The sign-in is up before the keychain is locked, so that the restore has a running
        // attempt to replace.
        const auto page = startSignIn();
        // The saved login cannot be unlocked: the prompt is refused.
        keychain->setLocked(true);
        keychain->setGrantsUnlock(false);
        store->restoreSavedLogin();
        // The page is cancelled at once, but the connection still shows a sign-in until the
        // restore ends. If the failed restore did not put it back, it would stay that way.
        EXPECT_EQ(store->connection(), Connection::signingIn());
        EXPECT_TRUE(page->cancelled);
        waitUntilRestoreEnds();
        keychain->setLocked(false);

        EXPECT_EQ(store->error(), lockedMessage);
        // Goes back to what the held session calls for: signed in during the second round, signed
        // out during the first.
        EXPECT_EQ(store->connection(), sessionHeld ? Connection::signedIn() : Connection::signedOut());
        // A new sign-in is not refused.
        startSignIn();
        // A connection left at signing in would make `signIn()` return early, so a second page
        // shows that the state was really cleared.
        EXPECT_EQ(store->connection(), Connection::signingIn());
        store->cancelSignIn();
    }

    // A successful restore replacing a sign-in ends signed in.
    putSavedLogin(signedInSession());
    startSignIn();
    // The keychain is open again after the loop, so the refusal set there plays no part and the
    // login is read without a prompt.
    store->restoreSavedLogin();
    waitUntilRestoreEnds();
    EXPECT_EQ(store->connection(), Connection::signedIn());
}

TEST_F(AccountStoreSignInTest, ASupersededRestoreLeavesTheNewerOperationsMessage)
{
    // The saved login's unlock prompt will be refused.
    putSavedLogin(signedInSession());
    keychain->setLocked(true);
    keychain->setGrantsUnlock(false);
    vaultReads->close();
    store->restoreSavedLogin();
    // Makes sure the restore has reached the vault before the sign-in starts, so that the order of
    // the two operations is fixed.
    ASSERT_TRUE(test::waitUntil([this] { return vaultReads->waiting() == 1; }));

    // A newer sign-in fails with its own message while the read is held.
    const auto page = startSignIn();
    // The forged state gives this failure a message that differs from that of a failed restore, so
    // the test can tell whose message is left.
    page->answer(u"com.corvane.mac://auth/callback?state=forged&code=C"_s);
    waitUntilSignInEnds();
    const QString message = messageOf(ManagedServiceErrorCase::invalidCallback);
    ASSERT_EQ(store->error(), message);

    // The old read now fails: it is superseded and says nothing.
    vaultReads->open();
    // Waits until the old read has come back, or the checks below would pass simply because it had
    // not ended yet.
    drainVault();
    EXPECT_EQ(store->error(), message);
    EXPECT_EQ(store->connection(), Connection::failed(message));
    EXPECT_FALSE(store->isRestoringSession());
    keychain->setLocked(false);
}

TEST_F(AccountStoreSignInTest, SignOutDeletesTheSavedLogin)
{
    putSavedLogin(signedInSession());
    remake();
    ASSERT_TRUE(store->isSignedIn());

    // A renewed session waits to be saved (held at the vault) when the user signs out.
    vaultSaves->close();
    // Started without waiting for its end: the save is held at the gate, and waiting here would
    // block until the gate opens further down.
    auto adoption = test::StartedTask<void>(
        store->sessionKeeper().adoptSession(signedInSession(u"renewed@example.com"_s), store->revision()));
    ASSERT_TRUE(test::waitUntil([this] { return vaultSaves->waiting() == 1; }));
    ASSERT_TRUE(store->sessionKeeper().pendingSessionSave());
    // The pending save is dropped within the call, while the deletion still has to wait for the
    // vault. In between the store counts as signing out.
    store->signOut();
    EXPECT_TRUE(store->isSigningOut());
    EXPECT_EQ(store->sessionKeeper().pendingSessionSave(), std::nullopt);
    // Nothing else starts meanwhile.
    store->signIn();
    store->restoreSavedLogin();
    EXPECT_FALSE(store->isRestoringSession());
    EXPECT_NE(store->connection(), Connection::signingIn());

    // Lets the held save go as well as the deletion. Whatever the save does, the renewed login
    // must not be left behind once the sign-out has ended.
    vaultSaves->open();
    ASSERT_TRUE(test::waitUntil([this] { return !store->isSigningOut(); }));
    test::processEvents();
    EXPECT_EQ(savedLogin(), std::nullopt);
    EXPECT_FALSE(store->isSignedIn());
    EXPECT_EQ(store->sessionKeeper().session(), std::nullopt);
    EXPECT_EQ(store->email(), std::nullopt);
    EXPECT_EQ(store->connection(), Connection::signedOut());
    EXPECT_EQ(store->notice(), u"Signed out on this computer."_s);
    EXPECT_EQ(store->error(), std::nullopt);
    // Shows that the `signIn()` made during the sign-out opened no page, not even later.
    EXPECT_TRUE(host->sessions.empty());
}

TEST_F(AccountStoreSignInTest, ASignOutTheKeychainRefusesKeepsTheUserSignedIn)
{
    putSavedLogin(signedInSession());
    remake();
    // Goes away only after the login was read, so that the deletion is what fails.
    keychain->setAvailable(false);
    store->signOut();
    ASSERT_TRUE(test::waitUntil([this] { return !store->isSigningOut(); }));
    // Brought back so that the last check can look into the keychain.
    keychain->setAvailable(true);

    EXPECT_EQ(store->error(), CredentialError(qint32(platform::KeychainStatus::notAvailable)).message());
    // A login that could not be deleted would sign in again at the next launch, so the store keeps
    // the session and shows the error instead of claiming a sign-out.
    EXPECT_TRUE(store->isSignedIn());
    EXPECT_EQ(store->connection(), Connection::signedIn());
    EXPECT_TRUE(savedLogin().has_value());
}

} // namespace
