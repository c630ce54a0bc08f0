// The two roads through the whole program as it is composed for a run: the
// coordinator with its stores, Mail's access and the quick reply, talking
// HTTPS to the stand-in service and to the simulated Mail.

#include "Scrivla/Composer/DraftComposerController.h"
#include "Scrivla/Coordinator/SettingsWindow.h"
#include "Scrivla/ReplyPanel/MailReplyPanel.h"
#include "Scrivla/Settings/OverviewPage.h"
#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/Settings/SettingsView.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "Scrivla/Usage/RecentActivityListModel.h"
#include "Scrivla/Usage/RecentActivitySection.h"
#include "Scrivla/Usage/RecentActivityStore.h"
#include "Scrivla/Usage/TimeSavingsStore.h"
#include "Scrivla/UI/UIComponents.h"

#include "tests/app/support/CoordinatorFixture.h"
#include "tests/support/FakeKeyProvider.h"
#include "tests/support/StandInService.h"
#include "tests/support/StandInServiceTransport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace scrivla {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// The adjacent literals join into one JSON object. The first text is the one that must end up in
// Mail, both for the reply and for the new email.
const QByteArray twoSuggestions = R"({"suggestions":[)"
                                  R"({"label":"Natural","text":"Thank you, Bob. I will send them."},)"
                                  R"({"label":"Alternative","text":"Thanks, Bob. I will send them over."}]})";

class RoadTest : public test::CoordinatorFixture {
protected:
    // Everything here has to be in place before make() builds the coordinator. The transport
    // shares the test clock, so its time-outs pass only as runUntil() advances that clock.
    void SetUp() override
    {
        transport = std::make_shared<test::StandInServiceTransport>(service, world.clock);
        service.on("GET", "/v1/account",
                   test::StandInReply::body(200, R"({"email":"ada@example.com","ownerID":")"
                                                     + QByteArray(64, 'a') + R"("})"));
        service.on("POST", "/v1/drafts", test::StandInReply::body(200, twoSuggestions));
        saveLogin();
        timeSavings = &savings;
        recentActivity = &activity;
    }

    // Presses the reply hot key beside Mail's reply window `reply` and waits
    // until the reply has gone into it.
    void insertReplyByHotKey()
    {
        recordVerifiedMailBuild();
        // With automatic opening off, the panel can come only from the key press; with automatic
        // drafting on, that press is also the only input the road needs.
        startSignedIn([](ReplyPreferences& value) {
            value.autoOpenMailReplies = false;
            value.autoDraftOnShortcut = true;
        });
        const std::optional<KeyboardShortcut> shortcut = coordinator->shortcut();
        // The registered combination is read from the coordinator, so the press matches whatever
        // shortcut the settings led to. A failed ASSERT leaves this helper but not the test that
        // called it.
        ASSERT_TRUE(shortcut);
        ASSERT_TRUE(hotKeys->press(shortcut->keyCode, ShortcutPlatform::carbonModifiers(shortcut->modifiers)));
        runUntil([this] {
            // There is no panel until the hot key has been handled, so the null check lets the
            // wait begin before it opens.
            const MailReplyPanel* panel = coordinator->quickReply().mailReply();
            return panel && panel->session().pasteSucceeded();
        });
    }

    // A started, signed-in program with these reply preferences.
    void startSignedIn(const std::function<void(ReplyPreferences&)>& change)
    {
        // Preferences are changed between make() and start(), so the program already starts with
        // them. The callback edits a copy of the current values, and whatever it leaves alone
        // stays as it was.
        make();
        ReplyPreferences value = coordinator->preferences().value();
        change(value);
        coordinator->preferences().setValue(value);
        start();
        returnToMail();
        // Both are awaited because a restored login and the answer from /v1/account need not
        // arrive in the same turn.
        runUntil([this] { return coordinator->ai().isSignedIn() && coordinator->ai().accountInfo(); });
    }

    // Turns the event loop (the stand-in and Mail's scripts answer meanwhile)
    // and the test clock, in steps well inside the transport's time-outs.
    void runUntil(const std::function<bool()>& done)
    {
        // Each turn waits up to 5 ms of real time and then adds 10 ms to the test clock, so 3000
        // turns give up after roughly 15 s real and 30 s test time. The failure added then does
        // not end the test, and the caller goes on to its own checks.
        for (int turn = 0; turn < 3000; ++turn) {
            if (test::waitUntil(done, 5ms))
                return;
            world.clock.advance(10ms);
        }
        ADD_FAILURE() << "the road did not reach its end";
    }

    // Counts all draft requests of the test, so an expected 1 also rules out a repeated or second
    // request.
    int draftRequests() const
    {
        return int(std::ranges::count_if(service.requests(),
                                         [](const test::StandInRequest& request) { return request.target == "/v1/drafts"; }));
    }

    test::StandInService service;
    test::FakeKeyProvider activityKeys;
    // The calendar is pinned to UTC, so day boundaries do not depend on the machine's time zone.
    // The defaults, clock and folder belong to the base class and so exist before these stores and
    // outlive them.
    TimeSavingsStore savings{defaults, world.clock, [] { return UserCalendar{QCalendar(), QTimeZone::utc()}; }};
    RecentActivityStore activity{defaults, folder.file(u"Activity/recent.scpw"_s), activityKeys, world.clock};
};

