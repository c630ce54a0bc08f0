/*
 * Drives a seven-step welcome flow through its buttons and keys, and checks that what it shows
 * agrees with what it stores. Tests set up the fixture's stores and fakes, build the view with
 * makeView, act on it, then read back labels, the stored step or the calls the fakes recorded. The
 * stored step ties them together: a click writes it, setStep changes it from outside, and the view
 * follows both. Tests that depend on layout or on the repeating permission check also call
 * showView after makeView. Because permission answers arrive from another thread, those tests wait
 * for them before moving the clock on.
 */
#include "Scrivla/Welcome/WelcomeBottomBar.h"
#include "Scrivla/Welcome/WelcomeContinueButton.h"
#include "Scrivla/Welcome/WelcomeView.h"

#include "Platform/Keychain/Keychain.h"
#include "Scrivla/Shell/WelcomePermissions.h"
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/SymbolLabel.h"

#include "Scrivla/Welcome/WelcomeBrandPanel.h"
#include "Scrivla/Welcome/WelcomeLook.h"

#include "tests/app/Welcome/WelcomeFixture.h"
#include "tests/app/support/Contrast.h"
#include "tests/app/support/ThisComputerTexts.h"
#include "tests/app/support/ViewShot.h"
#include "Scrivla/UI/LabelText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <map>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class WelcomeViewTest : public test::WelcomeFixture {
protected:
    // Looks the bar up through the current view on each call, so makeView must have run first. It
    // also follows a view that makeView has replaced.
    WelcomeBottomBar& bar() { return *view->bottomBar(); }
    // Reads the zero-based index from the store, not from the view. The two can differ: a stored 7
    // is shown as step 0.
    qint64 storedStep() const { return preferences.value().welcomeStep; }

    // Runs the pending events after showing, so that layout has settled before a test measures
    // widgets or sends keys.
    void showView()
    {
        view->show();
        test::processEvents();
    }

    // Waits until `count` Automation checks have run and the last refresh
    // has ended (the check then sleeps).
    bool checksReach(int count)
    {
        // Both conditions are needed. The count rises while the answer is still on its way back,
        // so the count alone could return before the refresh ends, and a clock advance made then
        // would not meet a sleeping check.
        const bool reached = test::waitUntil(
            [&] { return scripting.checks.load() >= count && !view->permissions().checking(); });
        // Delivers what the finished refresh has queued before the caller reads the view. A
        // timeout returns false, which the caller turns into a failure.
        test::processEvents();
        return reached;
    }
};

TEST_F(WelcomeViewTest, AFreshHomeStartsOnTheFirstStepAndWalksThroughTheStore)
{
    WelcomeView& shown = makeView();
    EXPECT_EQ(shown.stepTitle()->text(), u"WELCOME"_s);
    EXPECT_EQ(shown.counter()->text(), u"1 / 7"_s);
    EXPECT_TRUE(bar().backButton()->isHidden());
    EXPECT_EQ(bar().primaryButton()->text(), u"Let’s go"_s);

    // Kept for an address comparison after the click: a new step must bring a new scroll area, not
    // refill the old one.
    QScrollArea* first = shown.stepArea();
    bar().primaryButton()->click();
    EXPECT_EQ(storedStep(), 1);
    EXPECT_EQ(shown.counter()->text(), u"2 / 7"_s);
    EXPECT_EQ(shown.stepTitle()->text(), u"YOUR VOICE"_s);
    EXPECT_NE(shown.stepArea(), first);
    EXPECT_FALSE(bar().backButton()->isHidden());

    // A change made elsewhere moves the flow too.
    setStep(3);
    EXPECT_EQ(shown.stepTitle()->text(), u"PERMISSIONS"_s);
    // The step shown before 3 was 1, so landing on 2 proves that Back subtracts one from the
    // current step and does not return to the step visited last.
    bar().backButton()->click();
    EXPECT_EQ(storedStep(), 2);
}

