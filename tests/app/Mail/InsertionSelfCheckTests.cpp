/*
 * Runs the native paste self-check, and the code that prepares its draft and signature, against a
 * simulated Mail with its own clock and pasteboard. The shared fixture starts Mail and the session
 * detector, then marks a check as pending in a defaults store kept in a temporary folder. A test
 * opens a draft, pastes the signature, puts the caret at the start and only then starts the check.
 * The outcome is judged from the verdict or exception together with the body text, the number of
 * paste commands, the pending mark and the recorded builds.
 */
#include "Platform/Accessibility/AXNames.h"
#include "Scrivla/Mail/InsertionCheckBuilds.h"
#include "Scrivla/Mail/InsertionFixtureCreator.h"
#include "Scrivla/Mail/NativePasteSelfCheck.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"
#include "ScrivlaCore/Compose/MailInsertionFixture.h"
#include "ScrivlaCore/Support/Text.h"
#include "tests/support/CheckedScripting.h"
#include "tests/support/MailExchangeEnd.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using scrivla::test::processEvents;
using ID = SimulatedMail::ElementID;
namespace fixture = scrivla::MailInsertionFixture;

namespace {

class InsertionSelfCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mail is launched and the resulting events are handled before the detector starts, so the
        // detector begins with a running Mail.
        mail.launch(true);
        processEvents();
        detector.start();
        // Each fixture test starts with a check due. A passed or inconclusive run clears this
        // mark, while a run that pasted nothing leaves it set, which is how the tests tell the two
        // apart.
        defaults.setBool(insertionCheck::pendingKey, true);
    }

    void TearDown() override
    {
        // The detector is stopped while the world and its clock still exist, and the events then
        // run what is still queued before the members are destroyed.
        detector.stop();
        processEvents();
    }

    // A new draft in front, focused in its To field as Mail opens it.
    SimulatedMail::ComposeWindow openDraft(const QString& subject)
    {
        SimulatedMail::ComposeSetup setup;
        setup.subject = subject;
        setup.to = {{QString(), fixture::testRecipient}};
        const auto window = mail.openCompose(setup);
        processEvents();
        return window;
    }

    // The user clicks the body, pastes the test signature and puts the caret
    // at the very start.
    void pasteSignature(ID body)
    {
        // Callers read the paste count after this helper returns, so that the signature's own
        // paste is not taken for one made by the check.
        InsertionFixtureCreator::makeTestSignature(*world.pasteboard);
        mail.focus(body);
        // A failed assertion here leaves only this helper; the calling test is marked as failed
        // but carries on.
        ASSERT_EQ(mail.performAction(mail.element(mail.menuItem(u"Paste"_s)), AXAction::press), AXError::success);
        // An empty selection at 0 makes the check's text land in front of the signature, which is
        // the order the passing test compares.
        mail.setSelection(body, {0, 0});
        processEvents();
    }

    // Waits inside the check are served by the simulated clock, so they cost no real time. What
    // the check throws comes out of this call, and the refused activation test relies on that.
    QString check() { return test::runTaskOnClock(runNativePasteSelfCheck(selfCheckHost()), world.clock); }

    // A missing key reads as false, the same as a check that has been used up.
    bool pending() const { return defaults.boolValue(insertionCheck::pendingKey).value_or(false); }

    // The check pasted nothing and is still pending.
    void expectNothingPasted(ID body, const QString& text, int pastes)
    {
        // Both values must be read after the signature is pasted and before the check runs. The
        // count is compared as well as the text, because a paste command can go out and still
        // leave the body unchanged.
        EXPECT_EQ(mail.text(body), text);
        EXPECT_EQ(mail.pasteCommandCount(), pastes);
        EXPECT_TRUE(pending());
    }

    // Members are initialised in this order. The detector and the inserter are built from the
    // world, `mail` and `defaults`, and `defaults` needs `folder`, so none of them may move above
    // what it uses.
    test::SimulatedMailWorld world;
    SimulatedMail& mail = *world.mail;
    test::TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    ComposeSessionDetector detector{mail, *world.workspace, world.clock, defaults};
    NativePasteInserter inserter{detector, mail, *world.workspace, mail, world.pasteboard, world.clock};

    // Hands the check the same objects the tests inspect, so a build it records can be read back
    // from `defaults` and a wait it makes can be ended through the world's clock.
    NativePasteSelfCheckHost selfCheckHost()
    {
        return {detector, inserter, mail, *world.workspace, world.clock, defaults};
    }
};

} // namespace

