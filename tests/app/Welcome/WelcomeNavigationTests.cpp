/*
 * Checks the navigation values of the welcome (back, primary title, opacity, notice, footnote) as
 * a pure calculation, with no widgets and no store. setupIn builds a StyleLearningSetup for a
 * wanted status, WelcomeNavigation::make turns it into the values together with the stored step
 * and the busy flags, and table rows state what must come out. The learning step, stored as 4, has
 * its own table because there the setup decides; on the other steps the setup must not matter.
 */
#include "Scrivla/Welcome/WelcomeNavigation.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using Status = StyleLearningSetup::Status;

namespace {

// A fixed instant, so that no result depends on when the tests run.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// A selected plan whose folder is already known, so nothing about the plan itself holds learning
// back.
AccountLearningPlan plan(const QString& id)
{
    return {id, id, MailFolder{id, id, {}, {u"Sent"_s}}, HistoryWindow::year, true};
}

// A setup in `status` (none of them needs a learned scan but `ready`, which
// is reached by an empty selection's opposite: see `learning`).
StyleLearningSetup setupIn(Status status)
{
    // One selected plan and no scans: the status then comes from the flags or the folder list
    // given next to it.
    const AccountLearningState selected({plan(u"A"_s)}, {});
    switch (status) {
    case Status::loading:
        return StyleLearningSetup(selected, {}, {.loading = true}, now);
    case Status::connecting:
        return StyleLearningSetup(selected, {}, {.connecting = true}, now);
    case Status::locked:
        return StyleLearningSetup(selected, {}, {.locked = true}, now);
    case Status::noSecretStore:
        // A missing secret store is given together with the lock, and the more specific status
        // must win over locked.
        return StyleLearningSetup(selected, {}, {.locked = true, .noSecretStore = true}, now);
    case Status::learning:
        return StyleLearningSetup(selected, {}, {.scanning = true}, now);
    case Status::noSelection:
        return StyleLearningSetup(AccountLearningState(), {}, {}, now);
    case Status::chooseFolders:
        // The account listed here still needs its folder chosen, although the plan carries one.
        return StyleLearningSetup(selected, {u"A"_s}, {}, now);
    case Status::canLearn:
    case Status::ready:
        break;
    }
    // With no activity, no lock and no folder to choose, a selected plan without a scan comes out
    // as canLearn.
    return StyleLearningSetup(selected, {}, {}, now);
}

} // namespace

// Step 4 is left out of the table; the next test covers it.
TEST(WelcomeNavigation, EveryStepOutsideLearning)
{
    struct Case {
        qint64 step;
        bool back;
        QString primary;
        QString footnote;
    };
    const QString revisit = u"You can revisit these choices in Settings."_s;
    const Case cases[] = {
        {0, false, u"Let’s go"_s, revisit},
        {1, true, u"Continue"_s, revisit},
        {2, true, u"Continue"_s, revisit},
        {3, true, u"Continue"_s, u"You can manage access later in Privacy & Permissions."_s},
        {5, true, u"Continue"_s, u"An interactive sample. This demo doesn’t read Mail or call AI."_s},
        {6, true, u"Open Scrivla"_s, u"Your defaults are saved on this computer. You can connect Mail when needed."_s},
        // Outside 0…6 (7 is what finishing stored before): step 0.
        {7, false, u"Let’s go"_s, revisit},
        {-1, false, u"Let’s go"_s, revisit},
    };
    // The step number goes into each message, since a failure in a loop would not tell its row
    // otherwise.
    for (const Case& c : cases) {
        // A blocked, busy learning store changes nothing off its step.
        const WelcomeNavigation shown = WelcomeNavigation::make(
            {.storedStep = c.step, .setup = setupIn(Status::locked), .learningBusy = true, .scanning = false});
        EXPECT_EQ(shown.showsBack, c.back) << c.step;
        EXPECT_EQ(shown.backEnabled, c.back) << c.step;
        EXPECT_FALSE(shown.showsSetUpLater) << c.step;
        EXPECT_FALSE(shown.learnsOnPrimary) << c.step;
        EXPECT_EQ(shown.primaryTitle, c.primary) << c.step;
        EXPECT_TRUE(shown.canAdvance) << c.step;
        EXPECT_EQ(shown.primaryOpacity(), 1.0) << c.step;
        EXPECT_FALSE(shown.showsNotice) << c.step;
        EXPECT_EQ(shown.footnote, c.footnote) << c.step;
    }
    // A stored 7 falls back to step 0 in the texts too. The counter is one-based: stored step 4
    // reads 5 / 7.
    EXPECT_EQ(WelcomeSteps::title(7), u"WELCOME"_s);
    EXPECT_EQ(WelcomeSteps::counter(7), u"1 / 7"_s);
    EXPECT_EQ(WelcomeSteps::counter(4), u"5 / 7"_s);
    EXPECT_EQ(WelcomeSteps::title(4), u"LEARN YOUR STYLE"_s);
    EXPECT_EQ(WelcomeSteps::title(6), u"ALL SET"_s);

    // On step 5 a running scan replaces the footnote that the table above expects without one.
    const auto scanning = WelcomeNavigation::make({.storedStep = 5, .setup = setupIn(Status::learning), .scanning = true});
    EXPECT_EQ(scanning.footnote,
              u"The demo uses fictional text; your selected local scan continues in the background."_s);
}