TEST_F(WelcomeViewTest, ReturnWalksEveryStepWithItsHeaderAndLaterSkipsLearning)
{
    const QString titles[] = {u"WELCOME"_s,          u"YOUR VOICE"_s,   u"YOUR HISTORY"_s, u"PERMISSIONS"_s,
                              u"LEARN YOUR STYLE"_s, u"A QUICK TOUR"_s, u"ALL SET"_s};
    // What the steps say about this computer.
    const std::map<int, QString> aboutThisComputer{
        {0, u"Lives quietly in the tray."_s},
        {2, u"Next, choose your accounts and confirm a small tone sample during setup. Learning runs on this computer "
            u"with no AI call. Never more than 3 years of history."_s},
        {3, u"You can continue without granting access now. Scrivla asks when you choose a feature that needs "
            u"permission."_s},
        {4, u"Learning runs on this computer."_s},
    };
    // Looks for an exact text among labels not hidden within the view. A label scrolled out of
    // sight still counts, so tall steps need no scrolling here.
    const auto shows = [this](const QString& text) {
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view.get()) && label->text() == text)
                return true;
        return false;
    };
    useLearning();
    makeView();
    showView();
    for (int step = 0; step < 7; ++step) {
        // Stops the walk if the last action did not move on; otherwise each later step would be
        // compared with the wrong title and text.
        ASSERT_EQ(view->step(), step);
        EXPECT_EQ(view->stepTitle()->text(), titles[step]);
        EXPECT_EQ(view->counter()->text(), u"%1 / 7"_s.arg(step + 1));
        EXPECT_EQ(view->brandPanel()->dots()->current(), step);
        EXPECT_NE(view->stepContent(), nullptr) << step;
        // Lets the new step's layout finish before its sizes and scroll bar are read.
        test::processEvents();
        EXPECT_EQ(test::textsCallingThisComputerAMac(view.get()), QStringList()) << step;
        if (aboutThisComputer.contains(step)) {
            EXPECT_TRUE(shows(aboutThisComputer.at(step))) << step;
        }
        // A bar only where the step is taller than its area; the tour is.
        const QScrollBar* scrollBar = view->stepArea()->verticalScrollBar();
        // A maximum above 0 means the content is taller than the viewport. The equality fails both
        // for a needless bar and for a missing one.
        EXPECT_EQ(scrollBar->isVisible(), scrollBar->maximum() > 0) << step;
        // Scrolled to its end, a step ends with its last control, not with a blank.
        const QWidget* inner = view->stepArea()->widget();
        // With a viewport 500 high, content needing 420 must fill 500, and content needing 700
        // must be exactly 700. At 720 the end would scroll to a blank of 20.
        EXPECT_EQ(inner->height(),
                  std::max(view->stepArea()->viewport()->height(), inner->heightForWidth(inner->width())))
            << step;
        if (step == 5) {
            EXPECT_TRUE(scrollBar->isVisible()) << "the tour's controls lie below the fold";
        }
        if (scrollBar->isVisible()) {
            // The content keeps clear of the bar.
            const QWidget* content = view->stepContent();
            // The content's right edge is moved into viewport coordinates to be comparable: in a
            // viewport 600 wide it may reach 590 at most.
            const int right = content->mapTo(view->stepArea()->viewport(), QPoint(content->width(), 0)).x();
            EXPECT_LE(right, view->stepArea()->viewport()->width() - 10) << step;
        }
        test::saveViewShot(*view, u"welcome-%1.png"_s.arg(step));
        // With no account selected the primary button is disabled on step 4, so Return would not
        // move on. On step 6 no key is sent, because the primary button there finishes the flow.
        if (step == 4)
            bar().setUpLaterButton()->click();
        else if (step < 6)
            QTest::keyClick(view.get(), Qt::Key_Return);
    }
}

