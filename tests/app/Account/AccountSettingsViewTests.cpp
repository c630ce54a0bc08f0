/*
 * Drives the account page against a real store and checks what a user would see. The tests put the
 * store into a state through its test access, or click a button on the page, and then read the
 * title, content, buttons and messages; the page follows the store's changes by itself, so nothing
 * asks it to update. The refresh tests move a fake clock by hand, because coming on screen asks
 * the service for the account only when the last refresh is long enough ago.
 */
#include "Scrivla/Account/AccountSettingsView.h"

#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/FakeWebAuthentication.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include <QLabel>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using Connection = AccountStore::Connection;
using Content = AccountSettingsView::Content;

namespace {

class AccountSettingsViewTest : public test::AuthorizedStoreFixture {
protected:
    // The page is really shown, because it refreshes the account when it comes on screen; the
    // tests that count requests depend on that moment.
    std::unique_ptr<AccountSettingsView> makePage()
    {
        auto page = std::make_unique<AccountSettingsView>(*store, typography);
        page->resize(700, 600);
        page->show();
        return page;
    }

    // Only what shows, in the order shown.
    static QStringList visibleButtons(const AccountSettingsView& page)
    {
        QStringList titles;
        // Visibility is asked relative to the page: a button inside a hidden row counts as hidden
        // even if it was never hidden itself, and whether the page is on screen plays no part.
        for (VelmButton* button : {page.unlockButton(), page.signInButton(), page.reconnectButton(),
                                   page.checkButton(), page.cancelButton(), page.signOutButton()})
            if (button->isVisibleTo(const_cast<AccountSettingsView*>(&page)))
                titles << button->text();
        return titles;
    }

    // The error is asked first, as the page shows it in preference to the notice. The prefix tells
    // the tests which of the two lines spoke, and an empty result means that neither shows.
    static std::optional<QString> message(const AccountSettingsView& page)
    {
        if (page.errorLine()->isVisibleTo(&page))
            return u"error: "_s + page.errorLine()->text();
        if (page.noticeLine()->isVisibleTo(&page))
            return u"notice: "_s + page.noticeLine()->text();
        return std::nullopt;
    }

    int accountRequests() const { return service.count(test::accountPath); }

