/*
 * Drives the shortcut editing sheet with in-memory hot keys, preference domains, desktop shortcuts
 * and a simulated Mail, so no real desktop setting is read or changed. Two tests call the sheet's
 * static rules for titles and report rows; the others use a fixture that opens the sheet on a
 * reply and a capture shortcut. A candidate comes from the recorder, a suggestion button or the
 * manual chooser, is checked against Mail, desktop and typing rules, and reaches the owner's save
 * callback only when saving is permitted. Tests may change the fakes while the sheet is open,
 * because the sheet holds the same shared objects and checks them again on saving.
 */
#include "Platform/HotKeys/InMemoryHotKeys.h"
#include "Platform/HotKeys/XkbKeyboardLayout.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "Scrivla/Shortcut/ShortcutEditor.h"
#include "Scrivla/Shortcut/ShortcutKeycaps.h"
#include "Scrivla/UI/AccessibleValue.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "ScrivlaCore/Support/Clock.h"

#include "tests/app/support/ThisComputerTexts.h"
#include "tests/support/ShortcutHostFakes.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

using Check = ShortcutPlatform::Check;
using Row = ShortcutEditor::ClashRow;
using Kind = ShortcutEditor::ClashRow::Kind;

const KeyboardShortcut controlOptionR = KeyboardShortcut::standard();
// Held by the capture hot key at the start of each fixture test, so it doubles as the combination
// the reply shortcut may not take.
const KeyboardShortcut commandF5{96, ShortcutModifiers::command(), u"F5"_s};
// ShortcutModifiers(6) is Ctrl and Alt together, the same pair that KeyboardShortcut::standard()
// uses. Only the key differs from the starting shortcut.
const KeyboardShortcut controlOptionK{40, ShortcutModifiers(6), u"K"_s};
// The same two modifiers as ShortcutModifiers(6), but in the bit layout of the desktop's entries
// and of the hot key fake. The two number systems must not be mixed: 6 in a desktop entry would
// not match controlOptionK.
constexpr quint32 controlOptionMask = 0x1800;

// Shared by the rule test and the manual chooser test, so both compare against one wording.
const QString typingDetail = u"Without Ctrl, Alt or Super, this key may stop working normally across apps while "
                             "Scrivla is running."_s;

// Owns everything the sheet refers to. The sheet's callbacks and services point into this fixture,
// so the sheet must be gone before the fixture's members are.
class ShortcutEditorTest : public ::testing::Test {
protected:
    ShortcutEditorTest()
    {
        // Both hot keys are registered before a sheet opens, matching replyStored and
        // captureStored. Tests about suspension and failed saves need a live registration to set
        // aside or keep.
        EXPECT_TRUE(reply.apply(controlOptionR));
        EXPECT_TRUE(capture.apply(commandF5));
        // An empty list means the desktop's shortcuts were read and there are none. Leaving the
        // optional without a value would mean they could not be read, which changes the report's
        // text and shows a note.
        system->entries = QList<QVariantMap>{};
        host.resize(800, 700);
        host.show();
    }

    ~ShortcutEditorTest() override
    {
        // Deleted here, while monitor, activation, typography and the managers still exist.
        // Closing only hides the sheet, so a test that ends with it closed still leaves an object
        // to delete, and deleting null is harmless when no sheet was opened.
        delete editor;
        test::processEvents();
    }

    // Builds one side of the sheet's contract: the manager, a way to read the stored shortcut and
    // a way to save a new one. The callbacks capture their arguments by reference, so all three
    // must outlive the sheet, and a test sees each change in its own fields at once.
    ShortcutOwner owner(GlobalShortcutManager& manager, std::optional<KeyboardShortcut>& stored, int& saves)
    {
        return ShortcutOwner{
            &manager,
            [&stored] { return stored; },
            [&manager, &stored, &saves](const std::optional<KeyboardShortcut>& shortcut) {
                // Counted before the registration is tried, so the number tells how often the
                // owner was asked, not how often it succeeded. A refused registration still leaves
                // 1 here.
                ++saves;
                // The hot key is registered first and the stored value changes only when that
                // worked. In the other order a refused combination would be stored without being
                // registered.
                if (!manager.apply(shortcut))
                    return false;
                stored = shortcut;
                return true;
            },
        };
    }

