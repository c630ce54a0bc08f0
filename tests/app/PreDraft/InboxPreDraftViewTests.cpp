// The Pre-Drafts page's frame and header: what shows signed out and signed
// in, the enable confirmation and its message, the page's hooks on the
// detail's text, the state badge, the enable switch, the status lines and
// the error card.

#include "PreDraftViewFixture.h"

#include "tests/app/support/ViewShot.h"

#include "Scrivla/PreDraft/PreDraftAccountsCard.h"
#include "Scrivla/PreDraft/PreDraftHeaderCard.h"
#include "Scrivla/PreDraft/PreDraftHistorySection.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/PreDraft/PreDraftHoverRow.h"
#include "Scrivla/PreDraft/PreDraftPaneActions.h"
#include "Scrivla/PreDraft/PreDraftQueueSection.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace scrivla::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Drives the page through a fake store, AI settings and clock. Tests change the fakes, call
// publish() where the page already exists, and then read its widgets or the list of calls the
// store received.
class InboxPreDraftViewTest : public PreDraftViewFixture {
protected:
    // Asks whether the widget would be visible if the page were, so it works on a page that was
    // never shown. A null widget counts as not shown.
    bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(view.get()); }

    // Finds a button by its exact text and gives null if there is none. Callers use the result
    // unchecked, so a changed label has to be changed in the tests too.
    static QPushButton* button(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == text)
                return qobject_cast<QPushButton*>(candidate);
        return nullptr;
    }
};

TEST_F(InboxPreDraftViewTest, SignedOutShowsOnlyTheHeadingAndTheWayToTheAccount)
{
    ai.signedIn = false;
    // The store has a state and a reply, so whatever stays hidden is hidden because of the
    // sign-out and not for want of data.
    store.state = stateWith({u"ann"_s});
    store.replies = {reply(u"Ann"_s, std::nullopt)};
    InboxPreDraftView& page = make();

    EXPECT_TRUE(shown(page.signedOutCard()));
    EXPECT_FALSE(shown(page.headerCard()));
    EXPECT_FALSE(shown(page.queueCard()));
    EXPECT_FALSE(shown(page.howItWorks()));
    page.signedOutButton()->click();
    EXPECT_EQ(accountOpened, 1);
    saveViewShot(page, u"predrafts-signed-out.png"_s);

    // The page's own hooks are called directly here; signed out, none of them may build a dialog,
    // popover or sheet.
    page.setConsent(true);
    page.setConfirmClear(true);
    page.setAccountOptions(InboxAccount{u"ann"_s, u"Ann"_s});
    page.openDetail(store.replies.front());
    EXPECT_EQ(page.consentDialog(), nullptr);
    EXPECT_EQ(page.clearDialog(), nullptr);
    EXPECT_EQ(page.optionsPopover(), nullptr);
    EXPECT_EQ(page.detailSheet(), nullptr);
}

