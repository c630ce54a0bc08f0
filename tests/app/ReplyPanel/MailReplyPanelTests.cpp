/*
 * Checks how the reply panel places, shows, hides and closes its window in step with Mail. The
 * first fixture puts a panel over a simulated Mail, workspace, screen, Dock and clock, and its
 * tests compare window, visibility state, frontmost application and close counters after a step.
 * The second fixture starts with a ready reply and takes it through a paste, because the timed
 * close depends on a confirmed one. The timed tests advance the clock by hand and then run the
 * event loop, which lets the due work happen.
 */
#include "Scrivla/ReplyPanel/MailReplyPanel.h"

#include "Scrivla/ReplyPanel/MailReplyWindow.h"
#include "Scrivla/ReplyPanel/ReplyOptionsView.h"
#include "Scrivla/ReplyPanel/ReplyPanelTopBar.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/Shell/DockPresence.h"

#include "tests/app/ReplyPanel/MailReplySessionFixture.h"
#include "tests/app/ReplyPanel/ReplyInsertionFixture.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <cmath>
#include <limits>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;

namespace {

using Action = MailReplyVisibility::Action;
using State = MailReplyVisibility::State;

// Runs one panel on one simulated screen. A test calls `make()` for a bare panel or
// `openWithMail()` for one that already has a reply draft loaded.
class MailReplyPanelTest : public MailReplySessionTest {
protected:
    void SetUp() override
    {
        MailReplySessionTest::SetUp();
        // The whole screen, then its visible area, measured from the top: 25 points at the top are
        // taken. In the panel's y-up coordinates the visible area is therefore 0 to 875.
        screens.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)}};
        screens.mainScreen = 0;
        screens.windowScreen = 0;
    }

    void TearDown() override
    {
        // The panel was given the fixture's store, library, learning and Mail, so it must go
        // before the base class takes those down.
        panel.reset();
        MailReplySessionTest::TearDown();
    }

    void make()
    {
        // The screens are handed over as a function that reads the member when called, so a test
        // can change `screens` after the panel exists. The services are moved into the panel below
        // and can't be used again here.
        MailReplyPanel::Services services{
            .ai = *store,
            .documents = &library,
            .learning = &learning,
            .chooser = {},
            .accessibility = *world.mail,
            .workspace = *world.workspace,
            .clock = clock,
            .dock = &dock,
            .appearance = {},
            .screens = [this](const QWidget*) { return screens; },
        };
        panel = std::make_unique<MailReplyPanel>(makeSession(), std::move(services), MailReplyPanel::ViewCallbacks{});
        // The two counters tell the kinds of close apart: a close from the panel's own controls
        // raises both, while closing the window directly or losing the source draft raises only
        // `closes`.
        panel->onUserClose = [this] { ++userCloses; };
        panel->onClose = [this] { ++closes; };
    }

    // Mail in front with a reply window, the panel loaded from it.
    void openWithMail()
    {
        world.openReply();
        make();
        panel->session().loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    }

    void launchOther()
    {
        // Launched as the active application, so it takes the front from Mail or from this
        // program.
        world.workspace->launch({.processIdentifier = 0, .bundleIdentifier = u"com.example.notes"_s,
                                 .localizedName = u"Notes"_s, .bundleVersion = std::nullopt, .bundleURL = {},
                                 .launchDate = std::nullopt},
                                true);
    }

    qint32 frontmost() const
    {
        const auto application = world.workspace->frontmostApplication();
        // 0 stands for no application in front.
        return application ? application->processIdentifier : 0;
    }

    qint32 ownProcess() const { return world.workspace->currentApplication().processIdentifier; }

    // The window's frame in the panel's y-up coordinates.
    QRectF frame() const
    {
        // Qt measures from the top, the panel from the bottom. On the 900-point screen, a window
        // with its top at 100 and a height of 224 has its lower edge at 324, which gives a y of
        // 900 - 324 = 576.
        return ReplyPanelPlacement::toBottomUp(QRectF(panel->window()->geometry()), screens.screens.first().frame);
    }

    ReplyPanelScreens screens;
    DockPresence dock;
    std::unique_ptr<MailReplyPanel> panel;
    int userCloses = 0;
    int closes = 0;
};

