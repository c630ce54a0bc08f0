/*
 * Runs the native paste inserter against a simulated Mail, workspace, pasteboard and clock, and
 * checks both what reaches the draft and what is left on the user's pasteboard. A test first
 * prepares a target, which records the body, its text and the caret, and then inserts the reply
 * with it; the insertion compares that target with the draft before it writes to the pasteboard
 * and has Mail paste. Simulated time moves when a test or helper advances the clock, so a wait can
 * be stopped halfway and the draft changed under it.
 */
#include "Platform/Accessibility/AXNames.h"
#include "Scrivla/Mail/ComposeSessionDetector.h"
#include "Scrivla/Mail/NativePasteInserter.h"
#include "ScrivlaCore/Compose/ComposeReadiness.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace std::chrono_literals;
using scrivla::test::processEvents;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

const QString reply = s("Numbers attached, see the sheet.");
const QString userCopy = s("the user's own copy");

class NativePasteTest : public ::testing::Test {
protected:
    // The reply window is opened and its events delivered before the detector starts and updates,
    // because prepared() dereferences the detector's target and needs one to be there. The draft
    // is kept as it reads before any paste, for expectUntouched() to compare with.
    void SetUp() override
    {
        window = world.openReply();
        processEvents();
        detector.start();
        detector.update(false);
        world.pasteboard->setString(userCopy);
        draftBefore = mail.text(window.body);
    }

    void TearDown() override
    {
        detector.stop();
        processEvents();
    }

    // Prepares with the body's present text as the context, so a test that wants a stale target
    // changes the draft after this call. The detector must hold a target.
    NativePasteTarget prepared()
    {
        return test::runTaskOnClock(
            inserter.prepareNativePasteTarget(*detector.target(), mail.text(window.body), CancellationToken()),
            world.clock);
    }

    bool insert(const NativePasteTarget& saved)
    {
        return test::runTaskOnClock(inserter.insert(reply, saved, [this] { ++willPasteCalls; }, CancellationToken()),
                                    world.clock);
    }

    // Returns the code the insertion was refused with, or std::nullopt if it ended without a
    // refusal. The change count is compared as well as the text elsewhere, since a write that was
    // undone again would leave the same text but a higher count. It suits refusals that come
    // before the pasteboard is written, not pastes that go through.
    std::optional<InsertionRefusalCase> refusalOfInsert(const QString& text, const NativePasteTarget& saved)
    {
        const qint64 changes = world.pasteboard->changeCount();
        std::optional<InsertionRefusalCase> refusal;
        try {
            test::runTaskOnClock(inserter.insert(text, saved, [this] { ++willPasteCalls; }, CancellationToken()),
                                 world.clock);
        } catch (const InsertionRefusal& error) {
            refusal = error.code();
        }
        EXPECT_EQ(world.pasteboard->changeCount(), changes) << "the pasteboard was touched";
        return refusal;
    }

    // Starts inserting the reply and runs the road until it waits for the
    // pasteboard's content, which stays held until `finishHeldInsert`.
    test::StartedTask<bool> insertWithTheReadHeld(const NativePasteTarget& saved)
    {
        world.pasteboard->setReadsHeld(true);
        test::StartedTask<bool> inserting(
            inserter.insert(reply, saved, [this] { ++willPasteCalls; }, CancellationToken()));
        // The bound of 100 steps makes a read that is not reached fail the expectation below
        // instead of hanging the test.
        for (int step = 0; step < 100 && world.pasteboard->heldReads() == 0; ++step)
            runOneStep();
        EXPECT_EQ(world.pasteboard->heldReads(), 1);
        return inserting;
    }

    void finishHeldInsert(test::StartedTask<bool>& inserting)
    {
        // Holding is switched off before the waiting read is released, so that a later read in the
        // same insertion is not held in its turn.
        world.pasteboard->setReadsHeld(false);
        world.pasteboard->releaseReads();
        for (int step = 0; step < 100 && !inserting.done(); ++step)
            runOneStep();
        ASSERT_TRUE(inserting.done());
    }

