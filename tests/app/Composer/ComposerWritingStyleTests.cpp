/*
 * Checks how the writing-style card turns the draft model's tone, length, automatic and
 * learned-style settings into pickers, switches, chips and text, and how input on those controls
 * gets back to the model. The titles and the choice of row come from static functions and are
 * tested from tables without a window. The other tests build a composer, act on a widget or on the
 * model, and read the result from the other side. The card belongs to the view that makeComposer
 * creates, so that call has to come first.
 */
#include "tests/app/Composer/ComposerViewFixture.h"

#include "Scrivla/Composer/ComposerWritingStyleSection.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/ReplyAutomaticStyleToggle.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

#include <QScrollArea>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using Row = ComposerWritingStyleSection::StyleRow;

class ComposerWritingStyleTest : public test::ComposerViewTest {
protected:
    // Valid only after makeComposer; until then view is null.
    ComposerWritingStyleSection& section() const { return *view->writingStyleSection(); }
};

} // namespace

TEST(ComposerWritingStyleTitles, ByCaseWithAutoOffAndOn)
{
    const std::vector<std::pair<ReplyTone, QString>> tones = {
        {ReplyTone::personal, u"Match my writing style"_s}, {ReplyTone::balanced, u"Professional"_s},
        {ReplyTone::friendly, u"Warm & friendly"_s},        {ReplyTone::formal, u"Formal"_s},
        {ReplyTone::direct, u"Direct"_s},
    };
    for (const auto& [tone, title] : tones) {
        EXPECT_EQ(NewEmailComposerView::toneTitle(tone, false), title);
        // With auto on the title no longer depends on the stored choice, so all five tones read
        // the same.
        EXPECT_EQ(NewEmailComposerView::toneTitle(tone, true), u"Auto tone"_s);
    }
    const std::vector<std::pair<ReplyLength, QString>> lengths = {
        {ReplyLength::adaptive, u"As needed"_s}, {ReplyLength::brief, u"Brief"_s}, {ReplyLength::detailed, u"Detailed"_s}};
    for (const auto& [length, title] : lengths) {
        EXPECT_EQ(NewEmailComposerView::lengthTitle(length, false), title);
        EXPECT_EQ(NewEmailComposerView::lengthTitle(length, true), u"Auto length"_s);
    }
}

TEST(ComposerWritingStyleRow, ChosenByTheLearningState)
{
    struct Case {
        const char* name;
        bool applied, allowed, anyReady, oneSelected;
        Row row;
        bool hint;
    };
    // The last case gives an empty row only because styles are allowed and ready.
    // LearnedStylesToChoose gets the explanation back once the store withdraws its styles, without
    // the test turning the switch on again.
    const std::vector<Case> cases = {
        {"no ready styles", true, true, false, false, Row::explanation, false},
        {"styles not allowed", true, false, true, true, Row::explanation, false},
        {"applied, one selected", true, true, true, true, Row::chips, false},
        {"applied, none selected", true, true, true, false, Row::chips, true},
        {"switched off for this draft", false, true, true, true, Row::nothing, false},
    };
    for (const Case& c : cases) {
        const ComposerWritingStyleSection::StyleRowState state =
            ComposerWritingStyleSection::styleRow(c.applied, c.allowed, c.anyReady, c.oneSelected);
        EXPECT_EQ(state.row, c.row) << c.name;
        EXPECT_EQ(state.hint, c.hint) << c.name;
    }
}

TEST_F(ComposerWritingStyleTest, AutoDisablesThePickersAndKeepsTheChoices)
{
    makeComposer();
    // 150 wide, or wider where a tone's title needs it whole.
    EXPECT_GE(section().tonePicker()->width(), 150);
    // The titles set the lower bound as soon as they need more than 150 with the 16 added: titles
    // 160 wide ask for at least 176.
    EXPECT_GE(section().tonePicker()->width(), section().tonePicker()->picker()->titlesWidth() + 16);
    EXPECT_EQ(section().autoToggle()->toolTip(), u"Adapt tone and length to your request and documents."_s);

    // A pick writes the field.
    Q_EMIT section().tonePicker()->picker()->activated(3);
    // Index 3 counts from zero through personal, balanced, friendly, formal, direct. In the same
    // way index 1 of the lengths is brief, after adaptive.
    EXPECT_EQ(model().tone(), ReplyTone::formal);
    Q_EMIT section().lengthPicker()->picker()->activated(1);
    EXPECT_EQ(model().length(), ReplyLength::brief);
    EXPECT_EQ(section().tonePicker()->picker()->currentText(), u"Formal"_s);

    section().autoToggle()->click();
    EXPECT_TRUE(model().automaticStyle());
    EXPECT_FALSE(section().tonePicker()->isEnabled());
    EXPECT_FALSE(section().lengthPicker()->isEnabled());
    EXPECT_EQ(section().tonePicker()->picker()->currentText(), u"Auto tone"_s);
    EXPECT_EQ(section().lengthPicker()->picker()->currentText(), u"Auto length"_s);
    EXPECT_EQ(model().tone(), ReplyTone::formal) << "the stored tone stays";

    // Formal and Brief come back without a new pick because the model kept both while auto covered
    // them.
    section().autoToggle()->click();
    EXPECT_FALSE(model().automaticStyle());
    EXPECT_TRUE(section().tonePicker()->isEnabled());
    EXPECT_EQ(section().tonePicker()->picker()->currentText(), u"Formal"_s);
    EXPECT_EQ(section().lengthPicker()->picker()->currentText(), u"Brief"_s);
}