    AppTypography typography{{}};
    // Shared with the store under test, so that a test can reach the browser session the store
    // opened and end it as the user would.
    std::shared_ptr<test::FakeWebAuthentication> host = std::make_shared<test::FakeWebAuthentication>();
};

// The title puts restoring and the needed reconnect before being signed in; the content puts being
// signed in first. So a signed-in store that is restoring reads "Restoring your login" above the
// signed-in block, and one that reconnects keeps that block, with a Cancel button added, instead
// of changing to the browser content.
TEST_F(AccountSettingsViewTest, TitleAndContentFollowTheStoreInTheirOwnOrders)
{
    struct Case {
        bool signedIn;
        bool restoring;
        bool reauthentication;
        Connection connection;
        bool canRestore;
        QString title;
        Content content;
        QStringList buttons;
    };
    const std::vector<Case> cases{
        {false, false, false, Connection::signedOut(), false, u"Sign in or create an account"_s, Content::signIn,
         {u"Sign in / Create account"_s}},
        {false, false, false, Connection::signedOut(), true, u"Sign in or create an account"_s, Content::signIn,
         {u"Unlock saved login…"_s, u"Sign in / Create account"_s}},
        {false, false, true, Connection::signedOut(), false, u"Reconnect your saved login"_s, Content::signIn,
         {u"Sign in / Create account"_s}},
        {false, true, false, Connection::signedOut(), true, u"Restoring your login"_s, Content::restoring, {}},
        {false, false, false, Connection::signingIn(), false, u"Sign in or create an account"_s, Content::browser,
         {u"Cancel"_s}},
        {true, false, false, Connection::signedIn(), false, u"You’re signed in"_s, Content::signedIn,
         {u"Check connection"_s, u"Sign out"_s}},
        {true, true, false, Connection::signedIn(), false, u"Restoring your login"_s, Content::signedIn,
         {u"Check connection"_s, u"Sign out"_s}},
        {true, false, true, Connection::signedIn(), false, u"Reconnect your saved login"_s, Content::signedIn,
         {u"Reconnect"_s, u"Sign out"_s}},
        {true, false, true, Connection::signingIn(), false, u"Reconnect your saved login"_s, Content::signedIn,
         {u"Reconnect"_s, u"Cancel"_s, u"Sign out"_s}},
    };
    make();
    waitForStartupRestore();
    auto page = makePage();
    // One page goes through every row, so each row also checks the change from the one before. The
    // page is read right after the setters, with no events processed in between: it must follow
    // the store at once.
    for (const Case& c : cases) {
        AccountStoreTestAccess(*store).setIsSignedIn(c.signedIn);
        AccountStoreTestAccess(*store).setIsRestoringSession(c.restoring);
        AccountStoreTestAccess(*store).setRequiresReauthentication(c.reauthentication);
        AccountStoreTestAccess(*store).setConnection(c.connection);
        AccountStoreTestAccess(*store).setCanRestoreSession(c.canRestore);
        const std::string label = c.title.toStdString() + " " + std::to_string(int(c.content));
        EXPECT_EQ(page->section()->titleLabel()->text(), c.title) << label;
        EXPECT_EQ(page->content(), c.content) << label;
        EXPECT_EQ(visibleButtons(*page), c.buttons) << label;
        EXPECT_EQ(page->signedInBlock()->isVisibleTo(page.get()), c.content == Content::signedIn) << label;
        EXPECT_EQ(page->restoringRow()->isVisibleTo(page.get()), c.content == Content::restoring) << label;
        EXPECT_EQ(page->signInRow()->isVisibleTo(page.get()), c.content == Content::signIn) << label;
        EXPECT_EQ(page->section()->subtitleLabel() != nullptr, c.signedIn) << label;
    }
    // While signed in, a running reconnect can be ended under the actions.
    EXPECT_EQ(page->browserRow()->parentWidget(), page->signedInBlock());
    // The last row left the store signed in with a new sign-in running. Dropping the first flag
    // alone must move the browser row out of the signed-in block, which is now hidden and would
    // hide Cancel with it.
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    EXPECT_NE(page->browserRow()->parentWidget(), page->signedInBlock());
    EXPECT_TRUE(page->browserRow()->isVisibleTo(page.get()));
}

// The address is shown as plain text: tags in it appear as they are, whereas a label left to
// detect the format could render them as bold.
TEST_F(AccountSettingsViewTest, TheSignedInBlockShowsTheAccountAndTheKeychainLine)
{
    make();
    waitForStartupRestore();
    auto page = makePage();
    AccountStoreTestAccess(*store).setEmail(u"<b>ada@example.com</b>"_s);
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    EXPECT_EQ(page->accountLine()->text(), u"<b>ada@example.com</b>"_s);
    EXPECT_EQ(page->accountLine()->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->section()->subtitleLabel()->text(), u"Your account is managed through secure hosted sign-in."_s);
    EXPECT_EQ(page->statusLine()->text(), store->sessionStatusText());
    AccountStoreTestAccess(*store).setEmail(std::nullopt);
    EXPECT_EQ(page->accountLine()->text(), u"Scrivla account"_s);
    AccountStoreTestAccess(*store).setRequiresReauthentication(true);
    EXPECT_EQ(page->statusLine()->text(), u"Your saved session needs a new sign-in."_s);

    AccountStoreTestAccess(*store).setIsSigningOut(true);
    EXPECT_EQ(page->signOutButton()->text(), u"Signing out…"_s);
    EXPECT_FALSE(page->signOutButton()->isEnabled());
    AccountStoreTestAccess(*store).setIsSigningOut(false);
    EXPECT_EQ(page->signOutButton()->text(), u"Sign out"_s);
    EXPECT_EQ(page->signOutButton()->labelColor(), VelmTheme::secondaryText());
}

// The page still works without a client. The note appears whether signed in or not, and the
// sign-in button is turned off; the reconnect button stays usable and leads to an error message.
TEST_F(AccountSettingsViewTest, WithoutAClientSignInIsOffAndTheNoteShowsInEveryState)
{
    make({.withClient = false});
    waitForStartupRestore();
    auto page = makePage();
    for (const bool signedIn : {false, true}) {
        AccountStoreTestAccess(*store).setIsSignedIn(signedIn);
        EXPECT_TRUE(page->sharedServiceNoteLabel()->isVisibleTo(page.get())) << signedIn;
        EXPECT_EQ(page->sharedServiceNoteLabel()->text(),
                  u"The shared service is being set up. Sign-in will become available once the backend is connected."_s);
    }
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    EXPECT_FALSE(page->signInButton()->isEnabled());

    // "Reconnect" has no such condition: the store answers with its message.
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    AccountStoreTestAccess(*store).setRequiresReauthentication(true);
    EXPECT_TRUE(page->reconnectButton()->isEnabled());
    page->reconnectButton()->click();
    EXPECT_EQ(message(*page), u"error: "_s + ManagedServiceError(ManagedServiceErrorCase::notConfigured).message());

    make();
    waitForStartupRestore();
    auto configured = makePage();
    EXPECT_FALSE(configured->sharedServiceNoteLabel()->isVisibleTo(configured.get()));
    EXPECT_TRUE(configured->signInButton()->isEnabled());
}

TEST_F(AccountSettingsViewTest, CheckConnectionFollowsTheConnectionAndMessagesPreferTheError)
{
    make();
    waitForStartupRestore();
    auto page = makePage();
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    // Only a running check turns the button off. After a failure it stays on, so the user can try
    // again.
    const std::vector<std::pair<Connection, bool>> cases{{Connection::checking(), false},
                                                         {Connection::failed(u"Offline"_s), true},
                                                         {Connection::signedIn(), true},
                                                         {Connection::verified(), true}};
    for (const auto& [connection, enabled] : cases) {
        AccountStoreTestAccess(*store).setConnection(connection);
        EXPECT_EQ(page->checkButton()->isEnabled(), enabled) << int(connection.kind());
    }
    EXPECT_FALSE(page->checkButton()->toolTip().isEmpty());

    EXPECT_EQ(message(*page), std::nullopt);
    AccountStoreTestAccess(*store).setNotice(u"Signed in."_s);
    EXPECT_EQ(message(*page), u"notice: Signed in."_s);
    // The error covers the notice without discarding it: once the error is cleared below, the same
    // notice shows again.
    AccountStoreTestAccess(*store).setError(u"<i>Something failed</i>"_s);
    EXPECT_EQ(message(*page), u"error: <i>Something failed</i>"_s);
    EXPECT_EQ(page->errorLine()->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page->errorLine()->symbol(), u"exclamationmark.circle"_s);
    EXPECT_EQ(page->errorLine()->color(), VelmTheme::coral());
    AccountStoreTestAccess(*store).setError(std::nullopt);
    EXPECT_EQ(message(*page), u"notice: Signed in."_s);
    EXPECT_EQ(page->noticeLine()->textFormat(), Qt::PlainText);
}

// The store is told by hand that it can restore, with no sign-in before, so the unlock button
// shows but the unlock fails. The page turns to restoring within the click and returns to the
// sign-in content, now with the unlock error, when the attempt ends.
TEST_F(AccountSettingsViewTest, AnUnlockThatFailsSaysSo)
{
    make();
    waitForStartupRestore();
    auto page = makePage();
    AccountStoreTestAccess(*store).setCanRestoreSession(true);
    page->unlockButton()->click();
    EXPECT_EQ(page->content(), Content::restoring);
    EXPECT_EQ(page->section()->titleLabel()->text(), u"Restoring your login"_s);
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRestoringSession(); }));
    EXPECT_EQ(message(*page), u"error: The saved login couldn’t be unlocked. Try again, or sign in."_s);
    EXPECT_EQ(page->content(), Content::signIn);
}

