/*
 * Drives a shown popover over hand-set sources, the fixture's account store and a real
 * PreferencesStore, and checks its rows, status line, switch and footer. A test changes a source,
 * whose signal makes the popover update, and then reads the widgets straight away. In the other
 * direction, clicks end in `calls`, in the capture counter or in the stored preferences. The rules
 * behind the status text and dot are also tested without a popover, as static functions of a
 * Status value.
 */
#include "Scrivla/Shell/MenuPopover.h"

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Model/ReplyPreferencesRepository.h"
#include "tests/app/Shell/MenuBarTestSources.h"
#include "tests/app/support/AccountStoreFixture.h"
#include "tests/app/support/AccountStoreTestAccess.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

class MenuPopoverTest : public test::AccountStoreFixture {
protected:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        // Commands go by position: draft, open draft, new email, settings, and an empty fifth.
        // Each appends its own name, so `calls` shows both which ran and in what order. Assigning
        // the member without a signal is enough here because no popover exists yet.
        coordinator.commands = {[this] { calls << u"draft"_s; }, [this] { calls << u"open draft"_s; },
                                [this] { calls << u"new email"_s; }, [this] { calls << u"settings"_s; }, {}};
    }

    // Passing false hands the popover a null pointer for that source. The others point at fixture
    // members; tests keep the popover in a local, which ends before those members do.
    std::unique_ptr<MenuPopover> makePopover(bool withCapture = true, bool withPreDrafts = true,
                                             QString version = u"1.0"_s)
    {
        MenuPopover::Sources sources{&coordinator, store.get(), &preferences, withCapture ? &capture : nullptr,
                                     withPreDrafts ? &predrafts : nullptr};
        auto popover = std::make_unique<MenuPopover>(std::move(sources), version);
        // Shown before use so that the layout gives the widgets their geometry: click() aims at
        // the centre of a button's rect, and some tests measure sizes.
        popover->show();
        return popover;
    }

    static QStringList titles(const QList<MenuActionRow*>& rows)
    {
        QStringList result;
        for (const MenuActionRow* row : rows)
            result << row->text();
        return result;
    }

    // Sends a real press and release through the button's event handling, where a disabled button
    // drops them. The paused test relies on that.
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

    test::TestMenuCoordinator coordinator;
    test::TestCaptureSource capture;
    test::TestPreDraftSource predrafts;
    // Shares `defaults` with the fixture, so a separate repository over the same object can read
    // what the popover stored.
    PreferencesStore preferences{defaults};
    QStringList calls;
};

TEST_F(MenuPopoverTest, TheRowsFollowWhetherMailWasFrontmost)
{
    auto popover = makePopover();
    EXPECT_EQ(titles(popover->visibleRows()),
              (QStringList{u"Capture Context"_s, u"Reply to open Mail draft"_s, u"Write a new email"_s}));
    EXPECT_TRUE(popover->captureRow()->primary());
    EXPECT_FALSE(popover->openDraftRow()->primary());
    EXPECT_FALSE(popover->newEmailRow()->primary());

    // The row for an open draft gives way to the reply row, which takes the first place and the
    // primary look from the capture row.
    coordinator.setMenuMailActive(true);
    EXPECT_EQ(titles(popover->visibleRows()), (QStringList{u"Draft Reply"_s, u"Capture Context"_s, u"Write a new email"_s}));
    EXPECT_TRUE(popover->draftReplyRow()->primary());
    EXPECT_FALSE(popover->captureRow()->primary());
    // The primary row is filled in coral, the others in faint white.
    EXPECT_EQ(MenuActionStyle::fill(true, false), VelmTheme::withOpacity(VelmTheme::coral(), 0.18));
    EXPECT_EQ(MenuActionStyle::fill(true, true), VelmTheme::withOpacity(VelmTheme::coral(), 0.28));
    EXPECT_EQ(MenuActionStyle::fill(false, false), VelmTheme::white(0.045));
    EXPECT_EQ(MenuActionStyle::fill(false, true), VelmTheme::white(0.12));

    click(popover->draftReplyRow());
    click(popover->captureRow());
    click(popover->newEmailRow());
    // The open-draft row is hidden while mail is active, so the flag goes back before it is
    // clicked.
    coordinator.setMenuMailActive(false);
    click(popover->openDraftRow());
    // Four clicks leave three entries, because the capture row goes to the capture source and is
    // counted there.
    EXPECT_EQ(calls, (QStringList{u"draft"_s, u"new email"_s, u"open draft"_s}));
    EXPECT_EQ(capture.captures, 1);
    EXPECT_TRUE(VelmChromeKey::value(popover->captureRow()));
    EXPECT_EQ(popover->size(), QSize(300, 256));
}

