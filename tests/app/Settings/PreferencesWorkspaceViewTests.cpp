/*
 * Drives a real PreferencesWorkspaceView through clicks, key presses and its own calls, then
 * checks the widgets, the stored settings and the counters of the fake sources. The fixture
 * connects the fakes to the coordinator, and makePage builds a shown page from that coordinator.
 * After an action most tests run processEvents before looking, so that queued redraws and sheet
 * closings have happened. Pages made within one test share the same settings, which is how
 * reopening the page is tested. A second fixture adds the quick reply editor, whose working copy
 * is compared with what the coordinator stores.
 */
#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/Settings/PreferencesWorkspaceView.h"
#include "Scrivla/UI/GrowingTextField.h"

#include "Scrivla/Mail/InsertionCheckBuilds.h"

#include "Scrivla/Settings/AdvancedAISettingsView.h"
#include "Scrivla/Settings/NativeLanguagesSheet.h"
#include "Scrivla/Settings/QuickReplyActionSettingsView.h"
#include "Scrivla/UI/VelmFieldStyle.h"
#include "Scrivla/Shortcut/ShortcutEditor.h"
#include "Scrivla/Shortcut/ShortcutPreferenceCard.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/DisclosureButton.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"

#include "tests/app/Settings/PreferencesTestSources.h"
#include "tests/app/Settings/SettingsPageProbes.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/support/AccountStoreFixture.h"
#include "tests/app/support/ExactTextCases.h"
#include "tests/app/support/ThisComputerTexts.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;


namespace {

using test::labelWithText;
using test::processEvents;
using test::row;
using test::textColor;
using test::visibleButton;
using test::visibleChildren;
using test::visibleTexts;

// Member order matters: capture is constructed from the coordinator's clock, so the coordinator
// comes first and is destroyed after the fakes. A page held in a local variable of the test is
// gone before any of them.
class PreferencesWorkspaceViewTest : public test::AccountStoreFixture {
protected:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        // The coordinator gets plain pointers to fixture members, and they must be set before
        // makePage builds a page from it.
        coordinator.sources.capture = &capture;
        coordinator.sources.learning = &learning;
        coordinator.sources.predrafts = &predrafts;
    }

    // The page is really shown because the tests look up visible children, and a child of a hidden
    // window does not count as visible. The caller owns the page.
    std::unique_ptr<PreferencesWorkspaceView> makePage()
    {
        auto page = std::make_unique<PreferencesWorkspaceView>(coordinator, *store, typography);
        page->resize(760, 900);
        page->show();
        processEvents();
        return page;
    }

    void pick(PreferencesWorkspaceView& page, PreferencesCategory category)
    {
        page.selectCategory(category);
        processEvents();
    }

    // Reads the raw stored text, not the category the page made of it, so a test can tell a
    // fallback on screen from a rewritten setting.
    std::optional<QString> storedCategory()
    {
        return coordinator.defaults().stringValue(PreferencesWorkspaceView::selectedCategoryKey);
    }

    test::TestSettingsCoordinator coordinator;
    test::FakeCaptureSource capture{coordinator.world.clock};
    test::FakeLearningSource learning;
    test::FakePreDraftSource predrafts;
    AppTypography typography{{}};
};

TEST_F(PreferencesWorkspaceViewTest, TheCategoryIsReadFromTheSettingsAndWrittenOnlyByAPick)
{
    {
        // The inner scope destroys this page before the next one is made, so the second page can
        // know the pick only from the settings.
        auto page = makePage();
        EXPECT_EQ(page->selectedCategory(), PreferencesCategory::general);
        pick(*page, PreferencesCategory::shortcuts);
        EXPECT_EQ(storedCategory(), u"Shortcuts"_s);
    }
    EXPECT_EQ(makePage()->selectedCategory(), PreferencesCategory::shortcuts);

    struct Case {
        QString stored;
        PreferencesCategory shown;
    };
    // Stored text has to match a title to select its category. "Shortcut" lacks the final s, so
    // the page shows general, yet the setting still reads "Shortcut" afterwards.
    for (const Case& c : {Case{u"Shortcut"_s, PreferencesCategory::general},
                          Case{u"general"_s, PreferencesCategory::general},
                          Case{u"Shortcuts"_s, PreferencesCategory::shortcuts},
                          Case{u"Mail & AI"_s, PreferencesCategory::mailAI}}) {
        coordinator.defaults().setString(PreferencesWorkspaceView::selectedCategoryKey, c.stored);
        auto page = makePage();
        EXPECT_EQ(page->selectedCategory(), c.shown) << c.stored.toStdString();
        EXPECT_EQ(storedCategory(), c.stored) << "a read never rewrites it";
    }
}

