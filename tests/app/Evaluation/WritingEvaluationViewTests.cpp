/*
 * Checks the window that runs the synthetic writing benchmark, from its text formatting up to a
 * full run with choices and edits. The formatting test calls static functions with fixed values;
 * the others open a real window against scripted service replies and a clock the test moves. They
 * find widgets by their visible text, click them, and compare what the window shows with what its
 * model holds. Replies can be held, so states that exist only while a request is pending can be
 * checked before the release lets the work go on.
 */
#include "Scrivla/Evaluation/WritingEvaluationView.h"
#include "Scrivla/UI/VelmButtonStyles.h"

#include "Scrivla/Evaluation/WritingEvaluationModel.h"
#include "Scrivla/Evaluation/WritingEvaluationResultSets.h"
#include "Scrivla/UI/AppTypography.h"
#include "ScrivlaCore/Policy/ReplyPrompt.h"
#include "ScrivlaCore/Usage/WritingEvaluationScore.h"

#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/support/TestHelpers.h"

#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QMenu>
#include <QPlainTextEdit>


#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

// Two suggestions per reply mean two editors per draft set. The amounts feed the usage line: 1200
// + 300 is 1,500 tokens, and 123450000 nanodollars is $0.12345.
const HTTPResult draftsReply{
    R"({"suggestions":[{"label":"Natural","text":"Tuesday at 2 works."},{"label":"Alternative","text":"Tuesday works."}],)"
    R"("diagnostics":{"promptVersion":"p","route":"r","initialSlot":"a","finalSlot":"a","model":"m","attempts":1,)"
    R"("inputTokens":1200,"outputTokens":300,"estimatedNanodollars":123450000,"spendKnown":true,"completeMs":5,)"
    R"("success":true}})",
    200};

