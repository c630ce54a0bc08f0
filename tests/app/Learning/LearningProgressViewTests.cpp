/*
 * Builds the learning progress card over a fake store and reads its labels, progress bar, header
 * symbol and buttons back. Each test writes plain fields of the store first and then constructs
 * the card, so the first reading shows what the constructor made of them. Where a test changes the
 * store under a living card, it calls publish() before it reads the card again. The table test
 * covers the combinations of selected and scanned accounts, and the smaller tests cover the header
 * symbol, the target line, the error, preparing and pausing.
 */
#include "Scrivla/Learning/LearningProgressView.h"

#include "Scrivla/Learning/LearningScanButton.h"
#include "Scrivla/UI/LinearProgressBar.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/support/TestHelpers.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class LearningProgressViewTest : public ::testing::Test {
protected:
    // Filled in SetUp and destroyed with the fixture, so it spans one test. The table expects 1234
    // checks to read "1,234", which needs a locale that groups thousands with a comma.
    std::optional<scrivla::test::ScopedDefaultLocale> m_locale;
    void SetUp() override { m_locale.emplace(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // `selected` accounts, of which the first `scanned` have a scan.
    void select(int selected, int scanned)
    {
        // Both lists are emptied first because the table test calls this once per row on the same
        // store.
        store.state.plans.clear();
        store.current.clear();
        for (int i = 0; i < selected; ++i) {
            const AccountLearningPlan plan = test::learningPlan(u"acc-%1"_s.arg(i), u"Account %1"_s.arg(i));
            store.state.plans.push_back(plan);
            // select(2, 1) makes plans acc-0 and acc-1 but a checkpoint for acc-0 alone, which
            // gives the row "an account without a scan".
            if (i < scanned)
                store.current.push_back(test::learningCheckpoint(plan, clock.now()));
        }
    }

    // Must stay above the store, whose initializer takes this clock.
    TestClock clock;
    test::FakeMailLearningSource store{clock};
};

// The title tells whether there is a scan: without one it invites to choose accounts, with one it
// is the store's status. An empty selection differs from a selected but unlearned account in the
// count line and in the disabled button.
TEST_F(LearningProgressViewTest, WhatTheCardShowsForTheSelectedAccounts)
{
    struct Case {
        const char* name = "";
        int selected = 0;
        int scanned = 0;
        qint64 completed = 0;
        qint64 checks = 0;
        bool scanning = false;
        bool resumable = false;
        bool allComplete = false;
        bool styleReady = false;
        QString title = {};
        bool figures = false;
        // Finished accounts over selected ones: 1 of 2 gives 0.5, and 1 of 1 gives 1.
        double share = 0;
        QString firstLabel = {};
        QString checksShown = {};
        QString button = {};
        bool buttonEnabled = true;
    };
    // A row names just the fields that differ from the defaults above, so a button counts as
    // enabled unless the row says otherwise.
    const Case cases[] = {
        {.name = "nothing selected", .title = u"Choose accounts to get started"_s, .button = u"Learn my tone"_s,
         .buttonEnabled = false},
        {.name = "one finished, one running", .selected = 2, .scanned = 2, .completed = 1, .checks = 12,
         .scanning = true, .title = u"Sampling"_s, .figures = true, .share = 0.5,
         .firstLabel = u"of 2 attempts finished"_s, .checksShown = u"12"_s, .button = u"Pause scan"_s},
        {.name = "an account without a scan", .selected = 2, .scanned = 1, .completed = 0, .resumable = true,
         .title = u"Sampling"_s, .figures = true, .share = 0, .firstLabel = u"of 2 attempts finished"_s,
         .checksShown = u"0"_s, .button = u"Continue tone sample"_s},
        {.name = "grouped checks", .selected = 1, .scanned = 1, .completed = 1, .checks = 1234,
         .allComplete = true, .title = u"Sampling"_s, .figures = true, .share = 1,
         .firstLabel = u"of 1 attempt finished"_s, .checksShown = u"1,234"_s,
         .button = u"Relearn writing style"_s},
        {.name = "selected, never learned", .selected = 1, .title = u"Choose accounts to get started"_s,
         .button = u"Learn my tone"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is shared by the rows, so the fields a row depends on are written again here
        // and below; otherwise a value such as scanning would leak into the next row.
        store.state = {};
        select(c.selected, c.scanned);
        store.completed = c.completed;
        store.checks = c.checks;
        store.scanning = c.scanning;
        store.resumable = c.resumable;
        store.allComplete = c.allComplete;
        store.styleReady = c.styleReady;
        // Set for the rows without a scan too, which proves that their title does not come from
        // the status.
        store.status = u"Sampling"_s;
        LearningProgressView card(store);
        EXPECT_EQ(card.titleLabel()->text(), c.title);
        // QLabel guesses the format by default, so a status that looks like HTML would otherwise
        // be rendered as rich text.
        EXPECT_EQ(card.titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(card.selectionLabel()->text(),
                  QString::number(c.selected) + u" selected · Only the chosen Sent folders and periods"_s);
        EXPECT_EQ(card.headerSymbol(), u"text.magnifyingglass"_s);
        // isHidden() reports an explicit hide. isVisible() would be false throughout, because the
        // card itself is not shown.
        EXPECT_EQ(!card.figuresBlock()->isHidden(), c.figures);
        EXPECT_TRUE(card.preparingRow()->isHidden());
        if (c.figures) {
            EXPECT_DOUBLE_EQ(card.progressBar()->fraction(), c.share);
            EXPECT_EQ(card.progressBar()->accessibleName(), u"Selected accounts finished"_s);
            EXPECT_EQ(card.figure(0)->text(), QString::number(c.completed));
            EXPECT_EQ(card.figureLabel(0)->text(), c.firstLabel);
            EXPECT_EQ(card.figure(1)->text(), c.checksShown);
            EXPECT_EQ(card.figureLabel(1)->text(), u"This attempt’s checks"_s);
            EXPECT_EQ(card.figureLabel(2)->text(), u"Sample examples"_s);
        }
        // The two buttons exclude each other: pausing belongs to a running scan, learning to an
        // idle store. The casts give the conditional one common pointer type.
        QAbstractButton* shown = c.scanning ? static_cast<QAbstractButton*>(card.pauseButton())
                                            : static_cast<QAbstractButton*>(card.learnButton());
        EXPECT_FALSE(shown->isHidden());
        EXPECT_TRUE((c.scanning ? static_cast<QWidget*>(card.learnButton()) : card.pauseButton())->isHidden());
        EXPECT_EQ(shown->text(), c.button);
        EXPECT_EQ(shown->isEnabled(), c.buttonEnabled);
        // The resume option is what a press would send, so it is compared where the learn button
        // is the one on display.
        if (!c.scanning) {
            EXPECT_EQ(card.learnButton()->options().resume, c.resumable);
        }
    }
}

// The goal stays "1000" under the same locale that turns the checks into "1,234".
TEST_F(LearningProgressViewTest, TheTargetLineWritesTheGoalUngrouped)
{
    store.goal = 1000;
    LearningProgressView card(store);
    EXPECT_EQ(card.targetLabel()->text(),
              u"Next sample targets 1000 useful examples per account, with about 45 seconds of work plus Mail’s "
              u"current request. Saved or incremental profiles can contain more."_s);
}

TEST_F(LearningProgressViewTest, TheCheckMarkOnlyForAReadyStyle)
{
    select(1, 1);
    store.completed = 1;
    store.allComplete = true;
    store.status = u"Sample finished"_s;
    LearningProgressView card(store);
    // Finished, yet too few examples or a changed folder.
    EXPECT_EQ(card.headerSymbol(), u"text.magnifyingglass"_s);
    EXPECT_EQ(card.titleLabel()->text(), u"Sample finished"_s);
    // completed and allComplete were already set, so this flag alone changes the symbol.
    store.styleReady = true;
    store.publish();
    EXPECT_EQ(card.headerSymbol(), u"checkmark.circle.fill"_s);
}

// No account is selected here, which would normally give the title that invites to choose
// accounts; an error is enough to show the status instead.
TEST_F(LearningProgressViewTest, AnErrorAloneShowsThePhase)
{
    store.lastError = u"Mail did not answer."_s;
    store.status = u"Stopped"_s;
    LearningProgressView card(store);
    EXPECT_EQ(card.titleLabel()->text(), u"Stopped"_s);
}

// The account has a scan and would have figures, but while the store is preparing the row takes
// their place.
TEST_F(LearningProgressViewTest, OpeningTheFolderReplacesTheFigures)
{
    select(1, 1);
    store.scanning = true;
    store.preparing = true;
    LearningProgressView card(store);
    EXPECT_FALSE(card.preparingRow()->isHidden());
    EXPECT_TRUE(card.figuresBlock()->isHidden());
}

TEST_F(LearningProgressViewTest, PausingStaysDisabledUntilTheRunEnds)
{
    select(2, 2);
    store.scanning = true;
    store.status = u"Sampling Work"_s;
    LearningProgressView card(store);
    card.resize(520, 320);
    test::saveShot(&card, u"writing-progress-running"_s);
    // No publish() follows, so the press itself has to bring the card's text and button up to
    // date.
    card.pauseButton()->click();
    EXPECT_EQ(store.stops, 1);
    EXPECT_EQ(card.pauseButton()->text(), u"Pausing…"_s);
    EXPECT_FALSE(card.pauseButton()->isEnabled());
    EXPECT_EQ(card.titleLabel()->text(), u"Pausing after the current small batch…"_s);

    // The test plays the end of the run: scanning and stopping fall together, and what was sampled
    // can be continued.
    store.scanning = false;
    store.stopping = false;
    store.resumable = true;
    store.publish();
    EXPECT_TRUE(card.pauseButton()->isHidden());
    EXPECT_EQ(card.learnButton()->text(), u"Continue tone sample"_s);
    EXPECT_TRUE(card.learnButton()->isEnabled());
    // Connecting disables the learn button even though there is a sample to resume.
    store.connecting = true;
    store.publish();
    EXPECT_FALSE(card.learnButton()->isEnabled());
}

} // namespace