TEST_F(PreferencesWorkspaceViewTest, TheCategoryBarIsReachedByTabAndMovedByTheArrowKeys)
{
    auto page = makePage();
    QApplication::setActiveWindow(page.get());
    // A widget has keyboard focus only in an active window, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    // Whatever took focus on activation is cleared, so that the Tab press starts from the top of
    // the page.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    QTest::keyClick(page.get(), Qt::Key_Tab);
    PreferencesNavigation& bar = *page->panel()->navigation();
    ASSERT_TRUE(bar.hasFocus()) << "the bar is the page's first stop";

    struct Step {
        Qt::Key key;
        PreferencesCategory shown;
    };
    // From general, three Right presses reach mailAI, shortcuts and advanced. The fourth stays on
    // advanced instead of wrapping round, and Left then goes back to shortcuts.
    for (const Step& step : {Step{Qt::Key_Right, PreferencesCategory::mailAI},
                             Step{Qt::Key_Right, PreferencesCategory::shortcuts},
                             Step{Qt::Key_Right, PreferencesCategory::advanced},
                             Step{Qt::Key_Right, PreferencesCategory::advanced},
                             Step{Qt::Key_Left, PreferencesCategory::shortcuts}}) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        processEvents();
        EXPECT_EQ(page->selectedCategory(), step.shown);
        EXPECT_EQ(storedCategory(), title(step.shown));
        // The enum value is used as the index into the segments, so the bar must list the
        // categories in enum order.
        EXPECT_TRUE(bar.segments()[qsizetype(step.shown)]->isChecked());
        EXPECT_TRUE(bar.hasFocus()) << "the new category's content keeps the keyboard on the bar";
    }
    // Starting at mailAI, the first Left reaches general and the second has nowhere further to go.
    pick(*page, PreferencesCategory::mailAI);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(page->selectedCategory(), PreferencesCategory::general) << "stops at the first";
}

TEST_F(PreferencesWorkspaceViewTest, TheInsertionCheckRunsOnceOnlyAfterItsSheetIsGone)
{
    auto page = makePage();
    enum class Close { done, escape, runCheck };
    // One page serves all three ways of closing, which also shows that a sheet can be opened again
    // after each of them. The counter is therefore zeroed on every pass.
    for (const Close close : {Close::done, Close::escape, Close::runCheck}) {
        coordinator.runChecks = 0;
        page->setDetail(PreferencesWorkspaceView::Detail::insertion);
        QDialog* sheet = page->detailSheet();
        ASSERT_NE(sheet, nullptr);
        // The pending setting is switched on and announced while the sheet is open. Closing with
        // Done or Escape must still leave the run count at 0, so the setting alone does not start
        // a check.
        coordinator.defaults().setBool(insertionCheck::pendingKey, true);
        coordinator.notify();
        processEvents();
        switch (close) {
        case Close::done:
            // The cast relies on the insertion detail using the general detail sheet, which
            // EachDetailOpensItsSheet checks for every detail but languages.
            static_cast<PreferencesDetailSheet*>(sheet)->doneButton()->click();
            break;
        case Close::escape:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        case Close::runCheck: {
            QAbstractButton* run = visibleButton(sheet, u"Run check in Mail"_s);
            ASSERT_NE(run, nullptr);
            ASSERT_TRUE(run->isEnabled());
            run->click();
            break;
        }
        }
        processEvents();
        EXPECT_EQ(page->detailSheet(), nullptr);
        EXPECT_FALSE(page->detail());
        // The Run button has to lead to exactly one run, counted once the page no longer has a
        // sheet.
        EXPECT_EQ(coordinator.runChecks, close == Close::runCheck ? 1 : 0);
        EXPECT_FALSE(page->insertionCheckPending());
    }
}

