// The General, Mail & AI, Shortcuts and Advanced categories of the
// Preferences page, and the bodies of its sheets.

#include "Scrivla/Settings/PreferencesWorkspaceView.h"

#include "Scrivla/Mail/InsertionCheckBuilds.h"

#include "Platform/Keychain/Keychain.h"
#include "Platform/Updates/InMemoryUpdates.h"
#include "Scrivla/Settings/PrivateAISettingsView.h"
#include "Scrivla/Shell/AppUpdater.h"
#include "Scrivla/Shortcut/ShortcutEditor.h"
#include "Scrivla/Shortcut/ShortcutPreferenceCard.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/AppVersion.h"
#include "ScrivlaCore/Support/BundleInfo.h"

#include "tests/app/Settings/PreferencesTestSources.h"
#include "tests/app/Settings/SettingsPageProbes.h"
#include "tests/app/Settings/SettingsShots.h"
#include "tests/app/Settings/SettingsTestCoordinator.h"
#include "tests/app/support/AccountStoreFixture.h"

#include <QScrollBar>
#include <QScrollArea>
#include <QMenu>
#include <QTest>
#include <QTextEdit>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using test::labelWithText;
using test::processEvents;
using test::row;
using test::textColor;
using test::visibleButton;
using test::visibleChild;
using test::visibleChildren;
using test::visibleTexts;

// Checks the Preferences page by building it over fake sources, changing a source or clicking a
// control, and then reading the visible rows, labels and buttons. Tests find widgets by their
// shown title or object name, so a changed text breaks the lookup as well as the expectation.
// State that the page reads while it is being built has to be in place before makePage, and later
// changes are followed by processEvents so that the page can catch up. Sheet tests also go through
// setDetail, which opens a sheet or, given nullopt, closes it.
const QString validFeed = QStringLiteral("https://api.corvane.com/updates/appcast.xml");

// Holds the fakes that stand behind the page. The page itself is a local of each test, so it is
// destroyed before the members it refers to, and a test can build several pages over the same
// state.
class PreferencesSectionsTest : public test::AccountStoreFixture {
protected:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        // The coordinator receives plain addresses of fixture members and takes no ownership, so
        // these members have to stay alive as long as a page may ask for them.
        coordinator.sources.capture = &capture;
        coordinator.sources.learning = &learning;
        coordinator.sources.predrafts = &predrafts;
        coordinator.sources.updater = &updater;
    }

    // Chooses the category by writing it to the defaults before construction, the way a remembered
    // selection would arrive. The page is then sized, shown and given a round of events, because
    // the lookup helpers search for visible widgets and would miss those of a hidden page.
    std::unique_ptr<PreferencesWorkspaceView> makePage(PreferencesCategory category)
    {
        coordinator.defaults().setString(PreferencesWorkspaceView::selectedCategoryKey, rawValue(category));
        auto page = std::make_unique<PreferencesWorkspaceView>(coordinator, *store, typography);
        page->resize(760, 1200);
        page->show();
        processEvents();
        return page;
    }

    // The state a row's switch shows.
    static bool switchOn(const QWidget* page, const QString& title)
    {
        // The cast gives null for a row whose control is of another kind, and the result is used
        // unchecked, so the title must belong to an existing row with a switch.
        auto* control = qobject_cast<CompactPreferenceSwitch*>(row(page, title)->control());
        return control->toggle()->isChecked();
    }

    // Clicks the inner toggle instead of setting its state, so the change takes the same path as a
    // user's click and reaches the store. It inverts whatever is shown; callers that need a
    // certain result must know the state beforehand.
    static void flip(const QWidget* page, const QString& title)
    {
        qobject_cast<CompactPreferenceSwitch*>(row(page, title)->control())->toggle()->click();
        processEvents();
    }

    // Opens the row's popover, copies its text and clicks again to close it, so a later call for
    // the same row starts from a closed popover. The text is taken as plain text, which keeps
    // formatting out of the comparisons.
    static QString information(const QWidget* page, const QString& title)
    {
        CompactPreferenceRow* found = row(page, title);
        found->infoButton()->click();
        const QString text = found->infoButton()->popover()->detailText()->toPlainText();
        found->infoButton()->click();
        return text;
    }

    // Declared before capture, because members are initialized in declaration order and capture
    // takes its clock from this coordinator's world. Sharing that clock lets one advance move the
    // time for both.
    test::TestSettingsCoordinator coordinator;
    test::FakeCaptureSource capture{coordinator.world.clock};
    test::FakeLearningSource learning;
    test::FakePreDraftSource predrafts;
    BundleInfo info{{{BundleInfo::updateFeedURLKey, validFeed},
                     {BundleInfo::updatePublicKeyKey, QString::fromLatin1(QByteArray(32, 'k').toBase64())}}};
    // The fixture keeps its own handle to the framework given to the updater, so a test can set a
    // start error or finish a check cycle from the framework's side and watch the updater and the
    // page follow. It must stay above the updater, which is built from it.
    std::shared_ptr<platform::InMemoryUpdateFramework> framework = std::make_shared<platform::InMemoryUpdateFramework>();
    AppUpdater updater{info, framework, [] {}};
    AppTypography typography{{}};
};

