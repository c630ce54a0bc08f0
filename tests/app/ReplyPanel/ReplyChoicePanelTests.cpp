// The choice between two suggestions, through the reply panel's sections:
// a session on a reply draft whose drafts the scripted engine writes, and
// the real learning store, which learns what the user takes.

#include "Scrivla/ReplyPanel/MailReplySections.h"
#include "Scrivla/ReplyPanel/MailReplyView.h"
#include "Scrivla/ReplyPanel/ReplyActionsView.h"
#include "Scrivla/ReplyPanel/ReplyOptionsView.h"
#include "Scrivla/ReplyPanel/ReplyVerificationView.h"
#include "Scrivla/UI/SuggestionTextCard.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmSegmentedControl.h"

#include "tests/app/Drafting/SealedLearningStore.h"
#include "tests/app/ReplyPanel/ReplyInsertionFixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Four questions: a kind of request whose wording the user may choose.
const QString learnableRequest =
    u"How are you? How was the trip? Did you see the old harbour? What did you eat there?"_s;
// Holds a single statement and no question. With two drafts that both pass their checks, the
// session keeps one suggestion for it, so a test that needs a choice here must give the engine a
// draft that does not pass.
const QString routineRequest = u"Hello, thank you for the photos from our trip to the coast."_s;
// The reason the panel gives for learnableRequest when both drafts are ready; a draft that needs
// checking brings a different text.
const QString severalPointsReason = u"This email has several points to address. Review the complete replies."_s;
// Two replies whose checks both pass.
const DraftSuggestion natural{u"Natural"_s, readyText};
const DraftSuggestion alternative{u"Alternative"_s, u"Thanks, I will send them."_s};

// Puts the real learning store behind the drafting session, so a pick made in one panel is still
// known to the next one a test opens. The store lives for the whole test, while draftFor replaces
// the session and the window.
class ReplyChoicePanelTest : public ReplyInsertionTest {
protected:
    void SetUp() override
    {
        ReplyInsertionTest::SetUp();
        sealed = std::make_unique<SealedLearningStore>(defaults, clock, folder, tokenizer);
        // A plain pointer into sealed, set before any session is made; sealed therefore has to
        // outlive the sessions.
        sessionLearning = sealed->store.get();
        // Captures nothing, as both drafts are constants of this file. A test that wants other
        // drafts replaces the answer before it calls draftFor.
        engine->answer = [](const DraftInput&) { return QList<DraftSuggestion>{natural, alternative}; };
    }

    void TearDown() override
    {
        // Users go before what they use: the window owns the view, which refers to the session and
        // the store, and the session learns through the store. Another order would leave one of
        // them with a dead reference.
        window.reset();
        session.reset();
        sealed.reset();
        ReplyInsertionTest::TearDown();
    }

    // A new panel on a reply draft that quotes `request`, drafted once for
    // review.
    void draftFor(const QString& request)
    {
        // The old view refers to the old session, so it must be gone before the next line replaces
        // that session. On the first call there is no window and this does nothing.
        window.reset();
        session = makeSession(reviewFirst());
        installMailHooks(*session);
        // The draft's own part is empty: the body starts with two line breaks, and the request
        // stands behind the quote mark as the message being answered.
        session->loadComposeMessage(SelectedMailMessage(u"Re: Our trip"_s, u"bob@example.org"_s,
                                                        u"\n\nOn Monday Bob wrote:\n> "_s + request, u"ACC-1"_s,
                                                        {1, 2, 3, 4}, std::nullopt, ComposeKind::reply),
                                    snapshot(), composeBounds);
        // Work started by loading the message finishes here, before a panel exists to react to it.
        settle();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Created without a parent; adding it to the layout below makes it a child of the window,
        // which then deletes it.
        view = new MailReplyView(*session, *store, &library, sealed->store.get(), {}, {});
        placeReplySections(*view, *store);
        layout->addWidget(view);
        // A fixed size, because text wrapping and the heights and positions that tests measure
        // depend on the width.
        window->resize(460, 700);
        window->show();
        processEvents();
        // The drafts arrive later, so the suggestions are awaited, and the events after that let
        // the panel show and lay them out.
        session->submit(std::nullopt, false);
        runUntil([&] { return !session->suggestions().isEmpty(); });
        processEvents();
    }

    // Searches the current window and dereferences the result at once, so it may be called only
    // after draftFor. Look it up again after another draftFor, since the earlier block went with
    // its window.
    ReplyReviewBlock& block() const { return *window->findChild<ReplyReviewBlock*>(); }
    VelmSegmentedControl& picker() const { return *block().suggestionPicker(); }

    // What the panel offers to choose from, in order.
    QStringList offered() const { return block().choiceSection()->isVisible() ? picker().titles() : QStringList(); }