TEST_F(PreferencesWorkspaceViewTest, EachDetailOpensItsSheet)
{
    auto page = makePage();
    // Nothing on the page or its sheets calls this computer a Mac.
    for (const PreferencesCategory category : allCases<PreferencesCategory>()) {
        pick(*page, category);
        EXPECT_EQ(test::textsCallingThisComputerAMac(page.get()), QStringList()) << title(category).toStdString();
    }
    using Detail = PreferencesWorkspaceView::Detail;
    for (const Detail detail : allCases<Detail>()) {
        page->setDetail(detail);
        QDialog* sheet = page->detailSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(test::textsCallingThisComputerAMac(sheet), QStringList()) << rawValue(detail).toStdString();
        // Languages has a sheet class of its own. The other details share one class and take their
        // window title from the detail, so the optional title is read just in that branch.
        if (detail == Detail::languages) {
            EXPECT_NE(qobject_cast<NativeLanguagesSheet*>(sheet), nullptr);
            EXPECT_EQ(qobject_cast<PreferencesDetailSheet*>(sheet), nullptr);
        } else {
            EXPECT_NE(qobject_cast<PreferencesDetailSheet*>(sheet), nullptr);
            EXPECT_EQ(sheet->windowTitle(), *title(detail));
        }
        // Clearing the detail and letting events run closes this sheet before the next detail is
        // opened.
        page->setDetail(std::nullopt);
        processEvents();
    }
    // Raw names are matched with their case: "engine" gives a detail and "Engine" gives none.
    EXPECT_EQ(fromRawValue<Detail>(u"engine"_s), Detail::engine);
    EXPECT_FALSE(fromRawValue<Detail>(u"Engine"_s));
}

TEST_F(PreferencesWorkspaceViewTest, EachShortcutRequestOpensAFreshEditorOnItsValue)
{
    coordinator.defaults().setString(PreferencesWorkspaceView::selectedCategoryKey, u"Shortcuts"_s);
    // A stored reply shortcut other than its default.
    coordinator.setShortcut(KeyboardShortcut::standard());
    auto page = makePage();
    ASSERT_EQ(visibleChildren<ShortcutPreferenceCard>(page.get()).size(), 2);
    // Looked up at each use: any store change draws the cards again.
    const auto restore = [&page](int card) {
        // Card 0 is the reply shortcut and card 1 the capture shortcut, as the capture flag of the
        // request shows below. A failed assertion in here leaves just the lambda, so the checks
        // after each call are still needed.
        const QList<ShortcutPreferenceCard*> cards = visibleChildren<ShortcutPreferenceCard>(page.get());
        ASSERT_EQ(cards.size(), 2);
        for (QAction* action : cards.at(card)->optionsMenu()->actions())
            if (action->text() == u"Restore default…"_s)
                action->trigger();
    };

    restore(0);
    ShortcutEditor* first = page->shortcutEditor();
    ASSERT_NE(first, nullptr);
    // The stored reply shortcut is the standard one, so finding the alternative here proves that
    // the editor opened on the default to be restored and not on the stored value.
    EXPECT_EQ(first->recorder().candidate(), KeyboardShortcut::alternative());
    // Copied now because the next restore replaces the request.
    const QUuid firstID = page->shortcutRequest()->id;
    // Asks again while the first editor is still open. The new request must bring a new id and a
    // new editor even though the value is the same. The old editor pointer is compared afterwards
    // but not used.
    restore(0);
    processEvents();
    ShortcutEditor* second = page->shortcutEditor();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_NE(page->shortcutRequest()->id, firstID);
    EXPECT_FALSE(page->shortcutRequest()->capture);

    restore(1);
    processEvents();
    ASSERT_NE(page->shortcutEditor(), nullptr);
    EXPECT_TRUE(page->shortcutRequest()->capture);
    // The capture shortcut's default is the standard one, unlike the reply shortcut's.
    EXPECT_EQ(page->shortcutEditor()->recorder().candidate(), KeyboardShortcut::standard());
    // Restoring stores nothing.
    EXPECT_EQ(coordinator.shortcut(), KeyboardShortcut::standard());
    EXPECT_EQ(capture.updates, 0);
}