TEST(InsertionFixture, TheTestSignatureCarriesRichAndPlainText)
{
    test::SimulatedMailWorld world;
    // With an older copy already present, the single item expected below shows that the signature
    // replaces the contents instead of being added to them.
    world.pasteboard->setString(u"older copy"_s);
    InsertionFixtureCreator::makeTestSignature(*world.pasteboard);
    ASSERT_EQ(world.pasteboard->items().size(), 1u);
    // The list is compared in order, with the HTML before the plain text.
    EXPECT_EQ(world.pasteboard->types(0), (QStringList{htmlPasteboardType, plainTextPasteboardType}));

    // The logo stands in the plain text as U+FFFC.
    EXPECT_EQ(world.pasteboardText(), u"SCRIVLA INSERTION FIXTURE\nKind regards,\nScrivla Test\nExample link\n\uFFFC\n"
                                      u"Quoted test conversation remains below.\n"_s);

    const QString html = QString::fromUtf8(*world.pasteboard->data(0, htmlPasteboardType));
    EXPECT_TRUE(html.contains(u"href=\"https://scrivla-test.invalid/scrivla-test\""_s));
    EXPECT_TRUE(html.contains(u"Scrivla Test"_s));
    EXPECT_TRUE(html.contains(u"Quoted test conversation remains below."_s));
    // The logo travels inside the rich text, drawn: teal, rounded, with white lettering.
    const auto source = QRegularExpression(u"src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\""_s).match(html);
    ASSERT_TRUE(source.hasMatch());
    // The logo is decoded and sampled by pixel instead of being compared byte by byte, so a
    // different PNG encoding of the same picture still passes.
    const QImage logo = QImage::fromData(QByteArray::fromBase64(source.captured(1).toLatin1()), "PNG");
    ASSERT_EQ(logo.size(), QSize(100, 32));
    // The corner pixel is fully transparent because of the rounding. The next sample, at y = 2,
    // lies above the rows searched for lettering, so it must show the plain fill.
    EXPECT_EQ(logo.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(logo.pixelColor(50, 2).rgb(), QColor(48, 176, 199).rgb());
    // One pure white pixel between x 11 and 89 and y 4 and 23 is enough, and both loops stop at
    // the first. This proves that text was drawn without tying the test to the shapes of a font.
    bool lettering = false;
    for (int x = 11; x < 90 && !lettering; ++x)
        for (int y = 4; y < 24 && !lettering; ++y)
            lettering = logo.pixelColor(x, y) == Qt::white;
    EXPECT_TRUE(lettering);

    // A pasteboard that takes no items must end in a refusal, not in a signature that silently
    // never arrived.
    world.pasteboard->setItemsAccepted(false);
    EXPECT_EQ(test::errorThrown<InsertionRefusal>([&] { InsertionFixtureCreator::makeTestSignature(*world.pasteboard); })
                  ->code(),
              InsertionRefusalCase::validationFailed);
}

TEST(InsertionFixture, MailCreatesTheDisposableDraftThroughTheScript)
{
    test::SimulatedMailWorld world;
    InsertionFixtureCreator creator(world.mail);
    test::runTask(creator.createDraft());

    ASSERT_EQ(world.mail->receivedScripts().size(), 1u);
    const Script& sent = world.mail->receivedScripts().front();
    // The source is compared whole, so a change to the script's wording, order or indentation has
    // to be repeated here. It is decoded as UTF-8 because the dash in the subject is not ASCII.
    EXPECT_EQ(sent.source, QString::fromUtf8(
                               "tell application \"Mail\"\n"
                               "    set testDraft to make new outgoing message with properties {subject:\"Scrivla "
                               "insertion check — DO NOT SEND\", visible:true}\n"
                               "    tell testDraft\n"
                               "        make new to recipient at end of to recipients with properties "
                               "{address:\"scrivla-insertion-check@example.invalid\"}\n"
                               "    end tell\n"
                               "    activate\n"
                               "end tell"));
    EXPECT_EQ(sent.request.kind, MailScriptKind::createOutgoingMessage);
    // From here on the script's effect on the simulated Mail is checked: Mail is in front, and its
    // focused window bears the subject the self-check looks for.
    EXPECT_TRUE(world.mail->isFrontmost());
    const ID window = world.mail->focusedWindow();
    EXPECT_EQ(world.mail->attributeValue(world.mail->element(window), AXAttribute::title)->text(), fixture::subject);

    struct Case {
        const char* name;
        ScriptError error;
        InsertionRefusalCase refusal;
    };
    // The same creator is used again after its success and after the first failure, so one call
    // must leave nothing behind that disturbs the next.
    for (const Case& c : {Case{"automation refused", {ScriptError::notPermitted, {}}, InsertionRefusalCase::noCompose},
                          Case{"does not compile", {ScriptError::syntaxError, {}}, InsertionRefusalCase::validationFailed}}) {
        SCOPED_TRACE(c.name);
        world.mail->setScriptFault(MailScriptKind::createOutgoingMessage, {.error = c.error});
        const auto refusal = test::errorThrown<InsertionRefusal>([&] { test::runTask(creator.createDraft()); });
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->code(), c.refusal);
    }
}

