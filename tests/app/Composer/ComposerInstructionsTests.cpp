/*
 * Exercises the writing half of the composer, from the instructions field through the generate bar
 * to the cards that report the outcome, with a simulated Mail and a scripted engine. Text set in
 * the field or the model flows to the other side, decides whether generating is allowed, and ends
 * as an unsent Mail draft or as one kept in the composer. To look at a state that would pass too
 * quickly, a test holds the engine on the fixture's clock or holds the opening of Mail, and must
 * set that hold before starting the run. Other tests set the model's flags directly, with no run
 * behind them.
 */
#include "tests/app/Composer/ComposerViewFixture.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include "Scrivla/Composer/ComposerGenerateBar.h"
#include "Scrivla/Composer/ComposerInstructionsSection.h"
#include "Scrivla/Composer/ComposerOutcomeStates.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmFieldStyle.h"
#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"
#include "tests/app/support/ExactTextCases.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// The accessors dereference the fixture's view, so makeComposer() comes first in each test,
// directly or through generateWithMailMissing().
class ComposerInstructionsTest : public test::ComposerViewTest {
protected:
    ComposerInstructionsSection& instructions() const { return *view->instructionsSection(); }
    ComposerGenerateBar& bar() const { return *view->generateBar(); }
    ComposerOutcomeStates& outcomes() const { return *view->outcomeStates(); }
    // Asked of the model on each call, because tone and length change the result. A value kept
    // from earlier can be out of date.
    qsizetype limit() const { return ComposerInstructionsSection::instructionLimit(model()); }

    // Replaces the whole text without key events, so it does not pass through the field's handling
    // of Return. Tests of that key use QTest::keyClick instead.
    void type(const QString& text)
    {
        instructions().field()->setPlainText(text);
        settle();
    }

    // The newest compose window of the simulated Mail: To, Subject, body.
    std::optional<std::tuple<QStringList, QString, QString>> mailDraft()
    {
        // The first compose window in the list is returned, so the result is the newest one as
        // long as windows() lists the newest first. Other kinds of window are skipped.
        for (const auto window : world.mail->windows()) {
            if (const auto compose = world.mail->composeWindow(window)) {
                QStringList to;
                for (const auto& address : world.mail->recipients(compose->to))
                    to.append(address.address);
                // Recipients are reduced to their bare addresses, so a display name does not
                // affect a comparison.
                return std::tuple{to, world.mail->text(compose->subject), world.mail->text(compose->body)};
            }
        }
        return std::nullopt;
    }

    // A composer whose generation answers `body`, generated while Mail goes
    // missing: the draft stays ready in the composer.
    void generateWithMailMissing(const QString& body)
    {
        makeComposer();
        // The body is copied into the lambda, because the engine keeps it after this function has
        // returned.
        engine->answer = [body](const DraftInput&) { return QList<DraftSuggestion>{{u"Natural"_s, body}}; };
        readyToGenerate();
        // Holds the generation so that Mail is present when the run starts and gone when the
        // finished draft is handed over. Without the hold the draft could reach Mail before it is
        // removed.
        engine->holdOn = &clock;
        composition().generate();
        test::processEvents();
        world.mail->setInstalled(false);
        clock.advance(1s);
        // The hand-off follows the generation, so both have to be over before the outcome is read.
        runUntil([&] { return !model().isGenerating() && !composition().isOpeningMail(); });
        test::processEvents();
    }
};

} // namespace

TEST_F(ComposerInstructionsTest, TheFieldIsTwoWayWithTheInstructions)
{
    makeComposer();
    ComposerInstructionsSection::Field* field = instructions().field();
    EXPECT_EQ(field->placeholderText(),
              u"e.g. Explain that the invoice was already paid and ask them to check the reference."_s);
    EXPECT_EQ(field->accessibleName(), u"New email instructions"_s);
    EXPECT_EQ(field->visibleLines(), 2);
    // The kit's field: its text inset on the control background.
    EXPECT_NE(VelmFieldStyle::of(field), nullptr);
    // The text starts at the viewport's corner plus the document margin, and that sum has to equal
    // the kit's inset. With a viewport at (4, 2) and a margin of 4, for example, the text would
    // start at (8, 6).
    EXPECT_EQ(field->viewport()->geometry().topLeft() + QPoint(1, 1) * int(field->document()->documentMargin()),
              QPoint(VelmFieldStyle::inset.left(), VelmFieldStyle::inset.top()));

    field->setPlainText(u"Ask Bob"_s);
    EXPECT_EQ(composition().problem(), u"Ask Bob"_s);
    // Five lines against a limit of four: the height stops growing, while the field still holds
    // the complete text.
    composition().setProblem(u"Ask Carol\nabout\nthe\nprice\nand more"_s);
    EXPECT_EQ(field->toPlainText(), composition().problem());
    EXPECT_EQ(field->visibleLines(), 4) << "grows to four lines, then scrolls";
}