    // "Review in Mail" with the suggestion on show.
    void reviewInMail()
    {
        // A failed ASSERT leaves just this helper, which is why it returns void; the calling test
        // goes on and reports its own failures as well.
        ASSERT_EQ(block().primaryButton()->text(), u"Review in Mail"_s);
        block().primaryButton()->click();
        // The click merely starts the delivery. It has to finish before the result can be read,
        // and what was learned from it is written later still, hence the settling at the end.
        finishDelivery();
        ASSERT_TRUE(session->pasteSucceeded());
        sealed->settle();
    }

    // Members are destroyed from the last to the first, so this order matches TearDown: window,
    // session, then store.
    std::unique_ptr<SealedLearningStore> sealed;
    std::unique_ptr<MailReplySession> session;
    std::unique_ptr<QWidget> window;
    // Owned by window; valid from draftFor until that window is reset.
    MailReplyView* view = nullptr;
};

} // namespace

TEST_F(ReplyChoicePanelTest, BothAreShownUntilThreePicksOfAlternativePutItFirst)
{
    // Every pass has a new session over the same store, so the count grows from pass to pass. With
    // 0, 1 and 2 earlier picks of Alternative both replies are still offered, Natural first.
    for (qint64 pick = 1; pick <= 3; ++pick) {
        SCOPED_TRACE(pick);
        draftFor(learnableRequest);
        // Both checks pass, so the choice below comes from the kind of request and not from a
        // doubtful draft.
        EXPECT_EQ(stateOf(*session, natural.text), ReplyVerificationReport::State::ready);
        EXPECT_EQ(stateOf(*session, alternative.text), ReplyVerificationReport::State::ready);
        EXPECT_EQ(offered(), (QStringList{u"Natural"_s, u"Alternative"_s}));
        EXPECT_TRUE(block().choiceReason()->isVisible());
        EXPECT_EQ(block().choiceReason()->text(), severalPointsReason);
        EXPECT_EQ(picker().currentIndex(), 0);
        EXPECT_EQ(session->reply(), natural.text);
        EXPECT_TRUE(picker().isEnabled());

        // The text on show is read before choosing; the mouse takes the
        // other one, and the reply, its text and its check follow.
        EXPECT_TRUE(block().suggestionText()->isVisible());
        EXPECT_EQ(block().suggestionText()->text(), natural.text);
        QTest::mouseClick(picker().segments().at(1), Qt::LeftButton);
        EXPECT_EQ(picker().currentIndex(), 1);
        EXPECT_EQ(session->reply(), alternative.text);
        EXPECT_EQ(block().suggestionText()->text(), alternative.text);
        reviewInMail();
        // The reply is pasted with two line breaks after it, which the learned text and the card
        // do not have.
        EXPECT_EQ(pasted.last(), alternative.text + u"\n\n"_s);
        EXPECT_FALSE(picker().isEnabled()) << "Mail holds the reply";
        // The preference is stored under a key for the kind of request, taken from the session
        // that drafted it.
        const std::optional<ReplyChoicePreference> learned =
            sealed->store->replyChoicePreference(session->composer().replyChoiceKey());
        ASSERT_TRUE(learned);
        EXPECT_EQ(learned->natural, 0);
        // Exactly one more per pass: 1, 2, then 3. A delivery counted twice would already fail at
        // the first pass.
        EXPECT_EQ(learned->alternative, pick);
    }

    // The next request of that kind: the learned one alone, nothing to choose.
    draftFor(learnableRequest);
    // The engine still returns both drafts; with three picks learned, the session leaves out
    // Natural.
    EXPECT_EQ(session->suggestions(), QList<DraftSuggestion>{alternative});
    EXPECT_EQ(session->reply(), alternative.text);
    EXPECT_TRUE(block().isVisible());
    EXPECT_TRUE(offered().isEmpty());
    reviewInMail();
    // Four deliveries, yet the count stays at 3: a reply that had no other beside it is not a
    // choice and teaches nothing.
    EXPECT_EQ(sealed->store->learnedReplyChoiceCount(), 3);
}

TEST_F(ReplyChoicePanelTest, ARoutineRequestShowsOneSuggestionAndTeachesNothing)
{
    draftFor(routineRequest);
    // The engine wrote two drafts here as well; the list is cut to the first before the panel sees
    // it.
    EXPECT_EQ(session->suggestions(), QList<DraftSuggestion>{natural});
    EXPECT_TRUE(block().isVisible());
    EXPECT_TRUE(offered().isEmpty());
    EXPECT_FALSE(block().choiceSection()->isVisible());
    EXPECT_FALSE(block().suggestionText()->isVisible()) << "the one reply is not repeated";
    reviewInMail();
    // The reply is taken a second way, by copying, since both ways can teach. Settling before the
    // count gives a late write the time to show up.
    session->copyReply();
    ASSERT_TRUE(session->copied());
    sealed->settle();
    EXPECT_EQ(sealed->store->learnedReplyChoiceCount(), 0);
    EXPECT_EQ(sealed->store->replyChoiceNotice(), std::nullopt);
}