// Drafting on reply depends on opening Scrivla, and drafting on the shortcut depends on inserting
// into Mail. Switching a dependent option on also switches on what it needs, and switching the
// needed option off also switches off its dependent. Both fields must change in one save, so no
// listener sees a pair that contradicts itself.
TEST_F(PreferencesSectionsTest, TheMailSwitchesKeepTheirPairsInOneSave)
{
    const QString open = u"Open Scrivla when I reply"_s;
    const QString insert = u"Insert drafts into Mail"_s;
    const QString onShortcut = u"Generate when I press the shortcut"_s;
    const QString onReply = u"Generate when I reply"_s;
    {
        // With no preference set by the test, opening and inserting are on and both kinds of
        // automatic drafting are off. The block ends this page before the cases start to rewrite
        // the store.
        auto page = makePage(PreferencesCategory::mailAI);
        EXPECT_TRUE(switchOn(page.get(), open));
        EXPECT_TRUE(switchOn(page.get(), insert));
        EXPECT_FALSE(switchOn(page.get(), onShortcut));
        EXPECT_FALSE(switchOn(page.get(), onReply));
    }

    struct Case {
        // The four fields before, in the order open, insert, shortcut, reply.
        std::array<bool, 4> before;
        QString flipped;
        std::array<bool, 4> after;
    };
    // In the first row only inserting is on. Flipping the reply option turns on field 3 and,
    // because that needs the window to open, field 0 too, which gives true, true, false, true. The
    // second row goes back from there: flipping open clears fields 0 and 3 and leaves inserting
    // alone.
    const Case cases[] = {
        {{false, true, false, false}, onReply, {true, true, false, true}},
        {{true, true, false, true}, open, {false, true, false, false}},
        {{true, false, false, false}, onShortcut, {true, true, true, false}},
        {{true, true, true, false}, insert, {true, false, false, false}},
        // The reverse changes touch only their own field.
        {{false, true, false, false}, open, {true, true, false, false}},
        {{true, true, false, true}, onReply, {true, true, false, false}},
        {{true, false, false, false}, insert, {true, true, false, false}},
        {{true, true, true, false}, onShortcut, {true, true, false, false}},
    };
    for (const Case& c : cases) {
        ReplyPreferences value = coordinator.preferences().value();
        value.autoOpenMailReplies = c.before[0];
        value.automaticMailInsertion = c.before[1];
        value.autoDraftOnShortcut = c.before[2];
        value.autoDraftOnReply = c.before[3];
        coordinator.preferences().setValue(value);
        auto page = makePage(PreferencesCategory::mailAI);
        int saves = 0;
        // Connected after setValue, so preparing the case is not counted as a save. The page
        // serves as the connection's context, so the connection ends with it and the lambda cannot
        // write to this turn's counter in a later turn.
        QObject::connect(&coordinator.preferences(), &PreferencesStore::changed, page.get(), [&saves] { ++saves; });
        flip(page.get(), c.flipped);
        const ReplyPreferences& after = coordinator.preferences().value();
        const std::array<bool, 4> now{*after.autoOpenMailReplies, *after.automaticMailInsertion,
                                      *after.autoDraftOnShortcut, *after.autoDraftOnReply};
        EXPECT_EQ(now, c.after) << c.flipped.toStdString();
        EXPECT_EQ(saves, 1) << c.flipped.toStdString();
        // The chained conditions turn the title into its index in the before array: open 0, insert
        // 1, shortcut 2, reply 3. The flipped switch must show the opposite of that entry, which
        // proves that the widget agrees with the store.
        EXPECT_EQ(switchOn(page.get(), c.flipped), !c.before[c.flipped == open ? 0 : c.flipped == insert ? 1
                                                                    : c.flipped == onShortcut ? 2
                                                                                               : 3]);
    }
}

