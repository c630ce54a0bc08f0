/*
 * Runs single events through the transition function `next` and compares the phase that comes back
 * with tables written out by hand. A phase holds a step, who drafts, how the reply is delivered
 * and whether a generation is running, and each of the first four tests pins what moves one or
 * more of these parts. The last test asks a phase built directly, without any event, for `busy()`
 * and `loading()`. Nothing is shared between tests but the constant letter map, and `next` returns
 * a new phase, so a sequence must feed each result into the following call.
 */
#include "ScrivlaCore/Compose/ReplyPhase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

using namespace scrivla;

namespace {

using Step = ReplyPhase::Step;
using Automation = ReplyPhase::Automation;
using Delivery = ReplyPhase::Delivery;

// Serves twice: the transition table looks its letters up here, and two later tests walk it as the
// list of steps to try. Lookups use `at`, so a mistyped letter in a row throws instead of
// comparing against some default step.
const std::map<char, Step> steps{
    {'I', Step::idle},       {'L', Step::loading},   {'W', Step::waitingForMail},
    {'G', Step::generating}, {'N', Step::inserting}, {'D', Step::inserted},
};

} // namespace

// Each row: the step before, then the step after each event in the order of
// `allReplyEvents` (cancelled, loadingStarted, mailAwaited, loadingEnded,
// generationStarted, generationEnded, insertionStarted, insertionSucceeded,
// insertionEnded, presented, then the six automation and delivery events).
TEST(ReplyPhase, EveryStepTakesEveryEventAsTheTableSays)
{
    // Position in `after` is the event's index. In row G, index 5 (generationEnded) is I, so a
    // finished generation goes back to idle, while index 7 (insertionSucceeded) is G, so a success
    // that belongs to no insertion changes nothing. In row W, index 1 is W: loading that starts
    // while mail is awaited does not fall back to loading.
    const struct {
        char from;
        std::string after;
    } rows[] = {
        {'I', "ILWIGINIII IIIIII"},
        {'L', "ILWIGLNLLL LLLLLL"},
        {'W', "IWWIGWNWWW WWWWWW"},
        {'G', "ILWGGINGGG GGGGGG"},
        {'N', "ILWNNNNDIN NNNNNN"},
        {'D', "ILWDDDNDDI DDDDDD"},
    };
    // The rows are written for sixteen events. A seventeenth stops the build here until each row
    // has a letter for it.
    static_assert(std::size(allReplyEvents) == 16);
    for (const auto& row : rows) {
        std::string after = row.after;
        // The space only parts the ten step events from the six others for reading. Left in, it
        // would shift the last six letters by one and fail the size check below.
        std::erase(after, ' ');
        ASSERT_EQ(after.size(), std::size(allReplyEvents));
        // The step must not depend on the other three parts, so each row is repeated for all
        // twelve combinations of automation, delivery and a running generation.
        for (Automation automation : {Automation::none, Automation::shortcut, Automation::background})
            for (Delivery delivery : {Delivery::review, Delivery::direct})
                for (bool generating : {false, true}) {
                    const ReplyPhase before{steps.at(row.from), automation, delivery, generating};
                    for (std::size_t i = 0; i < std::size(allReplyEvents); ++i) {
                        const ReplyEvent event = allReplyEvents[i];
                        EXPECT_EQ(next(before, event).step, steps.at(after[i]))
                            << name(before.step).toStdString() << " + " << name(event).toStdString();
                    }
                }
    }
}

// A generation is noted whatever step holds (a paste, a reply in Mail):
// only its own end and cancelling clear it.
TEST(ReplyPhase, AGenerationIsNotedWhateverTheStep)
{
    // Only the step matters here; the letter is unused. Six steps, both flag values and sixteen
    // events make 192 transitions.
    for (const auto& [letter, step] : steps)
        for (bool generating : {false, true})
            for (ReplyEvent event : allReplyEvents) {
                const ReplyPhase before{step, Automation::none, Delivery::review, generating};
                bool expected = generating;
                if (event == ReplyEvent::generationStarted)
                    expected = true;
                else if (event == ReplyEvent::generationEnded || event == ReplyEvent::cancelled)
                    expected = false;
                // Starting twice keeps the flag true and ending without a start keeps it false: it
                // is a flag, not a count of generations.
                EXPECT_EQ(next(before, event).generating, expected)
                    << name(step).toStdString() << (generating ? " generating" : "") << " + "
                    << name(event).toStdString();
            }
}