TEST_F(ComposerInstructionsTest, TheFieldKeepsTheInstructionsExactly)
{
    makeComposer();
    ComposerInstructionsSection::Field* field = instructions().field();
    for (const test::ExactTextCase& c : test::exactTextCases()) {
        // An editor can give text back changed, for instance a no-break space as a plain one.
        // Loading the instructions into the field must not write such a changed copy back to them.
        composition().setProblem(c.text);
        settle();
        EXPECT_EQ(composition().problem(), c.text) << c.name << ": shown, not rewritten";
        // After a real edit that one letter may differ and nothing else, including characters the
        // editor itself does not return unchanged.
        test::changeOneLetter(*field);
        settle();
        EXPECT_EQ(composition().problem(), test::withOneLetterChanged(c.text)) << c.name;
    }
}

TEST_F(ComposerInstructionsTest, TheLimitOfTheWritingSettings)
{
    makeComposer();
    const qsizetype atStart = limit();
    // The prefix put before the instructions counts against the model's limit, so the person gets
    // what is left. A limit of 1000 and a prefix of 40 units would leave 960.
    EXPECT_EQ(atStart, model().directionsLimit() - NewEmailDraft::directionPrefix().size());

    struct Case {
        const char* name;
        QString text;
        bool notice;
    };
    // Lies outside the basic plane, so QString stores it as two UTF-16 units and size() counts
    // two.
    const QString astral = u"\U0001F600"_s;
    // The limit counts units, not visible characters: limit - 1 letters plus the emoji make limit
    // + 1 and are refused, while limit - 2 letters plus the emoji make exactly the limit and pass.
    const std::vector<Case> cases = {
        {"exactly the limit", QString(atStart, u'x'), false},
        {"one unit more", QString(atStart + 1, u'x'), true},
        {"an astral character counts two", QString(atStart - 1, u'x') + astral, true},
        {"an astral character within the limit", QString(atStart - 2, u'x') + astral, false},
    };
    for (const Case& c : cases) {
        type(c.text);
        EXPECT_EQ(shown(instructions().notice()), c.notice) << c.name;
        // The button and its shortcut must be disabled together, or the keyboard could start a run
        // that the button refuses.
        EXPECT_EQ(bar().generateButton()->isEnabled(), !c.notice) << c.name;
        EXPECT_EQ(bar().generateShortcut()->isEnabled(), !c.notice) << c.name;
        if (c.notice) {
            EXPECT_EQ(instructions().notice()->text(),
                      u"Use up to %1 characters with these writing settings."_s.arg(atStart))
                << c.name;
        }
    }

    // Longer default directions lower the number at once.
    type(QString(atStart, u'x'));
    // The text sits exactly at the limit, so any drop in the limit puts it over without another
    // edit.
    ASSERT_FALSE(shown(instructions().notice()));
    model().setTone(ReplyTone::formal);
    model().setLength(ReplyLength::detailed);
    ASSERT_LT(limit(), atStart);
    EXPECT_TRUE(shown(instructions().notice()));
    // Built from the limit read again now: the notice has to name the lowered number, not the one
    // from the start.
    EXPECT_EQ(instructions().notice()->text(), ComposerInstructionsSection::limitNotice(limit()));

    EXPECT_EQ(ComposerInstructionsSection::limitNotice(0), u"Use up to 0 characters with these writing settings."_s);
}

