/*
 * Checks the shortcut settings panel, the reply shortcut's card and the shortcut editor against a
 * running coordinator. A test saves its starting shortcut to the preferences first, since
 * makePanel builds and starts the coordinator. It then makes changes through the coordinator, the
 * card's menu or the editor and reads back widgets, coordinator and stored preferences. The panel
 * follows the coordinator by itself, whereas tests build a new card to see new values. Labels come
 * from a switchable keyboard layout shared by panel and card.
 */
#include "Platform/HotKeys/XkbKeyboardLayout.h"
#include "Scrivla/Library/CaptureContextStore.h"
#include "Scrivla/Shortcut/ShortcutKeycaps.h"
#include "Scrivla/Shortcut/ShortcutPreferenceCard.h"
#include "Scrivla/Shortcut/ShortcutSettingsView.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "Scrivla/UI/AccessibleValue.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"

#include "tests/app/support/CoordinatorFixture.h"
#include "tests/support/ShortcutHostFakes.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

const KeyboardShortcut commandF5{96, ShortcutModifiers::command(), u"F5"_s};
// The key left of X: Z on a US keyboard, Y on a German one.
const KeyboardShortcut controlOptionZ{6, ShortcutModifiers(6), u"Z"_s};

class ShortcutSettingsViewTest : public test::CoordinatorFixture {
protected:
    ShortcutSettingsViewTest()
    {
        layouts->current = XkbKeyboardLayoutSource::fromNames(u"us"_s);
        window.resize(700, 500);
    }

    // The panel is a child of window, and deleting it here detaches it so that window does not
    // delete it again. Events are then processed while the fixture's members still exist. In a
    // test that made no panel the delete does nothing.
    ~ShortcutSettingsViewTest() override
    {
        delete panel;
        test::processEvents();
    }

    // The platform gets the shared layouts object, so swapping its current layout later also
    // reaches a panel that already exists.
    ShortcutPlatform platform() const { return ShortcutPlatform(layouts, nullptr, nullptr); }

    ShortcutEditor::Services editorServices()
    {
        return ShortcutEditor::Services{platform(), monitor, *services->activation, typography};
    }

    // Starts the coordinator, so preferences a test wants loaded must be saved beforehand. Events
    // are processed after show so that the panel is laid out before it is inspected.
    ShortcutSettingsView& makePanel()
    {
        make();
        start();
        panel = new ShortcutSettingsView(coordinator->replyShortcutOwner(), coordinator->capture().shortcutOwner(),
                                         *coordinator, editorServices(), &window);
        window.show();
        test::processEvents();
        return *panel;
    }

    // The reply card over the coordinator's values now; it records the
    // editor requests.
    std::unique_ptr<ShortcutPreferenceCard> replyCard()
    {
        return std::make_unique<ShortcutPreferenceCard>(
            ShortcutPreferenceCard::reply(coordinator->replyShortcutOwner(),
                                          [this](const std::optional<KeyboardShortcut>& start) {
                                              // The request is just noted here, so a click on the
                                              // card opens no editor and changes no shortcut.
                                              editorRequests.push_back(start);
                                          }),
            platform());
    }

    // Matches the whole title, ellipsis included. A miss records a failure naming the title before
    // null is returned.
    QAction* option(ShortcutPreferenceCard& card, const QString& title)
    {
        for (QAction* action : card.optionsMenu()->actions())
            if (action->text() == title)
                return action;
        ADD_FAILURE() << "no option " << title.toStdString();
        return nullptr;
    }

    std::shared_ptr<test::SwitchableKeyboardLayouts> layouts = std::make_shared<test::SwitchableKeyboardLayouts>();
    ApplicationKeyEventMonitor monitor;
    AppTypography typography{QStringList()};
    QWidget window;
    ShortcutSettingsView* panel = nullptr;
    std::vector<std::optional<KeyboardShortcut>> editorRequests;
};

} // namespace

TEST_F(ShortcutSettingsViewTest, AShortcutThatIsOff)
{
    // A saved nullopt means off, which differs from nothing saved: then the coordinator comes up
    // with alternative(), as the next test shows.
    ShortcutPreferences(defaults).save(std::nullopt);
    makePanel();
    ASSERT_EQ(coordinator->shortcut(), std::nullopt);
    ASSERT_NE(panel->offLabel(), nullptr);
    EXPECT_EQ(panel->offLabel()->text(), u"Shortcut is off"_s);
    EXPECT_EQ(panel->keycaps(), nullptr);
    EXPECT_EQ(panel->shownError(), std::nullopt);

    auto card = replyCard();
    EXPECT_EQ(card->keycaps(), nullptr);
    ASSERT_NE(card->notAssigned(), nullptr);
    EXPECT_EQ(card->notAssigned()->height(), 43);
    EXPECT_EQ(accessibleValue(card->keycapButton()), u"Not assigned"_s);
    EXPECT_EQ(card->statusText(), u"Off"_s);
    EXPECT_EQ(card->statusColor(), QColor(152, 152, 157));
    EXPECT_EQ(card->primaryButton()->text(), u"Set shortcut…"_s);
    // With no shortcut there is nothing to disable, while restoring the default remains possible.
    EXPECT_FALSE(option(*card, u"Disable shortcut"_s)->isEnabled());
    EXPECT_TRUE(option(*card, u"Restore default…"_s)->isEnabled());
}

