/*
 * Walks through the four stages of the app tour and checks that the demo panel, buttons and texts
 * agree with the stage, the chosen intent and the pasted flag. Stages change through the tabs, the
 * previous and forward buttons or showStage(), and the demo's own widgets are found by object
 * name. The intent outlives stage changes and a replay, while choosing a stage clears the pasted
 * flag, even if it is the current one. Moving to another stage is animated unless motion is
 * reduced.
 */
#include "Scrivla/Welcome/WelcomeAppTour.h"

#include "Platform/DisplayPreferences/InMemoryDisplayPreferences.h"
#include "Scrivla/UI/AccessibleSelection.h"
#include "Scrivla/UI/AppTypography.h"

#include "tests/support/TestHelpers.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class WelcomeAppTourTest : public ::testing::Test {
protected:
    // Replaces the earlier tour, so a reference from a previous call must not be used again. No
    // shortcut means that none has been chosen yet.
    WelcomeAppTour& make(std::optional<QString> shortcut)
    {
        tour = std::make_unique<WelcomeAppTour>(std::move(shortcut), typography, &display);
        tour->resize(480, 700);
        tour->show();
        test::processEvents();
        return *tour;
    }

    // A missing label gives an empty string, so a comparison with the expected text fails instead
    // of crashing.
    QString textOf(const QString& name) const
    {
        const auto* label = tour->demoPanel()->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }

    // Searched anew on each call, so no pointer is held across a stage change. It is null when the
    // panel has no such button.
    QAbstractButton* button(const QString& name) const { return tour->demoPanel()->findChild<QAbstractButton*>(name); }

    AppTypography typography{{}};
    platform::InMemoryDisplayPreferences display;
    std::unique_ptr<WelcomeAppTour> tour;
};

TEST_F(WelcomeAppTourTest, StartsAtTheFirstStageAndTabsReachEveryStage)
{
    WelcomeAppTour& shown = make(std::nullopt);
    EXPECT_EQ(shown.stage(), 0);
    EXPECT_EQ(shown.intent(), QuickReplyIntent::confirm);
    EXPECT_FALSE(shown.pasted());
    EXPECT_FALSE(shown.previousButton()->isEnabled());
    EXPECT_EQ(shown.forwardButton()->text(), u"Next step →"_s);
    EXPECT_EQ(textOf(u"sampleSubject"_s), u"A quick catch-up?"_s);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shown.tab(i)->accessibleName(),
                  u"Step %1: %2"_s.arg(i + 1).arg(WelcomeAppTour::titles()[std::size_t(i)]));
        shown.tab(i)->click();
        EXPECT_EQ(shown.stage(), i);
        // Looks at all four tabs after each click, so a tab that stays selected from the stage
        // before is caught.
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(accessibleSelected(shown.tab(j)), i == j) << i << j;
    }
    EXPECT_EQ(shown.tab(0)->accessibleName(), u"Step 1: Open a reply in Mail"_s);
}