TEST_F(ComposerWritingStyleTest, TheCardRestsWhileBusy)
{
    makeComposer();
    // Sets the busy flag directly, so the card can be checked in that state without a real run.
    DraftComposerModelTestAccess(model()).setIsGenerating(true);
    for (QWidget* control : std::initializer_list<QWidget*>{section().learnedSwitch(), section().autoToggle(),
                                                            section().tonePicker(), section().lengthPicker()})
        EXPECT_FALSE(control->isEnabled());
    DraftComposerModelTestAccess(model()).setIsGenerating(false);
    // The auto toggle shows the release. The learned switch would stay disabled either way, since
    // this composer has no learning store.
    EXPECT_TRUE(section().autoToggle()->isEnabled());
}

TEST_F(ComposerWritingStyleTest, WithoutALearningStore)
{
    makeComposer();
    ASSERT_TRUE(model().applyStyle());
    // The model's flag is on, yet the switch reads unchecked: its checked state needs a learning
    // store as well as the flag.
    EXPECT_FALSE(section().learnedSwitch()->isChecked());
    EXPECT_FALSE(section().learnedSwitch()->isEnabled());
    EXPECT_TRUE(shown(section().explanationLabel()));
    EXPECT_EQ(section().explanationLabel()->text(),
              u"Using your tone and length. Learned styles can be enabled in Writing style."_s);
    EXPECT_FALSE(shown(section().chipRow()));
    EXPECT_FALSE(shown(section().hintLabel()));
}

TEST_F(ComposerWritingStyleTest, LearnedStylesToChoose)
{
    learning.scans = {{u"work"_s, u"Work"_s, {}}, {u"home"_s, u"Home"_s, {}}};
    makeComposer(true);
    model().setApplyStyle(true);
    // An account that matches neither scan leaves both chips unchecked, which is the state that
    // brings up the hint.
    model().setStyleAccountID(u"other"_s);
    EXPECT_TRUE(section().learnedSwitch()->isEnabled());
    EXPECT_TRUE(section().learnedSwitch()->isChecked());
    // An assert, because the chips are indexed below and a shorter list would be read past its
    // end.
    ASSERT_EQ(section().chips().size(), 2);
    EXPECT_EQ(section().chips()[0]->accessibleName(), u"Writing style: Work"_s);
    EXPECT_FALSE(section().chips()[0]->isChecked());
    EXPECT_TRUE(shown(section().hintLabel()));
    EXPECT_EQ(section().hintLabel()->text(), u"Choose a learned style, or use the tone and length above."_s);

    section().chips()[1]->click();
    EXPECT_EQ(model().styleAccountID(), u"home"_s);
    EXPECT_TRUE(section().chips()[1]->isChecked());
    EXPECT_FALSE(shown(section().hintLabel()));
    // The chosen chip again changes nothing.
    section().chips()[1]->click();
    EXPECT_EQ(model().styleAccountID(), u"home"_s);
    // A checkable button outside an exclusive group turns off on its second click; a chosen style
    // has to stay chosen.
    EXPECT_TRUE(section().chips()[1]->isChecked());

    section().learnedSwitch()->click();
    EXPECT_FALSE(model().applyStyle());
    EXPECT_FALSE(shown(section().chipRow()));
    EXPECT_FALSE(shown(section().explanationLabel()));

    // The flag changes before the signal goes out, so a listener that rereads the store on the
    // signal finds the new value.
    learning.style = false;
    Q_EMIT learning.changed();
    EXPECT_FALSE(section().learnedSwitch()->isEnabled());
    EXPECT_TRUE(shown(section().explanationLabel()));
}