// Where the first step says the program stays: in the tray, or, on a
// desktop without one, among the desktop's applications, from which opening
// it again brings its window back.
TEST_F(WelcomeViewTest, TheFirstStepSaysWhereTheProgramStaysOnThisDesktop)
{
    const std::pair<bool, QString> cases[] = {
        {true, u"Lives quietly in the tray."_s},
        {false, u"This desktop has no tray: open Scrivla from your applications to bring it back."_s},
    };
    for (const auto& [tray, text] : cases) {
        SCOPED_TRACE(tray);
        // Set before makeView, so that the view is built for this kind of desktop.
        trayShown = tray;
        makeView();
        showView();
        QStringList shown;
        for (const QLabel* label : view->stepContent()->findChildren<QLabel*>())
            if (label->isVisibleTo(view.get()))
                shown.append(label->text());
        EXPECT_TRUE(shown.contains(text)) << shown.join(u" | ").toStdString();
        // Picks the other case's sentence: with a tray it checks that cases[1] is absent, without
        // one that cases[0] is.
        EXPECT_FALSE(shown.contains(cases[tray ? 1 : 0].second));
        // Whole on its one line.
        for (const QLabel* label : view->stepContent()->findChildren<QLabel*>())
            if (label->text() == text) {
                // A size hint wider than the label would mean that the sentence does not fit in
                // the space it was given.
                EXPECT_LE(label->sizeHint().width(), label->width());
            }
        // The picture with a tray is already saved as step 0 of the walk through the flow, so one
        // is added just for the other desktop.
        if (!tray)
            test::saveViewShot(*view, u"welcome-0-no-tray.png"_s);
    }
}

TEST_F(WelcomeViewTest, AStoredStepOutsideTheFlowShowsTheFirstStepAndStaysReadable)
{
    // Steps run from 0 to 6, so 7 is the first value past the end.
    setStep(7);
    WelcomeView& shown = makeView();
    EXPECT_EQ(shown.step(), 0);
    EXPECT_EQ(shown.counter()->text(), u"1 / 7"_s);
    EXPECT_EQ(shown.stepTitle()->text(), u"WELCOME"_s);
    EXPECT_TRUE(bar().backButton()->isHidden());
    // Moving on counts from the step shown, 0, and stores 1. Counting from the stored 7 would give
    // 8 and leave the user outside the flow.
    bar().primaryButton()->click();
    EXPECT_EQ(storedStep(), 1);
}

TEST_F(WelcomeViewTest, FinishingCompletesClosesAndOpensSetup)
{
    setStep(6);
    makeView();
    EXPECT_EQ(bar().primaryButton()->text(), u"Open Scrivla"_s);
    bar().primaryButton()->click();
    EXPECT_TRUE(preferences.value().welcomeCompleted);
    EXPECT_EQ(coordinator.closes, 1);
    // Must stop the test when nothing was opened, since front() on an empty vector is undefined.
    ASSERT_EQ(coordinator.settingsOpened.size(), 1u);
    EXPECT_EQ(coordinator.settingsOpened.front(), u"Setup"_s);
}

TEST_F(WelcomeViewTest, ReturnPressesThePrimaryOnlyWhileItIsEnabled)
{
    useLearning();
    makeView();
    showView();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(storedStep(), 1);
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    QTest::keyClick(view.get(), Qt::Key_Enter);
    EXPECT_EQ(storedStep(), 2);

    // No account selected: the learning step holds.
    setStep(4);
    EXPECT_FALSE(bar().primaryButton()->isEnabled());
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(storedStep(), 4);
    // The unchanged step alone would not show that the key was ignored; a start could have been
    // asked for without moving on.
    EXPECT_TRUE(learning.starts.empty());
}

TEST_F(WelcomeViewTest, SetUpLaterSkipsToTheTourStartingNothing)
{
    useLearning();
    setStep(4);
    makeView();
    ASSERT_FALSE(bar().setUpLaterButton()->isHidden());
    bar().setUpLaterButton()->click();
    EXPECT_EQ(storedStep(), 5);
    EXPECT_TRUE(learning.starts.empty());
    // Skipping must leave learning alone in both directions: it neither begins a run nor ends one.
    EXPECT_EQ(learning.stops, 0);
}