    // Delivers pending events, then moves the clock exactly to the next timer, if there is one. No
    // timer is jumped over, so the waits of a task end in their own order.
    void runOneStep()
    {
        processEvents();
        if (const auto next = world.clock.nextTimerIn())
            world.clock.advance(*next);
    }

    // Compares with the state since the fixture was set up: both counters must still be zero, so
    // this does not fit after a paste that was pressed. A test that edits the draft itself has to
    // take `draftBefore` anew first.
    void expectUntouched()
    {
        EXPECT_EQ(world.pasteboardText(), userCopy);
        EXPECT_EQ(mail.text(window.body), draftBefore);
        EXPECT_EQ(mail.pasteCommandCount(), 0);
        EXPECT_EQ(willPasteCalls, 0);
    }

    // The order of these members matters: each is built from those above it, and they are
    // destroyed in reverse, so the inserter goes before the detector, and the detector before the
    // simulated world both refer to.
    test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    test::TempFolder folder;
    UserDefaults defaults{folder.file(s("defaults.json"))};
    ComposeSessionDetector detector{mail, *world.workspace, world.clock, defaults};
    NativePasteInserter inserter{detector, mail, *world.workspace, mail, world.pasteboard, world.clock};
    SimulatedMail::ComposeWindow window;
    QString draftBefore;
    int willPasteCalls = 0;
};

TEST_F(NativePasteTest, PastesAtTheCaretAndGivesThePasteboardBackAtOnce)
{
    const NativePasteTarget saved = prepared();
    // A range is a start and a length, so {0, 0} is a caret before the first character and nothing
    // is selected.
    EXPECT_EQ(saved.selection, (AXRange{0, 0}));
    EXPECT_TRUE(saved.exactBodyContext);

    EXPECT_TRUE(insert(saved));
    // The caret was at 0, so the reply stands in front of the text that was there and nothing of
    // it is replaced.
    EXPECT_EQ(mail.text(window.body), reply + draftBefore);
    EXPECT_EQ(world.pasteboardText(), userCopy);
    EXPECT_EQ(mail.pasteCommandCount(), 1);
    EXPECT_EQ(willPasteCalls, 1);
}

// Reading another program's clipboard can take seconds: the insertion awaits
// it, the event loop runs on, and the road goes on in its order afterwards.
TEST_F(NativePasteTest, AwaitsAPasteboardSlowToReadWithoutHoldingTheEventLoop)
{
    const NativePasteTarget saved = prepared();
    test::StartedTask<bool> inserting = insertWithTheReadHeld(saved);
    bool ran = false;
    // A zero timer fires when the event loop gets its turn. Its flag being set while the insertion
    // is not done shows that the held read does not block the loop.
    QTimer::singleShot(0, [&ran] { ran = true; });
    processEvents();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(inserting.done());
    expectUntouched();

    finishHeldInsert(inserting);
    EXPECT_TRUE(inserting.get());
    EXPECT_EQ(mail.text(window.body), reply + draftBefore);
    EXPECT_EQ(world.pasteboardText(), userCopy);
    EXPECT_EQ(willPasteCalls, 1);
}

