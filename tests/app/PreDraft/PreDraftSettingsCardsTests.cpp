// The Pre-Drafts page's settings cards: the Mail accounts card (the rows,
// their search and placeholders, counts and forms, ticking and the options
// button) and the two automation cards (daily limit, today's progress,
// interval and hours; Smart Filtering, excluded senders, language and the
// copy signature).

#include "PreDraftViewFixture.h"

#include "tests/app/support/ExactTextCases.h"
#include "tests/app/support/ViewShot.h"

#include "Scrivla/PreDraft/PreDraftAccountsCard.h"
#include "Scrivla/PreDraft/PreDraftFilteringCard.h"
#include "Scrivla/PreDraft/PreDraftScheduleCard.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/GrowingTextField.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmFieldStyle.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimeEdit>

namespace scrivla::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// The tests put values into the fake store that the fixture provides, build the page with make(),
// work the real widgets, and then read the widgets, the page state and the store's log of calls. A
// field of the store set after make() reaches the page through store.publish(), so most steps come
// in the order set, publish, check.
class PreDraftSettingsCardsTest : public PreDraftViewFixture {
protected:
    // Asks whether the widget would be visible if the view were shown, so most tests need no
    // window on screen. A null pointer counts as not shown.
    bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(view.get()); }

    // Joins id and name into one string per account, so a single comparison checks the ids, the
    // names and their order.
    static QStringList names(const QList<InboxAccount>& accounts)
    {
        QStringList result;
        for (const InboxAccount& account : accounts)
            result.append(account.id + u"="_s + account.name);
        return result;
    }

    template <typename T>
    static void pick(CompactPreferencePicker<T>* picker, int index)
    {
        // Emits the picker's own signal instead of opening a menu, so the handlers connected to it
        // run as for a real choice. The index is the position in the picker's list, counted from
        // 0.
        Q_EMIT picker->picker()->picked(index);
    }
};