TEST_F(WelcomeViewTest, LearnAndContinueAsksConsentFirstThenMovesOnOnceAScanRuns)
{
    useLearning();
    // One selected account with a usable folder is what enables the primary button; consent has
    // not been given yet.
    learning.state = AccountLearningState({plan(u"A"_s, u"Work"_s)}, {});
    setStep(4);
    makeView();
    showView();
    // In Qt button text a single ampersand marks a mnemonic, so this label is compared through
    // shownLabel and not as raw text.
    ASSERT_EQ(shownLabel(bar().primaryButton()->text()), u"Learn & continue"_s);
    ASSERT_TRUE(bar().primaryButton()->isEnabled());

    // Cancelled: nothing recorded, nothing started.
    bar().primaryButton()->click();
    ASSERT_NE(view->consentDialog(), nullptr);
    EXPECT_EQ(view->consentDialog()->text(), u"Scrivla will read only the Sent folders and date ranges you selected. It derives language, writing habits and keyed recipient patterns on this computer and saves the profile encrypted. Learning uses no AI call. A short style summary can accompany future cloud-generated replies. Historical excerpts are off unless you separately enable them in Writing style."_s);
    view->consentDialog()->button(QMessageBox::Cancel)->click();
    // Anything queued by closing the dialog runs before the checks, so they also cover late
    // effects of Cancel.
    test::processEvents();
    EXPECT_FALSE(learning.consent);
    EXPECT_TRUE(learning.starts.empty());
    EXPECT_EQ(storedStep(), 4);

    // Confirmed: consent, the welcome's sample goal, a fresh start, then the tour.
    bar().primaryButton()->click();
    // The first dialog has been answered, so the second click must bring up a dialog again, and it
    // is asked for anew.
    ASSERT_NE(view->consentDialog(), nullptr);
    QAbstractButton* allow = confirmationButton(*view->consentDialog(), u"Allow local analysis & learn"_s);
    ASSERT_NE(allow, nullptr);
    allow->click();
    test::processEvents();
    EXPECT_EQ(learning.consentGrants, 1);
    EXPECT_EQ(learning.goal, 40);
    ASSERT_EQ(learning.starts.size(), 1u);
    // A default request is a fresh start. With resumable set, as in the next test, the request has
    // resume set instead.
    EXPECT_EQ(learning.starts.front(), LearningStartRequest{});
    EXPECT_EQ(storedStep(), 5);
}

TEST_F(WelcomeViewTest, AStartThatRunsNoScanStaysOnTheLearningStep)
{
    useLearning();
    // Consent given beforehand lets the click reach the start directly, with no dialog to answer.
    learning.consent = true;
    learning.resumable = true;
    // The start is accepted but no scan follows, which separates having asked for a start from
    // having one running.
    learning.startScans = false;
    learning.state = AccountLearningState({plan(u"A"_s, u"Work"_s)}, {});
    setStep(4);
    makeView();
    bar().primaryButton()->click();
    ASSERT_EQ(learning.starts.size(), 1u);
    EXPECT_TRUE(learning.starts.front().resume);
    EXPECT_EQ(storedStep(), 4);
    // A scan that starts later on its own does not move the flow.
    learning.scanning = true;
    // Changed fields reach the view through publish. The button text below shows that the view
    // took in the running scan, and still did not move.
    learning.publish();
    EXPECT_EQ(storedStep(), 4);
    EXPECT_EQ(bar().primaryButton()->text(), u"Tour while it learns"_s);
}