TEST(WelcomeNavigation, TheLearningStepFollowsTheSetupAndTheStore)
{
    struct Case {
        Status status;
        bool busy;
        bool scanning;
        bool setUpLater;
        bool learns;
        QString primary;
        bool canAdvance;
        bool backEnabled;
        bool notice;
    };
    // While the store is busy, back is disabled and "Set up later" is hidden. A running scan is
    // the one busy state that still lets the user advance, because the tour can go on beside it.
    const Case cases[] = {
        {Status::canLearn, false, false, true, true, u"Learn & continue"_s, true, true, false},
        {Status::noSelection, false, false, true, true, u"Learn & continue"_s, false, true, true},
        {Status::locked, false, false, true, true, u"Learn & continue"_s, false, true, true},
        {Status::noSecretStore, false, false, true, true, u"Learn & continue"_s, false, true, true},
        {Status::chooseFolders, false, false, true, true, u"Learn & continue"_s, false, true, true},
        {Status::loading, true, false, false, true, u"Learn & continue"_s, false, false, true},
        {Status::connecting, true, false, false, true, u"Learn & continue"_s, false, false, true},
        {Status::learning, true, true, false, false, u"Tour while it learns"_s, true, false, false},
    };
    for (const Case& c : cases) {
        const StyleLearningSetup setup = setupIn(c.status);
        // Stops at once if setupIn gave another status, as the expectations below would then be
        // about the wrong row.
        ASSERT_EQ(setup.status, c.status);
        const WelcomeNavigation shown = WelcomeNavigation::make(
            {.storedStep = 4, .setup = setup, .learningBusy = c.busy, .scanning = c.scanning});
        const int row = int(c.status);
        EXPECT_TRUE(shown.showsBack) << row;
        EXPECT_EQ(shown.backEnabled, c.backEnabled) << row;
        EXPECT_EQ(shown.showsSetUpLater, c.setUpLater) << row;
        EXPECT_EQ(shown.learnsOnPrimary, c.learns) << row;
        EXPECT_EQ(shown.primaryTitle, c.primary) << row;
        EXPECT_EQ(shown.canAdvance, c.canAdvance) << row;
        EXPECT_EQ(shown.primaryOpacity(), c.canAdvance ? 1.0 : 0.4) << row;
        EXPECT_EQ(shown.showsNotice, c.notice) << row;
        // The setup's message is the footnote unless the notice shows; then there is no footnote
        // at all.
        EXPECT_EQ(shown.footnote, c.notice ? std::nullopt : std::optional(setup.message())) << row;
    }
}

TEST(WelcomeNavigation, APermissionRequestHoldsBackAndThePrimaryOnEveryStep)
{
    for (qint64 step = 0; step <= 6; ++step) {
        // canLearn would let even the learning step advance, so the request alone is what holds
        // the buttons here.
        const WelcomeNavigation shown = WelcomeNavigation::make(
            {.storedStep = step, .setup = setupIn(Status::canLearn), .requesting = true});
        EXPECT_FALSE(shown.backEnabled) << step;
        EXPECT_FALSE(shown.canAdvance) << step;
        EXPECT_EQ(shown.primaryOpacity(), 0.4) << step;
    }
}