TEST_F(PreferencesWorkspaceViewTest, TheResetIsConfirmedOverTheOpenSheet)
{
    auto page = makePage();
    page->setDetail(PreferencesWorkspaceView::Detail::troubleshooting);
    QDialog* sheet = page->detailSheet();
    // Cancel has to come first: the reset counter is not cleared between passes, so it is expected
    // at 0 after Cancel and at 1 after the confirmed pass.
    for (const bool confirm : {false, true}) {
        QAbstractButton* reset = visibleButton(sheet, u"Reset learned choices…"_s);
        ASSERT_NE(reset, nullptr);
        reset->click();
        QMessageBox* box = page->resetConfirmation();
        ASSERT_NE(box, nullptr);
        // The box belongs to the sheet and not to the page, so it opens over the sheet the user is
        // working in.
        EXPECT_EQ(box->parentWidget(), sheet);
        EXPECT_EQ(box->text(), u"Reset saved reply preferences?"_s);
        EXPECT_EQ(box->palette().color(QPalette::Window), VelmTheme::darkPalette().color(QPalette::Window));
        if (confirm) {
            QAbstractButton* destructive = nullptr;
            // Found by role, so the check covers both that the button is marked destructive and
            // that it carries the right text.
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                    destructive = button;
            ASSERT_NE(destructive, nullptr);
            EXPECT_EQ(destructive->text(), u"Reset learned choices"_s);
            destructive->click();
        } else {
            confirmationButton(*box, u"Cancel"_s)->click();
        }
        processEvents();
        EXPECT_EQ(learning.resets, confirm ? 1 : 0);
        EXPECT_EQ(page->resetConfirmation(), nullptr);
        EXPECT_EQ(page->detailSheet(), sheet) << "the sheet stays open";
    }
}

TEST_F(PreferencesWorkspaceViewTest, AStatusLineWrapsInsteadOfBeingCut)
{
    // The label has no parent, so the test owns it. The text is 20 characters repeated 20 times,
    // 400 in all, which cannot fit on two lines at a width of 200. The second argument picks the
    // coral colour, and false gives the secondary one.
    std::unique_ptr<QLabel> line(PreferencesWorkspaceView::statusLine(QString(u"A long status line. "_s).repeated(20), true));
    EXPECT_TRUE(line->wordWrap());
    // Plain text keeps markup in a message, such as the <b> below, from being interpreted.
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_EQ(textColor(line.get()), VelmTheme::coral());
    EXPECT_GT(line->heightForWidth(200), 2 * line->fontMetrics().lineSpacing());
    EXPECT_EQ(line->contentsMargins(), QMargins(4, 0, 4, 0));
    std::unique_ptr<QLabel> plain(PreferencesWorkspaceView::statusLine(u"<b>x</b>"_s, false));
    EXPECT_EQ(textColor(plain.get()), VelmTheme::secondaryText());
}

// The quick reply actions card.

class QuickReplyActionsTest : public PreferencesWorkspaceViewTest {
protected:
    // The editor belongs to the page. It is expanded and events are run so that its fields are
    // visible and laid out before a test checks visibility or compares heights.
    QuickReplyActionSettingsView* openEditor(PreferencesWorkspaceView& page)
    {
        QuickReplyActionSettingsView* editor = page.quickReplyEditor();
        editor->setExpanded(true);
        processEvents();
        return editor;
    }
};