TEST_F(ComposerInstructionsTest, ReturnAndCtrlReturn)
{
    makeComposer();
    show();
    ComposerInstructionsSection::Field* field = instructions().field();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->toPlainText().isEmpty()) << "Return inserts no line";
    EXPECT_FALSE(model().isGenerating());
    EXPECT_TRUE(engine->inputs.isEmpty());

    // Ctrl+Return while the button is disabled: nothing.
    type(u" "_s);
    // A single space counts as no instructions.
    ASSERT_FALSE(bar().generateButton()->isEnabled());
    // Emitting the signal skips the shortcut's own enabled check, so this proves that the
    // connected handler refuses as well.
    Q_EMIT bar().generateShortcut()->activated();
    EXPECT_FALSE(model().isGenerating());

    type(u"Ask Bob whether Tuesday works"_s);
    ASSERT_TRUE(bar().generateButton()->isEnabled());
    EXPECT_EQ(bar().generateShortcut()->key(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_EQ(bar().generateButton()->toolTip(), u"Generate and open an unsent Mail draft (Ctrl+Return)"_s);
    // Set before the run starts. Otherwise the run could be over before isGenerating() is read.
    engine->holdOn = &clock;
    Q_EMIT bar().generateShortcut()->activated();
    EXPECT_TRUE(model().isGenerating());
    // Ends the first run, so that the generating state seen after the next key press can come only
    // from that press.
    composition().cancel();

    // Return in the field generates (held, so the run is still there to see).
    type(u"Ask Bob whether Tuesday works, please"_s);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(model().isGenerating());
    EXPECT_EQ(field->toPlainText(), u"Ask Bob whether Tuesday works, please"_s);
}

TEST_F(ComposerInstructionsTest, TheBusyLineByPriority)
{
    makeComposer();
    EXPECT_TRUE(shown(bar().generateButton()));
    EXPECT_FALSE(shown(bar().cancelButton()));
    EXPECT_FALSE(shown(bar().statusLabel()));

    // The stage and flags are set by hand, so the line is tested as a function of the model's
    // state alone.
    DraftComposerModelTestAccess(model()).setGenerationStage(u"Writing…"_s);
    DraftComposerModelTestAccess(model()).setIsGenerating(true);
    EXPECT_EQ(bar().statusLabel()->text(), u"Writing…"_s);
    EXPECT_TRUE(shown(bar().cancelButton()));
    EXPECT_TRUE(shown(bar().spinner()));
    EXPECT_FALSE(shown(bar().generateButton()));
    // Generating and importing are now both on, and the wording for reading documents wins.
    DraftComposerModelTestAccess(model()).setIsImporting(true);
    EXPECT_EQ(bar().statusLabel()->text(), u"Reading documents…"_s);
    DraftComposerModelTestAccess(model()).setIsGenerating(false);
    DraftComposerModelTestAccess(model()).setIsImporting(false);

    // Dropped files still being prepared once read.
    ASSERT_TRUE(composition().acceptDroppedFiles({writeFile(u"a.txt"_s, "A")}));
    EXPECT_EQ(bar().statusLabel()->text(), u"Reading documents…"_s);
    // Imitates the moment when the files are read but the composition has not finished with them.
    // The drop is still being prepared, so the line changes its wording instead of disappearing.
    DraftComposerModelTestAccess(model()).setIsImporting(false);
    EXPECT_EQ(bar().statusLabel()->text(), u"Preparing your documents…"_s);
    bar().cancelButton()->click();
    EXPECT_FALSE(composition().isBusy());

    // Mail opening wins, and cannot be cancelled.
    readyToGenerate();
    // Stops the hand-off midway, so the opening state lasts long enough to be checked.
    world.workspace->setOpenURLsHeld(true);
    composition().generate();
    runUntil([&] { return composition().isOpeningMail(); });
    // Adds a competing busy reason. On its own it would show the reading text, as seen above.
    DraftComposerModelTestAccess(model()).setIsImporting(true);
    EXPECT_EQ(bar().statusLabel()->text(), u"Opening Apple Mail…"_s);
    EXPECT_FALSE(shown(bar().cancelButton()));
    DraftComposerModelTestAccess(model()).setIsImporting(false);
    // Lets the hand-off finish, so that none is still pending when the test ends.
    world.workspace->releaseOpenURLs();
    runUntil([&] { return composition().openedInMail(); });
}

TEST_F(ComposerInstructionsTest, TheErrorState)
{
    makeComposer();
    EXPECT_FALSE(shown(outcomes().errorCard()));
    readyToGenerate();

    model().setError(u"The service is busy. <b>Try later</b>."_s);
    // The card depends on the error and the retry button on this separate flag, so an error can
    // show without an offer to try again.
    DraftComposerModelTestAccess(model()).setCanRetryGeneration(false);
    EXPECT_TRUE(shown(outcomes().errorCard()));
    EXPECT_EQ(outcomes().errorLabel()->text(), u"The service is busy. <b>Try later</b>."_s);
    EXPECT_EQ(outcomes().errorLabel()->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(outcomes().errorLabel()->toolTip(), plainToolTip(u"The service is busy. <b>Try later</b>."_s));
    EXPECT_FALSE(shown(outcomes().tryAgainButton()));

    DraftComposerModelTestAccess(model()).setGenerationFailureReference(u"REF-42"_s);
    DraftComposerModelTestAccess(model()).setCanRetryGeneration(true);
    // Once a support reference exists it takes the place of the full message in the tool tip.
    EXPECT_EQ(outcomes().errorLabel()->toolTip(), u"Support reference: REF-42"_s);
    EXPECT_TRUE(shown(outcomes().tryAgainButton()));
    EXPECT_TRUE(outcomes().tryAgainButton()->isEnabled());
    usable = false;
    // The flag belongs to the fixture, so the view is told to read it again.
    view->refresh();
    EXPECT_FALSE(outcomes().tryAgainButton()->isEnabled()) << "follows canGenerate";
    usable = true;
    view->refresh();
    engine->holdOn = &clock;
    outcomes().tryAgainButton()->click();
    EXPECT_TRUE(model().isGenerating());
}

TEST_F(ComposerInstructionsTest, EndToEndTheDraftOpensInMail)
{
    makeComposer();
    show();
    type(u"Ask Bob whether Tuesday works"_s);
    composition().setRecipient(u"bob@example.org"_s);
    composition().setSubject(u"Tuesday"_s);
    settle();
    bar().generateButton()->click();
    runUntil([&] { return composition().openedInMail(); });
    test::processEvents();

    const auto draft = mailDraft();
    // Stops the test here if no compose window exists, because the lines below dereference the
    // result.
    ASSERT_TRUE(draft);
    EXPECT_EQ(std::get<0>(*draft), QStringList{u"bob@example.org"_s});
    EXPECT_EQ(std::get<1>(*draft), u"Tuesday"_s);
    EXPECT_EQ(std::get<2>(*draft), u"Dear Bob,\n\nThank you for your message.\n\nAda"_s);

    EXPECT_TRUE(shown(outcomes().readyCard()));
    EXPECT_EQ(outcomes().readyLabel()->text(), u"Draft opened in Apple Mail"_s);
    EXPECT_EQ(outcomes().readyLabel()->symbol(), u"checkmark.circle.fill"_s);
    // Compared with the composition rather than a fixed value: this test does not settle whether
    // the draft needs review, just that the label agrees.
    EXPECT_EQ(shown(outcomes().reviewLabel()), composition().needsReview());
    EXPECT_FALSE(shown(outcomes().openSavedButton()));
    EXPECT_FALSE(bar().generateButton()->isEnabled()) << "an opened draft waits for the next edit";

    // The preview shows the body only, collapsed at first.
    EXPECT_FALSE(shown(outcomes().previewBody()));
    EXPECT_EQ(outcomes().previewDisclosure()->text(), u"Preview generated email"_s);
    outcomes().previewDisclosure()->click();
    EXPECT_TRUE(shown(outcomes().previewBody()));
    EXPECT_EQ(outcomes().previewBody()->toPlainText(), u"Dear Bob,\n\nThank you for your message.\n\nAda"_s);
}

TEST_F(ComposerInstructionsTest, AFailedHandOffKeepsTheDraftReady)
{
    generateWithMailMissing(u"<b>Hello</b> &amp; <i>bye</i>"_s);

    // The optional is dereferenced below, so the test must stop here when it is empty.
    ASSERT_TRUE(composition().handoffError());
    EXPECT_TRUE(shown(outcomes().handoffNotice()));
    EXPECT_EQ(outcomes().handoffNotice()->text(), *composition().handoffError());
    EXPECT_TRUE(shown(outcomes().readyCard()));
    EXPECT_EQ(outcomes().readyLabel()->text(), u"Your email is ready"_s);
    EXPECT_EQ(outcomes().readyLabel()->symbol(), u"envelope"_s);
    // The body is shown as plain text: the tags stay, and the entity keeps its five characters
    // instead of becoming an ampersand. The text is loaded even though the preview has not been
    // expanded.
    EXPECT_EQ(outcomes().previewBody()->toPlainText(), u"<b>Hello</b> &amp; <i>bye</i>"_s);
    EXPECT_TRUE(shown(outcomes().openSavedButton()));
    EXPECT_TRUE(outcomes().openSavedButton()->isEnabled());

    // The engine is still held on a clock that nobody moves from here on, so a new generation
    // could not finish. Reaching openedInMail() shows that the kept draft itself was handed over.
    world.mail->setInstalled(true);
    world.workspace->setOpenURLsHeld(true);
    outcomes().openSavedButton()->click();
    EXPECT_TRUE(composition().isOpeningMail());
    // Disabled while the opening is under way, so a second click cannot start another.
    EXPECT_FALSE(outcomes().openSavedButton()->isEnabled());
    world.workspace->releaseOpenURLs();
    runUntil([&] { return composition().openedInMail(); });
    EXPECT_FALSE(shown(outcomes().handoffNotice()));
    EXPECT_EQ(outcomes().readyLabel()->text(), u"Draft opened in Apple Mail"_s);
}

// A body with a no-break space and CR LF reads back otherwise from the
// editor: the preview is loaded once, so a refresh keeps what the person
// selected in it.
TEST_F(ComposerInstructionsTest, ThePreviewIsNotReloadedByARefresh)
{
    generateWithMailMissing(u"Dear Bob,\r\n\r\nSee you at 9\u00A0am.\r\n\r\nAda"_s);
    ASSERT_TRUE(shown(outcomes().readyCard()));
    QPlainTextEdit* body = outcomes().previewBody();
    EXPECT_EQ(body->toPlainText(), u"Dear Bob,\n\nSee you at 9 am.\n\nAda"_s);
    body->selectAll();
    // Created after selectAll(), so it counts text changes from the refreshes alone.
    QSignalSpy reloads(body, &QPlainTextEdit::textChanged);
    outcomes().refresh();
    outcomes().refresh();
    EXPECT_EQ(reloads.size(), 0);
    // A second sign that nothing was reloaded: setting the text again would have cleared the
    // selection.
    EXPECT_TRUE(body->textCursor().hasSelection());
}

TEST_F(ComposerInstructionsTest, SignedOut)
{
    makeComposer();
    readyToGenerate();
    composition().generate();
    runUntil([&] { return composition().openedInMail(); });
    EXPECT_FALSE(shown(outcomes().signInRow()));

    AccountStoreTestAccess(*store).setIsSignedIn(false);
    EXPECT_TRUE(shown(outcomes().signInRow()));
    EXPECT_TRUE(shown(outcomes().readyCard())) << "beside a ready draft";
    // An opened draft disables generating until the next edit. This edit lifts that reason, so the
    // disabled button below is due to being signed out.
    composition().setProblem(u"Something else"_s);
    settle();
    EXPECT_FALSE(bar().generateButton()->isEnabled());
    outcomes().signInButton()->click();
    // The fixture's counter shows that the click asked for account setup exactly once.
    EXPECT_EQ(configured, 1);
}

TEST_F(ComposerInstructionsTest, AfterADropTheCaretIsInTheEmptyField)
{
    makeComposer();
    // A widget can hold the application's focus only in a shown window.
    show();
    // Moves the focus elsewhere first, so that finding it in the field afterwards is the result of
    // the drop.
    bar().setFocus();
    ASSERT_TRUE(composition().acceptDroppedFiles({writeFile(u"a.txt"_s, "A")}));
    clock.advance(1s);
    runUntil([&] { return !composition().isPreparingDrop(); });
    // The focus may move in a later turn of the event loop than the one that ended the
    // preparation.
    test::processEvents();
    EXPECT_TRUE(view->instructionsFocused());
    // Checks Qt's actual focus as well as the view's own account of it, since the two could
    // disagree.
    EXPECT_EQ(QApplication::focusWidget(), instructions().field());
}