TEST_F(WelcomeViewTest, TheNoticeNamesTheBlockAndOffersItsOneFix)
{
    useLearning();
    // An "&" in an account name is shown, not read as a mnemonic.
    learning.state = AccountLearningState({plan(u"W"_s, u"R&D"_s), plan(u"H"_s, u"Home"_s)}, {});
    learning.unavailable = {u"W"_s, u"H"_s};
    setStep(3);
    WelcomeView& shown = makeView();
    // The folders are already unavailable on step 3, yet the notice stays hidden: it belongs to
    // the learning step.
    EXPECT_TRUE(bar().notice()->isHidden());
    EXPECT_FALSE(bar().footnote()->isHidden());

    setStep(4);
    ASSERT_FALSE(bar().notice()->isHidden());
    EXPECT_TRUE(bar().footnote()->isHidden());
    EXPECT_EQ(bar().noticeMessage()->symbol(), u"exclamationmark.triangle"_s);
    // The unavailable entries are plan ids, while the message shows account names. It lists both
    // accounts, but the button deals with one, here the first.
    EXPECT_EQ(bar().noticeMessage()->text(),
              u"Choose an available Sent folder for R&D, Home, or deselect the accounts to continue."_s);
    EXPECT_EQ(shownLabel(bar().fixButton()->text()), u"Choose folder for R&D"_s);

    bar().fixButton()->click();
    EXPECT_EQ(shown.folderToFix(), u"W"_s);
    const QUuid first = shown.folderRequest();
    bar().fixButton()->click();
    EXPECT_EQ(shown.folderToFix(), u"W"_s);
    // The plan is the same after both clicks, so a new request id is what sets a repeated click
    // apart from the first.
    EXPECT_NE(shown.folderRequest(), first);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString symbol;
        QString message;
        // Empty means that the notice has no button.
        std::optional<QString> fix;
    };
    // W and H stay unavailable throughout, so these cases also show which block wins: a locked
    // profile, for example, is named before the missing folders. The case without a selection
    // comes last because it replaces the state, which the loop does not restore.
    const Case cases[] = {
        {"locked", [&] { learning.unlocked = false; }, u"info.circle"_s,
         u"Unlock your local writing profile to continue, or set up later."_s, u"Unlock writing profile…"_s},
        // Nothing to unlock: said plainly, without a button.
        {"no secret store", [&] { learning.unlocked = false; learning.noSecretStore = true; }, u"info.circle"_s,
         platform::noSecretStoreMessage(), std::nullopt},
        {"loading", [&] { learning.loading = true; }, u"info.circle"_s,
         u"Saving or unlocking your writing settings…"_s, std::nullopt},
        {"connecting", [&] { learning.connecting = true; }, u"info.circle"_s,
         u"Checking your Mail accounts and Sent folders…"_s, std::nullopt},
        {"no selection", [&] { learning.state = AccountLearningState(); }, u"info.circle"_s,
         u"Select at least one account, or choose Set up later."_s, std::nullopt},
    };
    for (const Case& c : cases) {
        // Clears the flags of the previous case, so that each case adds its own block to the same
        // starting point.
        learning.unlocked = true;
        learning.noSecretStore = false;
        learning.loading = learning.connecting = false;
        c.arrange();
        learning.publish();
        EXPECT_EQ(bar().noticeMessage()->symbol(), c.symbol) << c.name;
        EXPECT_EQ(bar().noticeMessage()->text(), c.message) << c.name;
        EXPECT_EQ(bar().fixButton()->isHidden(), !c.fix) << c.name;
        if (c.fix) {
            EXPECT_EQ(bar().fixButton()->text(), *c.fix) << c.name;
        }
    }

    learning.state = AccountLearningState({plan(u"W"_s, u"Work"_s)}, {});
    learning.unlocked = false;
    learning.publish();
    // The same button asked for a folder earlier. Its action follows the block now shown, so this
    // click unlocks.
    bar().fixButton()->click();
    EXPECT_EQ(learning.unlocks, 1);

    // Learning can go on: the notice gives way to the footnote.
    learning.unlocked = true;
    // Unlocking alone would bring back the folder notice for W; both blocks must be gone before
    // the footnote returns.
    learning.unavailable.clear();
    learning.publish();
    EXPECT_TRUE(bar().notice()->isHidden());
    EXPECT_EQ(bar().footnote()->text(), u"Learn & continue starts a small local sample, then opens the tour."_s);
}