TEST_F(PreferencesSectionsTest, TheToneInformationAndTheLanguagesSummaryFollowTheStore)
{
    auto page = makePage(PreferencesCategory::general);
    // A dynamic_cast is needed because the picker is a class template, and Qt's moc cannot give a
    // template its own meta-object for qobject_cast to check.
    auto* picker = dynamic_cast<CompactPreferencePicker<ReplyTone>*>(row(page.get(), u"Reply tone"_s)->control());
    ASSERT_NE(picker, nullptr);
    // Setting the index only changes what the picker shows. The activated signal, which stands for
    // a choice made by the user, is emitted by hand with the same index; entry 3 has to be the
    // formal tone for the expectation below to hold.
    picker->picker()->setCurrentIndex(3);
    Q_EMIT picker->picker()->activated(3);
    processEvents();
    EXPECT_EQ(coordinator.preferences().value().tone, ReplyTone::formal);
    const QString formal = information(page.get(), u"Reply tone"_s);
    EXPECT_TRUE(formal.contains(u"Respectful, considered and more traditional."_s));
    EXPECT_TRUE(formal.endsWith(u"You can adjust it for an individual reply."_s));

    EXPECT_EQ(nativeLanguagesSummary({}), u"Not set"_s);
    EXPECT_EQ(nativeLanguagesSummary({u"de"_s, u"fr"_s}), u"German, French"_s);
    // A code without a known language name is shown as it is and not dropped, so the summary still
    // accounts for each stored entry.
    EXPECT_EQ(nativeLanguagesSummary({u"fr"_s, u"qqq"_s}), u"French, qqq"_s);
    QLabel* summary = visibleChild<QLabel>(page.get(), u"languagesSummary"_s);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), u"Not set"_s);

    visibleButton(page.get(), u"Manage…"_s)->click();
    EXPECT_EQ(page->detail(), PreferencesWorkspaceView::Detail::languages);
}

TEST_F(PreferencesSectionsTest, TheApplicationGroupMirrorsTheUpdater)
{
    {
        // Built before the updater starts, so the version stands without a check date and both the
        // button and the switch are disabled. The block removes this page before the updater
        // changes state.
        auto page = makePage(PreferencesCategory::general);
        EXPECT_EQ(row(page.get(), u"Software updates"_s)->subtitleLabel()->text(), u"Version "_s + appVersionText());
        EXPECT_FALSE(visibleButton(page.get(), u"Check for Updates…"_s)->isEnabled()) << "not started: cannot check";
        EXPECT_FALSE(row(page.get(), u"Automatic update checks"_s)->control()->isEnabled());
    }

    // The error has to be set before start(), which is the call that reports it. The steps on
    // framework->last come after start() for a similar reason: they act on what starting created.
    framework->startError = u"The updater could not start."_s;
    updater.start();
    framework->last->setCanCheck(true);
    framework->last->finishCycle(QDateTime(QDate(2026, 3, 4), QTime(9, 5)));
    processEvents();
    auto page = makePage(PreferencesCategory::general);
    const QString subtitle = row(page.get(), u"Software updates"_s)->subtitleLabel()->text();
    EXPECT_TRUE(subtitle.startsWith(u"Version "_s + appVersionText() + u" · Checked "_s)) << subtitle.toStdString();
    // Only the year is compared, so the test does not depend on how the date and time are laid
    // out.
    EXPECT_TRUE(subtitle.contains(u"2026"_s));
    QLabel* error = labelWithText(page.get(), u"The updater could not start."_s);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(textColor(error), VelmTheme::coral());

    flip(page.get(), u"Automatic update checks"_s);
    EXPECT_TRUE(updater.automaticChecks());
    visibleButton(page.get(), u"Check for Updates…"_s)->click();
    processEvents();
    EXPECT_EQ(framework->last->checks(), 1);
    // The start error was on the page before the switch and the button were used; once a check has
    // been requested it must be gone, or an outdated failure would stay beside a working updater.
    EXPECT_EQ(labelWithText(page.get(), u"The updater could not start."_s), nullptr);
}

