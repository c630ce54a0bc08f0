/*
 * Runs the two halves of the insertion check against a simulated Mail, pasteboard, workspace and
 * clock. Preparing puts the signature on the pasteboard, has Mail create a draft and sets a
 * pending flag in the defaults; running needs that flag, brings Mail forward and reports a
 * verdict. Bench owns the simulated machine and records the callbacks the operations make, so
 * tests compare status texts in order. The last test joins both halves on one bench, with the
 * user's paste in between.
 */
#include "Platform/Accessibility/AXNames.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Mail/InsertionFixtureCreator.h"
#include "Scrivla/Mail/InsertionCheck.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/MailInsertionFixture.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;
using scrivla::test::processEvents;
namespace status = scrivla::insertionCheckStatus;

namespace {

QCoro::Task<bool> answer(bool value)
{
    co_return value;
}

// The co_return after the throw is never reached, but it makes this a coroutine. Without it the
// function would throw at the call itself instead of handing back a task that fails.
QCoro::Task<bool> fail()
{
    throw GenericError(u"lost"_s);
    co_return false;
}

// The coordinator's side of one machine: what the two operations set and call.
struct Bench {
    Bench() { detector.start(); }
    ~Bench()
    {
        // Stopped first, and the queued events are then run while all members still exist, because
        // the members are destroyed only after this body.
        detector.stop();
        processEvents();
    }

    // The callbacks capture this bench, so it must outlive any task started with the host.
    // bringMailForward is looked up when it is called, which lets a case replace the member
    // beforehand.
    InsertionCheckHost host()
    {
        return InsertionCheckHost{
            .mail = {detector, inserter, mail, *world.workspace, world.clock, defaults},
            .pasteboard = world.pasteboard,
            .scripting = world.mail,
            .setStatus = [this](const QString& text) { statuses.push_back(text); },
            .requestAccessibility = [this] { ++accessibilityRequests; },
            .bringMailForward = [this] { return bringMailForward(); },
            .showPreferences = [this] { ++preferencesShown; },
        };
    }

    // Three states matter: no value means the flag was never written or was removed, true means a
    // check is prepared, and false means it was cleared.
    std::optional<bool> pending() const { return defaults.boolValue(insertionCheck::pendingKey); }

    // The order of these members matters, as they are initialized from top to bottom: defaults
    // needs the folder, the detector needs mail and defaults, and the inserter needs the detector.
    test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    test::TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    ComposeSessionDetector detector{mail, *world.workspace, world.clock, defaults};
    NativePasteInserter inserter{detector, mail, *world.workspace, mail, world.pasteboard, world.clock};
    std::function<QCoro::Task<bool>()> bringMailForward = [this] {
        mail.activate();
        return answer(mail.isFrontmost());
    };
    std::vector<QString> statuses;
    int accessibilityRequests = 0;
    int preferencesShown = 0;
};

} // namespace

