/*
 * Builds the account page's widgets once and afterwards only changes their texts, visibility and
 * enabled state. The constructor wires the buttons to the store and the store's change signal to
 * storeChanged, which calls render to read everything again. stateTitle and stateContent turn the
 * store's flags into a title and one of four contents, testing them in different orders on purpose
 * of reconnecting. showEvent, hideEvent and storeChanged share m_shown and m_signedInSeen, which
 * decide when a refresh is requested.
 */
#include "AccountSettingsView.h"

#include "AccountStore.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/UIComponents.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

QFont bodyFont()
{
    return AppTypography::systemFont(12);
}

QFont smallFont()
{
    return AppTypography::systemFont(10);
}

// A small progress indicator and a text.
QWidget* progressRow(const QString& text, QWidget* trailing = nullptr)
{
    // Created without a parent; the layout it is added to gives it one and with it an owner.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ProgressSpinner);
    layout->addWidget(makePlainLabel(text, bodyFont(), VelmTheme::secondaryText()));
    layout->addStretch();
    // Added after the stretch, so the widget sits at the right end of the row.
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

} // namespace

AccountSettingsView::AccountSettingsView(AccountStore& store, AppTypography& typography, QWidget* parent)
    : QWidget(parent), m_store(store)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new VelmPageHeading(u"Account"_s, tagline, typography));

    auto* content = new QWidget;
    // The order of insertion matters here: signed-in block 0, restoring row 1, browser row 2,
    // sign-in row 3, note 4. render puts the browser row back at index 2.
    auto* contentLayout = m_contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);

    // The signed-in block: the account line, the actions, the keychain line.
    m_signedInBlock = new QWidget;
    auto* block = m_signedInLayout = new QVBoxLayout(m_signedInBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(10);
    m_accountLine = new SymbolLabel(u"person.crop.circle"_s, {}, AppTypography::systemFont(13, QFont::DemiBold),
                                    VelmTheme::primaryText(), false);
    block->addWidget(m_accountLine);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_reconnect = new VelmButton(u"Reconnect"_s, VelmButton::Style::primary);
    m_check = new VelmButton(u"Check connection"_s);
    m_check->setToolTip(u"Verifies that your saved login can renew securely, then refreshes your account."_s);
    m_signOut = new VelmButton(u"Sign out"_s);
    m_signOut->setLabelColor(VelmTheme::secondaryText());
    actions->addWidget(m_reconnect);
    actions->addWidget(m_check);
    actions->addStretch();
    actions->addWidget(m_signOut);
    block->addLayout(actions);
    m_statusLine = new SymbolLabel(u"lock.shield"_s, {}, smallFont(), VelmTheme::secondaryText(), true);
    block->addWidget(m_statusLine);
    contentLayout->addWidget(m_signedInBlock);

    m_restoringRow = progressRow(u"Restoring your saved login securely…"_s);
    contentLayout->addWidget(m_restoringRow);
    // Has to exist before the browser row, which takes it as its trailing widget.
    m_cancel = new VelmButton(u"Cancel"_s);
    m_browserRow = progressRow(u"Finish signing in in your browser."_s, m_cancel);
    contentLayout->addWidget(m_browserRow);

    m_signInRow = new QWidget;
    auto* signIn = new QHBoxLayout(m_signInRow);
    signIn->setContentsMargins(0, 0, 0, 0);
    signIn->setSpacing(8);
    m_unlock = new VelmButton(u"Unlock saved login…"_s);
    m_signIn = new VelmButton(u"Sign in / Create account"_s, VelmButton::Style::primary);
    signIn->addWidget(m_unlock);
    signIn->addWidget(m_signIn);
    signIn->addStretch();
    contentLayout->addWidget(m_signInRow);

    m_note = makeWrappingLabel(sharedServiceNote, smallFont(), VelmTheme::secondaryText());
    contentLayout->addWidget(m_note);

    m_section = new SettingsSection(stateTitle(store), std::nullopt, content);
    column->addWidget(m_section);

    m_errorLine = new SymbolLabel(u"exclamationmark.circle"_s, {}, bodyFont(), VelmTheme::coral(), true);
    column->addWidget(m_errorLine);
    m_noticeLine = makeWrappingLabel({}, bodyFont(), VelmTheme::secondaryText());
    column->addWidget(m_noticeLine);
    column->addWidget(new SymbolLabel(u"hand.raised"_s, privacyText, smallFont(), VelmTheme::secondaryText(), true));
    column->addStretch();

    connect(m_signIn, &QAbstractButton::clicked, &store, &AccountStore::signIn);
    connect(m_reconnect, &QAbstractButton::clicked, &store, &AccountStore::signIn);
    connect(m_unlock, &QAbstractButton::clicked, &store, &AccountStore::restoreSavedLogin);
    connect(m_cancel, &QAbstractButton::clicked, &store, &AccountStore::cancelSignIn);
    // Passes the opposite of both flags that the page's own refreshes use in storeChanged and
    // showEvent. The store is the context object, so the connection ends with it.
    connect(m_check, &QAbstractButton::clicked, &store, [&store] { store.refreshAccount(true, false); });
    connect(m_signOut, &QAbstractButton::clicked, &store, &AccountStore::signOut);
    connect(&store, &AccountStore::changed, this, &AccountSettingsView::storeChanged);
    // The first fill; up to here the account and status lines are empty and no row has been
    // hidden.
    render();
}