TEST_F(ReplyChoicePanelTest, TheArrowKeysMoveTheSelectionAndTheCheckFollows)
{
    // The alternative states figures the message never gave.
    engine->answer = [](const DraftInput&) {
        return QList<DraftSuggestion>{natural, {u"Alternative"_s, reviewText}};
    };
    // The same request leaves one suggestion when both drafts are ready. Here the second one needs
    // checking, so both are offered, with the reason that fits.
    draftFor(routineRequest);
    ASSERT_EQ(offered(), (QStringList{u"Natural"_s, u"Alternative"_s}));
    EXPECT_EQ(block().choiceReason()->text(), u"Check the factual details before using a reply."_s);
    // Read while the first suggestion is on show; the loop compares later titles with it.
    const QString readyTitle = block().review()->headerTitle()->text();
    picker().setFocus(Qt::TabFocusReason);
    // The selection stops at both ends and does not wrap: from 0, Right gives 1, Right again stays
    // at 1, Left gives 0, Left again stays at 0, and the last Right leaves 1 for the delivery
    // below.
    const struct {
        Qt::Key key;
        qsizetype index;
    } presses[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 1}, {Qt::Key_Left, 0}, {Qt::Key_Left, 0}, {Qt::Key_Right, 1}};
    for (const auto& press : presses) {
        QTest::keyClick(&picker(), press.key);
        EXPECT_EQ(session->suggestionSelection().index(), press.index);
        EXPECT_EQ(picker().currentIndex(), press.index);
        EXPECT_EQ(session->reply(), session->suggestions().at(press.index).text);
        EXPECT_EQ(block().suggestionText()->text(), session->suggestions().at(press.index).text);
        // Compares two truth values: the title must be the ready one at index 0 and must differ
        // from it at index 1.
        EXPECT_EQ(block().review()->headerTitle()->text() == readyTitle, press.index == 0);
    }
    // A reply whose check is not ready can still be taken to Mail under the same button text.
    reviewInMail();
    EXPECT_EQ(pasted.last(), reviewText + u"\n\n"_s);
    const std::optional<ReplyChoicePreference> learned =
        sealed->store->replyChoicePreference(session->composer().replyChoiceKey());
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->natural, 0);
    // The selection passed over both replies several times, but one delivery counts as one pick.
    EXPECT_EQ(learned->alternative, 1);
}