    // Tells open() which of the two shortcuts the sheet edits; the remaining one becomes the other
    // shortcut, whose combination may not be reused.
    enum class Edited { reply, capture };

    // Opens a sheet and returns it after its first events ran. The start argument is only the
    // first candidate and is independent of the stored shortcuts. Before a second call the caller
    // must delete the earlier sheet, because the pointer is simply overwritten and the old sheet
    // would stay alive as a child of host.
    ShortcutEditor& open(const std::optional<KeyboardShortcut>& start = controlOptionR, Edited edited = Edited::reply)
    {
        ShortcutOwner replyOwner = owner(reply, replyStored, replySaves);
        ShortcutOwner captureOwner = owner(capture, captureStored, captureSaves);
        if (edited == Edited::capture)
            std::swap(replyOwner, captureOwner);
        // The first owner is the edited one and the second is the other, which is why the swap
        // above is enough to edit the capture shortcut. The platform receives the fixture's shared
        // pointers, so later changes to domains or system are visible to the open sheet.
        editor = new ShortcutEditor(std::move(replyOwner), std::move(captureOwner), start,
                                    ShortcutEditor::Services{ShortcutPlatform(layouts, domains, system, mail.mail), monitor,
                                                             activation, typography},
                                    &host);
        // Showing and then running the event loop once lets pending show and activation work
        // finish before a test looks at sizes, visibility or suspension.
        editor->show();
        test::processEvents();
        return *editor;
    }

    // Mail's own key equivalent for `command`, in Mail's preferences.
    void customizeMail(const QString& command, const QString& equivalent)
    {
        // The assignment replaces the whole Mail domain, so an earlier custom key is lost and one
        // command at a time is customized. In the equivalent, @ is Command and ~ is Option, and
        // Mail's Command counts as Ctrl here: "@~k" clashes with Ctrl+Alt+K.
        domains->domains[mailPreferenceDomain] = {{u"NSUserKeyEquivalents"_s, QVariantMap{{command, equivalent}}}};
    }

    // Compares the signature and the key code but not the modifiers. That is enough to tell the R
    // and K combinations of these tests apart, but not two shortcuts on the same key.
    bool replyRegistered(const KeyboardShortcut& shortcut) const
    {
        for (const InMemoryHotKeys::Registration& registration : hotKeys.registrations())
            if (registration.id.signature == replyHotKeySignature && registration.macKeyCode == shortcut.keyCode)
                return true;
        return false;
    }

    // Declared before the two managers, which are constructed with references to it and to the
    // clock. Members are destroyed in reverse order, so the managers also go first.
    InMemoryHotKeys hotKeys;
    TestClock clock;
    // The two managers share one hot key fake and differ by signature, which is how
    // replyRegistered() knows whose registration it found.
    GlobalShortcutManager reply{replyHotKeySignature, hotKeys, clock};
    GlobalShortcutManager capture{captureHotKeySignature, hotKeys, clock};
    // Starts equal to what the constructor registers; if the two drifted apart, checks that a
    // failed or cancelled edit changed nothing would lose their meaning.
    std::optional<KeyboardShortcut> replyStored = controlOptionR;
    std::optional<KeyboardShortcut> captureStored = commandF5;
    int replySaves = 0;
    int captureSaves = 0;
    // A fixed layout by name keeps key labels such as "R" and "K" the same whatever keyboard the
    // machine running the tests has.
    std::shared_ptr<KeyboardLayoutSource> layouts = XkbKeyboardLayoutSource::fromNames(u"us"_s);
    std::shared_ptr<test::FixedPreferenceDomains> domains = std::make_shared<test::FixedPreferenceDomains>();
    std::shared_ptr<test::FixedSymbolicHotKeys> system = std::make_shared<test::FixedSymbolicHotKeys>();
    // The Mail beside, whose menus' keys count.
    test::SimulatedMailWorld mail;
    ApplicationKeyEventMonitor monitor;
    ApplicationActivation activation;
    AppTypography typography{QStringList()};
    // Parent of the sheet. It is declared after the services, so it is destroyed before them.
    QWidget host;
    // Null until open() runs. A test that deletes the sheet itself must open another or set this
    // to null, or the destructor would delete it twice.
    ShortcutEditor* editor = nullptr;
};

} // namespace