// The person goes on in the draft while the pasteboard is read: what the
// preflight checked before the read is checked again before the write.
TEST_F(NativePasteTest, ASelectionMadeOrACaretMovedDuringTheReadRefusesWithThePasteboardUntouched)
{
    // `logged` is the start of the one log line expected, or nullptr where the refusal must log
    // nothing. {0, 12} selects twelve characters; {5, 0} is a bare caret that has left the start,
    // which gives a different refusal.
    struct Case {
        const char* name;
        AXRange selection;
        InsertionRefusalCase refusal;
        const char* logged;
    };
    const Case cases[] = {
        {"selection", {0, 12}, InsertionRefusalCase::selectedContent, nullptr},
        {"caret", {5, 0}, InsertionRefusalCase::staleSession, "Caret refused: sameBody=true "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The former case leaves its own selection in the body, {0, 12} after the first, so the
        // caret goes back to the start before a new target is prepared.
        mail.setSelection(window.body, {0, 0});
        processEvents();
        const NativePasteTarget saved = prepared();
        const qint64 changes = world.pasteboard->changeCount();
        test::LogCapture log("scrivla.MailInsertion");
        test::StartedTask<bool> inserting = insertWithTheReadHeld(saved);

        // The read is already waiting at this point, so the checks ahead of it have passed with
        // the caret at 0. The refusal can therefore only come from a check made after the read.
        mail.setSelection(window.body, c.selection);
        finishHeldInsert(inserting);
        std::optional<InsertionRefusalCase> refusal;
        try {
            inserting.get();
        } catch (const InsertionRefusal& error) {
            refusal = error.code();
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(world.pasteboard->changeCount(), changes) << "the pasteboard was touched";
        expectUntouched();
        // A refused insertion leaves the person's selection where they put it and does not move it
        // back to the saved caret.
        EXPECT_EQ(mail.selection(window.body), c.selection);
        if (c.logged) {
            ASSERT_EQ(log.messages().size(), 1);
            EXPECT_TRUE(log.messages().front().startsWith(s(c.logged))) << log.messages().front().toStdString();
        } else {
            EXPECT_TRUE(log.messages().isEmpty());
        }
    }
}

TEST_F(NativePasteTest, RefusesBeforeThePasteboardIsTouched)
{
    const NativePasteTarget saved = prepared();
    struct Case {
        const char* name;
        QString text;
        // Alters the prepared target before the insertion. It is empty in the first two rows,
        // where the text itself is the reason for the refusal: whitespace alone counts as empty,
        // and one character more than `largestReply` is too large.
        std::function<void(NativePasteTarget&)> change;
        InsertionRefusalCase refusal;
    };
    const std::vector<Case> cases{
        {"blank", s(" \n\t "), {}, InsertionRefusalCase::emptyResponse},
        {"too large", QString(NativePasteInserter::largestReply + 1, u'a'), {}, InsertionRefusalCase::tooLarge},
        {"headers", reply, [](NativePasteTarget& t) { t.target.headersReadable = false; },
         InsertionRefusalCase::headersUnavailable},
        {"sheet", reply, [](NativePasteTarget& t) { t.target.snapshot.hasModalSheet = true; },
         InsertionRefusalCase::modalSheet},
        {"unfocused", reply, [](NativePasteTarget& t) { t.target.focusedEditor.reset(); },
         InsertionRefusalCase::bodyNotFocused},
        {"no context", reply, [](NativePasteTarget& t) { t.contextRepresentation.reset(); },
         InsertionRefusalCase::contextUnavailable},
        {"selection", reply, [](NativePasteTarget& t) { t.selection = AXRange{0, 3}; },
         InsertionRefusalCase::selectedContent},
        {"other process", reply, [](NativePasteTarget& t) { t.target.snapshot.processID += 1; },
         InsertionRefusalCase::noCompose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes its own copy, so one alteration does not carry over into the next and
        // hide the refusal under test.
        NativePasteTarget target = saved;
        if (c.change)
            c.change(target);
        EXPECT_EQ(refusalOfInsert(c.text, target), c.refusal);
        expectUntouched();
    }

    // The draft changed since the reply was prepared: refused in the preflight, with a log line
    // that names no letter of the draft.
    test::LogCapture log("scrivla.MailInsertion");
    // The new subject makes the envelope differ and the typed words make the body differ, which is
    // why both comparisons read false in the log. The caret is put back to 0, so its position is
    // not what sets the draft apart from the saved target.
    mail.setText(window.subject, s("Re: changed"));
    mail.focus(window.body);
    mail.setSelection(window.body, {0, 0});
    mail.typeText(s("Zebra crossing"));
    mail.setSelection(window.body, {0, 0});
    processEvents();
    // The draft was edited by the test itself, so the text to compare with is taken again;
    // otherwise expectUntouched() would blame the insertion for it.
    draftBefore = mail.text(window.body);
    EXPECT_EQ(refusalOfInsert(reply, saved), InsertionRefusalCase::staleSession);
    expectUntouched();
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().front().startsWith(s("Preflight refused: contextEqual=false envelopeEqual=false ")));
    EXPECT_FALSE(log.messages().front().contains(s("Zebra")));
}

TEST_F(NativePasteTest, NeverActivatesMailInTheBackground)
{
    const NativePasteTarget saved = prepared();
    // Puts another program in front. The insertion has to refuse and leave it there, rather than
    // bring Mail forward to make its paste possible.
    world.workspace->activate(100);
    processEvents();
    EXPECT_EQ(refusalOfInsert(reply, saved), InsertionRefusalCase::bodyNotFocused);
    EXPECT_FALSE(mail.isFrontmost());
    expectUntouched();
}

TEST_F(NativePasteTest, ADisabledPasteItemIsRefused)
{
    const NativePasteTarget saved = prepared();
    // The target stays valid and only the menu item changes. The pasteboard count must not move
    // either, so the item has to be looked at before the reply is written.
    mail.setMenuItemEnabled(mail.menuItem(s("Paste")), false);
    EXPECT_EQ(refusalOfInsert(reply, saved), InsertionRefusalCase::unsupportedEditor);
    expectUntouched();
}

TEST_F(NativePasteTest, AnUnconfirmedPasteRestoresThePasteboardThreeSecondsLater)
{
    const NativePasteTarget saved = prepared();
    const SimulatedMail::ElementID subject = window.subject;
    const QString subjectBefore = mail.text(subject);
    struct Case {
        const char* name;
        SimulatedMail::PasteFault fault;
        bool userCopies;
    };
    // Puts the subject's caret at its start, so the paste that lands elsewhere ends up in front of
    // the old subject, as the last expectation requires.
    mail.setSelection(subject, {0, 0});
    for (const Case& c : {Case{"dropped", SimulatedMail::PasteFault::dropped, false},
                          Case{"user copies meanwhile", SimulatedMail::PasteFault::dropped, true},
                          Case{"elsewhere", SimulatedMail::PasteFault::elsewhere, false}}) {
        SCOPED_TRACE(c.name);
        // The second case leaves "copied meanwhile" on the pasteboard, so the user's text is set
        // again for each case.
        world.pasteboard->setString(userCopy);
        processEvents();
        detector.update(true);
        mail.setPasteFault(c.fault, subject);
        const NativePasteTarget target = prepared();
        // The cases share one simulated Mail and each presses the paste command once, so the count
        // is compared with its value before the case.
        const int pastes = mail.pasteCommandCount();

        // An unconfirmed paste is reported as false and not as a refusal: the command was issued,
        // but the reply did not show up in the body.
        EXPECT_FALSE(insert(target));
        EXPECT_EQ(mail.pasteCommandCount(), pastes + 1);
        EXPECT_EQ(mail.text(window.body), draftBefore);
        // The reply is still on the pasteboard when the insertion returns; giving the user's text
        // back is left to a later timer.
        EXPECT_EQ(world.pasteboardText(), reply);
        if (c.userCopies)
            world.pasteboard->setString(s("copied meanwhile"));
        // At 2900 ms the reply must still be there, and the further 100 ms reach the three seconds
        // at which the user's text returns. If something else was copied in the meantime, that
        // copy stays, because restoring would overwrite newer content.
        world.clock.advance(2900ms);
        processEvents();
        EXPECT_EQ(world.pasteboardText(), c.userCopies ? s("copied meanwhile") : reply);
        world.clock.advance(100ms);
        processEvents();
        EXPECT_EQ(world.pasteboardText(), c.userCopies ? s("copied meanwhile") : userCopy);
    }
    EXPECT_EQ(mail.text(subject), reply + subjectBefore); // the one that landed elsewhere
}

TEST_F(NativePasteTest, AnExplicitRecheckAcceptsTheCurrentBodyWithTheCaretAtItsStart)
{
    const NativePasteTarget saved = prepared();
    // The body is edited after the target was saved, so the saved context is out of date. The
    // caret goes back to 0, which leaves the text as the difference.
    mail.setSelection(window.body, {0, 0});
    mail.typeText(s("Dear Bob, thank you for the quick note about the numbers."));
    mail.setSelection(window.body, {0, 0});
    processEvents();
    const QString current = mail.text(window.body);

    test::LogCapture log("scrivla.MailInsertion");
    // With false as the second argument the changed body is refused; the same call with true is
    // the explicit recheck, which accepts it.
    const auto refused = test::errorThrown<InsertionRefusal>([&] {
        test::runTaskOnClock(inserter.bringDraftForward(saved, false, CancellationToken()), world.clock);
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), InsertionRefusalCase::staleSession);

    const NativePasteTarget fresh
        = test::runTaskOnClock(inserter.bringDraftForward(saved, true, CancellationToken()), world.clock);
    // The fresh target carries the text the body has now and not the context of `saved`, so a
    // following insertion is checked against the current draft.
    EXPECT_EQ(fresh.context, current);
    EXPECT_EQ(fresh.selection, (AXRange{0, 0}));
    ASSERT_EQ(log.messages().size(), 2);
    // The subject was not touched, so the envelope still compares equal, unlike in the test that
    // changes both.
    EXPECT_TRUE(log.messages().at(0).startsWith(s("Preflight refused: contextEqual=false envelopeEqual=true ")));
    EXPECT_TRUE(log.messages().at(1).startsWith(s("Explicit recheck accepted the current body: ")));
    EXPECT_FALSE(log.messages().at(1).contains(s("Dear")));
    EXPECT_EQ(world.pasteboardText(), userCopy);
    EXPECT_EQ(mail.text(window.body), current);

    // Away from the body start the caret is refused at every reading until the wait gives up.
    mail.setSelection(window.body, {4, 0});
    processEvents();
    const auto moved = test::errorThrown<ComposeReadiness::Failure>([&] {
        test::runTaskOnClock(inserter.bringDraftForward(saved, true, CancellationToken()), world.clock);
    });
    ASSERT_TRUE(moved);
    // A caret in the wrong place shows up as a ComposeReadiness failure and not as an
    // InsertionRefusal, so a caller has to handle both error types.
    EXPECT_EQ(moved->code(), ComposeReadiness::FailureCase::timedOut);
    EXPECT_TRUE(log.messages().back().startsWith(
        s("Caret refused: sameBody=true bodyPositionEqual=false markerPositionEqual=false body=4+0 marker=4+0 editor=4+0")));
}

TEST_F(NativePasteTest, PreparingAnUnfocusedBodyFocusesItAndPutsTheCaretAtItsStart)
{
    // The caret is moved to 5 first, so finding it at 0 afterwards proves that the preparation
    // moved it.
    mail.setSelection(window.body, {5, 0});
    mail.focus(window.subject);
    processEvents();
    // The detector has to take in the new focus before the preparation starts, or its target could
    // still describe a focused body.
    detector.update(true);
    ASSERT_FALSE(detector.target()->snapshot.bodyFocused);

    const NativePasteTarget saved = prepared();
    EXPECT_EQ(mail.focusedElement(), window.body);
    EXPECT_EQ(mail.selection(window.body), (AXRange{0, 0}));
    EXPECT_EQ(saved.selection, (AXRange{0, 0}));
    EXPECT_TRUE(saved.target.snapshot.bodyFocused);
    EXPECT_EQ(world.pasteboardText(), userCopy);
    EXPECT_EQ(mail.text(window.body), draftBefore);
}

// An empty new message: the body counts as empty only when the body the reply was made for still reads
// empty. Preparing reads the one in front twice; the paste also reads the saved one, so a body Mail
// rebuilt in between is refused there.
TEST_F(NativePasteTest, AnEmptyBodyIsVerifiedInTheBodyTheReplyWasMadeFor)
{
    SimulatedMail::ComposeSetup setup;
    setup.to = {{s("Bob Example"), s("bob@example.com")}};
    setup.subject = s("Numbers");
    // The focus starts in the subject, so the preparation has to move it to the body and wait.
    // That wait is the gap in which the body is rebuilt below.
    setup.focus = SimulatedMail::ComposeField::subject;
    window = mail.openCompose(setup);
    processEvents();
    detector.update(true);
    draftBefore = mail.text(window.body);
    ASSERT_TRUE(draftBefore.isEmpty());
    ASSERT_FALSE(detector.target()->snapshot.bodyFocused);

    // Replaces the body with a new, equally empty element in the same scroll area, focused and
    // with the caret at 0. Text, caret and focus are as expected afterwards, so the element's
    // identity is what differs. `window.body` is moved on to the new element for the later checks.
    const auto rebuildBody = [this] {
        const SimulatedMail::ElementID scrollArea = mail.parent(window.body);
        mail.removeElement(window.body);
        window.body = mail.addElement(scrollArea, SimulatedMail::ElementSetup(AXRole::webArea).withText(QString()));
        mail.focus(window.body);
        mail.setSelection(window.body, {0, 0});
    };

    // Mail rebuilds the empty body while the preparation waits for the focus to land.
    test::StartedTask<NativePasteTarget> preparing(
        inserter.prepareNativePasteTarget(*detector.target(), QString(), CancellationToken()));
    // Runs the preparation up to its wait without moving the clock; it must not be done yet, or
    // the rebuild would come too late to fall inside it.
    processEvents();
    ASSERT_FALSE(preparing.done());
    rebuildBody();
    processEvents();
    while (!preparing.done()) {
        world.clock.advance(*world.clock.nextTimerIn());
        processEvents();
    }
    const NativePasteTarget saved = preparing.get();
    // The target names the rebuilt body and not the one in place when the preparation began.
    EXPECT_EQ(saved.target.body, mail.element(window.body));

    // Rebuilt again after the preparation: the saved body is gone.
    rebuildBody();
    processEvents();
    // Both bodies read empty, so comparing text alone would let this paste through. It is refused
    // because the saved element no longer exists.
    EXPECT_EQ(refusalOfInsert(reply, saved), InsertionRefusalCase::staleSession);
    expectUntouched();

    // The body in front, saved anew, takes the paste.
    detector.update(true);
    EXPECT_TRUE(insert(prepared()));
    EXPECT_EQ(mail.text(window.body), reply);
    EXPECT_EQ(world.pasteboardText(), userCopy);
}

// The inserter goes while a paste waits: the paste ends without touching it, and a pressed paste gives the
// user's pasteboard content back at once.
TEST_F(NativePasteTest, AnInserterDestroyedWhileAPasteWaitsIsNotTouched)
{
    // The points at which the inserter is destroyed: `focusPause` lies in the preparation, the
    // other three in the insertion, and only at `confirmation` has the paste command been pressed.
    enum class Wait { focusPause, draftForward, leaseRead, confirmation };
    struct Case {
        const char* name;
        Wait wait;
    };
    for (const Case& c : {Case{"focus pause", Wait::focusPause}, Case{"bringing the draft forward", Wait::draftForward},
                          Case{"reading the pasteboard for the lease", Wait::leaseRead},
                          Case{"confirmation", Wait::confirmation}}) {
        SCOPED_TRACE(c.name);
        window = world.openReply();
        processEvents();
        draftBefore = mail.text(window.body);
        world.pasteboard->setString(userCopy);
        // Held by pointer so that the test can destroy it in the middle of a task. The fixture's
        // own inserter lives on and takes no part here.
        auto owned = std::make_unique<NativePasteInserter>(detector, mail, *world.workspace, mail, world.pasteboard,
                                                           world.clock);
        // With the body focused already there would be no focus to wait for, so this case moves it
        // to the subject before the detector updates.
        if (c.wait == Wait::focusPause)
            mail.focus(window.subject);
        processEvents();
        detector.update(true);
        const int pastes = mail.pasteCommandCount();

        // Exactly one of these is filled, since the tasks have different result types: `preparing`
        // for the focus pause, `inserting` for the rest.
        std::optional<test::StartedTask<NativePasteTarget>> preparing;
        std::optional<test::StartedTask<bool>> inserting;
        if (c.wait == Wait::focusPause) {
            preparing.emplace(owned->prepareNativePasteTarget(*detector.target(), draftBefore, CancellationToken()));
        } else {
            const NativePasteTarget saved = test::runTaskOnClock(
                owned->prepareNativePasteTarget(*detector.target(), draftBefore, CancellationToken()), world.clock);
            if (c.wait == Wait::draftForward) {
                // Another window in front, and Mail does not raise the draft.
                mail.setFault(window.window, AXAction::raise, {.ignoreWrites = true});
                mail.setFault(window.window, AXAttribute::main, {.ignoreWrites = true});
                mail.openCompose(SimulatedMail::ComposeSetup{});
            } else if (c.wait == Wait::leaseRead) {
                // Set after the preparation has finished, so the read that is held belongs to the
                // insertion.
                world.pasteboard->setReadsHeld(true);
            } else {
                // A held paste is counted as pressed but its text does not arrive, which keeps the
                // insertion waiting for its confirmation.
                mail.setPasteFault(SimulatedMail::PasteFault::held);
            }
            processEvents();
            inserting.emplace(owned->insert(reply, saved, {}, CancellationToken()));
        }
        const auto done = [&] { return preparing ? preparing->done() : inserting->done(); };
        // The held read and the pressed command can be observed from outside. The other two waits
        // leave no such mark, so they count as reached after the first round of events, and the
        // check that the task is not done covers them.
        const auto waitingAt = [&] {
            switch (c.wait) {
            case Wait::leaseRead:
                return world.pasteboard->heldReads() == 1;
            case Wait::confirmation:
                return mail.pasteCommandCount() == pastes + 1;
            default:
                return true;
            }
        };
        processEvents();
        // Up to three timers may run before the awaited point; more could carry the task past its
        // wait.
        for (int step = 0; step < 3 && !waitingAt(); ++step) {
            world.clock.advance(*world.clock.nextTimerIn());
            processEvents();
        }
        ASSERT_TRUE(waitingAt());
        ASSERT_FALSE(done());

        // The inserter goes before the held read is released, so the task resumes when its
        // inserter no longer exists.
        owned.reset();
        world.pasteboard->setReadsHeld(false);
        world.pasteboard->releaseReads();
        for (int step = 0; step < 10 && !done(); ++step) {
            processEvents();
            if (const auto next = world.clock.nextTimerIn())
                world.clock.advance(*next);
        }
        ASSERT_TRUE(done());
        // Before the paste command is pressed the task ends with a CancellationError. Afterwards
        // it returns false, like any paste that was not confirmed, because the command can no
        // longer be taken back.
        if (preparing)
            EXPECT_TRUE(test::errorThrown<CancellationError>([&] { preparing->get(); }));
        else if (c.wait == Wait::draftForward || c.wait == Wait::leaseRead)
            EXPECT_TRUE(test::errorThrown<CancellationError>([&] { inserting->get(); }));
        else
            EXPECT_FALSE(inserting->get());
        // Holds for all four waits, whether the reply had been put on the pasteboard or not.
        EXPECT_EQ(world.pasteboardText(), userCopy);
        // Faults and held pastes belong to the shared Mail, so they are cleared here; otherwise
        // the next case would start with this one's.
        mail.clearFaults();
        mail.setPasteFault(SimulatedMail::PasteFault::none);
        mail.landHeldPastes();
        processEvents();
    }
}

} // namespace