// Accounts from Mail keep Mail's order and the chosen ids that Mail lacks follow, sorted by id: z,
// h, a chosen gives w, h, then a before z. The chosen h is already in Mail, so it appears once.
TEST_F(PreDraftSettingsCardsTest, VisibleAccountsListMailsThenTheMissingChosenOnes)
{
    const QList<InboxAccount> mail{{u"w"_s, u"Work Mail"_s}, {u"h"_s, u"home mail"_s}};
    struct Case {
        const char* name;
        QString search;
        QStringList expected;
    };
    // The search ignores case and looks in the shown name only, using the text untrimmed: "k m" is
    // found inside "Work Mail", while "mail " finds nothing because no name has a space after
    // "mail".
    const Case cases[] = {
        {"no search", {}, {u"w=Work Mail"_s, u"h=home mail"_s, u"a=Gone"_s, u"z=Gone"_s}},
        {"capitals find lower case", u"HOME"_s, {u"h=home mail"_s}},
        {"a trailing space is kept", u"mail "_s, {}},
        {"spaces inside match", u"k m"_s, {u"w=Work Mail"_s}},
        {"ids are not searched", u"z"_s, {}},
        {"placeholders are searched", u"gone"_s, {u"a=Gone"_s, u"z=Gone"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(visibleInboxAccounts(mail, {u"z"_s, u"h"_s, u"a"_s}, u"Gone"_s, c.search)), c.expected)
            << c.name;
    // The three texts a chosen account can carry while Mail has no name for it. The last one
    // applies when the second flag is set, here with the first one off.
    EXPECT_EQ(missingAccountName(true, false), u"Account not available in Mail"_s);
    EXPECT_EQ(missingAccountName(false, false), u"Open Mail to show this account"_s);
    EXPECT_EQ(missingAccountName(false, true), u"Loading account name…"_s);
}

// Walks one card through its states in order: no accounts at all, folded with a choice, opened by
// hand, folded again, Mail's list gone, and finally the last tick removed. Each step builds on the
// store contents left by the one before.
TEST_F(PreDraftSettingsCardsTest, AccountsCardCountsFoldsAndShowsEmptyTexts)
{
    store.state = stateWith({});
    InboxPreDraftView& page = make();
    PreDraftAccountsCard* card = page.accountsCard();
    EXPECT_TRUE(shown(card->expandedForm()));
    EXPECT_EQ(card->emptyLabel()->text(), u"No Mail accounts available"_s);
    EXPECT_FALSE(shown(card->doneButton()));
    // The list is empty either way; a search text alone changes the explanation from no accounts
    // to no matches.
    page.setSearch(u"x"_s);
    EXPECT_EQ(card->emptyLabel()->text(), u"No matching accounts"_s);
    // Clears the search again, so that it does not filter the rows counted further down.
    page.setSearch({});

    store.accountList = {{u"a"_s, u"Ann"_s}, {u"b"_s, u"<b>Bob</b>"_s}};
    // Only b is in Mail; x and y have no account there and become placeholder rows. Bob's name
    // holds markup to prove that names are shown literally.
    store.state->accountIDs = {u"b"_s, u"x"_s, u"y"_s};
    store.publish();
    EXPECT_TRUE(shown(card->collapsedForm())) << "folds once an inbox is chosen";
    EXPECT_EQ(card->summaryLabel()->text(), u"<b>Bob</b>"_s);
    // The first number counts the stored ids (b, x, y), the second the accounts in Mail (a, b), so
    // it can exceed the second. The summary above names just the chosen account that Mail knows.
    EXPECT_EQ(card->countLabel()->text(), u"3 of 2 selected"_s);
    card->changeButton()->click();
    EXPECT_TRUE(shown(card->expandedForm()));
    // Two accounts from Mail plus the placeholders for x and y make four rows, with Ann at 0 and
    // Bob at 1.
    ASSERT_EQ(card->rowCount(), 4);
    EXPECT_EQ(card->rowName(1)->text(), u"<b>Bob</b>"_s);
    EXPECT_EQ(card->rowName(1)->textFormat(), Qt::PlainText);
    EXPECT_EQ(card->rowName(2)->text(), u"Account not available in Mail"_s);
    // A placeholder row exists because its id is chosen, so it starts ticked, and the user can
    // untick it to drop an account that Mail no longer has.
    EXPECT_TRUE(card->rowCheckBox(2)->isChecked());
    EXPECT_FALSE(card->rowCheckBox(0)->isChecked());
    card->doneButton()->click();
    EXPECT_TRUE(shown(card->collapsedForm()));

    // Without accounts from Mail there is no name to show and no total to count against, so both
    // labels fall back to the plain number of stored ids.
    store.accountList.clear();
    store.publish();
    EXPECT_EQ(card->summaryLabel()->text(), u"3 selected"_s);
    EXPECT_EQ(card->countLabel()->text(), u"3 selected"_s);

    // Unticking the last inbox after "Change" keeps the card open.
    store.state->accountIDs = {u"b"_s};
    page.setShowAccounts(true);
    // Mail's list is still empty, so row 0 is the placeholder for b. In the logged call, 0 after
    // the id means unticked and 1 means ticked.
    card->rowCheckBox(0)->click();
    EXPECT_EQ(store.calls.last(), u"setAccounts b 0"_s);
    EXPECT_TRUE(shown(card->expandedForm()));
    // As at the start of the test, the Done button is hidden while no inbox is chosen.
    EXPECT_FALSE(shown(card->doneButton()));
}

TEST_F(PreDraftSettingsCardsTest, TheSearchPlaceholderIsLighterThanItsField)
{
    store.state = stateWith({});
    InboxPreDraftView& page = make();
    QLineEdit* field = page.accountsCard()->searchField();
    ASSERT_TRUE(shown(field));
    // The placeholder is painted only while the field is empty; with text in it the scan below
    // would measure the wrong thing.
    ASSERT_TRUE(field->text().isEmpty());
    // The field as painted over its card, placeholder and all.
    const QRect area(field->mapTo(view.get(), QPoint(0, 0)), field->size());
    const QImage painted = view->grab(area).toImage();
    // Samples the background near the right edge at half height, away from the placeholder, which
    // starts at the left.
    const QColor ground = painted.pixelColor(painted.width() - 2, painted.height() / 2);
    // Finds the brightest pixel in the left half, where the placeholder stands. Sizes are taken
    // from the image, not the widget, so the loops also fit a screen with a higher pixel ratio.
    // With a background grey of 40, some pixel must be brighter than 100.
    int lightest = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width() / 2; ++x)
            lightest = std::max(lightest, qGray(painted.pixel(x, y)));
    EXPECT_GT(lightest, qGray(ground.rgb()) + 60) << "the placeholder reads light on the dark field";
}

// The card as a person meets it: three inboxes in Mail, two of them chosen.
TEST_F(PreDraftSettingsCardsTest, TwoOfThreeInboxesChosen)
{
    store.state = stateWith({u"w"_s, u"h"_s});
    store.accountList = {{u"w"_s, u"Work"_s}, {u"h"_s, u"Home"_s}, {u"c"_s, u"Club"_s}};
    InboxPreDraftView& page = make();
    // The card folds once an inbox is chosen, so it has to be opened before its rows can be
    // checked.
    page.setShowAccounts(true);
    PreDraftAccountsCard* card = page.accountsCard();
    EXPECT_TRUE(shown(card->expandedForm()));
    EXPECT_EQ(card->countLabel()->text(), u"2 of 3 selected"_s);
    ASSERT_EQ(card->rowCount(), 3);
    EXPECT_TRUE(card->rowCheckBox(0)->isChecked());
    EXPECT_TRUE(card->rowCheckBox(1)->isChecked());
    EXPECT_FALSE(card->rowCheckBox(2)->isChecked());
    saveViewShot(page, u"predrafts-accounts.png"_s);
}

TEST_F(PreDraftSettingsCardsTest, AccountRowsTickThroughTheStoreAndSpringBack)
{
    // Five chosen accounts fill the limit, and none of them is in Mail. Row 0 is therefore the
    // unchosen account 6 from Mail, and rows 1 to 5 are the placeholders for "1" to "5".
    store.state = stateWith({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s});
    store.accountList = {{u"6"_s, u"Sixth"_s}};
    store.errors = {{u"6"_s, u"Inbox <missing>"_s}};
    InboxPreDraftView& page = make();
    page.setShowAccounts(true);
    PreDraftAccountsCard* card = page.accountsCard();
    ASSERT_EQ(card->model()->item(0).id, u"6"_s);
    EXPECT_EQ(card->rowDetail(0)->text(), u"Inbox <missing>"_s);
    // An account's error takes the place of its defaults text and is set apart by colour; row 1
    // has no error and shows the defaults text.
    EXPECT_EQ(card->rowDetail(0)->palette().color(QPalette::WindowText), VelmTheme::coral());
    EXPECT_EQ(card->rowDetail(1)->text(), u"Global defaults"_s);

    // The click flips the box before the store has answered. When the store refuses the sixth
    // account, the card has to set the box back from the stored choice, or it would show a tick
    // that was never saved.
    card->rowCheckBox(0)->click();
    EXPECT_EQ(store.calls.last(), u"setAccounts 6 1"_s);
    EXPECT_EQ(store.errorText, u"Choose up to five inbox accounts."_s);
    EXPECT_FALSE(card->rowCheckBox(0)->isChecked()) << "the refused tick springs back";

    // Options: the button's tooltip and the popover with the stored entry.
    PreDraftAutomationSettings settings;
    settings.accountOptions[u"1"_s] = PreDraftAccountOptions{.useLearnedStyle = true, .language = std::nullopt,
                                                             .signature = std::nullopt};
    // The settings are a separate value: changes to the local struct count only once
    // setAutomation() has put them into the state, and the page sees them after publish().
    store.state->setAutomation(settings);
    store.errors.clear();
    store.publish();
    // A stored entry for account 1 changes its detail from global to account defaults, even though
    // Mail does not list the account.
    EXPECT_EQ(card->rowDetail(1)->text(), u"Account defaults"_s);
    EXPECT_EQ(card->rowOptionsButton(0)->toolTip(), u"Writing defaults for Sixth"_s);
    card->rowOptionsButton(1)->click();
    // The popover is opened for the id together with the name shown in the row, which for this
    // account is the placeholder text.
    EXPECT_EQ(page.state().accountOptions, (InboxAccount{u"1"_s, u"Account not available in Mail"_s}));
    ASSERT_NE(page.optionsPopover(), nullptr);
    page.optionsPopover()->close();
    // Lets work queued by the closing run before the page state is checked.
    QApplication::processEvents();
    EXPECT_FALSE(page.state().accountOptions) << "closing discards";
    EXPECT_FALSE(store.calls.last().startsWith(u"setAccountOptions"_s));

    // While the store is busy, ticks, options and refresh are all locked, and they must come back
    // once it is idle again.
    store.isBusy = true;
    store.publish();
    EXPECT_FALSE(card->rowCheckBox(0)->isEnabled());
    EXPECT_FALSE(card->rowOptionsButton(0)->isEnabled());
    EXPECT_FALSE(card->refreshButton()->isEnabled());
    store.isBusy = false;
    store.publish();
    // Empties the log so that the comparison below covers this one click and would also catch an
    // extra call.
    store.calls.clear();
    card->refreshButton()->click();
    EXPECT_EQ(store.calls, QStringList{u"connectMail"_s});
}

// The whole text must be an optional sign followed by digits; anything else, a space included,
// gives 0. The twenty nines do not fit into 64 bits and give 0 as well. The parser does not check
// the range: 51 and -3 come through as they are. Since 0 lies outside 1 to 50, unreadable text is
// later refused by the same range check.
TEST_F(PreDraftSettingsCardsTest, CustomLimitParsesSignAndDigitsOnly)
{
    struct Case {
        QString text;
        qint64 value;
    };
    const Case cases[] = {{{}, 0},          {u"abc"_s, 0},       {u"0"_s, 0},   {u"51"_s, 51},
                          {u" 12"_s, 0},    {u"+12"_s, 12},      {u"-3"_s, -3}, {u"+"_s, 0},
                          {u"1 2"_s, 0},    {u"99999999999999999999"_s, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(parseDailyLimit(c.text), c.value) << c.text.toStdString();
}

TEST_F(PreDraftSettingsCardsTest, LimitPickerShowsPresetsCustomAndToday)
{
    store.state = stateWith({u"ann"_s});
    store.state->dailyLimit = 50;
    InboxPreDraftView& page = make();
    page.setShowAutomationSettings(true);
    PreDraftScheduleCard* card = page.scheduleCard();
    EXPECT_EQ(card->limitPicker()->picker()->currentText(), u"50"_s);
    EXPECT_FALSE(shown(card->customRow()));
    EXPECT_FALSE(shown(card->todayRow()));

    // 7 is not among the presets, so the picker shows Custom because of the stored value alone.
    // The page's customLimit flag stays off; it records only that the user picked Custom.
    store.state->dailyLimit = 7;
    store.publish();
    EXPECT_EQ(card->limitPicker()->picker()->currentText(), u"Custom"_s);
    EXPECT_TRUE(shown(card->customRow()));
    EXPECT_EQ(card->limitField()->text(), u"7"_s);
    EXPECT_FALSE(page.state().customLimit);

    store.state->dailyLimit = 20;
    store.publish();
    // Index 4 is the Custom entry. Picking it while the stored limit is the preset 20 sets the
    // flag, which opens the row with 20 as the starting text.
    pick(card->limitPicker(), 4);
    EXPECT_TRUE(page.state().customLimit);
    EXPECT_EQ(card->limitField()->text(), u"20"_s);
    card->limitField()->clear();
    QTest::keyClicks(card->limitField(), u"35"_s);
    QTest::keyClick(card->limitField(), Qt::Key_Return);
    EXPECT_EQ(store.calls.last(), u"setDailyLimit 35"_s);
    EXPECT_EQ(card->limitPicker()->picker()->currentText(), u"Custom"_s);

    // Covers empty, unreadable, too small, too large and space-led texts. The error is reset on
    // each pass, so a message left by the previous text cannot make the check succeed.
    for (const QString& text : {QString(), u"ab"_s, u"0"_s, u"51"_s, u" 12"_s}) {
        page.setLimitText(text);
        store.errorText.reset();
        card->applyButton()->click();
        EXPECT_EQ(store.errorText, u"Choose a daily limit between 1 and 50."_s) << text.toStdString();
    }
    page.setLimitText(u"+12"_s);
    card->applyButton()->click();
    EXPECT_EQ(store.state->dailyLimit, 12);
    // Picking a preset, here 10, saves at once without the apply button and ends custom mode.
    pick(card->limitPicker(), 1);
    EXPECT_FALSE(page.state().customLimit);
    EXPECT_EQ(store.calls.last(), u"setDailyLimit 10"_s);
    EXPECT_FALSE(shown(card->customRow()));

    struct Today {
        qint64 limit;
        qint64 successful;
        qint64 remaining;
        qint64 pending;
        QString line;
        int bar;
    };
    // Remaining is what is left after successful and pending ones: 10 - 4 - 2 = 4. The second case
    // has more successes than the limit: the text still says 12, but the bar stops at its maximum
    // of 10. With nothing pending, the "preparing" part is left out.
    const Today todays[] = {
        {10, 4, 4, 2, u"4 successful · 4 remaining today · 2 preparing"_s, 4},
        {10, 12, 0, 0, u"12 successful · 0 remaining today"_s, 10},
    };
    for (const Today& t : todays) {
        store.state->dailyLimit = t.limit;
        store.successful = t.successful;
        store.remaining = t.remaining;
        // The row for today was hidden while the store had no usage and appears once there is one.
        store.usage = PreDraftUsage{.day = u"2026-12-14"_s, .attempts = 0, .successful = t.successful,
                                    .pending = t.pending, .queued = 0, .maxDaily = 50};
        store.publish();
        EXPECT_TRUE(shown(card->todayRow()));
        EXPECT_EQ(card->todayLabel()->text(), t.line);
        EXPECT_EQ(card->todayBar()->value(), t.bar);
        EXPECT_EQ(card->todayBar()->maximum(), t.limit);
    }
}

TEST_F(PreDraftSettingsCardsTest, IntervalAndHoursAreStoredWithoutInvalidating)
{
    store.state = stateWith({u"ann"_s});
    store.replies = {reply(u"Ann"_s, std::nullopt)};
    InboxPreDraftView& page = make();
    page.setShowAutomationSettings(true);
    PreDraftScheduleCard* card = page.scheduleCard();
    EXPECT_EQ(card->intervalPicker()->picker()->currentText(), u"Every 1 min"_s);
    pick(card->intervalPicker(), 1);
    EXPECT_EQ(store.state->automation().intervalMinutes, 3);
    // The 0 in the logged call marks a change that keeps the prepared replies, so the one reply is
    // still there. Compare the exclusions and language tests, where saving empties the list.
    EXPECT_EQ(store.calls.last(), u"setAutomationOption 0"_s);
    EXPECT_EQ(store.replies.size(), 1);

    EXPECT_FALSE(shown(card->hoursRow()));
    card->hoursSwitch()->click();
    ASSERT_TRUE(store.state->automation().operatingHours);
    EXPECT_TRUE(shown(card->hoursRow()));
    // A time counts once its editing is finished.
    const auto commit = [](QTimeEdit* picker, QTime time) {
        picker->setTime(time);
        QTest::keyClick(picker, Qt::Key_Return);
    };
    commit(card->startPicker(), QTime(22, 0));
    commit(card->endPicker(), QTime(6, 0));
    // Times are stored as minutes since midnight: 22 * 60 = 1320 and 6 * 60 = 360. A start later
    // than the end is accepted and spans midnight.
    EXPECT_EQ(store.state->automation().startMinute, 1320);
    EXPECT_EQ(store.state->automation().endMinute, 360);

    // An end equal to the start is refused. The stored 360 stays, and the editor must go back to
    // it.
    commit(card->endPicker(), QTime(22, 0));
    EXPECT_EQ(store.errorText, u"Check the settings and try again."_s);
    EXPECT_EQ(store.state->automation().endMinute, 360);
    EXPECT_EQ(card->endPicker()->time(), QTime(6, 0)) << "the refused time springs back";

    store.isBusy = true;
    store.publish();
    EXPECT_FALSE(page.automationBlock()->isEnabled());
}

TEST_F(PreDraftSettingsCardsTest, TypingAnHourSavesOnlyTheFinishedTime)
{
    store.state = stateWith({u"ann"_s});
    PreDraftAutomationSettings settings;
    settings.operatingHours = true;
    store.state->setAutomation(settings);
    InboxPreDraftView& page = make();
    page.setShowAutomationSettings(true);
    // This test needs a real, active window, because keyboard focus and the saving on leaving an
    // editor depend on it.
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QTimeEdit* from = page.scheduleCard()->startPicker();
    from->setFocus();
    ASSERT_TRUE(from->hasFocus());
    from->setCurrentSection(QDateTimeEdit::HourSection);
    // Selects the hour so that the typed digits replace it.
    from->setSelectedSection(QDateTimeEdit::HourSection);
    store.calls.clear();

    // A lone 2 may still become 20 to 23, so the hour is unfinished. Saving or refreshing the
    // editor at this point would break the typing of 22.
    QTest::keyClicks(from, u"2"_s);
    // The store changes while the user types: the editor keeps the typing.
    store.publish();
    QTest::keyClicks(from, u"2"_s);
    EXPECT_TRUE(store.calls.isEmpty()) << "nothing saved while typing";
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(store.calls, QStringList{u"setAutomationOption 0"_s});
    EXPECT_EQ(store.state->automation().startMinute, 22 * 60);
    EXPECT_EQ(from->time(), QTime(22, 0));

    // Leaving the finished editor saves nothing more.
    page.scheduleCard()->endPicker()->setFocus();
    // A time editor reports finished editing on Return and again when it loses focus. The second
    // report carries an unchanged time and must not cause another save.
    EXPECT_EQ(store.calls, QStringList{u"setAutomationOption 0"_s});
}

TEST_F(PreDraftSettingsCardsTest, ExclusionsFollowTheStoredList)
{
    store.state = stateWith({u"ann"_s});
    PreDraftAutomationSettings settings;
    settings.excludedSenders = {u"a.com"_s, u"b@c.org"_s};
    store.state->setAutomation(settings);
    store.replies = {reply(u"Ann"_s, std::nullopt)};
    InboxPreDraftView& page = make();
    page.setShowAutomationSettings(true);
    PreDraftFilteringCard* card = page.filteringCard();
    EXPECT_FALSE(card->disclosure()->isChecked());
    // Opening the group fills the drafts from the stored values; the list is shown joined with a
    // comma and a space.
    card->disclosure()->click();
    QLineEdit* field = card->exclusionsField();
    EXPECT_EQ(field->text(), u"a.com, b@c.org"_s);
    saveViewShot(page, u"predrafts-automation.png"_s);
    EXPECT_FALSE(card->exclusionsSave()->isEnabled());
    // The draft equals the stored list, so Return must do as little as the disabled button.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(store.calls.isEmpty());

    // Reordered and re-cased: saved, the stored list is the same, the draft
    // stays as typed.
    field->selectAll();
    QTest::keyClicks(field, u"B@C.org, @A.com"_s);
    EXPECT_TRUE(card->exclusionsSave()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(store.calls.last(), u"setExclusions B@C.org, @A.com"_s);
    EXPECT_TRUE(store.replies.isEmpty());
    EXPECT_EQ(field->text(), u"B@C.org, @A.com"_s);
    EXPECT_TRUE(card->exclusionsSave()->isEnabled());

    // A new list rewrites the draft in the stored form.
    field->selectAll();
    // Here the stored list does change, to a.com and z.org, so the field takes over the sorted,
    // lower-case text and the button goes off again.
    QTest::keyClicks(field, u"Z.org, a.com"_s);
    card->exclusionsSave()->click();
    EXPECT_EQ(field->text(), u"a.com, z.org"_s);
    EXPECT_FALSE(card->exclusionsSave()->isEnabled());

    // A refused piece leaves list and draft.
    field->selectAll();
    // The empty part between the two dots makes the piece invalid. The whole save is refused, and
    // the typed text stays so the user can correct it.
    QTest::keyClicks(field, u"a..com"_s);
    card->exclusionsSave()->click();
    EXPECT_EQ(store.errorText, u"Enter valid sender addresses or domains, separated by commas."_s);
    EXPECT_EQ(store.state->automation().excludedSenders, (QStringList{u"a.com"_s, u"z.org"_s}));
    EXPECT_EQ(field->text(), u"a..com"_s);

    // An empty draft is valid and clears the list.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    card->exclusionsSave()->click();
    EXPECT_TRUE(store.state->automation().excludedSenders.isEmpty());

    // Opening the group again starts from the stored values.
    field->setText(u"typed"_s);
    Q_EMIT field->textEdited(u"typed"_s);
    // The first click closes the group and the second opens it. The list was emptied above, so the
    // unsaved text gives way to an empty field.
    card->disclosure()->click();
    card->disclosure()->click();
    EXPECT_EQ(field->text(), QString());
}

// Both editable fields are the kit's: on the glass control background, their
// text inset, at least 32 tall, in the 12-point system font.
TEST_F(PreDraftSettingsCardsTest, TheExclusionsAndSignatureFieldsAreTheKitsFields)
{
    store.state = stateWith({u"ann"_s});
    InboxPreDraftView& page = make();
    page.setShowAutomationSettings(true);
    PreDraftFilteringCard* card = page.filteringCard();
    card->disclosure()->click();
    // Lets the layout settle, since the heights are measured below.
    QApplication::processEvents();
    // The two fields are of different classes, so the loop goes through their common base,
    // QWidget.
    for (QWidget* field : std::initializer_list<QWidget*>{card->exclusionsField(), card->signatureField()}) {
        SCOPED_TRACE(field->accessibleName().toStdString());
        EXPECT_TRUE(field->isVisibleTo(&page));
        EXPECT_NE(VelmFieldStyle::of(field), nullptr);
        EXPECT_GE(field->height(), VelmFieldStyle::minimumHeight);
        EXPECT_EQ(field->font(), AppTypography::systemFont(12));
    }
}

TEST_F(PreDraftSettingsCardsTest, SignatureCountsUnitsAndComparesCanonically)
{
    store.state = stateWith({u"ann"_s});
    PreDraftAutomationSettings settings;
    settings.defaultSignature = u"Caf\u00e9"_s;
    store.state->setAutomation(settings);
    InboxPreDraftView& page = make();
    page.setShowAutomationSettings(true);
    PreDraftFilteringCard* card = page.filteringCard();
    card->disclosure()->click();
    // The precomposed é is one UTF-16 unit, which makes four in all.
    EXPECT_EQ(card->signatureDetail()->text(), u"Optional · 4/500"_s);
    EXPECT_FALSE(card->signatureSave()->isEnabled());

    // Here é is written as e plus a combining accent, five units instead of four. The comparison
    // treats both spellings as equal, so there is nothing to save.
    card->signatureField()->setPlainText(u"Cafe\u0301"_s);
    EXPECT_FALSE(card->signatureSave()->isEnabled()) << "a decomposed é is the same signature";

    struct Case {
        QString text;
        QString detail;
        bool save;
        bool warning;
    };
    // The limit is counted in UTF-16 units, and the emoji takes two: 498 + 2 = 500 still fits, 499
    // + 2 = 501 does not. Past 500, the button goes off and the warning appears.
    const Case cases[] = {
        {QString(500, u'x'), u"Optional · 500/500"_s, true, false},
        {QString(501, u'x'), u"Optional · 501/500"_s, false, true},
        {QString(498, u'x') + u"😀"_s, u"Optional · 500/500"_s, true, false},
        {QString(499, u'x') + u"😀"_s, u"Optional · 501/500"_s, false, true},
    };
    for (const Case& c : cases) {
        card->signatureField()->setPlainText(c.text);
        EXPECT_EQ(card->signatureDetail()->text(), c.detail);
        EXPECT_EQ(card->signatureSave()->isEnabled(), c.save) << c.detail.toStdString();
        EXPECT_EQ(shown(card->signatureWarning()), c.warning) << c.detail.toStdString();
    }
    // The last case left a text over the limit, so an allowed one is set before saving.
    card->signatureField()->setPlainText(QString(500, u'x'));
    card->signatureSave()->click();
    EXPECT_EQ(store.state->automation().defaultSignature, QString(500, u'x'));
    EXPECT_FALSE(card->signatureSave()->isEnabled());
}

TEST_F(PreDraftSettingsCardsTest, TheDefaultSignatureComesBackExactly)
{
    // Each text gets its own state and page, so no draft from the previous one can take part.
    for (const ExactTextCase& c : exactTextCases()) {
        store.state = stateWith({u"ann"_s});
        PreDraftAutomationSettings settings;
        settings.defaultSignature = c.text;
        store.state->setAutomation(settings);
        InboxPreDraftView& page = make();
        page.setShowAutomationSettings(true);
        PreDraftFilteringCard* card = page.filteringCard();
        card->disclosure()->click();
        // Checks the draft before any edit: loading the text into the field must not alter it, or
        // the page would offer to save a change the user never made.
        EXPECT_EQ(page.state().defaultSignature, c.text) << c.name;
        EXPECT_FALSE(card->signatureSave()->isEnabled()) << c.name << ": nothing changed";

        // Edits through the field itself, so the text goes through the widget and back. Everything
        // but the one letter must survive, both in the draft and after saving.
        changeOneLetter(*card->signatureField());
        EXPECT_EQ(page.state().defaultSignature, withOneLetterChanged(c.text)) << c.name;
        card->signatureSave()->click();
        EXPECT_EQ(store.state->automation().defaultSignature, withOneLetterChanged(c.text)) << c.name;
    }
}

TEST_F(PreDraftSettingsCardsTest, SmartFilteringAndLanguageInvalidate)
{
    store.state = stateWith({u"ann"_s});
    PreDraftAutomationSettings settings;
    settings.defaultLanguage = u"fr"_s;
    store.state->setAutomation(settings);
    store.replies = {reply(u"Ann"_s, std::nullopt)};
    InboxPreDraftView& page = make();
    page.setShowAutomationSettings(true);
    PreDraftFilteringCard* card = page.filteringCard();
    card->disclosure()->click();
    NativePreferencePicker<QString>* picker = card->languagePicker()->picker();
    EXPECT_EQ(picker->itemTitles().first(), u"Automatic"_s);
    // Automatic plus six languages; French stands at index 4.
    EXPECT_EQ(picker->itemTitles().size(), 7);
    EXPECT_EQ(picker->currentIndex(), 4);

    pick(card->languagePicker(), 0);
    // Automatic is stored as no language at all, so the logged call ends after the space with
    // nothing behind it.
    EXPECT_EQ(store.calls.last(), u"setDefaultLanguage "_s);
    EXPECT_FALSE(store.state->automation().defaultLanguage);
    EXPECT_EQ(picker->currentText(), u"Automatic"_s);
    EXPECT_TRUE(store.replies.isEmpty());

    // The settings above leave this switch alone, so it shows the default, which is on.
    EXPECT_TRUE(card->smartFilteringSwitch()->isChecked());
    card->smartFilteringSwitch()->click();
    EXPECT_EQ(store.calls.last(), u"setSmartFiltering 0"_s);
    EXPECT_FALSE(card->smartFilteringSwitch()->isChecked());
}

} // namespace
} // namespace scrivla::test