QString AccountSettingsView::stateTitle(const AccountStore& store)
{
    // Tested before isSignedIn because both can hold at once. Such an account gets the reconnect
    // title while stateContent still gives signedIn, which keeps the actions with the Reconnect
    // button on screen.
    if (store.requiresReauthentication())
        return u"Reconnect your saved login"_s;
    if (store.isRestoringSession())
        return u"Restoring your login"_s;
    if (store.isSignedIn())
        return u"You’re signed in"_s;
    return u"Sign in or create an account"_s;
}

AccountSettingsView::Content AccountSettingsView::stateContent(const AccountStore& store)
{
    // Being signed in wins over a browser sign-in under way, so a reconnect keeps the signed-in
    // block; render then shows the browser row inside it.
    if (store.isSignedIn())
        return Content::signedIn;
    if (store.isRestoringSession())
        return Content::restoring;
    if (store.connection().kind() == AccountStore::Connection::Kind::signingIn)
        return Content::browser;
    return Content::signIn;
}

void AccountSettingsView::render()
{
    const AccountStore& store = m_store;
    m_content = stateContent(store);
    m_section->setTitle(stateTitle(store));
    m_section->setSubtitle(store.isSignedIn()
                               ? std::optional(u"Your account is managed through secure hosted sign-in."_s)
                               : std::nullopt);

    const bool signingIn = store.connection().kind() == AccountStore::Connection::Kind::signingIn;
    m_signedInBlock->setVisible(m_content == Content::signedIn);
    m_accountLine->setText(store.email().value_or(u"Scrivla account"_s));
    // Reconnect and Check connection take turns: exactly one of them is meant to be visible in the
    // signed-in block.
    m_reconnect->setVisible(store.requiresReauthentication());
    m_check->setVisible(!store.requiresReauthentication());
    m_check->setEnabled(store.connection().kind() != AccountStore::Connection::Kind::checking);
    m_signOut->setText(store.isSigningOut() ? u"Signing out…"_s : u"Sign out"_s);
    // Disabled while the sign-out runs, so it cannot be requested twice from here.
    m_signOut->setEnabled(!store.isSigningOut());
    m_statusLine->setText(store.sessionStatusText());

    m_restoringRow->setVisible(m_content == Content::restoring);
    // Signed in, a reconnect's browser sign-in can only be ended here: the
    // browser does not tell when its page is closed.
    QBoxLayout* browserHost = m_content == Content::signedIn ? m_signedInLayout : m_contentLayout;
    // The row's parent tells which layout holds it, so it moves only when the host changes and not
    // on each render. Removing it from both layouts is fine, as removeWidget ignores a widget the
    // layout does not hold.
    if (m_browserRow->parentWidget() != browserHost->parentWidget()) {
        m_contentLayout->removeWidget(m_browserRow);
        m_signedInLayout->removeWidget(m_browserRow);
        // Index 2 suits both hosts: before the status line in the signed-in block, before the
        // sign-in row in the content.
        browserHost->insertWidget(2, m_browserRow);
    }
    // Has to follow the move, because a widget is hidden when it gets a new parent. The second
    // condition covers a reconnect, where the content stays signedIn.
    m_browserRow->setVisible(m_content == Content::browser || (m_content == Content::signedIn && signingIn));
    m_signInRow->setVisible(m_content == Content::signIn);
    m_unlock->setVisible(store.canRestoreSession());
    // Without a client no sign-in can start, so the button is disabled and the note below it gives
    // the reason.
    m_signIn->setEnabled(store.client().has_value());
    m_note->setVisible(!store.client().has_value());

    m_errorLine->setVisible(store.error().has_value());
    m_errorLine->setText(store.error().value_or(QString()));
    // An error takes the place of the notice, so the two lines are not visible together.
    m_noticeLine->setVisible(!store.error() && store.notice());
    m_noticeLine->setText(store.notice().value_or(QString()));
}

void AccountSettingsView::storeChanged()
{
    render();
    // While the page is hidden only the rendering is done; showEvent reads the sign-in state
    // afresh. Changes that leave the sign-in state alone stop here too, so a refresh that alters
    // other data does not cause another.
    if (!m_shown || m_store.isSignedIn() == m_signedInSeen)
        return;
    // Recorded before the refresh, so a change signal sent during that call finds equal values and
    // returns. Sign-outs are recorded as well: going from true to false to true asks for one
    // refresh, at the second change.
    m_signedInSeen = m_store.isSignedIn();
    if (m_signedInSeen)
        m_store.refreshAccount(false, true);
}

void AccountSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored, and do not count as opening the page.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    // Set before the refresh, so an account already signed in is not taken for a new sign-in by
    // the change signals that follow.
    m_signedInSeen = m_store.isSignedIn();
    m_store.refreshAccount(false, true);
}

void AccountSettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide leaves m_shown set, so a sign-in completed while the window is minimized
    // still leads to a refresh.
    if (!event->spontaneous())
        m_shown = false;
}

} // namespace scrivla