TEST_F(PreferencesSectionsTest, TheGeneralCategoryTellsWhileTheSettingsFileCannotBeRead)
{
    // Declared before the page, so it is destroyed after it and the page's source pointer stays
    // valid for the page's whole life. The source is also registered before the page is built, so
    // the page has it from the start.
    test::FakeSettingsFileSource settingsFile;
    coordinator.sources.settingsFile = &settingsFile;
    const QString path = u"/home/jana/.config/Corvane/defaults.json"_s;
    const QString line = u"Settings are not being saved because the settings file cannot be read: "_s + path;
    auto page = makePage(PreferencesCategory::general);
    EXPECT_EQ(labelWithText(page.get(), line), nullptr);

    settingsFile.setUnreadableFile(path);
    processEvents();
    QLabel* shown = labelWithText(page.get(), line);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(textColor(shown), VelmTheme::coral());
    test::saveShot(page.get(), u"settings-preferences-general-unsaved"_s);
    // Leaving the category and coming back checks that the warning is drawn from the source's
    // current state: no new change is signalled on return, yet the line must reappear.
    page->selectCategory(PreferencesCategory::mailAI);
    processEvents();
    EXPECT_EQ(labelWithText(page.get(), line), nullptr) << "General only";
    page->selectCategory(PreferencesCategory::general);
    processEvents();
    ASSERT_NE(labelWithText(page.get(), line), nullptr);

    settingsFile.setUnreadableFile(std::nullopt);
    processEvents();
    EXPECT_EQ(labelWithText(page.get(), line), nullptr);
}

TEST_F(PreferencesSectionsTest, PrivateModeChangesTheAutoWriteTexts)
{
    const QString cloudLine = u"Auto-write automatically sends the current email and permitted context to OpenAI. "
                              u"You review and send the email in Mail."_s;
    auto page = makePage(PreferencesCategory::mailAI);
    EXPECT_NE(visibleChild<PrivateAISettingsView>(page.get()), nullptr);
    EXPECT_NE(labelWithText(page.get(), cloudLine), nullptr);
    // Both texts are copied out now because this page is replaced further down; the reply text is
    // compared again at the end.
    const QString cloudShortcut = information(page.get(), u"Generate when I press the shortcut"_s);
    const QString reply = information(page.get(), u"Generate when I reply"_s);
    EXPECT_TRUE(cloudShortcut.startsWith(u"When enabled, using the shortcut in Apple Mail sends the selected message "
                                         u"and permitted context to OpenAI. Scrivla writes"_s));

    // Runs the task to its end before going on, so the page built next already finds the store in
    // private mode.
    test::runTask(store->privateAI().enablePrivateMode());
    ASSERT_EQ(store->privateAI().mode(), AIMode::privateAI);
    page = makePage(PreferencesCategory::mailAI);
    EXPECT_NE(labelWithText(page.get(), u"Auto-write uses the on-device model. You review and send the email in Mail."_s),
              nullptr);
    EXPECT_TRUE(information(page.get(), u"Generate when I press the shortcut"_s)
                    .startsWith(u"When enabled, using the shortcut in Apple Mail drafts with the on-device model"_s));
    // The reply row's explanation does not depend on the mode, so it must match the text read in
    // cloud mode exactly.
    EXPECT_EQ(information(page.get(), u"Generate when I reply"_s), reply);
}

