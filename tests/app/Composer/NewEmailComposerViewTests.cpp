/*
 * Tests the composer window as a whole: its size limits, what survives closing and reopening, the
 * private badge and privacy line, what clears a finished result, when the caret moves, and the
 * order of the sections. Apart from the table of sizes, each test builds a hidden window over the
 * fixture's models and shows it only where that matters. Work depends on the test clock, so a test
 * decides when a reading or a run may finish by advancing it, and runUntil steps it until a
 * condition holds.
 */
#include "tests/app/Composer/ComposerViewFixture.h"

#include "Scrivla/Composer/ComposerDocumentsSection.h"
#include "Scrivla/Composer/ComposerInstructionsSection.h"
#include "Scrivla/Composer/ComposerOutcomeStates.h"
#include "Scrivla/Composer/ComposerWritingStyleSection.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

#include <QLayout>
#include <QScrollArea>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ComposerFrameTest : public test::ComposerViewTest {};

} // namespace

TEST(ComposerWindowSizes, FollowTheVisibleArea)
{
    struct Case {
        std::optional<QRect> available;
        QSize minimum;
        QSize content;
    };
    // Each side is the smaller of a fixed size and the available side less 32. A height of 600
    // leaves 568, under the usual 610, while a width of 700 leaves 668, so 600 stands. An area of
    // 500 by 400 leaves 468 by 368, which caps the minimum as well and keeps it from exceeding the
    // content. With no known area the fixed sizes apply.
    const std::vector<Case> cases = {
        {QRect(0, 0, 700, 600), {520, 480}, {600, 568}},
        {QRect(0, 0, 500, 400), {468, 368}, {468, 368}},
        {QRect(100, 50, 1920, 1080), {520, 480}, {600, 610}},
        {std::nullopt, {520, 480}, {600, 610}},
    };
    for (const Case& c : cases) {
        const ComposerWindowSizes sizes = composerWindowSizes(c.available);
        EXPECT_EQ(sizes.minimum, c.minimum) << (c.available ? c.available->width() : 0);
        EXPECT_EQ(sizes.content, c.content) << (c.available ? c.available->width() : 0);
    }
}

TEST_F(ComposerFrameTest, TheWindowIsBuiltHiddenAndClosingOnlyHidesIt)
{
    makeComposer();
    QWidget* window = controller->window();
    EXPECT_EQ(window->windowTitle(), u"Scrivla · Write a new email"_s);
    EXPECT_FALSE(window->isVisible());
    // With this attribute Qt would delete the window on close, and showing it again would use a
    // dead widget.
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(controller->content(), view);

    // Closing while documents are read: the reading stops, then the owner
    // hears of it.
    held.calls.clear();
    ASSERT_TRUE(model().importDocuments({writeFile(u"a.txt"_s, "A")}));
    show();
    // Starts empty, so the comparison with false also fails if the close handler never ran; a
    // plain bool could not tell the two apart.
    std::optional<bool> importingAtClose;
    controller->setOnClose([&] { importingAtClose = model().isImporting(); });
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(importingAtClose, false);
    // Gives a late answer from the cancelled reading its chance to arrive before the documents are
    // checked.
    clock.advance(2s);
    test::processEvents();
    EXPECT_TRUE(model().temporaryDocuments().isEmpty()) << "a cancelled reading adds nothing";

    // Shown again, with what was entered.
    composition().setProblem(u"Ask about the invoice"_s);
    window->close();
    show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(view->instructionsSection()->field()->toPlainText(), u"Ask about the invoice"_s);
}

TEST_F(ComposerFrameTest, TheBadgeAndPrivacyLineFollowTheMode)
{
    makeComposer();
    EXPECT_TRUE(shown(view->privateBadge()));
    EXPECT_EQ(view->privateBadge()->text(), u"Private"_s);
    EXPECT_EQ(view->privateBadge()->toolTip(), u"AI processing stays on this computer"_s);
    EXPECT_EQ(view->privacyLine()->text(), u"AI processing stays on this computer. Files stay in this session."_s);

    test::runTask(store->privateAI().resetAIModeToCloud());
    test::processEvents();
    // The window was never shown, so the test asks for the refresh itself.
    view->refresh();
    EXPECT_FALSE(shown(view->privateBadge()));
    EXPECT_EQ(view->privacyLine()->text(),
              u"Selected text and instructions are sent for AI processing. Files stay in this session."_s);
    // A label left on automatic format would guess whether its text is markup; plain text shows it
    // as written.
    EXPECT_EQ(view->privacyLine()->textFormat(), Qt::PlainText);
}