TEST_F(ReplyChoicePanelTest, TheTextOnShowIsPlainAndScrollsOnlyWhenLong)
{
    // A long alternative that looks like markup.
    QStringList lines;
    // Forty lines are more than the card's bound can hold, and the tags and the entity would
    // vanish from view if the label took the text for rich text.
    for (int line = 1; line <= 40; ++line)
        lines.append(u"<b>Line %1</b> of a long reply &amp; more."_s.arg(line));
    const DraftSuggestion longAlternative{u"Alternative"_s, lines.join(u'\n')};
    engine->answer = [&](const DraftInput&) { return QList<DraftSuggestion>{natural, longAlternative}; };
    draftFor(learnableRequest);
    ASSERT_EQ(offered(), (QStringList{u"Natural"_s, u"Alternative"_s}));
    SuggestionTextCard& card = *block().suggestionText();
    QScrollArea& text = *card.scrollArea();
    QScrollArea& status = *view->statusScrollArea();
    EXPECT_EQ(card.textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.textLabel()->font(), view->font()) << "the panel’s own type";

    // The short one: in the long one's room up to the bound, nothing to
    // scroll in the card or in the panel's column.
    EXPECT_EQ(text.verticalScrollBar()->maximum(), 0);
    // The short text has the full bound as its height because the room is set by the taller
    // suggestion, cut off at the limit. The next check shows that the short text alone would need
    // less.
    EXPECT_EQ(text.height(), ReplyReviewBlock::suggestionTextLimit);
    EXPECT_LT(card.textLabel()->heightForWidth(card.textLabel()->width()), ReplyReviewBlock::suggestionTextLimit);
    EXPECT_EQ(status.verticalScrollBar()->maximum(), 0);

    // The long one scrolls inside its bound, from its top; the column still
    // fits its content.
    QTest::mouseClick(picker().segments().at(1), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(card.text(), longAlternative.text);
    EXPECT_EQ(text.height(), ReplyReviewBlock::suggestionTextLimit);
    EXPECT_GT(text.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(text.verticalScrollBar()->value(), 0);
    EXPECT_EQ(status.verticalScrollBar()->maximum(), 0);
    // Scrolled to the end first, so that a position of 0 after Left and Right must come from the
    // change of text and is neither left over nor restored.
    text.verticalScrollBar()->setValue(text.verticalScrollBar()->maximum());
    QTest::keyClick(&picker(), Qt::Key_Left);
    QTest::keyClick(&picker(), Qt::Key_Right);
    EXPECT_EQ(text.verticalScrollBar()->value(), 0) << "another text starts at its top";
}

TEST_F(ReplyChoicePanelTest, CopyingOneAndInsertingTheOtherTeachesTheInsertedOneOnce)
{
    draftFor(learnableRequest);
    ASSERT_EQ(offered(), (QStringList{u"Natural"_s, u"Alternative"_s}));
    session->copyReply();
    ASSERT_TRUE(session->copied());
    sealed->settle();
    // Kept in a variable so that the counts before and after the second pick are read under the
    // same key.
    const std::optional<QString> key = session->composer().replyChoiceKey();
    ASSERT_TRUE(sealed->store->replyChoicePreference(key));
    // Copying alone already counts as a pick: Natural 1.
    EXPECT_EQ(sealed->store->replyChoicePreference(key)->natural, 1);

    QTest::mouseClick(picker().segments().at(1), Qt::LeftButton);
    reviewInMail();
    EXPECT_EQ(pasted.last(), alternative.text + u"\n\n"_s);
    const std::optional<ReplyChoicePreference> learned = sealed->store->replyChoicePreference(key);
    ASSERT_TRUE(learned);
    // The later pick in the same session replaces the earlier one. Natural goes from 1 back to 0
    // and Alternative from 0 to 1, so the total is 1 and not 2.
    EXPECT_EQ(learned->natural, 0);
    EXPECT_EQ(learned->alternative, 1);
    EXPECT_EQ(sealed->store->learnedReplyChoiceCount(), 1);
}

// Two replies of different lengths, both short: the card keeps the taller
// one's room, so the check, "Review in Mail" and the options below stay put
// whichever is on show.
TEST_F(ReplyChoicePanelTest, SwitchingBetweenTheTwoMovesNothingBelowTheText)
{
    const DraftSuggestion longer{u"Alternative"_s,
                                 u"Thanks, I will send them tomorrow morning, together with the photos of the old "
                                 u"harbour and the ones from the beach.\nSee you soon."_s};
    engine->answer = [&](const DraftInput&) { return QList<DraftSuggestion>{natural, longer}; };
    draftFor(learnableRequest);
    ASSERT_EQ(offered(), (QStringList{u"Natural"_s, u"Alternative"_s}));
    SuggestionTextCard& card = *block().suggestionText();
    QWidget& options = *view->findChild<ReplyOptionsView*>()->row();
    // What must stay the same when the text changes: the card's height, the places of the widgets
    // below it in window coordinates, and the height the panel asks for.
    struct Placement {
        int card;
        QPoint review;
        QPoint primary;
        QPoint options;
        int panel;

        bool operator==(const Placement&) const = default;
    };
    // Events are processed first, so that a pending layout is applied before anything is measured.
    const auto placement = [&] {
        processEvents();
        const auto at = [&](const QWidget& widget) { return widget.mapTo(window.get(), QPoint()); };
        return Placement{card.height(), at(*block().review()), at(*block().primaryButton()), at(options),
                         view->sizeHint().height()};
    };
    // The height each text alone takes in the card.
    const auto alone = [&] { return card.textLabel()->heightForWidth(card.textLabel()->width()); };

    // Taken with the shorter text on show, when the card must already have the longer one's room.
    const Placement first = placement();
    // Depends on the text now in the label, so each height is taken while its own text is on show.
    const int naturalHeight = alone();
    EXPECT_EQ(card.scrollArea()->verticalScrollBar()->maximum(), 0);
    QTest::mouseClick(picker().segments().at(1), Qt::LeftButton);
    EXPECT_EQ(card.text(), longer.text);
    EXPECT_EQ(placement(), first);
    const int longerHeight = alone();
    // Guards the test itself: with two texts of equal height, the unchanged placement would prove
    // nothing.
    EXPECT_GT(longerHeight, naturalHeight) << "the texts alone differ in height";
    // Below the limit, so the room checked next is the text's real height and not the bound.
    EXPECT_LT(longerHeight, ReplyReviewBlock::suggestionTextLimit);
    EXPECT_EQ(card.scrollArea()->height(), longerHeight) << "the taller one's room";
    EXPECT_EQ(card.scrollArea()->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(&picker(), Qt::Key_Left);
    EXPECT_EQ(card.text(), natural.text);
    EXPECT_EQ(placement(), first);
    EXPECT_EQ(card.scrollArea()->verticalScrollBar()->maximum(), 0) << "the short one does not scroll in the room";
}
