// The queue of prepared replies and what each control of the page asks of
// the store: the hover row's tile, the counters, the list's height, the
// empty card's guidance, opening a reply, and the action table.

#include "PreDraftViewFixture.h"

#include "tests/app/support/ViewShot.h"

#include "Scrivla/PreDraft/PreDraftHeaderCard.h"
#include "Scrivla/PreDraft/PreDraftHoverRow.h"
#include "Scrivla/PreDraft/PreDraftPaneActions.h"
#include "Scrivla/PreDraft/PreDraftQueueSection.h"
#include "Scrivla/PreDraft/PreDraftScheduleCard.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QAbstractItemModelTester>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QScrollArea>

namespace scrivla::test {
namespace {

using namespace Qt::Literals::StringLiterals;

class PreDraftQueueTest : public PreDraftViewFixture {
protected:
    // isVisibleTo() tells whether the widget would be visible if the page were shown, so the tests
    // need not open a window. A null widget counts as not shown.
    bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(view.get()); }
};

// The tile's alpha at `point` of a 120 × 40 row in (pressed, hovering).
int tileAlpha(bool pressed, bool hovering, QPoint point)
{
    PreDraftHoverRow row;
    row.resize(120, 40);
    if (hovering) {
        // The enter event is sent to the row directly, so the result does not depend on where the
        // real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&row, &enter);
    }
    row.setDown(pressed);
    QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Drawing without the window background leaves the transparent image as it was except for what
    // the row itself paints, so the alpha read below belongs to the tile alone.
    row.render(&image, {}, {}, QWidget::DrawChildren);
    return qAlpha(image.pixel(point));
}

TEST(PreDraftHoverRowTest, TileBrightensUnderThePointerAndMoreWhilePressed)
{
    struct Case {
        bool pressed;
        bool hovering;
        qreal fill;
        qreal border;
    };
    // A press decides the fill whether or not the pointer is over the row, 0.10 in both cases,
    // while the border depends on the pointer alone.
    const Case cases[] = {
        {false, false, 0.035, 0.07},
        {false, true, 0.07, 0.12},
        {true, true, 0.10, 0.12},
        {true, false, 0.10, 0.07},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PreDraftRowStyle::fillOpacity(c.pressed, c.hovering), c.fill);
        EXPECT_DOUBLE_EQ(PreDraftRowStyle::borderOpacity(c.hovering), c.border);
        // At rest the middle should have an alpha of 0.035 × 255, about 8.9. At the edge the
        // border covers part of the fill: 0.07 + 0.035 × 0.93 is about 0.103, or 26. The margins
        // allow for rounding to whole steps.
        EXPECT_NEAR(tileAlpha(c.pressed, c.hovering, {60, 20}), c.fill * 255, 1.5);
        // The top edge: the border over the fill.
        EXPECT_NEAR(tileAlpha(c.pressed, c.hovering, {60, 0}), (c.border + c.fill * (1 - c.border)) * 255, 4);
    }

    PreDraftHoverRow row;
    EXPECT_FALSE(row.hovering()) << "a new row starts un-hovered";
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.hovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.hovering());
}