TEST_F(InboxPreDraftViewTest, SignedInWithoutStateOffersTheUnlockAndNoSettings)
{
    InboxPreDraftView& page = make();
    // Showing the page starts the work done on appearance, such as loading the accounts. Tests
    // that only call make() find the store's call list still empty.
    page.show();

    EXPECT_FALSE(shown(page.signedOutCard()));
    EXPECT_TRUE(shown(page.headerCard()));
    EXPECT_TRUE(shown(page.queueCard()));
    EXPECT_TRUE(shown(page.howItWorks()));
    EXPECT_FALSE(shown(page.accountsCardFrame()));
    EXPECT_FALSE(shown(page.automationCard()));
    // With no state to read from, the field falls back to 5, and the consent message below uses
    // the same number.
    EXPECT_EQ(page.state().limitText, u"5"_s);
    EXPECT_TRUE(store.calls.contains(u"loadAccountsIfNeeded"_s));
    EXPECT_TRUE(page.consentMessage().contains(u" Up to 5 successful generations per UTC day."_s));
    ASSERT_TRUE(shown(page.headerCard()->unlockButton()));
    page.headerCard()->unlockButton()->click();
    EXPECT_EQ(store.calls.last(), u"connectMail"_s);

    // Without a secret store nothing can be unlocked: no button.
    store.noSecretStore = true;
    // The button is decided anew on publish, so it goes and returns with the secret store while
    // the page stays the same.
    store.publish();
    EXPECT_FALSE(shown(page.headerCard()->unlockButton()));
    store.noSecretStore = false;
    store.publish();
    EXPECT_TRUE(shown(page.headerCard()->unlockButton()));

    // A state arrives: the unlock goes, the settings come.
    store.state = stateWith({u"ann"_s});
    // Differs from the fallback of 5, so the 12 expected below can only come from the state that
    // arrived.
    store.state->dailyLimit = 12;
    store.publish();
    EXPECT_FALSE(shown(page.headerCard()->unlockButton()));
    EXPECT_TRUE(shown(page.accountsCardFrame()));
    EXPECT_TRUE(shown(page.automationCard()));
    EXPECT_EQ(page.state().limitText, u"12"_s);
}

TEST_F(InboxPreDraftViewTest, SigningInRunsTheAppearanceWorkAgain)
{
    ai.signedIn = false;
    InboxPreDraftView& page = make();
    page.show();
    // Drops the calls made by show(), so the comparison at the end sees what signing in caused.
    store.calls.clear();
    // A marker no state would give: finding "5" afterwards proves that the field was filled again.
    page.setLimitText(u"typed"_s);

    ai.set(true, AIMode::cloud);
    EXPECT_EQ(page.state().limitText, u"5"_s);
    EXPECT_EQ(store.calls, QStringList{u"loadAccountsIfNeeded"_s});
}

TEST_F(InboxPreDraftViewTest, ConsentMessageFollowsNamesLimitAndMode)
{
    // Starts with a space because the inbox names are put before it. The mode picks between this
    // ending and the local one, and both carry the daily limit.
    const QString cloudTail = u" may be sent to OpenAI with your writing hints and relevant authorized reference "
                              u"excerpts. Up to 12 successful generations per UTC day. Scrivla never sends or inserts "
                              u"these replies automatically."_s;
    const QString localTail =
        u" will be prepared locally, up to 12 successful generations per UTC day. You choose whether to insert and send."_s;
    struct Case {
        AIMode mode;
        bool namesKnown;
        QString expected;
    };
    // With no known names the message keeps its frame and leaves the place empty, giving "emails
    // in" and "may be sent" with two spaces between them.
    const Case cases[] = {
        {AIMode::cloud, true, u"New unread emails in A, B"_s + cloudTail},
        {AIMode::privateAI, true, u"New unread emails in A, B"_s + localTail},
        {AIMode::cloud, false, u"New unread emails in "_s + cloudTail},
    };
    for (const Case& c : cases) {
        ai.mode = c.mode;
        store.state = stateWith({u"a"_s, u"b"_s});
        store.state->dailyLimit = 12;
        store.accountList = c.namesKnown ? QList<InboxAccount>{{u"a"_s, u"A"_s}, {u"b"_s, u"B"_s}}
                                         : QList<InboxAccount>{};
        // Built after the fakes are set, so the page reads the case's mode, names and limit from
        // the start.
        InboxPreDraftView& page = make();
        EXPECT_EQ(page.consentMessage(), c.expected);
        page.setConsent(true);
        ASSERT_NE(page.consentDialog(), nullptr);
        // The dialog must show the same text as the page's function, so that what the user agrees
        // to is what was computed.
        EXPECT_EQ(page.consentDialog()->informativeText(), c.expected);
        EXPECT_EQ(page.consentDialog()->text(), u"Enable automatic Pre-Drafts?"_s);
    }
}