TEST_F(MailReplyPanelTest, CreationPlacesButShowsNothing)
{
    make();
    EXPECT_FALSE(panel->window()->isVisible());
    EXPECT_EQ(panel->window()->content(), panel->view());
    EXPECT_EQ(panel->layout().contentHeight, 224);
    // Centred in the visible area at the layout's height, the initial width.
    EXPECT_EQ(frame().size(), QSizeF(460, 224));
    EXPECT_EQ(frame().center().x(), 720);
    EXPECT_TRUE(dock.windows().empty());
    EXPECT_EQ(panel->visibility().state, State::closed);
}

TEST_F(MailReplyPanelTest, TheSectionsSitInTheirRegions)
{
    openWithMail();
    settle();
    auto* topBar = panel->view()->topBar()->findChild<ReplyPanelTopBar*>();
    ASSERT_NE(topBar, nullptr);
    EXPECT_EQ(topBar->inputs().sourceSubject, composeMessage().subject());
    EXPECT_NE(panel->view()->controlsColumn()->findChild<ReplyOptionsView*>(), nullptr);

    topBar->documentsButton()->click();
    EXPECT_FALSE(panel->view()->chooseDocuments()) << "no library in this panel";
    panel->present({.activate = true});
    // The button in the top bar counts as the user's close, and it hides the window that was just
    // presented.
    topBar->closeButton()->click();
    EXPECT_EQ(userCloses, 1);
    EXPECT_FALSE(panel->window()->isVisible());
}

TEST_F(MailReplyPanelTest, MailFrameReportsAreCheckedThenAnchorThePanel)
{
    make();
    const QRectF before = frame();
    // Edges come as left, top, right, bottom. The rows are rejected for having three values,
    // having five, left and right swapped, top and bottom swapped, and a width of zero. Neither
    // the stored frame nor the window may change.
    for (const std::vector<double>& edges : std::vector<std::vector<double>>{
             {100, 50, 900}, {100, 50, 900, 650, 1}, {900, 50, 100, 650}, {100, 650, 900, 50}, {100, 50, 100, 650}}) {
        panel->updateMailWindowFrame(edges);
        EXPECT_EQ(panel->mailWindowFrame(), std::nullopt) << edges.size();
        EXPECT_EQ(frame(), before);
    }

    // The session reports Mail's window through its position signal.
    Q_EMIT panel->session().positionRequested({100, 50, 900, 650});
    // From edges to a y-up rectangle: width 900 - 100 = 800, height 650 - 50 = 600, and the lower
    // edge at 900 - 650 = 250.
    const QRectF mail(100, 250, 800, 600);
    ASSERT_EQ(panel->mailWindowFrame(), mail);
    EXPECT_EQ(panel->mailScreen(), 0);
    // The expected place comes from the panel's own layout, starting from the frame before the
    // report. This proves that the panel applies the layout's answer, not that the layout's
    // geometry is right.
    const std::optional<QRectF> expected = panel->layout().frame(before, QRectF(0, 0, 1440, 875), mail, true, false);
    ASSERT_TRUE(expected);
    EXPECT_EQ(frame(), *expected);
}

TEST_F(MailReplyPanelTest, ResizeTakesOnlyUsableHeightsButAlwaysPlacesAgain)
{
    make();
    // Zero, negative, infinite and NaN heights are ignored, 100 is raised to the minimum of 180,
    // 180.2 is rounded up to 181, and 436 is taken as it is. The ignored rows must come first,
    // because they expect the starting height of 224 and the rows share one panel.
    const struct {
        double height;
        double expected;
    } rows[] = {
        {0, 224},
        {-20, 224},
        {std::numeric_limits<double>::infinity(), 224},
        {std::numeric_limits<double>::quiet_NaN(), 224},
        {100, 180},
        {180.2, 181},
        {436, 436},
    };
    for (const auto& row : rows) {
        // The window is first made 40 taller than the layout wants, so a call that left it alone
        // would fail the height check.
        const QRect moved = panel->window()->geometry().adjusted(0, 0, 0, 40);
        panel->window()->setGeometry(moved);
        panel->resizeContent(row.height);
        EXPECT_EQ(panel->layout().contentHeight, row.expected) << row.height;
        // Placed again even when the height was ignored: back to the layout's height.
        EXPECT_EQ(frame().height(), row.expected) << row.height;
    }
}