// After an insertion the reply stays in Mail while the e-mail is
// translated, and the translation is work under way until it ends.
TEST(ReplyPhase, WorkAfterAnInsertionIsBusyUntilItEnds)
{
    ReplyPhase phase;
    for (ReplyEvent event : {ReplyEvent::insertionStarted, ReplyEvent::insertionSucceeded})
        phase = next(phase, event);
    ASSERT_EQ(phase.step, Step::inserted);
    ASSERT_FALSE(phase.busy());

    // From inserted, generationStarted leaves the step alone, so only the noted generation can
    // make this phase busy.
    phase = next(phase, ReplyEvent::generationStarted);
    EXPECT_EQ(phase.step, Step::inserted);
    EXPECT_TRUE(phase.busy());
    phase = next(phase, ReplyEvent::generationEnded);
    EXPECT_EQ(phase.step, Step::inserted);
    EXPECT_FALSE(phase.busy());

    // A generation that began before a paste stays work under way after the
    // paste ended.
    phase = next(next(ReplyPhase{}, ReplyEvent::generationStarted), ReplyEvent::insertionStarted);
    // The end of the paste leads to idle, not back to generating, although a generation is still
    // running. A check of the step alone would call this phase free.
    phase = next(phase, ReplyEvent::insertionEnded);
    EXPECT_EQ(phase.step, Step::idle);
    EXPECT_TRUE(phase.busy());
}

// Who drafts and how the reply goes in change only through their own
// events; cancelling resets both.
TEST(ReplyPhase, AutomationAndDeliveryChangeOnlyThroughTheirEvents)
{
    // An empty optional means that the event must leave that part as it was. Events that are not
    // in the list must leave both parts alone.
    const struct {
        ReplyEvent event;
        std::optional<Automation> automation;
        std::optional<Delivery> delivery;
    } changes[] = {
        {ReplyEvent::cancelled, Automation::none, Delivery::review},
        {ReplyEvent::automaticDraftFromShortcut, Automation::shortcut, std::nullopt},
        {ReplyEvent::automaticDraftInBackground, Automation::background, std::nullopt},
        {ReplyEvent::automaticDraftingEnded, Automation::none, std::nullopt},
        {ReplyEvent::automationEnded, Automation::none, Delivery::review},
        {ReplyEvent::directDeliveryChosen, std::nullopt, Delivery::direct},
        {ReplyEvent::reviewChosen, std::nullopt, Delivery::review},
    };
    for (const auto& [letter, step] : steps)
        for (Automation automation : {Automation::none, Automation::shortcut, Automation::background})
            for (Delivery delivery : {Delivery::review, Delivery::direct})
                for (ReplyEvent event : allReplyEvents) {
                    const ReplyPhase before{step, automation, delivery};
                    const ReplyPhase after = next(before, event);
                    // `find` returns the end of the array for an unlisted event, which must not be
                    // dereferenced; `listed` is therefore tested first in both expectations.
                    const auto change = std::ranges::find(changes, event, [](const auto& c) { return c.event; });
                    const bool listed = change != std::end(changes);
                    // For example, directDeliveryChosen on background and review gives background
                    // and direct: the first part is kept, the second replaced.
                    EXPECT_EQ(after.automation, listed && change->automation ? *change->automation : automation)
                        << name(event).toStdString();
                    EXPECT_EQ(after.delivery, listed && change->delivery ? *change->delivery : delivery)
                        << name(event).toStdString();
                }
}

TEST(ReplyPhase, BusyWhileLoadingWaitingGeneratingOrInserting)
{
    const std::map<Step, bool> busy{
        {Step::idle, false},      {Step::loading, true},   {Step::waitingForMail, true},
        {Step::generating, true}, {Step::inserting, true}, {Step::inserted, false},
    };
    for (const auto& [step, expected] : busy) {
        EXPECT_EQ(ReplyPhase{step}.busy(), expected) << name(step).toStdString();
        EXPECT_EQ(ReplyPhase{step}.loading(), step == Step::loading || step == Step::waitingForMail)
            << name(step).toStdString();
        // A running generation makes even idle and inserted busy, but it must not count as
        // loading, which follows from the step alone.
        const ReplyPhase generating{step, Automation::none, Delivery::review, true};
        EXPECT_TRUE(generating.busy()) << name(step).toStdString();
        EXPECT_EQ(generating.loading(), step == Step::loading || step == Step::waitingForMail)
            << name(step).toStdString();
    }
}