TEST_F(InboxPreDraftViewTest, ConsentDialogEnablesOnlyOnConfirmation)
{
    store.state = stateWith({u"ann"_s});
    InboxPreDraftView& page = make();

    page.setConsent(true);
    QMessageBox* box = page.consentDialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->defaultButton(), button(box, u"Enable Pre-Drafts"_s));
    button(box, u"Cancel"_s)->click();
    EXPECT_FALSE(page.state().consent);
    // Closing gives up the dialog, so the box pointer from above must not be used again; the
    // second round asks for a new one.
    EXPECT_EQ(page.consentDialog(), nullptr);
    EXPECT_TRUE(store.calls.isEmpty());

    page.setConsent(true);
    button(page.consentDialog(), u"Enable Pre-Drafts"_s)->click();
    EXPECT_FALSE(page.state().consent);
    // Compares the whole list, so it also proves that confirming calls the store once and that
    // cancelling before it left no trace.
    EXPECT_EQ(store.calls, QStringList{u"enable"_s});
}

TEST_F(InboxPreDraftViewTest, ClearDialogClearsOnlyOnConfirmation)
{
    store.state = stateWith({u"ann"_s});
    InboxPreDraftView& page = make();

    page.setConfirmClear(true);
    ASSERT_NE(page.clearDialog(), nullptr);
    EXPECT_EQ(page.clearDialog()->text(), u"Clear prepared replies, including saved edits?"_s);
    // Dark, as every destructive confirmation.
    EXPECT_EQ(page.clearDialog()->palette().color(QPalette::Window), VelmTheme::darkPalette().color(QPalette::Window));
    button(page.clearDialog(), u"Cancel"_s)->click();
    EXPECT_TRUE(store.calls.isEmpty());
    EXPECT_FALSE(page.state().confirmClear);

    page.setConfirmClear(true);
    QPushButton* clear = button(page.clearDialog(), u"Clear replies"_s);
    // The role marks the button as destructive for the platform's dialog layout, apart from its
    // text.
    EXPECT_EQ(page.clearDialog()->buttonRole(clear), QMessageBox::DestructiveRole);
    clear->click();
    // The list holds a single entry, so opening the dialog twice and cancelling once cleared
    // nothing.
    EXPECT_EQ(store.calls, QStringList{u"clearReplies"_s});
}

TEST_F(InboxPreDraftViewTest, DetailTextFollowsChoiceEditsAndTheList)
{
    store.state = stateWith({u"ann"_s});
    // This local hides the fixture's shown() helper for the rest of the test.
    InboxPreDraft shown = reply(u"Ann"_s, std::nullopt);
    // Only choice 1 has a saved edit. Choice 0 therefore shows its prepared text, and switching to
    // 1 shows the edit in its place.
    shown.userEdits = std::map<QString, QString>{{u"1"_s, u"Kept edit"_s}};
    store.replies = {shown};
    InboxPreDraftView& page = make();

    page.openDetail(shown);
    ASSERT_NE(page.detailSheet(), nullptr);
    EXPECT_EQ(page.state().editedText, u"Natural text"_s);
    page.setChoice(1);
    EXPECT_EQ(page.state().editedText, u"Kept edit"_s);
    // Filling the editor by opening or switching changes its text too; treating that as typing
    // would save prepared text as the user's own edit.
    EXPECT_TRUE(store.savedEdits.isEmpty()) << "a load is no edit";

    page.editText(u"Typed"_s);
    ASSERT_EQ(store.savedEdits.size(), 1);
    EXPECT_EQ(store.savedEdits.front(), std::pair(shown.id, u"Typed"_s));
    // The number is the choice being edited, so the typed text goes to choice 1 and leaves choice
    // 0 alone.
    EXPECT_EQ(store.calls.last(), u"saveEdit 1"_s);

    // The reply leaves the list: the sheet closes and the editing ends.
    store.replies.clear();
    // The page compares its selection with the new list on publish; a sheet left open would edit a
    // reply that no longer exists.
    store.publish();
    EXPECT_FALSE(page.state().selected);
    EXPECT_TRUE(page.state().editedText.isEmpty());
    EXPECT_EQ(page.detailSheet(), nullptr);
    EXPECT_EQ(store.calls.last(), u"endEditing"_s);
}