TEST_F(ShortcutSettingsViewTest, TheDefaultReplyShortcut)
{
    makePanel();
    ASSERT_EQ(coordinator->shortcut(), KeyboardShortcut::alternative());
    const QStringList labels{u"Ctrl"_s, u"Alt"_s, u"Shift"_s, u"R"_s};
    ASSERT_NE(panel->keycaps(), nullptr);
    EXPECT_EQ(panel->keycaps()->labels(), labels);
    // Keycaps come in two sizes, metrics(false) here and metrics(true) in the card; in both the
    // hint is 2 pixels taller than a key's minimum height.
    EXPECT_EQ(panel->keycaps()->sizeHint().height() - 2, ShortcutKeycaps::metrics(false).minimumSize.height());
    EXPECT_EQ(panel->offLabel(), nullptr);

    auto card = replyCard();
    ASSERT_NE(card->keycaps(), nullptr);
    EXPECT_EQ(card->keycaps()->labels(), labels);
    EXPECT_EQ(card->keycaps()->sizeHint().height() - 2, ShortcutKeycaps::metrics(true).minimumSize.height());
    EXPECT_EQ(card->statusText(), u"Enabled"_s);
    EXPECT_EQ(card->statusColor(), VelmTheme::teal());
    EXPECT_EQ(card->primaryButton()->text(), u"Change shortcut…"_s);
    EXPECT_EQ(accessibleValue(card->keycapButton()), u"Ctrl+Alt+Shift+R"_s);
    EXPECT_EQ(card->keycapButton()->accessibleName(), u"Change Quick Reply shortcut"_s);
    EXPECT_EQ(card->keycapButton()->toolTip(), u"Change Quick Reply shortcut"_s);
    EXPECT_EQ(card->optionsButton()->toolTip(), u"Quick Reply shortcut actions"_s);
    EXPECT_EQ(card->optionsButton()->accessibleName(), u"Quick Reply shortcut options"_s);
    // Room between the dots and the word.
    EXPECT_EQ(card->optionsButton()->iconSize(), QSize(15, 10));
    EXPECT_EQ(card->configuration().subtitle, u"Open the reply assistant in Mail, or write a new email from anywhere."_s);
    EXPECT_EQ(card->configuration().icon, u"text.bubble"_s);

    // Both buttons edit, starting from the current shortcut.
    card->keycapButton()->click();
    card->primaryButton()->click();
    EXPECT_EQ(editorRequests, (std::vector<std::optional<KeyboardShortcut>>{KeyboardShortcut::alternative(),
                                                                            KeyboardShortcut::alternative()}));
}

TEST_F(ShortcutSettingsViewTest, TheErrorShowsBesideTheKeycapsAndFollowsTheManager)
{
    makePanel();
    // Key code 96 with the mask 0x100 is what commandF5 asks for, so applying it fails with status
    // -9878 until the refusal is lifted.
    hotKeys->refuse(commandF5.keyCode, 0x100, -9878);
    EXPECT_FALSE(coordinator->updateShortcut(commandF5));
    ASSERT_TRUE(coordinator->shortcuts().error().has_value());
    // Read without processing events in between, so the panel must update during the call. The
    // keycaps still end in R, because a refused change leaves the former shortcut in force.
    EXPECT_EQ(panel->shownError(), coordinator->shortcuts().error());
    ASSERT_NE(panel->keycaps(), nullptr);
    EXPECT_EQ(panel->keycaps()->labels().last(), u"R"_s);

    // A change saved elsewhere shows at once.
    hotKeys->stopRefusing(commandF5.keyCode, 0x100);
    ASSERT_TRUE(coordinator->updateShortcut(commandF5));
    EXPECT_EQ(panel->shownError(), std::nullopt);
    EXPECT_EQ(panel->keycaps()->labels(), QStringList({u"Super"_s, u"F5"_s}));
}