TEST_F(PreferencesSectionsTest, TheLearningRowsAndLinesFollowTheLearningStore)
{
    // The lock takes precedence over the count: with canSave false the row says Locked although 7
    // choices exist, while an open store with none says 0 signals. The last case repeats the first
    // one without a secret store, so any difference in the hint comes from that flag alone.
    struct Case {
        bool canSave;
        qint64 count;
        bool share;
        bool predrafting;
        QString countText;
        bool noSecretStore = false;
    };
    const QString unlock = u"Unlock your writing profile in Writing style to save or reset learned choices."_s;
    for (const Case& c : {Case{false, 7, false, false, u"Locked"_s}, Case{true, 0, true, true, u"0 signals"_s},
                          Case{true, 12, false, false, u"12 signals"_s},
                          Case{false, 7, false, false, u"Locked"_s, true}}) {
        learning.noSecretStore = c.noSecretStore;
        learning.set(c.canSave, false, c.count, c.share);
        predrafts.setSavedEnabled(c.predrafting);
        auto page = makePage(PreferencesCategory::mailAI);
        EXPECT_EQ(visibleChild<QLabel>(page.get(), u"replyChoiceCount"_s)->text(), c.countText);
        // Finds the state container by its object name and takes the first label inside it. The
        // container must exist and hold a label, as neither is checked here.
        const auto state = [&page](const QString& name) {
            return visibleChild<QWidget>(page.get(), name)->findChildren<QLabel*>().first();
        };
        EXPECT_EQ(state(u"excerptsState"_s)->text(), c.share ? u"Enabled"_s : u"Disabled"_s);
        EXPECT_EQ(textColor(state(u"excerptsState"_s)), c.share ? VelmTheme::coral() : VelmTheme::secondaryText());
        EXPECT_EQ(state(u"predraftsState"_s)->text(), c.predrafting ? u"Enabled"_s : u"Disabled"_s);
        // Without a secret store there is nothing to unlock: the line says what is missing.
        QLabel* hint = labelWithText(page.get(), c.noSecretStore ? platform::noSecretStoreMessage() : unlock);
        // Some hint must be present exactly when saving is impossible. The text looked up depends
        // on the case, so a wrong message counts as a missing one.
        EXPECT_EQ(hint != nullptr, !c.canSave);
        if (hint) {
            EXPECT_EQ(textColor(hint), VelmTheme::coral());
        }
        // Guards the other direction: the unlock advice must not appear when there is no secret
        // store, even though saving is impossible then too.
        EXPECT_EQ(labelWithText(page.get(), unlock) != nullptr, !c.canSave && !c.noSecretStore);
    }
    // The loop ends with the missing secret store, so the flag is cleared for the page in the
    // screenshot. The last case's other values remain, so that page still counts as locked.
    learning.noSecretStore = false;
    auto page = makePage(PreferencesCategory::mailAI);
    test::saveShot(page.get(), u"settings-preferences-mail-ai"_s);
    learning.setNotice(u"Learned reply choices were reset."_s);
    processEvents();
    EXPECT_NE(labelWithText(page.get(), u"Learned reply choices were reset."_s), nullptr);
    flip(page.get(), u"Learn my reply preferences"_s);
    EXPECT_FALSE(learning.learnReplyChoices());

    visibleButton(page.get(), u"Review…"_s)->click();
    EXPECT_EQ(coordinator.shownPages.back(), u"Privacy & Permissions"_s);
}

TEST_F(PreferencesSectionsTest, TheShortcutsCategoryShowsBothCardsAndTheirStatus)
{
    auto page = makePage(PreferencesCategory::shortcuts);
    auto cards = visibleChildren<ShortcutPreferenceCard>(page.get());
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards.at(0)->configuration().title, u"Quick Reply"_s);
    EXPECT_EQ(cards.at(1)->configuration().title, u"Capture Context"_s);
    EXPECT_TRUE(cards.at(1)->configuration().information.contains(
        u"choose Capture Context in the tray. Capturing needs Scrivla running and a desktop that lets programs read "
        u"the screen. OCR runs"_s));
    EXPECT_EQ(row(page.get(), u"Reading screen text"_s), nullptr);
    test::saveShot(page.get(), u"settings-preferences-shortcuts"_s);

    // The capture row only while a capture runs, its subtitle following the progress.
    capture.setProcessing(true, u"Reading the screen…"_s);
    processEvents();
    ASSERT_NE(row(page.get(), u"Reading screen text"_s), nullptr);
    EXPECT_EQ(row(page.get(), u"Reading screen text"_s)->subtitleLabel()->text(), u"Reading the screen…"_s);
    // Cancelling must reach the capture source exactly once, and the row must go because
    // processing has ended there, not merely because the button was pressed.
    visibleButton(page.get(), u"Cancel capture"_s)->click();
    processEvents();
    EXPECT_EQ(capture.clears, 1);
    EXPECT_EQ(row(page.get(), u"Reading screen text"_s), nullptr);

    // Status line 1: the reply manager, then the capture manager, then the store.
    capture.setError(u"Capture Context and Reply need different shortcuts."_s);
    processEvents();
    EXPECT_NE(labelWithText(page.get(), u"Capture Context and Reply need different shortcuts."_s), nullptr);
    coordinator.world.clock.advance(std::chrono::seconds(1));
    // The refusal has to be registered before apply, which is when the combination is requested.
    // The manager then holds an error of its own, and that must replace the store's message set
    // above, since one status line shows only the first source in the order.
    capture.hotKeys().refuse(KeyboardShortcut::alternative().keyCode,
                             ShortcutPlatform::carbonModifiers(KeyboardShortcut::alternative().modifiers), -9878);
    capture.keys().apply(KeyboardShortcut::alternative());
    processEvents();
    ASSERT_TRUE(capture.keys().error());
    EXPECT_NE(labelWithText(page.get(), *capture.keys().error()), nullptr);
    EXPECT_EQ(labelWithText(page.get(), u"Capture Context and Reply need different shortcuts."_s), nullptr);

    capture.setNeedsScreenPermission(true);
    processEvents();
    EXPECT_NE(labelWithText(page.get(),
                            u"Screen capture needs an X11 session. Sign in to one, then try Capture Context again."_s),
              nullptr);

    // "Disable shortcut" turns the capture shortcut off through its store.
    cards = visibleChildren<ShortcutPreferenceCard>(page.get());
    ASSERT_EQ(cards.size(), 2);
    for (QAction* action : cards.at(1)->optionsMenu()->actions())
        if (action->text() == u"Disable shortcut"_s)
            action->trigger();
    processEvents();
    EXPECT_EQ(capture.updates, 1);
    EXPECT_FALSE(capture.shortcut());
    cards = visibleChildren<ShortcutPreferenceCard>(page.get());
    ASSERT_EQ(cards.size(), 2);
    // With no shortcut left the action must stay in the menu but be disabled. It is therefore
    // searched for and checked for null first, so a missing action and an enabled one fail
    // differently.
    QAction* disable = nullptr;
    for (QAction* action : cards.at(1)->optionsMenu()->actions())
        if (action->text() == u"Disable shortcut"_s)
            disable = action;
    ASSERT_NE(disable, nullptr);
    EXPECT_FALSE(disable->isEnabled());

    visibleButton(page.get(), u"Open Library"_s)->click();
    EXPECT_EQ(coordinator.shownPages.back(), u"Library"_s);
}