TEST_F(InboxPreDraftViewTest, EditingEndsWhenThePageGoesAway)
{
    store.state = stateWith({u"ann"_s});
    const InboxPreDraft shown = reply(u"Ann"_s, std::nullopt);
    store.replies = {shown};

    // With the detail open.
    make().queueSection()->row(0)->click();
    ASSERT_NE(view->detailSheet(), nullptr);
    ASSERT_EQ(store.editing, shown.id);
    // Destroys the page with the sheet still open. The store outlives it and would otherwise go on
    // treating the reply as being edited.
    view.reset();
    EXPECT_FALSE(store.editing);
    EXPECT_EQ(store.calls.last(), u"endEditing"_s);

    // Between the press and the store's answer.
    store.editingAnswer.reset();
    std::function<void(bool)> answer;
    store.onBeginEditing = [&](std::function<void(bool)> completion) { answer = std::move(completion); };
    make().queueSection()->row(0)->click();
    ASSERT_TRUE(answer);
    // The page goes while its request is still open, so the completion kept in answer now outlives
    // the page that made it.
    view.reset();
    // Sets what a store that agreed would have set. The late yes must then end the editing again
    // without touching the destroyed page, as nobody else is left to do it.
    store.editing = shown.id;
    answer(true);
    EXPECT_FALSE(store.editing);
    EXPECT_EQ(store.calls.last(), u"endEditing"_s);
}

TEST_F(InboxPreDraftViewTest, BadgeShowsTheStateWordAndColour)
{
    struct Case {
        PreDraftActivity activity;
        QString status;
        QString word;
        QColor color;
        bool statusShown;
    };
    // The word follows the activity, not the status text: watching with the status "Paused" still
    // reads "Active". The status line is hidden in the one case where it would repeat the badge,
    // "Processing".
    const Case cases[] = {
        {PreDraftActivity::attention, u"Waiting to retry"_s, u"Error"_s, VelmTheme::coral(), true},
        {PreDraftActivity::working, u"Processing"_s, u"Processing"_s, VelmTheme::teal(), false},
        {PreDraftActivity::idle, u"Paused · settings saved"_s, u"Paused"_s, VelmTheme::lavender(), true},
        {PreDraftActivity::watching, u"Paused"_s, u"Active"_s, VelmTheme::teal(), true},
    };
    store.state = stateWith({u"ann"_s}, true);
    InboxPreDraftView& page = make();
    for (const Case& c : cases) {
        store.currentActivity = c.activity;
        store.statusText = c.status;
        store.publish();
        PreDraftHeaderCard* header = page.headerCard();
        EXPECT_EQ(header->badge()->text(), c.word);
        EXPECT_EQ(header->badge()->color(), c.color);
        // The free function must agree with the badge, so that other users of the colour match it.
        EXPECT_EQ(statusColor(c.activity), c.color);
        EXPECT_EQ(shown(header->statusLabel()), c.statusShown) << c.word.toStdString();
        // Plain text keeps a status with markup characters from being rendered as rich text.
        EXPECT_EQ(header->statusLabel()->textFormat(), Qt::PlainText);
    }
}

TEST_F(InboxPreDraftViewTest, SwitchIsUsableOnlyWhenItCanDoSomething)
{
    struct Case {
        const char* name;
        std::optional<InboxPreDraftState> state;
        bool busy;
        bool enabledSwitch;
    };
    // Turning on needs a state, a chosen inbox and an idle store. Turning off needs less: with the
    // state enabled, the switch stays usable even while the store is busy.
    const Case cases[] = {
        {"no state", std::nullopt, false, false},
        {"no inbox", stateWith({}), false, false},
        {"busy and off", stateWith({u"ann"_s}), true, false},
        {"idle and off", stateWith({u"ann"_s}), false, true},
        {"busy and on", stateWith({u"ann"_s}, true), true, true},
    };
    for (const Case& c : cases) {
        store.state = c.state;
        store.isBusy = c.busy;
        InboxPreDraftView& page = make();
        VelmSwitch* toggle = page.headerCard()->enableSwitch();
        EXPECT_EQ(toggle->isEnabled(), c.enabledSwitch) << c.name;
        // Tests for a state first, so the case without one expects an unchecked switch and never
        // reads an empty optional.
        EXPECT_EQ(toggle->isChecked(), c.state && c.state->enabled) << c.name;
        EXPECT_EQ(shown(page.headerCard()->spinner()), c.busy) << c.name;
        EXPECT_EQ(shown(page.headerCard()->descriptionLabel()), c.state.has_value()) << c.name;
    }
}