TEST_F(QuickReplyActionsTest, NothingStoredShowsTheDefaultsAndNothingToSave)
{
    auto page = makePage();
    QuickReplyActionSettingsView* editor = openEditor(*page);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->actions(), QuickReplyAction::defaults());
    const QStringList labels{editor->actionLabel(0)->text(), editor->actionLabel(1)->text(),
                             editor->actionLabel(2)->text()};
    EXPECT_EQ(labels, (QStringList{u"Yes, confirm"_s, u"Politely decline"_s, u"Ask for details"_s}));
    // The action's own title begins the accessible name, so the same field in different rows can
    // be told apart without seeing them.
    EXPECT_EQ(editor->nameField(0)->accessibleName(), u"Yes, confirm button name"_s);
    EXPECT_EQ(editor->instructionsField(2)->accessibleName(), u"Ask for details instructions"_s);
    for (int index = 0; index < 3; ++index) {
        EXPECT_NE(VelmFieldStyle::of(editor->nameField(index)), nullptr) << "the kit's field " << index;
        EXPECT_NE(VelmFieldStyle::of(editor->instructionsField(index)), nullptr) << "the kit's field " << index;
        // The name and the one line of instructions under it stand equally tall.
        EXPECT_EQ(editor->nameField(index)->height(), editor->instructionsField(index)->height()) << index;
        EXPECT_GE(editor->nameField(index)->height(), VelmFieldStyle::minimumHeight) << index;
    }
    // With nothing stored the defaults are what the copy is compared with, so there is no
    // difference to save.
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    EXPECT_FALSE(editor->limitsLine()->isVisible());
    test::saveShot(page.get(), u"settings-preferences-general"_s);
}

TEST_F(QuickReplyActionsTest, AnInvalidCopyShowsTheLimitsAndCannotBeSaved)
{
    const qsizetype limit = QuickReplyAction::instructionLimit();
    const QString limitText = QString::number(limit);
    struct Case {
        QString name;
        QString instructions;
        bool valid;
    };
    // One visible character that takes two UTF-16 units. The name limit counts units: 17 letters
    // plus this make 19 and are refused, while 16 letters plus this make 18 and pass.
    const QString astral = QString::fromUcs4(U"\U0001F600");
    // Refused are an empty name, a name of spaces, one over 18 units, one holding a Unicode line
    // separator, and instructions one past the limit. Empty instructions are allowed, and both
    // limits are inclusive.
    for (const Case& c : {Case{{}, {}, false}, Case{u"   "_s, {}, false},
                          Case{QString(17, u'a') + astral, {}, false},
                          Case{u"Sure\u2028thing"_s, {}, false},
                          Case{u"Sure"_s, QString(limit + 1, u'x'), false},
                          Case{QString(18, u'a'), {}, true},
                          Case{QString(16, u'a') + astral, QString(limit, u'x'), true}}) {
        // A new page for each case loads the stored values again. Nothing is saved in this test,
        // so no case affects the next.
        auto page = makePage();
        QuickReplyActionSettingsView* editor = openEditor(*page);
        editor->nameField(1)->setText(c.name);
        editor->instructionsField(1)->setPlainText(c.instructions);
        EXPECT_EQ(editor->nameField(1)->text(), c.name) << "nothing is cut while typing";
        EXPECT_EQ(editor->limitsLine()->isVisible(), !c.valid) << c.name.toStdString();
        EXPECT_EQ(editor->saveButton()->isEnabled(), c.valid) << c.name.toStdString();
        // The counter shows the real length even past the limit, so the refused instructions read
        // one more than the number after the slash.
        EXPECT_EQ(editor->counter(1)->text(), QString::number(c.instructions.size()) + u'/' + limitText);
        EXPECT_EQ(textColor(editor->limitsLine()), VelmTheme::coral());
    }
    EXPECT_EQ(QuickReplyActionSettingsView::limitsMessage(),
              u"Use a nonempty single-line name, up to 18 characters, and keep instructions within "_s + limitText
                  + u" characters."_s);
}