TEST_F(ComposerFrameTest, AResultSurvivesOpeningAndEachStyleChangeClearsIt)
{
    makeComposer();
    // Each pass lengthens the instructions by a full stop, settles, and steps the clock until the
    // draft is open in Mail. A failed ASSERT leaves only this lambda, not the test, so the next
    // case asserts again that a result exists.
    const auto generateOnce = [&] {
        composition().setProblem(composition().problem() + u"."_s);
        settle();
        ASSERT_TRUE(composition().canGenerate());
        composition().generate();
        runUntil([&] { return composition().openedInMail(); });
    };
    readyToGenerate();
    generateOnce();
    show();
    EXPECT_TRUE(composition().generated()) << "opening the window refreshes nothing";

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The changes pile up on one composer and none is undone. Each must therefore alter the value
    // it finds, which a flip or an appended letter does whatever that value is.
    const std::vector<Case> cases = {
        {"tone", [&] { model().setTone(ReplyTone::formal); }},
        {"length", [&] { model().setLength(ReplyLength::brief); }},
        {"automatic style", [&] { model().setAutomaticStyle(!model().automaticStyle()); }},
        {"learned style", [&] { model().setApplyStyle(!model().applyStyle()); }},
        {"style account", [&] { model().setStyleAccountID(model().styleAccountID() + u"x"_s); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(composition().generated()) << c.name;
        c.change();
        EXPECT_FALSE(composition().generated()) << c.name;
        EXPECT_FALSE(composition().openedInMail()) << c.name;
        // Makes the result that the next case starts from, and after the last case the one for the
        // same-value check below.
        generateOnce();
    }
    // An assignment of the same value is no change.
    model().setTone(model().tone());
    EXPECT_TRUE(composition().generated());
}

TEST_F(ComposerFrameTest, TheCaretGoesToEmptyInstructionsOnceDroppedFilesAreRead)
{
    struct Case {
        const char* name;
        QString instructions;
        bool busyAtTheEnd;
        bool focused;
    };
    // White space counts as empty, so it draws the caret too. Text already entered or a busy model
    // leaves the focus where it was.
    const std::vector<Case> cases = {
        {"empty", {}, false, true},
        {"white space only", u"  \n "_s, false, true},
        {"instructions present", u"Ask Bob about it"_s, false, false},
        {"still busy", {}, true, false},
    };
    for (const Case& c : cases) {
        makeComposer();
        composition().setProblem(c.instructions);
        settle();
        ASSERT_FALSE(view->instructionsFocused()) << c.name;
        ASSERT_TRUE(composition().acceptDroppedFiles({writeFile(u"letter.txt"_s, "Hello")})) << c.name;
        // The flag goes up after the drop is accepted but before the clock moves, so it is in
        // place when the reading ends.
        if (c.busyAtTheEnd)
            DraftComposerModelTestAccess(model()).setIsGenerating(true);
        clock.advance(1s);
        runUntil([&] { return !composition().isPreparingDrop(); });
        EXPECT_EQ(view->instructionsFocused(), c.focused) << c.name;
        // No run exists that would lower the flag, and TearDown waits for it to drop.
        DraftComposerModelTestAccess(model()).setIsGenerating(false);
        composition().cancel();
    }
}

TEST_F(ComposerFrameTest, TheFormHoldsTheSectionsInOrder)
{
    makeComposer();
    QWidget* content = view->form()->widget();
    QList<QWidget*> order;
    // Spacers and nested layouts have no widget and are skipped, so only the order of the widgets
    // counts.
    for (int index = 0; index < content->layout()->count(); ++index)
        if (QWidget* widget = content->layout()->itemAt(index)->widget())
            order.append(widget);
    QList<QWidget*> expected{view->documentsSection(), view->instructionsSection(), view->writingStyleSection()};
    expected.append(view->outcomeStates()->states());
    EXPECT_EQ(order, expected);
}