// The caller stops, or the creator goes, while the script that creates the
// test draft waits for Mail's answer, which only the main loop can give: the
// wait is let go at once, and Mail never creates the draft. Mail's Apple
// events wait an hour here, so only the release ends the wait.
TEST(InsertionFixture, ACancelledCallerOrTheCreatorGoingLetsTheExchangeGo)
{
    // The second round never cancels, so destroying the creator has to end the exchange by itself.
    for (const bool cancelledFirst : {true, false}) {
        SCOPED_TRACE(cancelledFirst ? "cancelled, then destroyed" : "destroyed");
        test::SimulatedMailWorld world;
        world.mail->launch(false);
        auto checked = std::make_shared<test::CheckedScripting>(*world.mail);
        checked->patient = true;
        // Held by pointer so that it can be destroyed while the task it returned is still running.
        auto creator = std::make_unique<InsertionFixtureCreator>(checked);
        const std::size_t windowsBefore = world.mail->windows().size();
        CancellationToken caller;
        test::StartedTask<void> creating(creator->createDraft(caller));

        ASSERT_TRUE(test::endWhileMailIsAsked(*world.mail, "the fixture creator",
                                              cancelledFirst ? std::function<void()>([&] { caller.cancel(); }) : nullptr,
                                              [&] { creator.reset(); }));
        // The wait ends only if the exchange was let go. Both rounds must then give the same
        // CancellationError, whichever of the two ended it.
        creating.wait();
        EXPECT_TRUE(test::errorThrown<CancellationError>([&] { creating.get(); }));
        EXPECT_TRUE(world.mail->receivedScripts().empty());
        EXPECT_EQ(world.mail->windows().size(), windowsBefore) << "no draft is created after the end";
    }
}