TEST_F(MenuPopoverTest, PausedRowsAreFadedAndInertWhileTheSwitchAndSettingsStillWork)
{
    auto popover = makePopover();
    coordinator.setPaused(true);
    // Both row sets are tried, since the reply row and the open-draft row are never visible
    // together.
    for (bool mailActive : {false, true}) {
        coordinator.setMenuMailActive(mailActive);
        for (MenuActionRow* row : popover->visibleRows()) {
            EXPECT_FALSE(row->isEnabled()) << row->text().toStdString();
            click(row);
        }
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(capture.captures, 0);
    EXPECT_EQ(MenuActionStyle::opacity(false), 0.4);
    EXPECT_EQ(MenuActionStyle::opacity(true), 1.0);
    EXPECT_EQ(popover->statusLabel()->text(), u"Assistant paused"_s);
    EXPECT_EQ(popover->dotColor(), VelmTheme::coral());

    click(popover->autoDraftSwitch());
    // The left side is an optional, and an empty one does not equal true, so this passes only if
    // the click stored an explicit true.
    EXPECT_EQ(preferences.value().autoDraftOnReply, true);
    click(popover->settingsButton());
    // `calls` was empty after the clicks on the paused rows, so the single entry comes from the
    // settings button.
    EXPECT_EQ(calls, QStringList{u"settings"_s});
}

TEST_F(MenuPopoverTest, ACommandNobodyConnectedLeavesItsRowDisabled)
{
    // Emptied before the popover is built, so its rows start out with nothing to call.
    coordinator.commands = {};
    auto popover = makePopover(/*withCapture=*/false);
    coordinator.setMenuMailActive(true);
    // Two of these rows lack a command; the capture row is disabled because its source is null.
    for (MenuActionRow* row : {popover->draftReplyRow(), popover->captureRow(), popover->newEmailRow()})
        EXPECT_FALSE(row->isEnabled()) << row->text().toStdString();
    coordinator.setMenuMailActive(false);
    EXPECT_FALSE(popover->openDraftRow()->isEnabled());
    EXPECT_FALSE(popover->settingsButton()->isEnabled());
    // Without a capture store nothing capture-related shows.
    EXPECT_EQ(popover->captureRow()->toolTip(), u"Capture the whole screen"_s);
    EXPECT_TRUE(popover->spinner()->isHidden());
    EXPECT_TRUE(popover->detailsButton()->isHidden());

    // Only the third position is filled. The new-email row comes alive through the signal while
    // the open-draft row stays disabled, so each row depends on its own command.
    coordinator.setCommands({{}, {}, [this] { calls << u"new email"_s; }, {}, {}});
    EXPECT_TRUE(popover->newEmailRow()->isEnabled());
    EXPECT_FALSE(popover->openDraftRow()->isEnabled());
}

TEST_F(MenuPopoverTest, TheCaptureRowFollowsTheCaptureStore)
{
    auto popover = makePopover();
    EXPECT_TRUE(popover->captureRow()->isEnabled());
    EXPECT_EQ(popover->captureRow()->toolTip(), u"Capture the whole screen"_s);

    const KeyboardShortcut shortcut{keycode::r, {ShortcutModifiers::control(), ShortcutModifiers::shift()}, u"R"_s};
    // The row is disabled while a capture runs, and its tooltip gains the shortcut, modifiers
    // first: control, shift and R read as Ctrl+Shift+R. The progress text shows although nobody is
    // signed in.
    capture.set({.processing = true, .progressText = u"Reading the screen…"_s, .shortcut = shortcut});
    EXPECT_FALSE(popover->captureRow()->isEnabled());
    EXPECT_EQ(popover->captureRow()->toolTip(), u"Capture the whole screen from any app: Ctrl+Shift+R"_s);
    EXPECT_FALSE(popover->spinner()->isHidden());
    EXPECT_EQ(popover->statusLabel()->text(), u"Reading the screen…"_s);
    EXPECT_TRUE(popover->detailsButton()->isHidden());

    int managed = 0;
    // Assigned without a signal; the set() that follows emits one.
    capture.manage = [&] { ++managed; };
    // Leaving out `processing` puts it back to false, which hides the spinner, while the saved
    // name brings up the details button.
    capture.set({.lastSavedName = u"Invoice"_s});
    EXPECT_TRUE(popover->spinner()->isHidden());
    ASSERT_FALSE(popover->detailsButton()->isHidden());
    click(popover->detailsButton());
    EXPECT_EQ(managed, 1);
    // No signal follows, so the button stays visible. The click must fetch the function at that
    // moment and cope with an empty one: a copy kept from before would raise `managed` to 2, and
    // calling an empty std::function throws.
    capture.manage = {};
    click(popover->detailsButton());
    EXPECT_EQ(managed, 1);
}

struct StatusCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    MenuPopover::Status status;
    // Empty means that no rule applied; the popover then shows the account's own status line.
    std::optional<QString> text;
    // True expects the coral dot, false the teal one.
    bool coral;
};