// The title depends on the check alone, while the enabled state also needs a candidate and no
// running recording. A desktop clash outranks the others: with system, mail and typing all set the
// title is still "Reserved by the desktop" and the button is off. Mail and typing clashes only
// change the title to a warning and leave saving possible.
TEST(ShortcutEditorRules, ThePrimaryButtonsTitleAndEnabledState)
{
    struct Case {
        bool recording;
        bool candidate;
        bool system;
        bool mail;
        bool typing;
        const char* title;
        bool enabled;
    };
    const Case cases[] = {
        {false, true, false, false, false, "Save shortcut", true},
        {true, true, false, false, false, "Save shortcut", false},
        {false, false, false, false, false, "Save shortcut", false},
        {false, true, true, false, false, "Reserved by the desktop", false},
        {false, true, true, true, true, "Reserved by the desktop", false},
        {false, true, false, true, false, "Use despite warning", true},
        {false, true, false, false, true, "Use despite warning", true},
        {true, true, false, true, true, "Use despite warning", false},
    };
    for (const Case& c : cases) {
        // Without a candidate there is nothing to check, so the check itself is absent. The third
        // case therefore expects the plain title on a disabled button.
        const std::optional<Check> check
            = c.candidate ? std::optional(Check{c.mail ? QStringList{u"Reply"_s} : QStringList{}, c.system, c.typing, true})
                          : std::nullopt;
        EXPECT_EQ(ShortcutEditor::primaryTitle(check), QString::fromUtf8(c.title));
        EXPECT_EQ(ShortcutEditor::primaryEnabled(c.recording, c.candidate, check), c.enabled) << c.title;
    }
}