// Ending a sign-in on purpose is not a failure, so neither way of doing it may leave an error or
// notice: closing the browser, which the fake reports as canceledLogin, and pressing Cancel on the
// page.
TEST_F(AccountSettingsViewTest, ClosingTheBrowserOrCancellingLeavesNoMessage)
{
    make({.webAuthentication = host});
    waitForStartupRestore();
    auto page = makePage();
    page->signInButton()->click();
    EXPECT_EQ(page->content(), Content::browser);
    // The click changes the content at once, but the browser session may open later, so it is
    // awaited before it is ended.
    ASSERT_TRUE(test::waitUntil([this] { return !host->sessions.empty(); }));
    host->sessions.back()->fail(platform::WebAuthenticationSessionError::canceledLogin);
    ASSERT_TRUE(test::waitUntil([this] { return store->connection() != Connection::signingIn(); }));
    EXPECT_EQ(page->content(), Content::signIn);
    EXPECT_EQ(message(*page), std::nullopt);

    // Reconnecting while signed in: the sign-in can be ended from here.
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    AccountStoreTestAccess(*store).setConnection(Connection::signedIn());
    AccountStoreTestAccess(*store).setRequiresReauthentication(true);
    page->reconnectButton()->click();
    EXPECT_EQ(store->connection(), Connection::signingIn());
    EXPECT_EQ(page->content(), Content::signedIn);
    EXPECT_TRUE(page->cancelButton()->isVisibleTo(page.get()));
    // A second press while it waits does nothing.
    page->reconnectButton()->click();
    EXPECT_EQ(store->connection(), Connection::signingIn());
    page->cancelButton()->click();
    // Cancelling a reconnect goes back to signed in, not to signed out: the login that was there
    // before is kept.
    EXPECT_EQ(store->connection(), Connection::signedIn());
    EXPECT_FALSE(page->cancelButton()->isVisibleTo(page.get()));
    EXPECT_EQ(message(*page), std::nullopt);
}