TEST_F(InboxPreDraftViewTest, SwitchOnAsksForConsentAndOffDisablesAtOnce)
{
    store.state = stateWith({u"ann"_s});
    InboxPreDraftView& page = make();
    VelmSwitch* toggle = page.headerCard()->enableSwitch();

    // A click flips a checkable button by itself, so the page has to put it back until the store
    // reports that it is enabled.
    toggle->click();
    EXPECT_TRUE(page.state().consent);
    EXPECT_NE(page.consentDialog(), nullptr);
    EXPECT_FALSE(toggle->isChecked()) << "stays off until the store is enabled";
    EXPECT_TRUE(store.calls.isEmpty());
    // Closes the question without an answer, so the dialog check after switching off is not met by
    // this one.
    page.setConsent(false);

    store.state->enabled = true;
    store.publish();
    ASSERT_TRUE(toggle->isChecked());
    EXPECT_TRUE(page.headerCard()->card()->emphasized());
    toggle->click();
    // The whole list is compared: asking for consent and dropping it called nothing, and switching
    // off went straight to the store.
    EXPECT_EQ(store.calls, QStringList{u"disable"_s});
    EXPECT_EQ(page.consentDialog(), nullptr);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(page.headerCard()->card()->emphasized());
}

TEST_F(InboxPreDraftViewTest, StatusLinesTellAccountsUsageAndChecks)
{
    store.state = stateWith({u"a"_s, u"b"_s, u"c"_s});
    InboxPreDraftView& page = make();
    PreDraftStatusLines* lines = page.statusLines();
    EXPECT_EQ(lines->accountsLabel()->text(), u"3 accounts selected"_s);
    // One account is the singular case; the wording changes on publish, in the same label.
    store.state = stateWith({u"a"_s});
    store.publish();
    EXPECT_EQ(lines->accountsLabel()->text(), u"1 account selected"_s);
    store.state = stateWith({u"a"_s, u"b"_s, u"c"_s});
    store.publish();
    // Usage that is not known is said to be unavailable instead of being shown as zero.
    EXPECT_EQ(lines->usageLabel()->text(), u"Daily usage unavailable"_s);
    store.successful = 4;
    store.attempts = 6;
    store.publish();
    EXPECT_EQ(lines->usageLabel()->text(), u"4 prepared today"_s);
    // Attempts may exceed the prepared replies, here 6 against 4, so the line shows the successes
    // and the tooltip adds the attempts.
    EXPECT_EQ(lines->usageLabel()->toolTip(), u"Successful generations today (UTC). 6 attempts"_s);

    struct Case {
        QString connection;
        std::optional<QDateTime> lastCheck;
        bool enabled;
        QDateTime now;
        QString line;
        QColor dot;
    };
    // Without a last check the connection text decides line and dot. With one, the time takes over
    // and the dot is teal even if Mail is closed. The next check is 10:00 plus 5 minutes: at 10:02
    // it is still ahead and is named, at 10:06 it has passed and is left out, and a disabled state
    // names none.
    const Case cases[] = {
        {u"Not checked"_s, std::nullopt, true, at(10, 2), u"Inboxes not checked yet"_s, VelmTheme::lavender()},
        {u"Mail is closed"_s, std::nullopt, true, at(10, 2), u"Mail is closed"_s, VelmTheme::lavender()},
        {u"Connected"_s, std::nullopt, true, at(10, 2), u"Connected"_s, VelmTheme::teal()},
        {u"Mail is closed"_s, at(10, 0), true, at(10, 2), u"Last checked 10:00 AM · next around 10:05 AM"_s,
         VelmTheme::teal()},
        {u"Connected"_s, at(10, 0), true, at(10, 6), u"Last checked 10:00 AM"_s, VelmTheme::teal()},
        {u"Connected"_s, at(10, 0), false, at(10, 2), u"Last checked 10:00 AM"_s, VelmTheme::teal()},
    };
    for (const Case& c : cases) {
        store.connectionText = c.connection;
        store.state->lastSuccessfulCheck = c.lastCheck;
        store.state->enabled = c.enabled;
        PreDraftAutomationSettings settings;
        settings.intervalMinutes = 5;
        store.state->setAutomation(settings);
        // Set before publish(), because the lines are worked out then and compare the next check
        // with this time.
        clock.setNow(c.now);
        store.publish();
        // Time formatting may put a narrow no-break space before AM or PM; it is turned into a
        // plain space so the expected texts can be typed normally.
        EXPECT_EQ(lines->connectionLabel()->text().replace(QChar(0x202F), u' '), c.line);
        EXPECT_EQ(lines->dotColor(), c.dot) << c.line.toStdString();
    }
}