TEST_F(PreferencesSectionsTest, TheLastShortcutLineShowsTheLaterPress)
{
    auto page = makePage(PreferencesCategory::shortcuts);
    // Searches the visible texts anew on each call and gives nullopt when no press has been shown
    // yet, which is the state expected right after the page is built.
    const auto line = [&page] {
        for (const QString& text : visibleTexts(page.get()))
            if (text.startsWith(u"Last shortcut received at "_s))
                return std::optional<QString>(text);
        return std::optional<QString>();
    };
    EXPECT_FALSE(line());
    // Presses go through the in-memory hot keys: the reply one, then the capture one later.
    auto* hotKeys = static_cast<platform::InMemoryHotKeys*>(coordinator.services()->hotKeys.get());
    // Both shortcuts are applied before any press, since a press is matched by key code and
    // modifiers. They differ, so each press can be told apart by its combination as well as by its
    // source.
    coordinator.shortcuts().apply(KeyboardShortcut::alternative());
    capture.keys().apply(KeyboardShortcut::standard());
    const KeyboardShortcut reply = KeyboardShortcut::alternative();
    hotKeys->press(reply.keyCode, ShortcutPlatform::carbonModifiers(reply.modifiers));
    processEvents();
    const std::optional<QString> first = line();
    ASSERT_TRUE(first);
    // A whole hour lies between the presses, so the two lines differ even if the shown time leaves
    // out seconds.
    coordinator.world.clock.advance(std::chrono::hours(1));
    const KeyboardShortcut captureKeys = KeyboardShortcut::standard();
    capture.hotKeys().press(captureKeys.keyCode, ShortcutPlatform::carbonModifiers(captureKeys.modifiers));
    processEvents();
    ASSERT_TRUE(line());
    EXPECT_NE(*line(), *first) << "the later press is shown";
}

// The Advanced category and its sheets.