TEST_F(WelcomeAppTourTest, DeclinePastedUnderTheReplyThenReplayKeepsTheAnswer)
{
    WelcomeAppTour& shown = make(u"Ctrl+Alt+Shift+R"_s);
    shown.showStage(2);
    // One click changes the intent, the instruction and the sample reply together, and the checks
    // below cover all three.
    button(u"chip.Decline"_s)->click();
    EXPECT_EQ(shown.intent(), QuickReplyIntent::decline);
    EXPECT_EQ(textOf(u"sampleInstruction"_s), u"Reply nicely, Saturday doesn’t work"_s);
    EXPECT_EQ(textOf(u"sampleReply"_s), WelcomeAppTour::sampleReply(QuickReplyIntent::decline));

    shown.forwardButton()->click();
    EXPECT_EQ(shown.stage(), 3);
    EXPECT_EQ(textOf(u"sampleSubject"_s), u"Re: A quick catch-up?"_s);
    EXPECT_EQ(textOf(u"sampleReplyArea"_s), u"Your cursor is here…"_s);
    // Pasting fills the reply area and disables the button, so the sample cannot be pasted twice
    // without leaving or choosing the stage again.
    button(u"pasteSample"_s)->click();
    EXPECT_TRUE(shown.pasted());
    EXPECT_EQ(textOf(u"sampleReplyArea"_s),
              u"Hi Alex,\n\nThanks for getting in touch! Unfortunately, Saturday doesn’t work for me. Would another "
              u"day suit you?\n\nLooking forward to catching up."_s);
    EXPECT_EQ(button(u"pasteSample"_s)->text(), u"Pasted into sample"_s);
    EXPECT_FALSE(button(u"pasteSample"_s)->isEnabled());
    // On the last stage there is no next step, so the forward button offers the replay instead.
    EXPECT_EQ(shown.forwardButton()->text(), u"Replay demo"_s);

    // Previous then forward: the cursor again, the button back.
    shown.previousButton()->click();
    shown.forwardButton()->click();
    EXPECT_FALSE(shown.pasted());
    EXPECT_EQ(textOf(u"sampleReplyArea"_s), u"Your cursor is here…"_s);
    EXPECT_TRUE(button(u"pasteSample"_s)->isEnabled());

    button(u"pasteSample"_s)->click();
    shown.tab(3)->click(); // the same stage also clears it
    EXPECT_FALSE(shown.pasted());
    // Forward from stage 3 goes round to stage 0. The declined answer stays chosen and does not
    // fall back to confirm.
    shown.forwardButton()->click();
    EXPECT_EQ(shown.stage(), 0);
    EXPECT_EQ(shown.intent(), QuickReplyIntent::decline);
}

TEST_F(WelcomeAppTourTest, TheShortcutPlateAndInstruction)
{
    WelcomeAppTour& without = make(std::nullopt);
    without.showStage(1);
    EXPECT_EQ(textOf(u"shortcutPlate"_s), u"Your shortcut"_s);
    // The placeholder is set at 19 pixels and a real shortcut, further down, at 26.
    EXPECT_EQ(tour->demoPanel()->findChild<QLabel*>(u"shortcutPlate"_s)->font().pixelSize(), 19);
    EXPECT_EQ(without.instructionLabel()->text(),
              u"Choose your reply shortcut in the last setup step. Use it in Mail to open the compact reply window."_s);

    WelcomeAppTour& with = make(u"Ctrl+Alt+Shift+R"_s);
    with.showStage(1);
    EXPECT_EQ(textOf(u"shortcutPlate"_s), u"Ctrl+Alt+Shift+R"_s);
    // Looked up through the current tour, which the second make() replaced, so this is the label
    // with the shortcut.
    EXPECT_EQ(tour->demoPanel()->findChild<QLabel*>(u"shortcutPlate"_s)->font().pixelSize(), 26);
    EXPECT_EQ(with.instructionLabel()->text(),
              u"Press Ctrl+Alt+Shift+R. The compact reply window opens beside Mail and is ready for typing."_s);
}

TEST_F(WelcomeAppTourTest, OnlyStageChangesAreAnimatedAndNotUnderReduceMotion)
{
    WelcomeAppTour& shown = make(std::nullopt);
    shown.showStage(2);
    EXPECT_TRUE(shown.isAnimating());
    // The stage animation has to end first, or the check after the chip click would still see it
    // running.
    test::waitUntil([&] { return !shown.isAnimating(); });
    button(u"chip.Ask details"_s)->click();
    EXPECT_FALSE(shown.isAnimating());
    EXPECT_EQ(textOf(u"sampleInstruction"_s), u"Reply nicely, ask about time and place"_s);

    // Changed while the tour is open; the next stage change must already obey it, reaching stage 3
    // with no animation.
    display.setSettings({.reduceMotion = true});
    shown.showStage(3);
    EXPECT_FALSE(shown.isAnimating());
    EXPECT_EQ(shown.stage(), 3);
}

} // namespace