// Warnings come in the fixed order desktop, Mail, typing, and the clear row appears only when
// there is no warning. Whether the desktop's list was readable changes just the wording of the
// clear row: the third case has it unreadable and still shows the Mail row alone.
TEST(ShortcutEditorRules, TheReportRowsInTheirOrderAndTexts)
{
    const Row system{Kind::warning, u"Already assigned by the desktop"_s,
                     u"This combination is an enabled desktop shortcut. Choose another, or change it in your desktop’s "
                     "keyboard settings first."_s};
    const Row typing{Kind::warning, u"Used for typing or navigation"_s, typingDetail};
    // The clashing commands are joined into one row with a middle dot, so two Mail clashes do not
    // make two rows.
    const Row mail{Kind::warning, u"Clashes with Apple Mail"_s,
                   u"Custom: Archive · Reply. Using it for Scrivla may intercept that action while Scrivla is running."_s};
    struct Case {
        Check check;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {Check{{u"Custom: Archive"_s, u"Reply"_s}, true, true, true}, {system, mail, typing}},
        {Check{{}, false, true, true}, {typing}},
        {Check{{u"Custom: Archive"_s, u"Reply"_s}, false, false, false}, {mail}},
        {Check{{}, false, false, true},
         {Row{Kind::clear, u"No known clashes"_s,
              u"No match in the checked Mail shortcuts or enabled desktop shortcuts. Registration with the desktop is "
              "checked when you save."_s}}},
        {Check{{}, false, false, false},
         {Row{Kind::clear, u"No known clashes"_s,
              u"No match in the checked Mail shortcuts. Registration with the desktop is checked when you save."_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutEditor::clashRows(c.check), c.rows);
    // With no modifier held the pad prompts for a shortcut; with some held it lists them and ends
    // in "key" for the part still to be pressed.
    EXPECT_EQ(ShortcutEditor::liveText({}), u"Press your shortcut…"_s);
    EXPECT_EQ(ShortcutEditor::liveText(ShortcutModifiers(6)), u"Ctrl + Alt + key"_s);
}

// Covers two openings: one on a shortcut with a readable desktop list, and one with no shortcut
// and an unreadable list. The report is computed on opening, without recording anything first.
TEST_F(ShortcutEditorTest, OpensOnTheStartingShortcutAndShowsItsReport)
{
    open();
    EXPECT_EQ(editor->size(), ShortcutEditor::sheetSize);
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    // An assertion that stops the test, since the next line dereferences the keycaps. They are
    // null when there is no candidate, as the second half shows.
    ASSERT_NE(editor->recordPad()->keycaps(), nullptr);
    EXPECT_EQ(editor->recordPad()->keycaps()->labels(), QStringList({u"Ctrl"_s, u"Alt"_s, u"R"_s}));
    EXPECT_EQ(editor->recordPad()->accessibleName(), u"Record shortcut"_s);
    EXPECT_EQ(editor->shownRows().size(), 1u);
    EXPECT_EQ(editor->shownRows().front().title, u"No known clashes"_s);
    EXPECT_FALSE(editor->systemNoteShown());
    EXPECT_FALSE(editor->manualExpanded());
    EXPECT_EQ(editor->primaryButton()->text(), u"Save shortcut"_s);
    // The note names only keys this keyboard has.
    EXPECT_EQ(test::textsCallingThisComputerAMac(editor), QStringList());
    bool noted = false;
    // The note is looked for among all labels by its ending, so text placed before these sentences
    // does not matter.
    for (const QLabel* label : editor->findChildren<QLabel*>())
        noted |= label->text().endsWith(u"Shortcuts follow the physical key; their labels follow your keyboard layout. "
                                        u"Fn alone and media keys aren’t recordable; use Fn with an F-key if needed."_s);
    EXPECT_TRUE(noted);

    // Without a readable list of system shortcuts the report says so.
    delete editor;
    // No value at all, unlike the empty list of the constructor, stands for a list that could not
    // be read.
    system->entries.reset();
    open(std::nullopt);
    EXPECT_EQ(editor->recordPad()->keycaps(), nullptr);
    EXPECT_TRUE(editor->shownRows().empty());
    EXPECT_FALSE(editor->primaryButton()->isEnabled());
    // Hands the recorder a finished combination, as if it had been recorded, so the test needs no
    // key events. Only now is there something to check, and the note and the shorter clear text
    // appear.
    editor->recorder().acceptCandidate(controlOptionK);
    EXPECT_TRUE(editor->systemNoteShown());
    EXPECT_EQ(editor->shownRows().front().detail,
              u"No match in the checked Mail shortcuts. Registration with the desktop is checked when you save."_s);
}

// During a recording the report, the manual chooser and saving are withdrawn, while Cancel stays
// usable. The second half checks that a suggestion may interrupt the recording and supply the
// candidate itself.
TEST_F(ShortcutEditorTest, RecordingHidesTheReportAndDisablesTheManualChooserAndSave)
{
    open();
    editor->recordPad()->click();
    ASSERT_TRUE(editor->recorder().recording());
    EXPECT_EQ(editor->recordPad()->accessibleName(), u"Recording shortcut"_s);
    EXPECT_EQ(editor->recordPad()->liveText(), u"Press your shortcut…"_s);
    EXPECT_EQ(editor->recordPad()->caption(), u"Escape cancels recording"_s);
    EXPECT_TRUE(editor->shownRows().empty());
    EXPECT_FALSE(editor->manualDisclosure()->isEnabled());
    EXPECT_FALSE(editor->primaryButton()->isEnabled());
    EXPECT_TRUE(editor->cancelButton()->isEnabled());

    // The ready-made combinations work while recording and end it; with
    // the reply shortcut elsewhere both are offered.
    delete editor;
    // Ctrl+Alt+R is suggested only when neither stored shortcut holds it. Moving the reply
    // shortcut to K frees it, so both buttons exist and the loop may index 0 and 1.
    replyStored = controlOptionK;
    open();
    for (std::size_t i = 0; i < 2; ++i) {
        // Each round starts a new recording, because the button pressed in the round before ended
        // the last one.
        editor->recordPad()->click();
        ASSERT_TRUE(editor->recorder().recording());
        editor->readyMadeButtons()[i]->click();
        EXPECT_FALSE(editor->recorder().recording());
        EXPECT_EQ(editor->recorder().candidate(), i == 0 ? KeyboardShortcut::standard() : KeyboardShortcut::alternative());
    }
    EXPECT_EQ(editor->readyMadeButtons()[0]->text(), u"Ctrl+Alt+R"_s);
    EXPECT_EQ(editor->readyMadeButtons()[1]->text(), u"Ctrl+Alt+Shift+R"_s);
}

// Only combinations that are free are suggested: neither the edited
// shortcut's nor the other one's, not one the desktop or Mail is known to
// use; without any, the row is not shown. Mail's keys are listed only in its
// own menus here, so nothing links to a guide of them.
TEST_F(ShortcutEditorTest, TheSuggestionsAreOnlyFreeCombinations)
{
    // Taken from the product's own definition, so the desktop entry below blocks exactly the
    // combination that the second button offers.
    const KeyboardShortcut alternative = KeyboardShortcut::alternative();
    constexpr quint32 shiftMask = 0x200;
    // The desktop entry needs the full mask, here 0x1800 | 0x200 = 0x1A00. With Shift left out it
    // would block Ctrl+Alt+R instead.
    const QList<QVariantMap> desktopTakesTheAlternative{
        test::FixedSymbolicHotKeys::entry(true, alternative.keyCode, controlOptionMask | shiftMask)};
    const QStringList both{u"Ctrl+Alt+R"_s, u"Ctrl+Alt+Shift+R"_s};
    struct Case {
        const char* name;
        Edited edited;
        std::optional<KeyboardShortcut> reply;
        std::optional<KeyboardShortcut> capture;
        QList<QVariantMap> system;
        QString mailCustom;
        QStringList shown;
    };
    // Each row sets who holds what and lists the suggestions that remain. For "a Mail command",
    // the reply is on K and capture on F5, so both would be free, but "@~r" is Ctrl+Alt+R in Mail
    // and only the Shift variant is left. An entry that is switched off takes nothing away.
    const std::vector<Case> cases{
        {"both elsewhere", Edited::reply, controlOptionK, commandF5, {}, {}, both},
        {"both switched off", Edited::capture, std::nullopt, std::nullopt, {}, {}, both},
        {"both on the suggestions, the reply edited", Edited::reply, controlOptionR, alternative, {}, {}, {}},
        {"both on the suggestions, the capture edited", Edited::capture, alternative, controlOptionR, {}, {}, {}},
        {"the edited reply holds one", Edited::reply, controlOptionR, commandF5, {}, {}, {u"Ctrl+Alt+Shift+R"_s}},
        {"the edited capture holds one", Edited::capture, commandF5, controlOptionR, {}, {}, {u"Ctrl+Alt+Shift+R"_s}},
        {"the other holds one", Edited::reply, commandF5, controlOptionR, {}, {}, {u"Ctrl+Alt+Shift+R"_s}},
        {"the reply holds the other one, the capture edited", Edited::capture, alternative, commandF5, {}, {},
         {u"Ctrl+Alt+R"_s}},
        {"a desktop shortcut", Edited::reply, controlOptionK, commandF5, desktopTakesTheAlternative, {},
         {u"Ctrl+Alt+R"_s}},
        {"a disabled desktop shortcut",
         Edited::reply,
         controlOptionK,
         commandF5,
         {test::FixedSymbolicHotKeys::entry(false, alternative.keyCode, controlOptionMask | shiftMask)},
         {},
         both},
        {"a Mail command", Edited::reply, controlOptionK, commandF5, {}, u"@~r"_s, {u"Ctrl+Alt+Shift+R"_s}},
        {"every one taken", Edited::capture, commandF5, controlOptionR, desktopTakesTheAlternative, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new sheet. The pointer is cleared as well, so that it does not dangle
        // while the next case is being prepared.
        delete editor;
        editor = nullptr;
        replyStored = c.reply;
        captureStored = c.capture;
        system->entries = c.system;
        // customizeMail() runs only for cases that name a key, so without this a custom key of an
        // earlier case would carry over.
        domains->domains.clear();
        if (!c.mailCustom.isEmpty())
            customizeMail(u"Archive"_s, c.mailCustom);
        // The stored values and fakes are set before this call. Each case starts on F5, even where
        // neither stored shortcut is F5, which shows that suggestions follow the stored shortcuts
        // and not the candidate.
        open(commandF5, c.edited);
        QStringList shown;
        for (const QAbstractButton* button : editor->readyMadeButtons()) {
            // Asks whether the button is shown within the sheet, so a button that exists but is
            // hidden fails here rather than being counted as a suggestion.
            EXPECT_TRUE(button->isVisibleTo(editor));
            shown << button->text();
        }
        EXPECT_EQ(shown, c.shown);
        // The row's "Try:" stands only before a suggestion.
        bool tryShown = false;
        for (const QLabel* label : editor->findChildren<QLabel*>())
            tryShown = tryShown || (label->text() == u"Try:"_s && label->isVisibleTo(editor));
        EXPECT_EQ(tryShown, !c.shown.isEmpty());
        for (const QAbstractButton* button : editor->findChildren<QAbstractButton*>())
            EXPECT_NE(button->text(), u"Mail shortcut guide"_s);
    }
}

// Builds Ctrl+Alt+K by hand, key first and modifiers after, and follows the report from a typing
// warning to a plain save. The candidate changes with each click, so the button's title does too.
TEST_F(ShortcutEditorTest, TheManualChooser)
{
    open(std::nullopt);
    editor->manualDisclosure()->click();
    EXPECT_TRUE(editor->manualExpanded());
    EXPECT_EQ(editor->keyMenuButton()->text(), u"Key"_s);
    EXPECT_EQ(editor->keyMenuButton()->accessibleName(), u"Shortcut key"_s);

    // Every key offered, keypad keys told apart.
    const QList<QAction*> actions = editor->keyMenu()->actions();
    // Stops here when the menu is empty, since the searches below would then fail with less
    // telling messages.
    ASSERT_FALSE(actions.isEmpty());
    QStringList labels;
    for (const QAction* action : actions)
        labels.append(action->text());
    EXPECT_TRUE(labels.contains(u"1"_s));
    EXPECT_TRUE(labels.contains(u"1 · keypad"_s));
    EXPECT_TRUE(labels.contains(u"F5"_s));

    // A letter chosen first has no modifiers: a typing warning, saved anyway.
    const auto letterK = std::ranges::find_if(actions, [](const QAction* action) { return action->text() == u"K"_s; });
    // The search returns the end iterator when there is no "K"; triggering through it would be
    // undefined, so the test stops first.
    ASSERT_NE(letterK, actions.end());
    (*letterK)->trigger();
    ASSERT_TRUE(editor->recorder().candidate().has_value());
    EXPECT_EQ(editor->recorder().candidate()->modifiers, ShortcutModifiers());
    EXPECT_EQ(editor->keyMenuButton()->text(), u"K"_s);
    // Only the typing row is expected: a bare K clashes with no Mail command and no desktop
    // shortcut in this setup, and a warning replaces the clear row.
    ASSERT_EQ(editor->shownRows().size(), 1u);
    EXPECT_EQ(editor->shownRows().front().detail, typingDetail);
    EXPECT_EQ(editor->primaryButton()->text(), u"Use despite warning"_s);

    // The modifier keys toggle their modifier and say whether they are on.
    const auto& keys = editor->modifierKeys();
    // In the order of the modifier keys in the sheet, and parallel to the texts below. The spoken
    // name of the first key is "Control" although it shows "Ctrl".
    const QStringList names{u"Control"_s, u"Alt"_s, u"Shift"_s, u"Super"_s};
    const QStringList keyLabels{u"Ctrl"_s, u"Alt"_s, u"Shift"_s, u"Super"_s};
    // Runs before a modifier is clicked, so all four must say "Off", in agreement with the
    // candidate's empty modifiers.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i]->accessibleName(), names[qsizetype(i)]);
        EXPECT_EQ(keys[i]->text(), keyLabels[qsizetype(i)]);
        EXPECT_GE(keys[i]->width(), keys[i]->fontMetrics().horizontalAdvance(keyLabels[qsizetype(i)])) << "the name fits its key";
        EXPECT_EQ(accessibleValue(keys[i]), u"Off"_s);
    }
    // Indexes 0 and 1 are Ctrl and Alt, which together give ShortcutModifiers(6). With them the
    // key is no longer a plain typing key, so the warning title goes away.
    keys[0]->click();
    keys[1]->click();
    EXPECT_EQ(editor->recorder().candidate()->modifiers, ShortcutModifiers(6));
    EXPECT_EQ(accessibleValue(keys[0]), u"On"_s);
    EXPECT_EQ(accessibleValue(keys[1]), u"On"_s);
    EXPECT_EQ(accessibleValue(keys[2]), u"Off"_s);
    EXPECT_EQ(editor->primaryButton()->text(), u"Save shortcut"_s);

    editor->primaryButton()->click();
    EXPECT_EQ(replySaves, 1);
    // The hand-built combination equals the constant, so the chooser must fill in the same key
    // code, modifiers and label as a recorded shortcut would have.
    EXPECT_EQ(replyStored, controlOptionK);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

// Saving checks the candidate again and compares the result with the report on screen. If it
// differs, the first press only shows the new report; the next press finds it unchanged and saves,
// so nobody accepts a warning they have not seen.
TEST_F(ShortcutEditorTest, AChangedReportIsShownFirstAndTheSecondPressSaves)
{
    open();
    editor->recorder().acceptCandidate(controlOptionK);
    ASSERT_EQ(editor->primaryButton()->text(), u"Save shortcut"_s);

    // Mail gained a custom shortcut for the combination after it was shown.
    customizeMail(u"Archive"_s, u"@~k"_s);
    editor->primaryButton()->click();
    EXPECT_EQ(replySaves, 0);
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(editor->shownRows().size(), 1u);
    EXPECT_EQ(editor->shownRows().front().title, u"Clashes with Apple Mail"_s);
    EXPECT_EQ(editor->primaryButton()->text(), u"Use despite warning"_s);

    // The same button saves now because the Mail warning is already shown. A Mail clash permits
    // saving, unlike a desktop one.
    editor->primaryButton()->click();
    EXPECT_EQ(replySaves, 1);
    EXPECT_EQ(replyStored, controlOptionK);
    EXPECT_FALSE(editor->isVisible());
}

// The candidate was free when accepted and is taken before the save. The new check has to stop it,
// because a desktop clash cannot be overridden by pressing again.
TEST_F(ShortcutEditorTest, ANewlyEnabledSystemShortcutBlocksTheSave)
{
    open();
    editor->recorder().acceptCandidate(controlOptionK);
    system->entries = QList<QVariantMap>{test::FixedSymbolicHotKeys::entry(true, 40, controlOptionMask)};
    // Called directly rather than through the button, so it is the check inside save() that
    // refuses, not the button's enabled state.
    editor->save();
    EXPECT_EQ(replySaves, 0);
    ASSERT_FALSE(editor->shownRows().empty());
    EXPECT_EQ(editor->shownRows().front().title, u"Already assigned by the desktop"_s);
    EXPECT_EQ(editor->primaryButton()->text(), u"Reserved by the desktop"_s);
    EXPECT_FALSE(editor->primaryButton()->isEnabled());
}

TEST_F(ShortcutEditorTest, TheOtherShortcutsCombinationIsRefusedBeforeTheOwnerIsAsked)
{
    open();
    // Same key and modifiers as the capture shortcut but another label. The comparison has to
    // ignore the label, since it is only display text and may change with the layout.
    editor->recorder().acceptCandidate(KeyboardShortcut{commandF5.keyCode, commandF5.modifiers, u"other label"_s});
    editor->save();
    // Zero calls show that the sheet refused by itself. If the owner had been asked, the count
    // would be 1 even for a failed registration.
    EXPECT_EQ(replySaves, 0);
    EXPECT_EQ(editor->shownError(), ShortcutEditor::differentShortcutsMessage);
    EXPECT_TRUE(editor->isVisible());
}

// Here the check finds no clash and the refusal comes only from registering. The sheet stays open
// with the manager's own error, and the earlier hot key has to be registered still, so that a
// failed change does not leave the user without one.
TEST_F(ShortcutEditorTest, AFailedRegistrationKeepsTheSheetAndTheOldHotKey)
{
    // Takes the modifiers in the mask layout, not as ShortcutModifiers. It is set before the save,
    // so the first attempt already fails.
    hotKeys.refuse(controlOptionK.keyCode, controlOptionMask, -9878);
    open();
    editor->recorder().acceptCandidate(controlOptionK);
    editor->save();
    // The owner was asked once and returned false; replyStored below is unchanged because storing
    // comes after a successful registration.
    EXPECT_EQ(replySaves, 1);
    ASSERT_TRUE(reply.error().has_value());
    EXPECT_EQ(editor->shownError(), reply.error());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(replyRegistered(controlOptionR));
    EXPECT_EQ(replyStored, controlOptionR);

    // Cancelling after a failure must not try again, so the count stays at 1 and the stored
    // shortcut is untouched.
    editor->cancelButton()->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(replySaves, 1);
    EXPECT_EQ(replyStored, controlOptionR);
}

// The other hot key is suspended as long as the sheet is open and the program active, so that
// pressing its combination reaches the sheet. The edited one is suspended only during a recording.
// Losing activation ends the recording and resumes both, since hot keys must work while another
// program is in front.
TEST_F(ShortcutEditorTest, TheOtherHotKeyIsSetAsideWhileTheSheetIsInFrontOfTheActiveProgram)
{
    open();
    EXPECT_TRUE(capture.suspended());
    EXPECT_FALSE(reply.suspended());

    editor->recordPad()->click();
    ASSERT_TRUE(editor->recorder().recording());
    EXPECT_TRUE(reply.suspended());
    activation.announceResignation();
    EXPECT_FALSE(editor->recorder().recording());
    EXPECT_EQ(editor->shownError(), ShortcutEditor::lostFocusMessage);
    EXPECT_FALSE(capture.suspended());
    EXPECT_FALSE(reply.suspended());
    // The report of the candidate is back.
    EXPECT_FALSE(editor->shownRows().empty());

    // Returning sets the other hot key aside again but does not resume the recording, which the
    // user has to start anew.
    activation.announceActivation();
    EXPECT_TRUE(capture.suspended());
    EXPECT_FALSE(editor->recorder().recording());

    // Closed any way: the other hot key works again.
    editor->close();
    EXPECT_FALSE(capture.suspended());
    EXPECT_TRUE(capture.isRegistered());
    // The closed sheet still exists and could still hear this announcement. It must not suspend
    // the hot key again, as nothing would resume it later.
    activation.announceActivation();
    EXPECT_FALSE(capture.suspended());
}

// One key has two meanings depending on state: during a recording Escape only ends it, and
// otherwise it cancels the sheet. The events go to the sheet itself, not to the pad.
TEST_F(ShortcutEditorTest, EscapeEndsARecordingFirstAndThenCancels)
{
    open();
    editor->recordPad()->click();
    ASSERT_TRUE(editor->recorder().recording());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 9, 0);
    QApplication::sendEvent(editor, &escape);
    EXPECT_FALSE(editor->recorder().recording());
    EXPECT_TRUE(editor->isVisible());
    // A separate event, because the first one carries the accepted state that its handling left
    // behind.
    QKeyEvent second(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 9, 0);
    QApplication::sendEvent(editor, &second);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(replySaves, 0);
}

// An accepted candidate lives only in the recorder until it is saved. Cancelling must therefore
// leave the owner unasked, the stored value as it was and the old hot key registered.
TEST_F(ShortcutEditorTest, CancelSavesNothing)
{
    open();
    editor->recorder().acceptCandidate(controlOptionK);
    editor->cancelButton()->click();
    EXPECT_EQ(replySaves, 0);
    EXPECT_EQ(replyStored, controlOptionR);
    EXPECT_TRUE(replyRegistered(controlOptionR));
}