TEST_F(PreferencesSectionsTest, TheToolsListOpensEachSheetAndFollowsThePendingTest)
{
    auto page = makePage(PreferencesCategory::advanced);
    test::saveShot(page.get(), u"settings-preferences-advanced"_s);
    EXPECT_EQ(row(page.get(), u"Mail insertion test"_s)->subtitleLabel()->text(),
              u"Use a disposable rich-text draft. No AI call."_s);
    // The flag is stored before the status is published, so a redraw set off by the status already
    // finds the test pending. In the opposite order the row could be drawn with its old subtitle.
    coordinator.defaults().setBool(insertionCheck::pendingKey, true);
    coordinator.setInsertionCheckStatus(u"Test signature copied."_s);
    processEvents();
    EXPECT_EQ(row(page.get(), u"Mail insertion test"_s)->subtitleLabel()->text(),
              u"A disposable test is ready to run."_s);
    EXPECT_NE(labelWithText(page.get(), u"Test signature copied."_s), nullptr);

    using Detail = PreferencesWorkspaceView::Detail;
    // Pairs each row title with the sheet it must open, so a button wired to the wrong sheet fails
    // under its own title.
    const std::pair<QString, Detail> rows[] = {{u"AI engine & evaluation"_s, Detail::engine},
                                               {u"Privacy & AI processing"_s, Detail::privacy},
                                               {u"Integration diagnostics"_s, Detail::diagnostics},
                                               {u"Mail insertion test"_s, Detail::insertion},
                                               {u"Troubleshooting & resets"_s, Detail::troubleshooting}};
    for (const auto& [title, detail] : rows) {
        qobject_cast<QAbstractButton*>(row(page.get(), title)->control())->click();
        processEvents();
        EXPECT_EQ(page->detail(), detail) << title.toStdString();
        if (detail != Detail::engine) {
            test::saveShot(page->detailSheet(), u"settings-sheet-"_s + rawValue(detail));
            // Sheets that fit show no scroll bar.
            if (detail == Detail::diagnostics || detail == Detail::insertion) {
                const auto* area = page->detailSheet()->findChild<QScrollArea*>();
                ASSERT_NE(area, nullptr);
                EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << title.toStdString();
            }
        }
        // Closes the sheet before the next row is used, so each turn starts from the bare page and
        // detail() cannot pass on a value left from the turn before.
        page->setDetail(std::nullopt);
        processEvents();
    }

    int replays = 0;
    // The callback is set before the new page is built, and the page from the loop above is given
    // up, so the button is tested on a page that had the callback from the start.
    coordinator.sources.replayWelcome = [&replays] { ++replays; };
    page = makePage(PreferencesCategory::advanced);
    visibleButton(page.get(), u"Do onboarding"_s)->click();
    EXPECT_EQ(replays, 1);
}

TEST_F(PreferencesSectionsTest, ThePrivacySheetLinksAndLeavesForWritingStyle)
{
    // Only this page address is configured, and it is set before the sheet opens. The other link
    // is left without one, which lets the same sheet show both the working and the disabled
    // button.
    coordinator.sources.aiTransparencyPage = QUrl(u"https://scrivla.example/ai-transparency/"_s);
    auto page = makePage(PreferencesCategory::advanced);
    page->setDetail(PreferencesWorkspaceView::Detail::privacy);
    QDialog* sheet = page->detailSheet();
    visibleButton(sheet, u"How Scrivla uses AI"_s)->click();
    EXPECT_EQ(coordinator.world.workspace->openedURLs().back(), QUrl(u"https://scrivla.example/ai-transparency/"_s));
    EXPECT_FALSE(visibleButton(sheet, u"Subprocessors & Infrastructure"_s)->isEnabled())
        << "no page configured: disabled";

    // This click closes the sheet, so the pointer held in sheet must not be used afterwards; the
    // check below asks the page again.
    visibleButton(sheet, u"Writing Style…"_s)->click();
    processEvents();
    EXPECT_EQ(page->detailSheet(), nullptr) << "the sheet closes first";
    EXPECT_EQ(coordinator.shownPages.back(), u"Writing style"_s);
}