// A learning step of tall rows, one per plan, that records folder requests.
class PlanRows final : public QWidget, public WelcomeFolderFixing {
public:
    explicit PlanRows(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        for (const QString& id : {u"A"_s, u"B"_s, u"C"_s}) {
            auto* row = new QLabel(id, this);
            // Each row taller than the step's area, so that even the last
            // can be scrolled to its top.
            row->setFixedHeight(600);
            column->addWidget(row);
            // The widget owns the labels as Qt children; the map holds plain pointers for lookup
            // by plan id.
            rows[id] = row;
        }
    }
    QWidget* rowForPlan(const QString& planID) const override
    {
        const auto found = rows.find(planID);
        // An id without a row gives null, so a caller has to check before scrolling to it.
        return found == rows.end() ? nullptr : found->second;
    }
    // Keeps repeats and their order, so a test can tell two clicks from one.
    void requestFolder(const QString& planID, const QUuid& request) override { requests.emplace_back(planID, request); }

    std::map<QString, QLabel*> rows;
    std::vector<std::pair<QString, QUuid>> requests;
};

TEST_F(WelcomeViewTest, AFolderFixScrollsToItsRowAndReachesItEachTime)
{
    WelcomeStepTable steps = WelcomeStepTable::standard();
    // Replaces the content of the learning step, index 4, and leaves the other standard steps as
    // they are.
    steps.steps[4] = [](const WelcomeStepContext&, QWidget* parent) { return new PlanRows(parent); };
    useLearning();
    learning.state = AccountLearningState({plan(u"A"_s, u"Work"_s), plan(u"C"_s, u"Home"_s)}, {});
    learning.unavailable = {u"C"_s};
    setStep(4);
    makeView(std::move(steps));
    showView();
    auto* rows = dynamic_cast<PlanRows*>(view->stepContent());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(bar().fixButton()->text(), u"Choose folder for Home"_s);

    // Two clicks with no events between them: the second must arrive as its own request and not be
    // merged with the first.
    bar().fixButton()->click();
    bar().fixButton()->click();
    ASSERT_EQ(rows->requests.size(), 2u);
    EXPECT_EQ(rows->requests[0].first, u"C"_s);
    EXPECT_EQ(rows->requests[1].first, u"C"_s);
    EXPECT_NE(rows->requests[0].second, rows->requests[1].second);
    EXPECT_EQ(rows->requests[1].second, view->folderRequest());
    test::processEvents();
    // Zero means that the row's top is at the top of the viewport. Leaving margins aside, row C
    // begins at 1200 of 1800; a viewport of 500 can scroll to 1300, so it gets there. With rows
    // 300 high, C would begin at 600 but scrolling would end at 400.
    const QPoint top = rows->rows[u"C"_s]->mapTo(view->stepArea()->viewport(), QPoint(0, 0));
    EXPECT_EQ(top.y(), 0);
}