TEST_F(RoadTest, TheReplyHotKeyPutsTheCheckedReplyIntoTheMailDraft)
{
    const platform::SimulatedMail::ComposeWindow reply = world.openReply();
    // Read before the insertion, because the body is changed by it and the quote could no longer
    // be told apart.
    const QString quoted = world.mail->text(reply.body);
    insertReplyByHotKey();

    const MailReplySession& session = coordinator->quickReply().mailReply()->session();
    EXPECT_EQ(draftRequests(), 1);
    // Both passed their checks and no choice is asked for, so only the first
    // is offered, and it went in, once, above the quote.
    const QString chosen = u"Thank you, Bob. I will send them."_s;
    ASSERT_EQ(session.suggestions().size(), 1);
    EXPECT_EQ(session.suggestions().first().text, chosen);
    EXPECT_EQ(session.reply(), chosen);
    ASSERT_TRUE(session.composer().verificationReport(chosen));
    EXPECT_EQ(session.composer().verificationReport(chosen)->state(), ReplyVerificationReport::State::ready);
    // Compares the complete body, so a reply pasted twice or a damaged quote would fail here as
    // well.
    EXPECT_EQ(world.mail->text(reply.body), chosen + u"\n\n"_s + quoted);
    EXPECT_EQ(session.insertionRecovery().outcome(), ReplyInsertionOutcome::inserted());
}

TEST_F(RoadTest, AnInsertedReplyCountsOnTheOverview)
{
    world.openReply();
    insertReplyByHotKey();
    // Stops here if an ASSERT inside the helper failed, as the waits below would then run for an
    // insertion that never began.
    ASSERT_FALSE(HasFatalFailure());

    coordinator->showSettings(SettingsPageName::setup);
    // The entry may reach the activity store after the paste itself, so the page is read only once
    // it is there.
    runUntil([this] { return activity.items().size() == 1; });
    test::processEvents();
    // The cast gives null for a different page, which also checks that the setup name opens the
    // overview.
    auto* overview = qobject_cast<OverviewPage*>(coordinator->settingsWindow()->view()->page());
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->repliesDrafted()->tile()->value(), u"1"_s);
    // The spoken name uses the singular for a count of 1.
    EXPECT_EQ(overview->repliesDrafted()->accessibleName(), u"1 Reply drafted"_s);
    const RecentActivityListModel* rows = overview->recentActivity()->model();
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->data(rows->index(0), RecentActivityListModel::detailRole).toString(),
              u"Inserted into Apple Mail · Cloud AI"_s);
}

TEST_F(RoadTest, TheComposerTurnsInstructionsIntoADraftOpenedInMail)
{
    world.mail->launch(false);
    startSignedIn([](ReplyPreferences&) {});

    coordinator->menuCommands().openNewEmail();
    ASSERT_NE(coordinator->composer(), nullptr);
    NewEmailComposerModel& composition = coordinator->composer()->composition();
    composition.setProblem(u"Tell Bob the numbers follow on Friday"_s);
    composition.setRecipient(u"bob@example.org"_s);
    // generate() is called only after the model reports that it can, which need not be the case
    // right after the fields are set.
    runUntil([&] { return composition.canGenerate(); });
    composition.generate();
    runUntil([&] { return composition.openedInMail(); });

    EXPECT_EQ(draftRequests(), 1);
    std::optional<platform::SimulatedMail::ComposeWindow> opened;
    // Mail may have windows that are not compose windows; composeWindow() yields nothing for
    // those, so they are skipped.
    for (const auto window : world.mail->windows())
        if (const auto compose = world.mail->composeWindow(window))
            opened = compose;
    ASSERT_TRUE(opened);
    QStringList to;
    for (const auto& address : world.mail->recipients(opened->to))
        to.append(address.address);
    EXPECT_EQ(to, QStringList{u"bob@example.org"_s});
    // The service's answer holds no subject, and the draft ends up with the instructions as its
    // subject.
    EXPECT_EQ(world.mail->text(opened->subject), u"Tell Bob the numbers follow on Friday"_s);
    EXPECT_EQ(world.mail->text(opened->body), u"Thank you, Bob. I will send them."_s);
}

} // namespace
} // namespace scrivla
