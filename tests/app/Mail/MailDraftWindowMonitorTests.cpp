/*
 * Checks how a draft window in Mail is noticed to close, leave the screen or come back. Hand-made
 * readings first drive the presence rule alone; the monitor then runs on a simulated Mail, where
 * an accessibility observer and a timed poll look after the same window. Closure and presence
 * arrive through two callbacks, which a shared scene records. A test changes Mail and then either
 * processes events, which delivers the observer's notification, or advances the clock, which runs
 * a poll pass. Keeping these two steps apart shows which of them found the change.
 */
#include "Scrivla/Mail/MailDraftWindowMonitor.h"

#include "Platform/Accessibility/AXNames.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace scrivla;
using namespace scrivla::platform;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using ID = SimulatedMail::ElementID;
using test::processEvents;

namespace {

// --- Presence rule ---------------------------------------------------------------------------------

struct Reading {
    // The first three fields are one reading and the last is the answer expected for it. An empty
    // `listed` or `minimized` means the value could not be read, which is not the same as false.
    // An empty `reported` means there is no change to pass on.
    bool focused;
    std::optional<bool> listed;
    std::optional<bool> minimized;
    std::optional<bool> reported;
};

TEST(MailDraftWindowPresence, DebouncesReadingsIntoPresenceChanges)
{
    constexpr auto none = std::nullopt;
    // Absence needs two off-screen readings, presence only one. In the row with the unreadable
    // list, the window is listed (present), missing (count 1), unreadable (count stays 1) and
    // missing again (count 2), so only the fourth reading reports false. Being missing counts only
    // once the window has been listed, while being minimized needs no such earlier sight.
    const struct {
        const char* name;
        std::vector<Reading> readings;
    } cases[] = {
        {"focused reports present once", {{true, true, false, true}, {true, true, false, none}}},
        {"listed and not minimized is present", {{false, true, false, true}, {false, true, none, none}}},
        {"minimized is absent from the second reading on",
         {{true, true, false, true}, {false, true, true, none}, {false, true, true, false}, {false, true, true, none},
          {true, true, false, true}}},
        {"focus resets the off-screen count",
         {{true, true, false, true}, {false, true, true, none}, {true, true, false, none}, {false, true, true, none},
          {false, true, true, false}}},
        {"missing from the list after being listed",
         {{false, true, false, true}, {false, false, false, none}, {false, false, none, false}}},
        {"never seen, missing from the list, is not absent",
         {{false, false, false, none}, {false, false, false, none}, {false, false, none, none}}},
        {"a listed reading resets the count",
         {{false, true, false, true},
          {false, false, false, none},
          {false, true, false, none},
          {false, false, false, none},
          {false, false, false, false}}},
        {"an unreadable list neither decides nor resets the count",
         {{false, true, false, true}, {false, false, false, none}, {false, none, false, none},
          {false, false, false, false}}},
        {"minimized counts even when never listed", {{false, none, true, none}, {false, false, true, false}}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, because it carries the off-screen count and the last report
        // from one reading to the next.
        MailDraftWindowPresence presence;
        int index = 0;
        for (const Reading& reading : c.readings) {
            EXPECT_EQ(presence.observe(reading.focused, reading.listed, reading.minimized), reading.reported)
                << c.name << ", reading " << index;
            ++index;
        }
    }
}

// --- Monitor on the simulated Mail -------------------------------------------------------------------

// A reply window in Mail and a monitor on it, recording what it reports.
struct Scene {
    Scene() : reply(world.openReply()) {}
    // A cancelled poll resumes on the event loop and still needs the clock.
    ~Scene()
    {
        monitor.reset();
        processEvents();
    }

    void watch(ID window)
    {
        monitor->start(mail.element(window), mail.processIdentifier(),
                       [this] {
                           ++closures;
                           // Read inside the callback because the monitor must already have
                           // stopped watching when it reports a closure.
                           watchingWhenClosed = monitor->isWatching();
                       },
                       [this](bool onScreen) { presence.push_back(onScreen); });
    }
    void watch() { watch(reply.window); }
    void poll(int passes = 1)
    {
        // The clock moves one interval at a time, so that each pass can set up the next before
        // time goes on.
        for (int pass = 0; pass < passes; ++pass)
            world.clock.advance(MailDraftWindowMonitor::pollInterval);
    }

    // The reply is opened from `world` and the monitor is built on its Mail and clock, so `world`
    // has to be declared first and destroyed last.
    test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    SimulatedMail::ComposeWindow reply;
    std::unique_ptr<MailDraftWindowMonitor> monitor
        = std::make_unique<MailDraftWindowMonitor>(*world.mail, *world.workspace, world.clock);
    int closures = 0;
    std::optional<bool> watchingWhenClosed;
    std::vector<bool> presence;
};

TEST(MailDraftWindowMonitor, ReportsClosureOnceWhicheverSeesItFirst)
{
    for (const bool notificationFirst : {true, false}) {
        SCOPED_TRACE(notificationFirst ? "notification first" : "poll first");
        Scene scene;
        scene.watch();
        EXPECT_EQ(scene.mail.observerRegistrationCount(), 1u);
        scene.mail.closeWindow(scene.reply.window);
        // Only one of the two ways gets to run before the check below: events bring the
        // notification, the clock brings the poll.
        if (notificationFirst)
            processEvents();
        else
            scene.poll();
        EXPECT_EQ(scene.closures, 1);
        EXPECT_EQ(scene.watchingWhenClosed, false);
        EXPECT_EQ(scene.mail.observerRegistrationCount(), 0u);

        // The other way now gets its chance too. The count must stay at one, and with no timer
        // left the poll has ended as well.
        processEvents();
        scene.poll(3);
        EXPECT_EQ(scene.closures, 1);
        EXPECT_EQ(scene.world.clock.pendingTimers(), 0u);
    }
}

TEST(MailDraftWindowMonitor, QuittingMailReportsClosureAtTheNextPass)
{
    Scene scene;
    scene.watch();
    scene.mail.quit();
    processEvents();
    // Quitting brings no notification that counts as a closure, so processing events is not enough
    // and the next pass has to find the window gone.
    EXPECT_EQ(scene.closures, 0);
    scene.poll();
    EXPECT_EQ(scene.closures, 1);
}

TEST(MailDraftWindowMonitor, PollingAloneFindsClosureWhenNoObserverCanBeRegistered)
{
    Scene scene;
    // Set before watching begins, since that is when the observer is registered.
    scene.mail.setObserverCreationFails(true);
    scene.watch();
    scene.mail.closeWindow(scene.reply.window);
    processEvents();
    EXPECT_EQ(scene.closures, 0);
    scene.poll();
    EXPECT_EQ(scene.closures, 1);
}

TEST(MailDraftWindowMonitor, ReportsTheDraftLeavingTheScreenAfterTwoPassesAndItsReturnAtOnce)
{
    const struct {
        const char* name;
        // A pointer to the member function lets both ways of hiding go through exactly the same
        // steps.
        void (SimulatedMail::*hide)(ID, bool);
    } ways[] = {{"minimized", &SimulatedMail::setMinimized}, {"on another Space", &SimulatedMail::setOffScreen}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Scene scene;
        scene.watch();
        // The first pass runs at once and finds the draft focused.
        EXPECT_EQ(scene.presence, std::vector<bool>{true});

        (scene.mail.*way.hide)(scene.reply.window, true);
        // The first pass off the screen is only counted, the second reports false, and the two
        // after that must not repeat it.
        scene.poll();
        EXPECT_EQ(scene.presence, std::vector<bool>{true});
        scene.poll();
        EXPECT_EQ(scene.presence, (std::vector<bool>{true, false}));
        scene.poll(2);
        EXPECT_EQ(scene.presence, (std::vector<bool>{true, false}));

        // The return needs a single pass, because a focused window is reported as present without
        // any counting.
        scene.mail.focusWindow(scene.reply.window);
        scene.poll();
        EXPECT_EQ(scene.presence, (std::vector<bool>{true, false, true}));
        EXPECT_EQ(scene.closures, 0);
    }
}

TEST(MailDraftWindowMonitor, OnlyAnInvalidWindowCountsAsGoneAndOtherFailuresDecideNothing)
{
    const struct {
        const char* name;
        bool onApplication;
        QString attribute;
        SimulatedMail::Fault fault;
        bool closes;
    } cases[] = {
        {"window invalid", false, QString(), {.error = AXError::invalidUIElement}, true},
        {"role invalid", false, AXAttribute::role, {.error = AXError::invalidUIElement}, true},
        {"window busy", false, QString(), {.error = AXError::cannotComplete}, false},
        {"window slower than the time-out", false, QString(), {.delay = 1s}, false},
        {"application busy", true, QString(), {.error = AXError::cannotComplete}, false},
        {"application slower than the time-out", true, QString(), {.delay = 1s}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.watch();
        // The window is minimized before the fault is set, so a pass that ignored the failure
        // would take an off-screen reading. Two such passes would already be enough to report
        // false.
        scene.mail.setMinimized(scene.reply.window, true);
        scene.mail.setFault(c.onApplication ? SimulatedMail::applicationElementID : scene.reply.window, c.attribute,
                            c.fault);
        scene.poll(2);
        EXPECT_EQ(scene.closures, c.closes ? 1 : 0);
        EXPECT_EQ(scene.presence, std::vector<bool>{true});
        if (c.closes)
            continue;
        // The failed passes counted no off-screen reading.
        scene.mail.clearFaults();
        // Two full passes are needed again, the first silent and the second reporting. Had even
        // one failed pass been counted, the report would come here, one pass early.
        scene.poll();
        EXPECT_EQ(scene.presence, std::vector<bool>{true});
        scene.poll();
        EXPECT_EQ(scene.presence, (std::vector<bool>{true, false}));
    }
}

TEST(MailDraftWindowMonitor, StartingAgainForgetsTheOldWindow)
{
    Scene scene;
    scene.watch();
    const ID other = scene.mail.openCompose(SimulatedMail::ComposeSetup()).window;
    // Emptied so that what follows can only come from the second start.
    scene.presence.clear();
    scene.watch(other);
    // Fresh presence: the new window is reported even though "present" was
    // the last report for the old one.
    EXPECT_EQ(scene.presence, std::vector<bool>{true});
    // One registration, not two: starting again has removed the observer of the old window.
    EXPECT_EQ(scene.mail.observerRegistrationCount(), 1u);

    // Both the events and a pass run after the old window closes, so neither way may still be tied
    // to it.
    scene.mail.closeWindow(scene.reply.window);
    processEvents();
    scene.poll();
    EXPECT_EQ(scene.closures, 0);
    scene.mail.closeWindow(other);
    processEvents();
    EXPECT_EQ(scene.closures, 1);
}

TEST(MailDraftWindowMonitor, StoppingOrDestroyingRemovesTheObserverAndEndsThePoll)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        Scene scene;
        scene.watch();
        ASSERT_EQ(scene.mail.observerRegistrationCount(), 1u);
        if (destroy)
            scene.monitor.reset();
        else
            scene.monitor->stop();
        EXPECT_EQ(scene.mail.observerRegistrationCount(), 0u);
        processEvents();
        EXPECT_EQ(scene.world.clock.pendingTimers(), 0u);

        // Each of these changes would be reported by a running monitor: two passes while
        // minimized, then a closure offered to the observer and to the poll. Only the report made
        // at the start may remain.
        scene.mail.setMinimized(scene.reply.window, true);
        scene.poll(2);
        scene.mail.closeWindow(scene.reply.window);
        processEvents();
        scene.poll();
        EXPECT_EQ(scene.closures, 0);
        EXPECT_EQ(scene.presence, std::vector<bool>{true});
    }
    // Stopping an idle monitor is harmless.
    Scene idle;
    idle.monitor->stop();
    EXPECT_FALSE(idle.monitor->isWatching());
}

TEST(MailDraftWindowMonitor, CallbacksMayDiscardTheMonitor)
{
    Scene scene;
    // Started directly and not through `watch()`, because here the presence callback destroys the
    // monitor that is calling it. The monitor must therefore not touch its own members once a
    // callback has returned.
    scene.monitor->start(scene.mail.element(scene.reply.window), scene.mail.processIdentifier(),
                         [&] { ++scene.closures; },
                         [&](bool onScreen) {
                             // Recorded before the reset, since destroying the monitor can also
                             // destroy the callback that is still running.
                             scene.presence.push_back(onScreen);
                             if (!onScreen)
                                 scene.monitor.reset();
                         });
    scene.mail.setMinimized(scene.reply.window, true);
    scene.poll(2);
    EXPECT_EQ(scene.presence, (std::vector<bool>{true, false}));
    EXPECT_EQ(scene.mail.observerRegistrationCount(), 0u);
    processEvents();
    EXPECT_EQ(scene.world.clock.pendingTimers(), 0u);

    // The closure callback discards the monitor this time. The presence callback is empty although
    // the first pass finds the draft focused, so the monitor has to cope with having nobody to
    // tell.
    Scene closing;
    closing.monitor->start(closing.mail.element(closing.reply.window), closing.mail.processIdentifier(),
                           [&] {
                               ++closing.closures;
                               closing.monitor.reset();
                           },
                           {});
    closing.mail.closeWindow(closing.reply.window);
    // The pass finds the closure before any events are processed. The notification may still be
    // queued after that, and it must not reach the destroyed monitor or raise the count.
    closing.poll();
    EXPECT_EQ(closing.closures, 1);
    processEvents();
    EXPECT_EQ(closing.closures, 1);
}

} // namespace