TEST_F(QuickReplyActionsTest, SavingStoresAChangeAndNoListForTheDefaults)
{
    auto page = makePage();
    QuickReplyActionSettingsView* editor = openEditor(*page);
    editor->nameField(0)->setText(u"Yes, works"_s);
    editor->instructionsField(0)->setPlainText(u"Keep it short."_s);
    ASSERT_TRUE(editor->saveButton()->isEnabled());
    editor->saveButton()->click();
    // A copy of the stored list, so it still holds the first save when the defaults are saved
    // later.
    const auto stored = coordinator.preferences().value().quickReplyActions;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at(0).title(), u"Yes, works"_s);
    EXPECT_EQ(stored->at(0).instructions(), u"Keep it short."_s);
    EXPECT_FALSE(editor->saveButton()->isEnabled()) << "what is stored equals the copy";

    // Restoring fills the defaults and enables saving; it stores nothing.
    editor->restoreButton()->click();
    EXPECT_EQ(editor->nameField(0)->text(), QuickReplyAction::defaults().at(0).title());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_TRUE(coordinator.preferences().value().quickReplyActions);
    editor->saveButton()->click();
    EXPECT_FALSE(coordinator.preferences().value().quickReplyActions) << "the defaults are stored as no list";
}

TEST_F(QuickReplyActionsTest, InstructionsComeBackExactlyAndOnlyTheTypedChangeIsSaved)
{
    for (const test::ExactTextCase& c : test::exactTextCases()) {
        QList<QuickReplyAction> actions = QuickReplyAction::defaults();
        actions[0].setInstructions(c.text);
        // The whole stored value is read, changed in one field and written back, so the other
        // preferences stay as they were.
        ReplyPreferences stored = coordinator.preferences().value();
        stored.quickReplyActions = actions;
        coordinator.preferences().setValue(stored);
        auto page = makePage();
        QuickReplyActionSettingsView* editor = openEditor(*page);
        EXPECT_EQ(editor->actions(), actions) << c.name;
        // If the text field altered a character while loading, the copy would differ from the
        // stored text and Save would be enabled before anything was typed.
        EXPECT_FALSE(editor->saveButton()->isEnabled()) << c.name << ": the copy equals what is stored";

        // One letter is changed in the field, and the helper makes the same change to the original
        // text. Equality then means that the rest of the text came through the field and the save
        // unaltered.
        test::changeOneLetter(*editor->instructionsField(0));
        EXPECT_EQ(editor->actions().at(0).instructions(), test::withOneLetterChanged(c.text)) << c.name;
        ASSERT_TRUE(editor->saveButton()->isEnabled()) << c.name;
        editor->saveButton()->click();
        EXPECT_EQ(coordinator.preferences().value().quickReplyActions->at(0).instructions(),
                  test::withOneLetterChanged(c.text))
            << c.name;
    }
}

TEST_F(QuickReplyActionsTest, TheWorkingCopySurvivesChangesMadeElsewhere)
{
    auto page = makePage();
    QuickReplyActionSettingsView* editor = openEditor(*page);
    editor->nameField(2)->setFocus();
    editor->nameField(2)->setText(u"Tell me more"_s);
    // Changes the tone and leaves the actions alone. The page hears of a change in the preferences
    // the editor also saves to, and must not reload the copy being edited.
    ReplyPreferences changed = coordinator.preferences().value();
    changed.tone = ReplyTone::formal;
    coordinator.preferences().setValue(changed);
    processEvents();
    // The same editor object must survive the change. A rebuilt one would lose the typed name, the
    // focus and the expanded state.
    EXPECT_EQ(page->quickReplyEditor(), editor);
    EXPECT_EQ(editor->nameField(2)->text(), u"Tell me more"_s);
    EXPECT_TRUE(editor->expanded());
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    // Leaving the category drops the unsaved edit; coming back loads again.
    pick(*page, PreferencesCategory::advanced);
    pick(*page, PreferencesCategory::general);
    // Read through the same pointer as before, so the page must keep the editor across category
    // changes and reload it in place.
    EXPECT_EQ(editor->nameField(2)->text(), QuickReplyAction::defaults().at(2).title());
}

} // namespace