TEST_F(PreDraftQueueTest, HeaderCountsAndListHeightFollowTheReplies)
{
    struct Case {
        QList<std::optional<PreDraftStatus>> statuses;
        QString ready;
        std::optional<QString> review;
        int height;
    };
    // A reply without a status counts as ready, while failed, outdated and queued ones count for
    // review. In the last case that makes 3 ready and 2 to review. Each row adds 64 to the height
    // until 206: three rows give 192, but five would need 320 and are held at 206.
    const Case cases[] = {
        {{}, u"0 ready"_s, std::nullopt, 0},
        {{PreDraftStatus::ready}, u"1 ready"_s, std::nullopt, 64},
        {{PreDraftStatus::ready, std::nullopt, PreDraftStatus::failed}, u"2 ready"_s, u"1 to review"_s, 192},
        {{PreDraftStatus::ready, PreDraftStatus::outdated, PreDraftStatus::queued, std::nullopt, std::nullopt},
         u"3 ready"_s, u"2 to review"_s, 206},
    };
    store.state = stateWith({u"ann"_s}, true);
    // The five messages are left at their defaults because just their number matters, for the
    // queued counter.
    store.state->queued = QList<InboxQueuedMessage>(5);
    InboxPreDraftView& page = make();
    PreDraftQueueSection* queue = page.queueSection();
    // Created before the loop so that it watches the model through every change of the replies. In
    // this mode a broken model rule is logged as a warning.
    QAbstractItemModelTester tester(queue->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    for (const Case& c : cases) {
        store.replies.clear();
        for (qsizetype i = 0; i < c.statuses.size(); ++i)
            store.replies.append(reply(u"Sender "_s + QString::number(i), c.statuses.at(i), int(i)));
        store.publish();
        EXPECT_EQ(queue->readyLabel()->text(), c.ready);
        EXPECT_EQ(shown(queue->reviewLabel()), c.review.has_value());
        if (c.review) {
            EXPECT_EQ(queue->reviewLabel()->text(), *c.review);
        }
        EXPECT_EQ(queue->queuedLabel()->text(), u"5 queued"_s);
        EXPECT_EQ(shown(queue->clearButton()), !c.statuses.isEmpty());
        EXPECT_EQ(shown(queue->list()), !c.statuses.isEmpty());
        EXPECT_EQ(shown(queue->emptyCard()), c.statuses.isEmpty());
        // With no replies the list is hidden, so its height is not compared and the 0 in the first
        // case goes unused.
        if (!c.statuses.isEmpty()) {
            EXPECT_EQ(queue->list()->height(), c.height);
        }
        ASSERT_EQ(queue->model()->rowCount(), c.statuses.size());
    }
    // Rows keep the store's order; the failed one says so in coral.
    store.replies = {reply(u"First"_s, std::nullopt), reply(u"Second"_s, PreDraftStatus::failed)};
    store.publish();
    EXPECT_EQ(queue->model()->item(0).sender, u"First"_s);
    saveViewShot(page, u"predrafts-queue.png"_s);
    // The labels are kept in a variable because a ranges search over a temporary list would not
    // return a usable iterator.
    QList<QLabel*> labels = queue->row(1)->findChildren<QLabel*>();
    const auto failed = std::ranges::find_if(labels, [](QLabel* label) { return label->text() == u"Failed"_s; });
    ASSERT_NE(failed, labels.end());
    EXPECT_EQ((*failed)->palette().color(QPalette::WindowText), VelmTheme::coral());
    EXPECT_EQ(preparedReplyStatus(std::nullopt).word, u"View 2 replies"_s);
    EXPECT_EQ(preparedReplyStatus(PreDraftStatus::needsInformation).word, u"Needs information"_s);
}

TEST_F(PreDraftQueueTest, EmptyCardGuidesToTheNextStep)
{
    struct Case {
        const char* name;
        std::optional<InboxPreDraftState> state;
        QString text;
        bool turnOn;
    };
    // The button to turn Pre-Drafts on is offered in one situation: a state exists, it is off and
    // at least one inbox is chosen. Having no state reads the same as having no inboxes.
    const Case cases[] = {
        {"no state", std::nullopt, u"Choose inboxes, then turn on Pre-Drafts."_s, false},
        {"enabled", stateWith({u"ann"_s}, true), u"Eligible new emails will appear here with two suggestions."_s, false},
        {"off with inboxes", stateWith({u"ann"_s, u"bob"_s}),
         u"Turn on Pre-Drafts to start preparing replies for your selected inboxes."_s, true},
        {"off without inboxes", stateWith({}), u"Choose inboxes, then turn on Pre-Drafts."_s, false},
    };
    for (const Case& c : cases) {
        store.state = c.state;
        InboxPreDraftView& page = make();
        EXPECT_EQ(page.queueSection()->emptyText()->text(), c.text) << c.name;
        EXPECT_EQ(shown(page.queueSection()->turnOnButton()), c.turnOn) << c.name;
        EXPECT_FALSE(shown(page.queueSection()->clearButton())) << c.name;
    }
    store.state = stateWith({u"ann"_s});
    InboxPreDraftView& page = make();
    page.queueSection()->turnOnButton()->click();
    // The click just opens the question of consent; the store is not called until that is
    // confirmed.
    EXPECT_TRUE(page.state().consent);
    EXPECT_TRUE(store.calls.isEmpty()) << "only the confirmation enables";
}

TEST_F(PreDraftQueueTest, OpeningARowWaitsForTheStoresCheck)
{
    store.state = stateWith({u"ann"_s});
    // The sender's name contains markup on purpose, to see that it is shown as typed.
    InboxPreDraft withSignature = reply(u"<i>Ann</i>"_s, std::nullopt);
    withSignature.signature = u"Ann"_s;
    store.replies = {withSignature};
    InboxPreDraftView& page = make();
    QList<QLabel*> labels = page.queueSection()->row(0)->findChildren<QLabel*>();
    // A QLabel left at its default format would take such a name for rich text and render it.
    // Labels without text are let through whatever their format.
    EXPECT_TRUE(std::ranges::all_of(labels, [](QLabel* label) {
        return label->text().isEmpty() || label->textFormat() == Qt::PlainText;
    }));

    // The store turns the request down. It is asked, but nothing is selected and no sheet opens.
    store.editingAnswer = false;
    page.queueSection()->row(0)->click();
    EXPECT_EQ(store.calls, QStringList{u"beginEditing"_s});
    EXPECT_FALSE(page.state().selected);
    EXPECT_EQ(page.detailSheet(), nullptr);

    store.editingAnswer = true;
    // Moved to the second suggestion first, so that the 0 below shows that opening a reply resets
    // the choice.
    page.setChoice(1);
    page.queueSection()->row(0)->click();
    EXPECT_EQ(page.state().choice, 0);
    EXPECT_EQ(page.state().selected, withSignature.id);
    // The text to edit is made of the first suggestion, a blank line and the reply's signature.
    EXPECT_EQ(page.state().editedText, u"Natural text\n\nAnn"_s);
    EXPECT_NE(page.detailSheet(), nullptr);

    store.isBusy = true;
    store.publish();
    EXPECT_FALSE(page.queueSection()->row(0)->isEnabled());
    EXPECT_FALSE(page.queueSection()->clearButton()->isEnabled());
    // A disabled button ignores click(), so it is enabled by hand while the store is still busy.
    // The click then asks for confirmation and clears nothing by itself.
    page.queueSection()->clearButton()->setEnabled(true);
    page.queueSection()->clearButton()->click();
    EXPECT_TRUE(page.state().confirmClear);
}

TEST_F(PreDraftQueueTest, EachControlReachesTheStoreAsFixed)
{
    store.state = stateWith({u"ann"_s});
    store.state->setAutomation(PreDraftAutomationSettings{});
    store.replies = {reply(u"Ann"_s, std::nullopt)};
    InboxPreDraftView& page = make();
    PreDraftPaneActions& actions = page.actions();
    // A copy and not a reference into the store's list, so it stays valid whatever the controls
    // below do to that list.
    const InboxPreDraft shownReply = store.replies.front();

    struct Case {
        const char* control;
        std::function<void()> press;
        QStringList calls;
    };
    const Case cases[] = {
        {"Enable Pre-Drafts", [&] { actions.enablePreDrafts(); }, {u"enable"_s}},
        {"Unlock settings", [&] { actions.unlockSettings(); }, {u"connectMail"_s}},
        {"Retry", [&] { actions.retry(); }, {u"checkNow"_s}},
        {"Refresh Accounts", [&] { actions.refreshAccounts(); }, {u"connectMail"_s}},
        {"notifications on", [&] { actions.setNotifications(true); }, {u"setNotifications 1"_s}},
        {"Clear replies", [&] { actions.clearReplies(); }, {u"clearReplies"_s}},
        {"detail dismissed", [&] { actions.finishEditing(); }, {u"endEditing"_s}},
        {"Open in Mail", [&] { actions.openInMail(shownReply); }, {u"openInMail"_s}},
        {"Copy reply", [&] { actions.copyReply(shownReply, u"As typed"_s); }, {u"copyPreparedReply"_s}},
    };
    for (const Case& c : cases) {
        // The calls are emptied before each press and then compared as a whole list, so a control
        // that asked the store for anything more would fail as well.
        store.calls.clear();
        c.press();
        EXPECT_EQ(store.calls, c.calls) << c.control;
    }
    ASSERT_TRUE(store.copied);
    // The typed text is copied under the title "Edited", not under that of the suggestion it came
    // from.
    EXPECT_EQ(*store.copied, (DraftSuggestion{u"Edited"_s, u"As typed"_s}));

    // "Apply" stores with invalidation, then closes the popover.
    page.setAccountOptions(InboxAccount{u"ann"_s, u"Ann"_s});
    store.calls.clear();
    actions.applyAccountOptions({u"ann"_s, u"Ann"_s}, PreDraftAccountOptions{.useLearnedStyle = false, .language = std::nullopt, .signature = std::nullopt});
    // Just the first call is compared; the 1 at its end is the flag for invalidation.
    EXPECT_EQ(store.calls.first(), u"setAccountOptions ann 1"_s);
    EXPECT_FALSE(page.state().accountOptions);
    EXPECT_EQ(store.state->automation().accountOptions.at(u"ann"_s).useLearnedStyle, false);

    // The signature's "Save" takes the field's text at that moment.
    page.setDefaultSignature(u"Best, Ann"_s);
    store.calls.clear();
    actions.saveDefaultSignature();
    EXPECT_EQ(store.calls, QStringList{u"setAutomationOption 1"_s});
    EXPECT_EQ(store.state->automation().defaultSignature, u"Best, Ann"_s);

    // Signed out, both account refreshes do nothing.
    ai.signedIn = false;
    store.calls.clear();
    actions.refreshAccounts();
    actions.unlockSettings();
    EXPECT_TRUE(store.calls.isEmpty());
}

TEST_F(PreDraftQueueTest, RefusedNotificationChangeSpringsBack)
{
    store.state = stateWith({u"ann"_s});
    InboxPreDraftView& page = make();
    // The settings are opened first because the status label checked at the end counts as shown
    // only if the parts around it are.
    page.setShowAutomationSettings(true);
    VelmSwitch* toggle = page.scheduleCard()->notificationSwitch();
    toggle->click();
    EXPECT_EQ(store.calls, QStringList{u"setNotifications 1"_s});
    // The store records the request but its state does not change, so the switch must return to
    // off at once, before anything is published.
    EXPECT_FALSE(toggle->isChecked());
    store.notificationText = u"Notifications are off. Turn them on in your desktop’s notification settings."_s;
    store.publish();
    // Checked again after the store publishes its explanation, since refreshing the card must not
    // bring back the position that was clicked.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(page.scheduleCard()->notificationStatusLabel()->text(), *store.notificationText);
    EXPECT_TRUE(shown(page.scheduleCard()->notificationStatusLabel()));
}

} // namespace
} // namespace scrivla::test