TEST_F(PreferencesSectionsTest, TheDiagnosticsSheetFollowsTheTrustState)
{
    auto page = makePage(PreferencesCategory::advanced);
    // Trust is changed while no sheet is open, so each turn tests what a freshly opened sheet
    // reads. Without trust it shows Required and offers to allow access; with trust it shows
    // Enabled and offers a check.
    for (const bool trusted : {false, true}) {
        coordinator.world.mail->setTrusted(trusted);
        page->setDetail(PreferencesWorkspaceView::Detail::diagnostics);
        QDialog* sheet = page->detailSheet();
        EXPECT_NE(labelWithText(sheet, trusted ? u"Enabled"_s : u"Required"_s), nullptr);
        EXPECT_NE(visibleButton(sheet, trusted ? u"Check access"_s : u"Allow access…"_s), nullptr);
        EXPECT_EQ(visibleChild<QLabel>(sheet, u"diagnostic"_s)->text(), coordinator.diagnostic());
        EXPECT_TRUE(visibleChild<QLabel>(sheet, u"diagnostic"_s)->textInteractionFlags() & Qt::TextSelectableByMouse);
        page->setDetail(std::nullopt);
        processEvents();
    }
    // Set while the sheet is closed: the next opening must show the coordinator's current text and
    // not the one from the earlier openings.
    coordinator.setDiagnostic(u"Accessibility enabled · focus a compose window in Mail."_s);
    page->setDetail(PreferencesWorkspaceView::Detail::diagnostics);
    processEvents();
    EXPECT_EQ(visibleChild<QLabel>(page->detailSheet(), u"diagnostic"_s)->text(),
              u"Accessibility enabled · focus a compose window in Mail."_s);
}

TEST_F(PreferencesSectionsTest, TheInsertionSheetCancelsAndRedrawsFromTheFlag)
{
    auto page = makePage(PreferencesCategory::advanced);
    page->setDetail(PreferencesWorkspaceView::Detail::insertion);
    QDialog* sheet = page->detailSheet();
    EXPECT_FALSE(visibleButton(sheet, u"Run check in Mail"_s)->isEnabled());
    visibleButton(sheet, u"Create test draft"_s)->click();
    // This coordinator only counts the request and does none of the work, which is why the test
    // writes the flag and the status itself. The sheet stays open throughout, so the run button
    // has to follow without a reopening.
    EXPECT_EQ(coordinator.preparedChecks, 1);
    // The coordinator's work: the flag, then a published status.
    coordinator.defaults().setBool(insertionCheck::pendingKey, true);
    coordinator.setInsertionCheckStatus(u"Test signature copied."_s);
    processEvents();
    EXPECT_TRUE(visibleButton(sheet, u"Run check in Mail"_s)->isEnabled());
    EXPECT_NE(visibleChild<QLabel>(sheet, u"insertionStatus"_s), nullptr);

    visibleButton(sheet, u"Cancel test"_s)->click();
    processEvents();
    // Cancelling stores false and does not remove the key; the run button is then disabled again
    // by the same flag that enabled it.
    EXPECT_EQ(coordinator.defaults().boolValue(insertionCheck::pendingKey), false);
    EXPECT_EQ(coordinator.insertionCheckStatus(), u"Insertion check cancelled. Your normal shortcut is restored."_s);
    EXPECT_FALSE(visibleButton(sheet, u"Run check in Mail"_s)->isEnabled());
}

TEST_F(PreferencesSectionsTest, TheTroubleshootingSheetFollowsTheLearningStore)
{
    auto page = makePage(PreferencesCategory::advanced);
    page->setDetail(PreferencesWorkspaceView::Detail::troubleshooting);
    QDialog* sheet = page->detailSheet();
    struct Case {
        bool canSave;
        bool busy;
        bool enabled;
    };
    // The reset is offered only when the store can save and is not busy. The same open sheet goes
    // through the three cases, ending with the enabled one, so the button must follow changes in
    // both directions of need and not just its state at opening.
    for (const Case& c : {Case{true, true, false}, Case{false, false, false}, Case{true, false, true}}) {
        learning.set(c.canSave, c.busy);
        processEvents();
        EXPECT_EQ(visibleButton(sheet, u"Reset learned choices…"_s)->isEnabled(), c.enabled);
    }
    EXPECT_EQ(labelWithText(sheet, u"Learned reply choices were reset."_s), nullptr);
    learning.setNotice(u"Learned reply choices were reset."_s);
    processEvents();
    EXPECT_NE(labelWithText(sheet, u"Learned reply choices were reset."_s), nullptr);

    // No button sends the user to a settings place that does not exist here.
    EXPECT_EQ(visibleButton(sheet, u"System Settings…"_s), nullptr);
    EXPECT_EQ(row(sheet, u"Screen Recording permission"_s), nullptr);
    // Leaving for the Library must close the sheet as well as show the page, or the dialog would
    // stay in front of the place the user asked for.
    visibleButton(sheet, u"Open Library"_s)->click();
    processEvents();
    EXPECT_EQ(page->detailSheet(), nullptr);
    EXPECT_EQ(coordinator.shownPages.back(), u"Library"_s);
}

} // namespace