TEST_F(InsertionSelfCheckTest, APassIsRecordedAndMakesTheEditorVerified)
{
    InsertionFixtureCreator creator(world.mail);
    test::runTask(creator.createDraft());
    // The detector is updated by hand because its target is read on the very next line.
    detector.update(true);
    ASSERT_TRUE(detector.target());
    // Nothing has been recorded yet. The same field is read again after the check, so the recorded
    // pass is what makes the difference.
    EXPECT_FALSE(detector.target()->snapshot.preservationVerified);
    const ID body = mail.elementID(detector.target()->body);
    pasteSignature(body);
    const QString signature = mail.text(body);
    // Kept for comparison because the check puts its own text on the pasteboard and must give the
    // user's contents back.
    const std::vector<PasteboardItem> signatureItems = world.pasteboard->items();
    const int pastes = mail.pasteCommandCount();

    EXPECT_EQ(check(), selfCheckVerdict::passed);
    EXPECT_EQ(mail.text(body), fixture::pasteTestText + signature);
    EXPECT_EQ(mail.pasteCommandCount(), pastes + 1);
    // The check leaves Mail and returns to it, so activation is yielded once, and to Mail's
    // process.
    EXPECT_EQ(world.workspace->yieldedActivations(), std::vector<qint32>{mail.processIdentifier()});
    EXPECT_EQ(world.pasteboard->items(), signatureItems);
    EXPECT_FALSE(pending());
    EXPECT_EQ(defaults.stringValue(insertionCheck::appBuildKey), u"1"_s);
    EXPECT_EQ(defaults.stringValue(insertionCheck::osBuildKey), insertionCheck::operatingSystemVersion());
    EXPECT_EQ(defaults.stringValue(insertionCheck::mailBuildKey), u"3826.500.181"_s);

    // The snapshot is refreshed before it is read again, now with the record in place.
    detector.update(true);
    EXPECT_TRUE(detector.target()->snapshot.preservationVerified);

    // Run again on the same draft: nothing more is pasted.
    defaults.setBool(insertionCheck::pendingKey, true);
    // With the caret back at the start, the verdict comes from the text already in the body and
    // not from a misplaced caret.
    mail.setSelection(body, {0, 0});
    EXPECT_EQ(check(), selfCheckVerdict::alreadyPasted);
    EXPECT_EQ(mail.pasteCommandCount(), pastes + 1);
    EXPECT_TRUE(pending());
}

TEST_F(InsertionSelfCheckTest, AnswersWithoutPastingWhenTheDraftIsNotReady)
{
    struct Case {
        const char* name;
        QString subject;
        bool signature;
        // Runs last, after the signature and the focus are in place; an empty function leaves the
        // draft as it is.
        std::function<void(ID body)> change;
        QString verdict;
    };
    // Each row spoils one condition and keeps the others. In the first, the subject ending in
    // "SEND" loses its last letter and gains a "T", so it ends in "SENT": same length, one letter
    // different, and still refused.
    const Case cases[] = {
        {"subject one character off", fixture::subject.chopped(1) + u"T"_s, true, {},
         selfCheckVerdict::draftNotInFront},
        {"Mail in the background", fixture::subject, true, [this](ID) { world.workspace->activate(100); },
         selfCheckVerdict::draftNotInFront},
        {"no signature pasted", fixture::subject, false, {}, selfCheckVerdict::signatureMissing},
        {"test text already there", fixture::subject, true,
         [this](ID body) {
             // Typed where `pasteSignature` left the caret, at the start. The caret is then moved
             // back, so only the text differs from a draft that is ready.
             mail.typeText(text::trimmed(fixture::pasteTestText) + u"\n"_s);
             mail.setSelection(body, {0, 0});
         },
         selfCheckVerdict::alreadyPasted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drafts of earlier rows are closed and Mail is activated again, because one row leaves
        // another application in front.
        for (const ID window : mail.windows())
            mail.closeWindow(window);
        mail.activate();
        const auto draft = openDraft(c.subject);
        if (c.signature)
            pasteSignature(draft.body);
        else
            mail.focus(draft.body);
        if (c.change)
            c.change(draft.body);
        processEvents();
        // Read after the row's change, so text typed by the row belongs to what must stay
        // untouched.
        const QString before = mail.text(draft.body);
        const int pastes = mail.pasteCommandCount();

        EXPECT_EQ(check(), c.verdict);
        expectNothingPasted(draft.body, before, pastes);
    }
}

TEST_F(InsertionSelfCheckTest, MailThatDoesNotComeBackEndsTheCheckWithItsRefusal)
{
    const auto draft = openDraft(fixture::subject);
    pasteSignature(draft.body);
    world.workspace->setRefusesActivation(mail.processIdentifier(), true);
    const QString before = mail.text(draft.body);
    const int pastes = mail.pasteCommandCount();
    // This clock moves only when it is advanced, so the elapsed time can be compared exactly.
    const Duration start = world.clock.uptime();

    const auto refusal = test::errorThrown<InsertionRefusal>([&] { check(); });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code(), InsertionRefusalCase::bodyNotFocused);
    // Away for 0.15 s, then twenty looks 0.05 s apart before the recheck.
    EXPECT_EQ(world.clock.uptime() - start, 1150ms);
    expectNothingPasted(draft.body, before, pastes);
}