TEST_F(MailReplyPanelTest, PresentShowsBesideMailActivatingOrNot)
{
    openWithMail();
    const qint32 mail = frontmost();
    const QUuid request = panel->session().focusRequest();
    // Without `activate` the window appears while Mail stays in front, and the session learns that
    // the presentation is passive. It still gets a new focus request. The second call, on the same
    // visible panel, takes the front.
    panel->present({});
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_EQ(panel->visibility().state, State::visible);
    EXPECT_EQ(frontmost(), mail);
    EXPECT_TRUE(panel->session().isPassivePresentation());
    EXPECT_NE(panel->session().focusRequest(), request);
    EXPECT_EQ(dock.windows(), std::vector<QWidget*>{panel->window()});
    ASSERT_TRUE(panel->mailWindowFrame());

    panel->present({.activate = true});
    EXPECT_EQ(frontmost(), ownProcess());
    EXPECT_FALSE(panel->session().isPassivePresentation());
}

TEST_F(MailReplyPanelTest, PresentDoesNothingOnceTheSourceDraftClosed)
{
    openWithMail();
    panel->setSourceDraftClosed(true);
    // Both ids are kept to compare: if they are unchanged after `present()`, neither a focus
    // request nor a read of the selection was started.
    const QUuid request = panel->session().focusRequest();
    const QUuid revision = panel->session().revision();
    panel->present({.readSelection = true, .activate = true});
    EXPECT_EQ(panel->session().focusRequest(), request);
    EXPECT_EQ(panel->session().revision(), revision);
    EXPECT_FALSE(panel->session().loading());
    EXPECT_EQ(panel->visibility().state, State::closed);
    EXPECT_FALSE(panel->window()->isVisible());

    // With the draft open again, the cancelled token is the only thing left that can stop the
    // presentation.
    panel->setSourceDraftClosed(false);
    CancellationToken cancelled;
    cancelled.cancel();
    panel->present({.activate = true}, cancelled);
    EXPECT_EQ(panel->session().focusRequest(), request);
}

TEST_F(MailReplyPanelTest, PresentWhileAnotherApplicationIsInFrontOnlyUpdatesTheVisibility)
{
    openWithMail();
    launchOther();
    const qint32 other = frontmost();
    // Even `activate` doesn't take the front from a third application. The state becomes hidden
    // rather than closed, so the panel still counts as in use although it has no window on screen.
    panel->present({.activate = true});
    EXPECT_EQ(panel->visibility().state, State::hidden);
    EXPECT_FALSE(panel->window()->isVisible());
    EXPECT_EQ(frontmost(), other);
    EXPECT_TRUE(dock.windows().empty());
}

TEST_F(MailReplyPanelTest, ShowAndHideFollowTheVisibilityActions)
{
    openWithMail();
    panel->present({});

    // Hiding hides an open sheet first and drops the window from the Dock.
    auto* sheet = new QDialog(panel->view());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    panel->applyVisibility(Action::hide);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(panel->window()->isVisible());
    EXPECT_TRUE(dock.windows().empty());

    // Showing brings the window back, then its sheet.
    panel->applyVisibility(Action::show);
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(dock.windows(), std::vector<QWidget*>{panel->window()});

    // Not over another application.
    panel->applyVisibility(Action::hide);
    // The other application comes to the front while the panel is hidden, so the show that follows
    // has a window to bring back and must refuse to.
    launchOther();
    panel->applyVisibility(Action::show);
    EXPECT_FALSE(panel->window()->isVisible());

    // After the source draft closed, a show closes the panel.
    panel->setSourceDraftClosed(true);
    // The setter above only records that the draft is gone; the close itself happens here, when
    // the panel is next asked to show.
    panel->applyVisibility(Action::show);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(panel->visibility().state, State::closed);
}

TEST_F(MailReplyPanelTest, TheDraftLeavingTheScreenHidesAndItsReturnShows)
{
    openWithMail();
    panel->present({});
    panel->onMailWindowVisibility(false);
    EXPECT_FALSE(panel->window()->isVisible());
    // Only the window is hidden. The state stays visible, which records that the panel should be
    // on screen once the draft is.
    EXPECT_EQ(panel->visibility().state, State::visible);
    panel->onMailWindowVisibility(true);
    EXPECT_TRUE(panel->window()->isVisible());
}