class MenuPopoverStatus : public ::testing::TestWithParam<StatusCase> {};

// Text and dot are checked apart because they can follow different rules: a running capture
// supplies the text either way, but the dot is coral when signed out and teal when signed in.
TEST_P(MenuPopoverStatus, TheFirstRuleThatAppliesGivesTextAndDot)
{
    const StatusCase& c = GetParam();
    EXPECT_EQ(MenuPopover::statusText(c.status), c.text);
    EXPECT_EQ(MenuPopover::statusDotColor(c.status), c.coral ? VelmTheme::coral() : VelmTheme::teal());
}

using Status = MenuPopover::Status;
const QString progress = u"Reading and saving…"_s;

// Fields left out of a Status keep their defaults, so `{}` is the signed-out case. Cases about
// precedence also set the field that must lose: CaptureSaved has readyPreDrafts = 1 and still
// expects the saved text. The count picks the wording, "1 pre-draft" against "2 pre-drafts", and a
// pre-draft status counts only while pre-drafting is enabled.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuPopoverStatus,
    ::testing::Values(
        StatusCase{"Paused", {.paused = true, .signedIn = true}, u"Assistant paused"_s, true},
        StatusCase{"PausedWinsOverEverything",
                   {.paused = true, .captureProcessing = true, .captureProgress = progress, .readyPreDrafts = 2},
                   u"Assistant paused"_s, true},
        StatusCase{"RunningCaptureWinsOverSignedOut",
                   {.captureProcessing = true, .captureProgress = progress}, progress, true},
        StatusCase{"RunningCaptureKeepsTheDotTeal",
                   {.signedIn = true, .captureProcessing = true, .captureProgress = progress}, progress, false},
        StatusCase{"SignedOut", {}, u"Sign in through Settings"_s, true},
        StatusCase{"CloudUsageError", {.signedIn = true, .usageError = true},
                   u"Account connection needs attention"_s, true},
        StatusCase{"PrivateModeIgnoresTheUsageError",
                   {.signedIn = true, .mode = AIMode::privateAI, .usageError = true}, std::nullopt, false},
        StatusCase{"CaptureError", {.signedIn = true, .captureError = u"Screen recording is off."_s},
                   u"Screen recording is off."_s, true},
        StatusCase{"CaptureErrorWinsOverSaved",
                   {.signedIn = true, .captureError = u"Failed."_s, .captureSaved = true}, u"Failed."_s, true},
        StatusCase{"CaptureSaved", {.signedIn = true, .captureSaved = true, .readyPreDrafts = 1},
                   u"Capture saved in Library"_s, false},
        StatusCase{"OnePreDraft", {.signedIn = true, .readyPreDrafts = 1}, u"1 pre-draft ready"_s, false},
        StatusCase{"TwoPreDrafts", {.signedIn = true, .readyPreDrafts = 2, .preDraftingEnabled = true},
                   u"2 pre-drafts ready"_s, false},
        StatusCase{"PreDraftingStatus",
                   {.signedIn = true, .preDraftingEnabled = true, .preDraftStatus = u"Checked 3 messages"_s},
                   u"Checked 3 messages"_s, false},
        StatusCase{"PreDraftingOffShowsTheAccountLine",
                   {.signedIn = true, .preDraftingEnabled = false, .preDraftStatus = u"Checked 3 messages"_s},
                   std::nullopt, false},
        StatusCase{"NothingUrgent", {.signedIn = true}, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuPopoverTest, TheStatusRowShowsTheAccountLineWhenNothingMoreUrgentAppliesAndKeepsLongTextsWhole)
{
    auto popover = makePopover(/*withCapture=*/false, /*withPreDrafts=*/false);
    EXPECT_EQ(popover->statusLabel()->text(), u"Sign in through Settings"_s);
    // Plain text keeps a message that happens to contain markup from being rendered as such.
    EXPECT_EQ(popover->statusLabel()->textFormat(), Qt::PlainText);

    // Signed in, with neither capture nor pre-drafts, no rule applies and the label falls back to
    // the account line.
    AccountStoreTestAccess(*store).setIsSignedIn(true);
    EXPECT_EQ(popover->statusLabel()->text(), store->statusLine());
    EXPECT_EQ(popover->dotColor(), VelmTheme::teal());
    AccountStoreTestAccess(*store).setUsageError(u"offline"_s);
    EXPECT_EQ(popover->statusLabel()->text(), u"Account connection needs attention"_s);

    auto withPreDrafts = makePopover(/*withCapture=*/false);
    const QString long_ = u"Checked 120 messages in 4 accounts and skipped newsletters, receipts and notices"_s;
    // The error set above would win over the pre-draft status. This second popover reads the same
    // account store, so the error has to go first.
    AccountStoreTestAccess(*store).setUsageError(std::nullopt);
    // Zero ready drafts with pre-drafting on lets the status text through; one or more would show
    // the count instead.
    predrafts.set(0, true, long_);
    EXPECT_EQ(withPreDrafts->statusLabel()->text(), long_);
    // The tooltip and the accessible name carry the full sentence, whatever the row has space for.
    EXPECT_EQ(withPreDrafts->statusRow()->toolTip(), long_);
    EXPECT_EQ(withPreDrafts->statusRow()->accessibleName(), long_);
    // One line, within the popover.
    EXPECT_LE(withPreDrafts->statusLabel()->geometry().right(), withPreDrafts->width());
    // A wrapped label would need at least two font heights: with a height of 16, the label must
    // stay below 32.
    EXPECT_LT(withPreDrafts->statusLabel()->height(), 2 * withPreDrafts->statusLabel()->fontMetrics().height());
}

TEST_F(MenuPopoverTest, TheSwitchReadsAMissingValueAsOffAndStoresBothFlagsInOneWrite)
{
    ReplyPreferences value = preferences.value();
    // Missing, not false: the switch has to show this third state as off.
    value.autoDraftOnReply = std::nullopt;
    value.autoOpenMailReplies = false;
    preferences.setValue(value);
    auto popover = makePopover();
    EXPECT_FALSE(popover->autoDraftSwitch()->isChecked());
    EXPECT_EQ(popover->autoDraftSwitch()->accessibleName(), u"Generate when I reply"_s);

    // Created after the setup write, so it counts only what the clicks cause.
    QSignalSpy writes(&preferences, &PreferencesStore::changed);
    click(popover->autoDraftSwitch());
    EXPECT_EQ(writes.count(), 1);
    // Loads through a repository of its own, so the check covers what was stored, not what the
    // store holds in memory.
    const ReplyPreferences stored = ReplyPreferencesRepository(defaults).load();
    EXPECT_EQ(stored.autoDraftOnReply, true);
    // Opening was false before the click. Turning drafting on turns it on too, and the count of 1
    // shows that both went out together.
    EXPECT_EQ(stored.autoOpenMailReplies, true);
    EXPECT_TRUE(popover->autoDraftSwitch()->isChecked());

    click(popover->autoDraftSwitch());
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(ReplyPreferencesRepository(defaults).load().autoDraftOnReply, false);
    // Switching drafting off leaves opening on; the two are coupled only when drafting is turned
    // on here.
    EXPECT_EQ(ReplyPreferencesRepository(defaults).load().autoOpenMailReplies, true);
    EXPECT_FALSE(popover->autoDraftSwitch()->isChecked());
}

TEST_F(MenuPopoverTest, TheFooterShowsTheVersionAndOpensTheSettings)
{
    // The version is shown as given, even when it is not a number: "v" goes in front for the
    // label, "Version " for the tooltip and the accessible name.
    auto unknown = makePopover(true, true, u"Unknown"_s);
    EXPECT_EQ(unknown->versionLabel()->text(), u"vUnknown"_s);
    EXPECT_EQ(unknown->versionLabel()->toolTip(), u"Version Unknown"_s);
    EXPECT_EQ(unknown->versionLabel()->accessibleName(), u"Version Unknown"_s);
    EXPECT_EQ(unknown->settingsButton()->toolTip(), u"Open Scrivla settings"_s);
    click(unknown->settingsButton());
    EXPECT_EQ(calls, QStringList{u"settings"_s});
}

} // namespace