// Returns the first descendant whose text matches exactly, or nullptr. Hidden widgets are found
// too, so visibility needs a check of its own, and a widget whose caption changes must be kept by
// pointer.
template <typename W>
W* findText(QWidget& root, const QString& text)
{
    for (W* widget : root.findChildren<W*>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

// isVisibleTo leaves out labels that are hidden themselves or sit under a hidden parent below the
// root, so an empty state that exists but is not shown does not count.
QList<QLabel*> visibleLabels(QWidget& root, const QString& prefix)
{
    QList<QLabel*> found;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && label->text().startsWith(prefix))
            found.append(label);
    return found;
}

// Gives each test an open window whose first metrics request is still waiting; the test decides
// when to release it.
class WritingEvaluationViewTest : public test::AuthorizedStoreFixture {
protected:
    void SetUp() override
    {
        AuthorizedStoreFixture::SetUp();
        signIn(signedInSession());
        service.on(u"v1/diagnostics"_s, {{R"({"days":30})", 200}});
        service.on(u"v1/drafts"_s, {draftsReply});
        // Held before the window exists, so the refresh made on opening cannot finish until a test
        // calls release().
        service.hold(u"v1/diagnostics"_s);
        // The fixed inputs make the results predictable: a screen height of 640 gives a window
        // height of 570, and a coin that lands the same way each time puts the personalized arm on
        // the left.
        view = std::make_unique<WritingEvaluationView>(WritingEvaluationView::Environment{
            .ai = *store, .clock = clock, .typography = typography, .words = words, .sentences = sentences, .screenHeight = [] { return std::optional(640); },
            .saveLocation = nullptr, .coin = [] { return true; }});
        view->show();
        // Widgets made while the window is being shown appear on the next turn.
        test::processEvents();
    }
    void TearDown() override
    {
        // Ends a hold that a test left in place, then destroys the window before the base fixture
        // whose store and clock it was given.
        service.release();
        view.reset();
        AuthorizedStoreFixture::TearDown();
    }

    // Runs both arms of one fixture to the end. A failed ASSERT here returns only from this
    // helper, so the calling test goes on to its own checks.
    void runOneFixture()
    {
        view->model()->setRunFixtureIDs({u"en-brief"_s});
        findText<QAbstractButton>(*view, u"Run synthetic benchmark"_s)->click();
        ASSERT_TRUE(test::waitUntil([this] { return view->model()->progress().startsWith(u"Pacing"_s); }));
        // The pause is measured on the test's clock, so moving that clock ends it without a real
        // wait. Waiting for the Pacing text first makes sure the pause has begun.
        clock.sleepMachine(WritingEvaluationModel::pacing);
        ASSERT_TRUE(test::waitUntil([this] { return !view->model()->running(); }));
        // Cards replaced on the way go now, not at some later turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    AppTypography typography{QStringList()};
    platform::IcuWordTokenizer words;
    platform::IcuSentenceTokenizer sentences;
    // Declared last, so it is destroyed before the typography and tokenizers it was built with.
    std::unique_ptr<WritingEvaluationView> view;
};

} // namespace

TEST(WritingEvaluationTexts, SizesAndLines)
{
    // The cases agree with taking 70 off the screen height and keeping the result within 500 to
    // 670: 640 gives 570, 520 would give 450 and is raised to 500, 900 is cut to 670. An unknown
    // screen gets the full 670.
    for (const auto& [available, height] : {std::pair{std::optional(900), 670}, std::pair{std::optional(640), 570},
                                            std::pair{std::optional(520), 500}, std::pair{std::optional<int>(), 670}})
        EXPECT_EQ(WritingEvaluationView::heightFor(available), height);

    // The locale is passed in, so the thousands comma does not depend on the machine. A count of
    // one takes the singular "record".
    EXPECT_EQ(WritingEvaluationView::usageLine(1, 1'500, 0.12345, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"1 completed request record · 1,500 reported tokens · estimated $0.12345 · prompt "_s
                  + ReplyPrompt::version());
    // The dollars never take the locale's decimal comma.
    EXPECT_TRUE(WritingEvaluationView::usageLine(0, 0, 0, QLocale(QLocale::German)).contains(u"$0.00000"_s));

    // Times come in milliseconds and are shown in seconds with two decimals, so 870 becomes 0.87.
    // Without a preview time that part is left out.
    EXPECT_EQ(WritingEvaluationResultSets::timingLine(3'420, 870), u"Complete 3.42 s · preview 0.87 s"_s);
    EXPECT_EQ(WritingEvaluationResultSets::timingLine(0, std::nullopt), u"Complete 0.00 s"_s);

    // The language has three states: left unset it reads as uncertain, and only an explicit false
    // asks for review. The sign-off, not set here, reads as review.
    WritingEvaluationScore score;
    score.words = 12;
    score.greetingMatches = true;
    score.anchorsCovered = true;
    EXPECT_EQ(WritingEvaluationResultSets::scoreLine(score),
              u"12 words · language uncertain · greeting matches · sign-off review · required facts covered"_s);
    score.languageMatches = false;
    EXPECT_TRUE(WritingEvaluationResultSets::scoreLine(score).contains(u"language needs review"_s));

    // While the arms are hidden the label follows the position alone, even for a personalized set.
    // Once revealed, the position no longer matters.
    EXPECT_EQ(WritingEvaluationResultSets::setLabel(0, true, false), u"Draft set A"_s);
    EXPECT_EQ(WritingEvaluationResultSets::setLabel(1, true, false), u"Draft set B"_s);
    EXPECT_EQ(WritingEvaluationResultSets::setLabel(1, true, true), u"Personalized"_s);
    EXPECT_EQ(WritingEvaluationResultSets::setLabel(0, false, true), u"Unpersonalized"_s);
}

TEST_F(WritingEvaluationViewTest, ANewWindowAndItsControls)
{
    EXPECT_EQ(view->size(), QSize(800, 570));
    EXPECT_TRUE(findText<QLabel>(*view, u"Ready · fictional fixtures only"_s));
    auto* cases = findText<VelmButton>(*view, u"Run cases (6)"_s);
    ASSERT_TRUE(cases);
    EXPECT_EQ(visibleLabels(*view, u"Run the synthetic benchmark"_s).size(), 1);
    EXPECT_TRUE(findText<QLabel>(*view, u"0 completed request records · 0 reported tokens · estimated $0.00000 · prompt "_s
                                            + ReplyPrompt::version()));
    VelmButton* exportButton = findText<VelmButton>(*view, u"Export results…"_s);
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(findText<VelmButton>(*view, u"Stop"_s)->isVisibleTo(view.get()));

    // The metrics refresh of the opening enables the export.
    service.release();
    ASSERT_TRUE(test::waitUntil([this] { return view->model()->serviceMetrics().has_value(); }));
    EXPECT_TRUE(exportButton->isEnabled());

    // Each action updates the button's caption, which is why the button was fetched once and kept
    // instead of being looked up again.
    for (QAction* action : cases->menu()->actions())
        action->setChecked(false);
    EXPECT_EQ(cases->text(), u"Run cases (0)"_s);
    QAbstractButton* run = findText<QAbstractButton>(*view, u"Run synthetic benchmark"_s);
    // A disabled button would ignore click(), so this shows that it is the empty selection that
    // keeps the run from starting.
    EXPECT_TRUE(run->isEnabled());
    run->click();
    EXPECT_FALSE(view->model()->running());
}

TEST_F(WritingEvaluationViewTest, AfterARunTheSetsCanBeChosenEditedAndRevealed)
{
    service.release();
    runOneFixture();
    EXPECT_FALSE(findText<QAbstractButton>(*view, u"Run synthetic benchmark"_s)->isEnabled());
    EXPECT_FALSE(findText<QCheckBox>(*view, u"Include fictional style excerpts in the personalized arm"_s)->isEnabled());
    EXPECT_FALSE(findText<VelmButton>(*view, u"Run cases (1)"_s)->isEnabled());
    // Both arms got the same scripted reply: 2 × 1,500 tokens and 2 × $0.12345.
    EXPECT_TRUE(findText<QLabel>(*view, u"2 completed request records · 3,000 reported tokens · estimated $0.24690 · prompt "_s
                                            + ReplyPrompt::version()));

    // The personalized arm is on the left.
    ASSERT_EQ(visibleLabels(*view, u"Draft set "_s).size(), 2);
    const WritingEvaluationRecord left = view->model()->selectedResults().front();
    ASSERT_TRUE(left.personalized);
    test::saveShot(view.get(), u"writing-evaluation"_s);
    findText<QCheckBox>(*view, u"Reveal arms"_s)->click();
    EXPECT_TRUE(findText<QLabel>(*view, u"Personalized"_s));
    EXPECT_TRUE(findText<QLabel>(*view, u"Unpersonalized"_s));

    const QList<VelmButton*> choose = [&] {
        QList<VelmButton*> buttons;
        for (VelmButton* button : view->findChildren<VelmButton*>())
            if (button->text() == u"I would send this set"_s)
                buttons.append(button);
        return buttons;
    }();
    ASSERT_EQ(choose.size(), 2);
    // The drafts stand on their cards: nothing fills the lists behind them.
    bool listed = false;
    // Only scroll areas inside a set's card are meant. The flag keeps the test from passing when
    // the loop matches none.
    for (const QScrollArea* list : view->findChildren<QScrollArea*>())
        if (list->parentWidget() && list->parentWidget()->objectName() == u"evaluationSet"_s) {
            listed = true;
            EXPECT_FALSE(list->widget()->autoFillBackground());
        }
    EXPECT_TRUE(listed);
    choose[0]->click();
    choose[1]->click();
    // Both clicks concern the same fixture, so the second choice replaces the first and the set on
    // the right remains.
    EXPECT_EQ(view->model()->choices().size(), 1);
    EXPECT_NE(view->model()->choices().value(u"en-brief"_s), left.id);

    // Opening an editor stores nothing; typing stores the whole text.
    QList<QPlainTextEdit*> editors = view->findChildren<QPlainTextEdit*>();
    // Two sets with two suggestions each.
    ASSERT_EQ(editors.size(), 4);
    QPlainTextEdit* editor = editors.front();
    EXPECT_EQ(editor->toPlainText(), left.suggestions.front().text);
    EXPECT_TRUE(view->model()->editedTexts().isEmpty());
    editor->setPlainText(u"Tuesday at two is fine."_s);
    EXPECT_EQ(view->model()->editedTexts().value(left.editKey(0)), u"Tuesday at two is fine."_s);
    // The same editor stays under the caret.
    EXPECT_EQ(view->findChildren<QPlainTextEdit*>().front(), editor);
    // Edits are counted against the generated draft, not per change: the text was altered twice,
    // yet restoring it gives 0.
    editor->setPlainText(left.suggestions.front().text);
    EXPECT_TRUE(findText<QLabel>(*view, u"0 word edits from the generated draft"_s));
    test::saveShot(view.get(), u"writing-evaluation-edit"_s);

    // Another fixture: its empty state, the usage line still counts all.
    view->model()->setFixtureID(u"de-du"_s);
    EXPECT_EQ(visibleLabels(*view, u"Run the synthetic benchmark"_s).size(), 1);
    EXPECT_TRUE(visibleLabels(*view, u"Draft set"_s).isEmpty());
}

TEST_F(WritingEvaluationViewTest, DoneDuringARunStopsIt)
{
    service.release();
    // Keeps the first draft request pending, so the run is certain to be still going when Done is
    // clicked.
    service.hold(u"v1/drafts"_s);
    findText<QAbstractButton>(*view, u"Run synthetic benchmark"_s)->click();
    ASSERT_TRUE(view->model()->running());
    EXPECT_TRUE(findText<VelmButton>(*view, u"Stop"_s)->isVisibleTo(view.get()));
    findText<VelmButton>(*view, u"Done"_s)->click();
    EXPECT_FALSE(view->isVisible());
    // The run counts as ended at once, with the request still held. The Stopped text is awaited
    // only after the release.
    EXPECT_FALSE(view->model()->running());
    service.release();
    ASSERT_TRUE(test::waitUntil([this] { return view->model()->progress().startsWith(u"Stopped"_s); }));
}