TEST(InsertionCheck, PreparingPutsTheSignatureOutAndHasMailCreateTheDraft)
{
    struct Case {
        const char* name;
        std::function<void(Bench&)> setUp;
        std::vector<QString> statuses;
        std::optional<bool> pending;
        int accessibilityRequests;
        bool draftCreated;
    };
    // When Automation is refused the instructions have already been shown, so two statuses are
    // expected, and the flag ends as false. The two earlier refusals leave it unwritten.
    const Case cases[] = {
        {"ready", {}, {status::instructions}, true, 0, true},
        {"Accessibility not granted", [](Bench& b) { b.mail.setTrusted(false); }, {status::accessibilityRequired},
         std::nullopt, 1, false},
        {"pasteboard refuses", [](Bench& b) { b.world.pasteboard->setItemsAccepted(false); },
         {status::signatureUnavailable}, std::nullopt, 0, false},
        {"Automation refused", [](Bench& b) { b.mail.setAutomationAllowed(false); },
         {status::instructions, status::draftNotCreated}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        if (c.setUp)
            c.setUp(bench);
        test::runTask(prepareInsertionCheck(bench.host()));
        EXPECT_EQ(bench.statuses, c.statuses);
        EXPECT_EQ(bench.pending(), c.pending);
        EXPECT_EQ(bench.accessibilityRequests, c.accessibilityRequests);
        EXPECT_EQ(bench.mail.windows().size(), c.draftCreated ? 1u : 0u);
        if (c.draftCreated) {
            EXPECT_TRUE(bench.mail.isFrontmost());
            EXPECT_TRUE(bench.world.pasteboardText()->startsWith(MailInsertionFixture::marker));
        }
        EXPECT_EQ(bench.preferencesShown, 0);
    }
}

TEST(InsertionCheck, RunningShowsTheVerdictOrWhatStoppedIt)
{
    struct Case {
        const char* name;
        std::function<void(Bench&)> setUp;
        QString status;
        bool preferencesShown;
    };
    const Case cases[] = {
        {"nothing prepared", [](Bench& b) { b.defaults.remove(insertionCheck::pendingKey); }, status::notPrepared,
         false},
        {"Mail does not come forward", [](Bench& b) { b.bringMailForward = [] { return answer(false); }; },
         status::mailNotForward, true},
        {"no disposable draft in front", {}, selfCheckVerdict::draftNotInFront, true},
        {"the check refuses",
         [](Bench& b) {
             // A draft with the fixture's subject and marker gets past the search for a disposable
             // draft, so the non-empty selection is what makes the check refuse.
             SimulatedMail::ComposeSetup setup;
             setup.subject = MailInsertionFixture::subject;
             setup.body = AXAttributedText(MailInsertionFixture::marker);
             setup.selection = {0, 3};
             setup.focus = SimulatedMail::ComposeField::body;
             b.mail.openCompose(setup);
         },
         userMessage(InsertionRefusalCase::selectedContent), true},
        {"something else fails", [](Bench& b) { b.bringMailForward = [] { return fail(); }; }, status::unfinished,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        bench.mail.launch(true);
        // Set before the case's own setup, because the first case removes the flag again to stand
        // for a check that was not prepared.
        bench.defaults.setBool(insertionCheck::pendingKey, true);
        if (c.setUp)
            c.setUp(bench);
        processEvents();
        test::runTaskOnClock(runInsertionCheck(bench.host()), bench.world.clock);
        EXPECT_EQ(bench.statuses, std::vector<QString>{c.status});
        // Only the unprepared run leaves the preferences closed; the other outcomes bring them up
        // along with the status.
        EXPECT_EQ(bench.preferencesShown, c.preferencesShown ? 1 : 0);
        // Each of these runs stops early, so no paste command may have reached Mail.
        EXPECT_EQ(bench.mail.pasteCommandCount(), 0);
    }
}

TEST(InsertionCheck, AFullCheckFromTheSettingsWindowToTheVerdict)
{
    Bench bench;
    test::runTask(prepareInsertionCheck(bench.host()));
    // The detector has to look again after the draft was created, otherwise there may be no target
    // to take the body from.
    bench.detector.update(true);
    ASSERT_TRUE(bench.detector.target());
    const auto body = bench.mail.elementID(bench.detector.target()->body);
    bench.mail.focus(body);
    // Stands in for the user pasting the signature that preparing left on the pasteboard, which
    // puts the marker into the body.
    ASSERT_EQ(bench.mail.performAction(bench.mail.element(bench.mail.menuItem(u"Paste"_s)), AXAction::press),
              AXError::success);
    // An empty selection at the start makes the check's text land ahead of the marker, the order
    // compared below, and avoids the refusal for selected content.
    bench.mail.setSelection(body, {0, 0});
    // The user looks at another program before pressing the shortcut.
    bench.world.workspace->activate(100);
    processEvents();

    test::runTaskOnClock(runInsertionCheck(bench.host()), bench.world.clock);
    // The list holds the statuses of both operations, since they share one bench: the instructions
    // from preparing, then the verdict.
    EXPECT_EQ(bench.statuses, (std::vector<QString>{status::instructions, selfCheckVerdict::passed}));
    EXPECT_EQ(bench.preferencesShown, 1);
    EXPECT_EQ(bench.pending(), false);
    EXPECT_TRUE(bench.mail.text(body).startsWith(MailInsertionFixture::pasteTestText + MailInsertionFixture::marker));
    // The snapshot is read afresh after the check, so that the detector can show the draft's
    // preservation as verified.
    bench.detector.update(true);
    EXPECT_TRUE(bench.detector.target()->snapshot.preservationVerified);
}