TEST_F(InboxPreDraftViewTest, ErrorCardOffersTheMailAccessThatFits)
{
    struct Case {
        QString connection;
        bool mailAccess;
        bool openMail;
    };
    // Missing permission leads to the access settings, while a closed or unavailable Mail leads to
    // opening it. With the connection in order neither would help, so retry stands alone.
    const Case cases[] = {
        {u"Permission needed"_s, true, false},
        {u"Mail unavailable"_s, false, true},
        {u"Mail is closed"_s, false, true},
        {u"Connected"_s, false, false},
    };
    store.state = stateWith({u"ann"_s});
    InboxPreDraftView& page = make();
    EXPECT_FALSE(shown(page.errorCard()));
    for (const Case& c : cases) {
        // Error text may come from elsewhere, so its tags must appear as typed characters and not
        // as bold text.
        store.errorText = u"<b>Mail</b> failed"_s;
        store.connectionText = c.connection;
        store.publish();
        PreDraftErrorCard* card = page.errorCard();
        ASSERT_TRUE(shown(card));
        EXPECT_EQ(card->messageLabel()->text(), u"<b>Mail</b> failed"_s);
        EXPECT_EQ(card->messageLabel()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(shown(card->retryButton()));
        EXPECT_EQ(shown(card->mailAccessButton()), c.mailAccess) << c.connection.toStdString();
        EXPECT_EQ(shown(card->openMailButton()), c.openMail) << c.connection.toStdString();
    }

    store.connectionText = u"Mail is closed"_s;
    store.publish();
    saveViewShot(page, u"predrafts-error.png"_s);
    PreDraftErrorCard* card = page.errorCard();
    // The access button is hidden while Mail is closed, so the connection has to change before it
    // can be clicked, and back again for the other button.
    store.connectionText = u"Permission needed"_s;
    store.publish();
    card->mailAccessButton()->click();
    EXPECT_EQ(permissionsOpened, 1);
    store.connectionText = u"Mail is closed"_s;
    store.publish();
    card->openMailButton()->click();
    EXPECT_EQ(mailOpened, 1);
    card->retryButton()->click();
    // One entry: opening the settings or Mail goes through the page's own callbacks, and only the
    // retry reaches the store.
    EXPECT_EQ(store.calls, QStringList{u"checkNow"_s});
    store.isBusy = true;
    store.publish();
    // A retry during running work could not start anything, so the button is off until the store
    // is idle.
    EXPECT_FALSE(card->retryButton()->isEnabled());
}

} // namespace
} // namespace scrivla::test