TEST_F(WelcomeViewTest, ThePermissionCheckRunsFromStepThreeEveryTwoSecondsWhileShown)
{
    world.mail->launch(false);
    setStep(2);
    makeView();
    showView();
    // Longer than two check periods, so a check running on step 2 would have shown itself.
    clock.advance(std::chrono::seconds(5));
    test::processEvents();
    // A check counts on Mail's side from another thread; one started shows
    // here at once as a refresh under way until its answer is back.
    EXPECT_EQ(scripting.checks.load(), 0);
    EXPECT_FALSE(view->permissions().checking());

    setStep(3);
    ASSERT_TRUE(checksReach(1));
    EXPECT_TRUE(view->isCheckingPermissions());
    // 1900 ms falls just short of the period and the next 100 ms complete it, which pins the
    // interval at two seconds from both sides.
    clock.advance(std::chrono::milliseconds(1900));
    test::processEvents();
    EXPECT_EQ(scripting.checks.load(), 1);
    EXPECT_FALSE(view->permissions().checking());
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(checksReach(2));

    // A step change starts again at once.
    setStep(5);
    // The clock has not moved since the second check, so this third one can come from the step
    // change alone.
    ASSERT_TRUE(checksReach(3));

    // Closed: no more checks.
    view->hide();
    test::processEvents();
    EXPECT_FALSE(view->isCheckingPermissions());
    // Enough time for five checks, had hiding the view not stopped them.
    clock.advance(std::chrono::seconds(10));
    test::processEvents();
    EXPECT_EQ(scripting.checks.load(), 3);
    EXPECT_FALSE(view->permissions().checking());
}

TEST_F(WelcomeViewTest, AHeldRefreshIsNeverOverlapped)
{
    world.mail->launch(false);
    // Set before the view is shown, so that its very first check is caught.
    scripting.held = true;
    setStep(3);
    makeView();
    showView();
    // checksReach would time out here, because it also waits for the refresh to end, and a held
    // one cannot.
    ASSERT_TRUE(test::waitUntil([&] { return scripting.checks.load() == 1; }));
    clock.advance(std::chrono::seconds(10));
    test::processEvents();
    EXPECT_EQ(scripting.checks.load(), 1);

    // Cleared before the release, so that the next check is not held as well.
    scripting.held = false;
    scripting.gate.release();
    // The clock may move on after the refresh has ended; the next period is then waited for with
    // nothing under way.
    ASSERT_TRUE(test::waitUntil([&] { return !view->permissions().checking(); }));
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(checksReach(2));
}

TEST_F(WelcomeViewTest, APermissionRequestHoldsTheNavigation)
{
    // Mail's answer is held until the test lets it through.
    world.mail->launch(false);
    scripting.held = true;
    setStep(3);
    makeView();
    EXPECT_TRUE(bar().backButton()->isEnabled());
    EXPECT_TRUE(bar().primaryButton()->isEnabled());
    view->permissions().requestMailAccess();
    ASSERT_TRUE(view->permissions().requesting());
    EXPECT_FALSE(bar().backButton()->isEnabled());
    EXPECT_FALSE(bar().primaryButton()->isEnabled());
    // Tries both ways out: a click on the disabled Back button and Return, which the view handles
    // itself. Neither may change the stored step while the request is open.
    bar().backButton()->click();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(storedStep(), 3);

    scripting.held = false;
    scripting.gate.release();
    // Navigation comes back with the answer, so the buttons are read after the request has ended.
    ASSERT_TRUE(test::waitUntil([&] { return !view->permissions().requesting(); }));
    EXPECT_TRUE(bar().backButton()->isEnabled());
    EXPECT_TRUE(bar().primaryButton()->isEnabled());
}

// The title reads at 4.5:1 on the welcome's ground; disabled, the faded
// button still reads at 3:1, and clearly fainter than when it can be pressed.
TEST(WelcomeContinueButton, SizeAndTheTitleAsDrawnInEachState)
{
    auto* button = new WelcomeContinueButton;
    button->setText(u"Continue"_s);
    EXPECT_EQ(button->sizeHint().height(), 42);
    const test::DrawnInEachState drawn = test::drawnInEachState(button, WelcomeLook::columnBackground());
    EXPECT_GE(drawn.enabled.contrast(), test::textFloor);
    EXPECT_GE(drawn.disabled.contrast(), test::disabledTextFloor);
    // A relative limit on top of the two floors: with the disabled title at 3:1, the enabled one
    // must exceed 6:1, so 4.6:1 would pass its own floor and still fail here.
    EXPECT_LT(drawn.disabled.contrast() * 2, drawn.enabled.contrast());
}

} // namespace