// The limit is counted from the last successful refresh, here the one at start-up. 29 seconds
// later, showing the page sends nothing; 2 more make 31, and showing it again sends one request.
TEST_F(AccountSettingsViewTest, ComingOnScreenRefreshesAtMostEveryThirtySeconds)
{
    signIn(signedInSession());
    service.on(test::accountPath, {test::accountReply(u"ada@example.com"_s)});
    auto page = makePage();
    // The start-up refresh succeeded just now.
    EXPECT_EQ(accountRequests(), 0);
    page->hide();
    clock.advance(std::chrono::seconds(29));
    page->show();
    EXPECT_EQ(accountRequests(), 0);
    page->hide();
    clock.advance(std::chrono::seconds(2));
    page->show();
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
    EXPECT_EQ(accountRequests(), 1);
    // A page built on the settings page table does the same.
    clock.advance(std::chrono::seconds(31));
    test::TestSettingsCoordinator coordinator;
    std::unique_ptr<QWidget> built(SettingsPageTable::standard().build(
        u"Account"_s, SettingsPageContext{coordinator, *store, typography}));
    ASSERT_NE(qobject_cast<AccountSettingsView*>(built.get()), nullptr);
    // The first page is still on screen as well, yet only one more request goes out: time passing
    // alone does not make a visible page refresh.
    built->show();
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
    EXPECT_EQ(accountRequests(), 2);
}

// Each step first moves the clock 31 seconds on, past the limit, so when no request goes out, the
// limit is not the reason.
TEST_F(AccountSettingsViewTest, TheWatcherRefreshesOnASignInOnly)
{
    signIn(signedInSession());
    service.on(test::accountPath, {test::accountReply(u"ada@example.com"_s)});
    clock.advance(std::chrono::seconds(31));
    auto page = makePage();
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
    EXPECT_EQ(accountRequests(), 1) << "the appearance asks once";

    clock.advance(std::chrono::seconds(31));
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    test::processEvents();
    EXPECT_EQ(accountRequests(), 1) << "a sign-out asks nothing";
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    ASSERT_TRUE(test::waitUntil([this] { return !store->isRefreshingUsage(); }));
    EXPECT_EQ(accountRequests(), 2);

    // Nothing while the page is off screen.
    page->hide();
    clock.advance(std::chrono::seconds(31));
    // The same sign-out and sign-in led to a request above, so only the hidden page explains the
    // count staying at 2.
    AccountStoreTestAccess(*store).setIsSignedIn(false);
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    test::processEvents();
    EXPECT_EQ(accountRequests(), 2);
}

} // namespace