TEST_F(MailReplyPanelTest, TheSourceDraftClosingClosesForGood)
{
    openWithMail();
    panel->present({});
    // Unlike the plain setter, this closes at once. The draft stays marked as closed, so the later
    // `present()` has no effect, and the close isn't counted as the user's.
    panel->onSourceDraftClosed();
    EXPECT_TRUE(panel->sourceDraftClosed());
    EXPECT_FALSE(panel->window()->isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(userCloses, 0);
    EXPECT_TRUE(dock.windows().empty());
    panel->present({.activate = true});
    EXPECT_FALSE(panel->window()->isVisible());
}

TEST_F(MailReplyPanelTest, UserCloseReturnsToMailOnlyFromTheProgram)
{
    openWithMail();
    const qint32 mail = frontmost();
    panel->present({.activate = true});
    ASSERT_EQ(frontmost(), ownProcess());
    // While this program is in front, the user's close hands the front back to Mail. The second
    // half repeats it with another application in front, where raising Mail would pull the user
    // away.
    panel->view()->callbacks().close();
    EXPECT_EQ(userCloses, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(panel->window()->isVisible());
    EXPECT_EQ(frontmost(), mail);

    // The user went elsewhere before closing: Mail stays where it is.
    panel->present({.activate = true});
    launchOther();
    const qint32 other = frontmost();
    panel->view()->callbacks().close();
    EXPECT_EQ(userCloses, 2);
    EXPECT_EQ(frontmost(), other);
}

TEST_F(MailReplyPanelTest, EveryCloseTearsTheWorkDownAndThePanelIsReused)
{
    openWithMail();
    panel->present({.activate = true});
    // The revision is kept because the close has to move the session on to a new one, besides
    // ending the watch on the draft window.
    const QUuid revision = panel->session().revision();
    panel->window()->close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(userCloses, 0);
    EXPECT_EQ(panel->visibility().state, State::closed);
    EXPECT_FALSE(panel->draftWindowMonitor().isWatching());
    EXPECT_NE(panel->session().revision(), revision);

    // The draft is loaded again before the same panel is presented; closing didn't use the panel
    // up.
    panel->session().loadComposeMessage(composeMessage(), snapshot(), composeBounds);
    panel->present({.activate = true});
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_EQ(panel->visibility().state, State::visible);
}

TEST_F(MailReplyPanelTest, SuccessCloseWaitsASecondAndNeedsTheConfirmedPaste)
{
    openWithMail();
    panel->present({.activate = true});
    // Without a confirmed paste the second passes and nothing closes.
    panel->scheduleSuccessClose();
    EXPECT_TRUE(panel->hasSuccessClose());
    clock.advance(std::chrono::milliseconds(1100));
    processEvents();
    EXPECT_TRUE(panel->window()->isVisible());
    EXPECT_EQ(closes, 0);

    // Presenting again cancels a pending close.
    panel->scheduleSuccessClose();
    panel->present({.activate = true});
    processEvents();
    EXPECT_FALSE(panel->hasSuccessClose());
    // Closing cancels it too.
    panel->scheduleSuccessClose();
    panel->window()->close();
    processEvents();
    EXPECT_FALSE(panel->hasSuccessClose());
}

} // namespace

namespace {

// A panel whose session can carry a reply into the simulated Mail, for tests of what follows a
// paste. It has no Dock and no screens of its own.
class MailReplyPanelPasteTest : public scrivla::test::ReplyInsertionTest {
protected:
    void TearDown() override
    {
        panel.reset();
        ReplyInsertionTest::TearDown();
    }

    void make()
    {
        world.openReply();
        MailReplyPanel::Services services{
            .ai = *store,
            .documents = &library,
            .learning = &learning,
            .chooser = {},
            .accessibility = *world.mail,
            .workspace = *world.workspace,
            .clock = clock,
            .dock = nullptr,
            .appearance = {},
            .screens = {},
        };
        // `make()` also presents the panel, without activating it, and puts the ready reply on
        // show, so a test can go straight on to `paste()`.
        panel = std::make_unique<MailReplyPanel>(replySession(), std::move(services), MailReplyPanel::ViewCallbacks{});
        panel->onClose = [this] { ++closes; };
        panel->present({});
        show(panel->session(), readyText);
    }

    // Places the reply; the paste is confirmed without the clock moving.
    void paste()
    {
        // Delivery moves on in queued steps, so the loop is run several times. The clock stays
        // put, or part of the second before the close would already be used up. The ASSERT leaves
        // only this helper, not the calling test.
        panel->session().insertForReview();
        for (int turn = 0; turn < 6; ++turn)
            processEvents();
        ASSERT_TRUE(panel->session().pasteSucceeded());
    }

    std::unique_ptr<MailReplyPanel> panel;
    int closes = 0;
};

TEST_F(MailReplyPanelPasteTest, AConfirmedPasteClosesThePanelASecondLater)
{
    make();
    paste();
    EXPECT_TRUE(panel->window()->isVisible());
    // 900 ms is still short of the second; the further 150 make 1050 ms, and the close is due.
    clock.advance(std::chrono::milliseconds(900));
    processEvents();
    EXPECT_EQ(closes, 0);
    clock.advance(std::chrono::milliseconds(150));
    processEvents();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(panel->window()->isVisible());
}

TEST_F(MailReplyPanelPasteTest, ASecondSuccessRestartsTheSecond)
{
    make();
    paste();
    // After the restart at 600 ms, another 600 make 1200 since the paste but only 600 since the
    // restart, so nothing closes. The last 450 bring it to 1050 and the panel closes once.
    clock.advance(std::chrono::milliseconds(600));
    processEvents();
    panel->scheduleSuccessClose();
    clock.advance(std::chrono::milliseconds(600));
    processEvents();
    EXPECT_EQ(closes, 0);
    clock.advance(std::chrono::milliseconds(450));
    processEvents();
    EXPECT_EQ(closes, 1);
}

TEST_F(MailReplyPanelPasteTest, APanelShownWithAReplyAndAFocusedFieldCanGoAway)
{
    make();
    panel->present({.activate = true});
    panel->view()->setAnswerFocused(true);
    for (int turn = 0; turn < 4; ++turn)
        processEvents();
    ASSERT_TRUE(panel->window()->isVisible());
    // Tearing the window down moves the focus; the sections are not rebuilt
    // half-way through.
    panel.reset();
    processEvents();
    // There is no value to compare: the test passes if the destruction and the events left after
    // it run through without a crash.
    SUCCEED();
}

TEST_F(MailReplyPanelPasteTest, AShownPanelCanGoAwayInEachState)
{
    // The flags say what is open when the panel is destroyed: the reply options, the focus in the
    // answer field, the state after a confirmed paste and the context sheet.
    struct Case {
        const char* name;
        bool options;
        bool answerFocused;
        bool pasted;
        bool context;
    };
    const Case cases[] = {
        {"options open", true, false, false, false},
        {"options open, field focused", true, true, false, false},
        {"recovery card, field focused", false, true, true, false},
        {"recovery card, options open", true, false, true, false},
        {"context sheet open, field focused", false, true, false, true},
    };
    for (const Case& c : cases) {
        make();
        panel->present({.activate = true});
        // The paste comes before the options, sheet and focus are set, so those are still as the
        // case wants them when the panel goes.
        if (c.pasted)
            paste();
        panel->view()->setShowOptions(c.options);
        panel->view()->setInspectContext(c.context);
        panel->view()->setAnswerFocused(c.answerFocused);
        for (int turn = 0; turn < 4; ++turn)
            processEvents();
        ASSERT_TRUE(panel->window()->isVisible()) << c.name;
        // Popovers, sheets and the focus all go with the window; none of
        // them makes a section rebuild half-way through.
        panel.reset();
        processEvents();
    }
}

TEST_F(MailReplyPanelPasteTest, NoCloseOnceThePasteIsNoLongerConfirmed)
{
    make();
    paste();
    // Cancelling withdraws the confirmation while the close is pending. 1500 ms is well past the
    // second, so the panel stays only because the confirmation is looked at again when the time is
    // up.
    panel->session().cancel();
    ASSERT_FALSE(panel->session().pasteSucceeded());
    clock.advance(std::chrono::milliseconds(1500));
    processEvents();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(panel->window()->isVisible());
}

} // namespace