TEST_F(InsertionSelfCheckTest, AnUnconfirmedPasteIsInconclusiveAndRecordsNothing)
{
    const auto draft = openDraft(fixture::subject);
    pasteSignature(draft.body);
    // The paste command is still counted, but its text does not arrive, so the check has nothing
    // to confirm.
    mail.setPasteFault(SimulatedMail::PasteFault::dropped);
    const int pastes = mail.pasteCommandCount();

    EXPECT_EQ(check(), selfCheckVerdict::inconclusive);
    EXPECT_EQ(mail.pasteCommandCount(), pastes + 1);
    // The mark is cleared although nothing was confirmed, since a paste command did go out. No
    // build is recorded, so the editor does not become verified.
    EXPECT_FALSE(pending());
    EXPECT_EQ(defaults.stringValue(insertionCheck::mailBuildKey), std::nullopt);
    // Lets the inserter's deferred restore come due while the world still exists, instead of
    // leaving it waiting at the end of the test.
    world.clock.advance(NativePasteInserter::deferredRestoreDelay);
    processEvents();
}

TEST_F(InsertionSelfCheckTest, APassOnAMailWithoutAReadableBuildIsNotRecorded)
{
    // The version is removed before the relaunch, so the new Mail process starts without one, and
    // the draft is opened only in that process.
    mail.setBundleVersion(std::nullopt);
    mail.relaunch(true);
    processEvents();
    const auto draft = openDraft(fixture::subject);
    pasteSignature(draft.body);

    EXPECT_EQ(check(), selfCheckVerdict::passed);
    EXPECT_FALSE(pending());
    // The paste worked, so the verdict is a pass, but without Mail's build none of the three keys
    // is written: the record is complete or absent.
    for (const QString& key : {insertionCheck::appBuildKey, insertionCheck::osBuildKey, insertionCheck::mailBuildKey})
        EXPECT_EQ(defaults.stringValue(key), std::nullopt) << key.toStdString();
}

TEST_F(InsertionSelfCheckTest, ACancelledCheckEndsWithoutPastingAndStaysPending)
{
    const auto draft = openDraft(fixture::subject);
    pasteSignature(draft.body);
    const QString before = mail.text(draft.body);
    const int pastes = mail.pasteCommandCount();

    CancellationToken token;
    test::StartedTask<QString> running(runNativePasteSelfCheck(selfCheckHost(), token));
    processEvents();
    // Still running here, which shows that the check has reached a wait and that the cancellation
    // below meets it midway.
    ASSERT_FALSE(running.done());
    // Cancelled at its first wait, at the latest while away from Mail.
    token.cancel();
    // Each turn moves the clock to the next timer, so a wait that ends only when its time is up
    // can finish too. The limit of 100 turns keeps a check that never ends from hanging the test.
    for (int turns = 0; turns < 100 && !running.done(); ++turns) {
        processEvents();
        if (const auto next = world.clock.nextTimerIn())
            world.clock.advance(*next);
    }
    ASSERT_TRUE(running.done());
    EXPECT_TRUE(test::errorThrown<CancellationError>([&] { (void)running.get(); }));
    expectNothingPasted(draft.body, before, pastes);
}