TEST_F(ShortcutSettingsViewTest, EachCustomizeOpensANewEditorFromTheCurrentShortcut)
{
    ShortcutPreferences(defaults).save(std::nullopt);
    makePanel();
    panel->customizeButton()->click();
    test::processEvents();
    // A QPointer turns null when its object is destroyed, which is how the test sees that the
    // second click deleted the first editor and did not just hide it.
    QPointer<ShortcutEditor> first = panel->editor();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->recorder().candidate(), std::nullopt);

    panel->customizeButton()->click();
    test::processEvents();
    ASSERT_NE(panel->editor(), nullptr);
    EXPECT_NE(panel->editor(), first.data());
    EXPECT_EQ(first, nullptr) << "the earlier editor is gone";

    // Saving in it changes the panel.
    panel->editor()->recorder().acceptCandidate(commandF5);
    // Saving passes F5 to the coordinator and closes the editor; events are processed before
    // checking that the panel has let go of it.
    panel->editor()->save();
    test::processEvents();
    EXPECT_EQ(coordinator->shortcut(), commandF5);
    EXPECT_EQ(panel->editor(), nullptr);
    ASSERT_NE(panel->keycaps(), nullptr);
}

TEST_F(ShortcutSettingsViewTest, RestoreDefaultOnlyOpensTheEditorAndARefusedDisableKeepsTheShortcut)
{
    ShortcutPreferences(defaults).save(commandF5);
    makePanel();
    auto card = replyCard();
    // Restoring hands alternative() to the editor as a starting point; until it is saved there, F5
    // stays both active and stored.
    option(*card, u"Restore default…"_s)->trigger();
    EXPECT_EQ(editorRequests, (std::vector<std::optional<KeyboardShortcut>>{KeyboardShortcut::alternative()}));
    EXPECT_EQ(coordinator->shortcut(), commandF5);
    EXPECT_EQ(ShortcutPreferences(defaults).load(), commandF5);

    // A recording elsewhere makes the owner refuse.
    coordinator->shortcuts().suspend();
    option(*card, u"Disable shortcut"_s)->trigger();
    EXPECT_EQ(coordinator->shortcut(), commandF5);
    // The earlier card was made before the refusal; a new one reads the coordinator's present
    // state and so shows that the shortcut is still enabled.
    card = replyCard();
    ASSERT_NE(card->keycaps(), nullptr);
    EXPECT_EQ(card->statusText(), u"Enabled"_s);

    // Resuming lifts the refusal, so the same action now turns the shortcut off in the
    // coordinator, the preferences and the panel.
    coordinator->shortcuts().resume();
    option(*card, u"Disable shortcut"_s)->trigger();
    EXPECT_EQ(coordinator->shortcut(), std::nullopt);
    EXPECT_EQ(ShortcutPreferences(defaults).load(), std::nullopt);
    EXPECT_EQ(panel->offLabel()->text(), u"Shortcut is off"_s);
}

TEST_F(ShortcutSettingsViewTest, ANarrowCardStacksItsControls)
{
    makePanel();
    auto card = replyCard();
    card->resize(620, 200);
    card->show();
    test::processEvents();
    EXPECT_FALSE(card->stacked());
    // Geometry is relative to the parent, so the row holding the primary button is compared and
    // not the button itself. Level centres mean side by side; at 280 pixels the row sits below the
    // keycaps with the same left edge.
    EXPECT_EQ(card->keycapButton()->geometry().center().y(), card->primaryButton()->parentWidget()->geometry().center().y());

    card->resize(280, 300);
    test::processEvents();
    EXPECT_TRUE(card->stacked());
    EXPECT_LT(card->keycapButton()->geometry().bottom(), card->primaryButton()->parentWidget()->geometry().top());
    EXPECT_EQ(card->keycapButton()->geometry().left(), card->primaryButton()->parentWidget()->geometry().left());
}

TEST_F(ShortcutSettingsViewTest, KeyLabelsFollowTheLayoutWhileTheStoredKeyStays)
{
    ShortcutPreferences(defaults).save(controlOptionZ);
    makePanel();
    EXPECT_EQ(panel->keycaps()->labels().last(), u"Z"_s);
    EXPECT_EQ(replyCard()->keycaps()->labels().last(), u"Z"_s);

    layouts->current = XkbKeyboardLayoutSource::fromNames(u"de"_s);
    // The next redraw names the key anew.
    coordinator->refreshState();
    EXPECT_EQ(panel->keycaps()->labels().last(), u"Y"_s);
    auto card = replyCard();
    EXPECT_EQ(card->keycaps()->labels().last(), u"Y"_s);
    EXPECT_EQ(accessibleValue(card->keycapButton()), u"Ctrl+Alt+Y"_s);
    // The label saved with the key is not rewritten. Display goes by the key code, so 6 reads Y
    // under the German layout while the stored text remains Z.
    EXPECT_EQ(coordinator->shortcut()->key, u"Z"_s);
    EXPECT_EQ(ShortcutPreferences(defaults).load()->key, u"Z"_s);
}
