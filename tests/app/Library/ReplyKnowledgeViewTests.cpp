/*
 * Drives the card that locks and unlocks the reply knowledge, using a test clock, an in-memory
 * authentication and an in-memory workspace. A test shows the card in a window of its own, presses
 * unlock and lets the held authentication answer, then reads the lock through access() and the
 * visible labels, buttons and sheet. Approval alone isn't enough: the program must also be active,
 * otherwise the lock waits a limited time for activation. Clicks and answers are followed by event
 * processing, so that their effects have arrived before a check.
 */
#include "Scrivla/Library/ReplyKnowledgeView.h"

#include "Scrivla/Library/UnlockedReplyKnowledgeView.h"
#include "Scrivla/Settings/SettingsPages.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Learning/KnowledgeAccess.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "Platform/OwnerAuthentication/InMemoryOwnerAuthentication.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/InMemoryWorkspace.h"

#include "tests/app/Learning/FakeMailLearningSource.h"
#include "tests/app/Learning/LearningFixtures.h"
#include "tests/support/TestHelpers.h"
#include "Scrivla/UI/LabelText.h"

#include <QLabel>
#include <QTest>
#include <QTextLayout>

#include <algorithm>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using platform::InMemoryOwnerAuthentication;
using platform::OwnerAuthenticationError;
using platform::WorkspaceNotification;

namespace {

const QString regainFocus
    = u"Authentication completed, but Scrivla didn’t regain focus. Bring it forward and unlock again."_s;

// Public: the tables' steps drive the fixture.
class ReplyKnowledgeTest : public ::testing::Test {
public:
    // The card uses the clock, the preferences and the other members, so its window goes first and
    // the events left behind by its end run while these still exist.
    void TearDown() override
    {
        host.reset();
        processEvents();
    }

    // The card on a window of its own, standing for the Library page.
    ReplyKnowledgeView& show(MailLearningSource* source)
    {
        // Replaces the window of an earlier call and destroys its card, so references from that
        // call end here. Tables use this to start each case with a fresh lock.
        host = std::make_unique<QWidget>();
        host->setWindowTitle(u"Library page"_s);
        // The window owns the card as its parent, and the fixture only keeps a plain pointer. The
        // isActive callback reads the member on each call, so a test can change active after the
        // card is built.
        card = new ReplyKnowledgeView({.learning = source,
                                       .preferences = preferences,
                                       .clock = clock,
                                       .typography = typography,
                                       .lock = {.ownerAuthentication = owner,
                                                .activation = &activation,
                                                .workspace = &workspace,
                                                .isActive = [this] { return active; }}},
                                      host.get());
        host->resize(620, 160);
        host->show();
        processEvents();
        return *card;
    }
    ReplyKnowledgeView& show() { return show(&learning); }

    void pressUnlock()
    {
        // The owner holds requests, so after this the card stays in its authenticating state until
        // answer() releases the request or something cancels it.
        card->unlockButton()->click();
        processEvents();
    }
    // Without an argument the fake gives its own answer, which unlock() relies on being an
    // approval.
    void answer(std::optional<InMemoryOwnerAuthentication::Answer> with = std::nullopt)
    {
        owner->release(with);
        processEvents();
    }
    // Needs active to be true, since an approval that finds the program inactive only starts the
    // wait. The helper must stay void because ASSERT_TRUE returns without a value.
    void unlock()
    {
        pressUnlock();
        answer();
        ASSERT_TRUE(card->access().isUnlocked());
    }
    // There may be no sheet object at all while the card is locked, hence the pointer test first.
    bool sheetShown() const { return card->sheet() && card->sheet()->isVisible(); }

    // What the card shows: the header's controls, the status line, the
    // error line and whether the sheet is up.
    struct Shown {
        bool unlockButton;
        bool spinnerAndCancel;
        std::optional<QString> status;
        std::optional<QString> error;
        bool sheet;

        // Compares all fields at once, so a case also fails on something shown that it didn't
        // expect. The printer below then gives both states in full, with “-” for a label that
        // isn't shown.
        bool operator==(const Shown&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Shown& shown)
        {
            return out << "unlock " << shown.unlockButton << ", spinner " << shown.spinnerAndCancel << ", status "
                       << shown.status.value_or(u"-"_s).toStdString() << ", error "
                       << shown.error.value_or(u"-"_s).toStdString() << ", sheet " << shown.sheet;
        }
    };
    Shown shown() const
    {
        // The spinner and the cancel button must appear and vanish together, which is why a single
        // field can stand for both.
        EXPECT_EQ(card->spinner()->isVisible(), card->cancelButton()->isVisible());
        const auto text = [](const QLabel* label) -> std::optional<QString> {
            // A hidden label counts as nothing, even if it still holds the text of an earlier
            // state. isVisible() also needs the window to be shown, so call this only after
            // show().
            return label->isVisible() ? std::optional(label->text()) : std::nullopt;
        };
        return {card->unlockButton()->isVisible(), card->spinner()->isVisible(), text(card->statusLabel()),
                text(card->errorLabel()), sheetShown()};
    }

    // The order of the members matters: the preferences are built on the defaults, the defaults on
    // the folder, and the learning source on the clock. The window comes after them all and is
    // therefore destroyed before them.
    TestClock clock;
    TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    PreferencesStore preferences{defaults};
    AppTypography typography{{}};
    FakeMailLearningSource learning{clock};
    std::shared_ptr<InMemoryOwnerAuthentication> owner = [] {
        auto made = std::make_shared<InMemoryOwnerAuthentication>();
        // Keeps a request open until release() is called, which gives the tests time to look at
        // the card or change the world while the dialog is up.
        made->holds = true;
        return made;
    }();
    platform::ApplicationActivation activation;
    platform::InMemoryWorkspace workspace{
        platform::RunningApplication{1, u"com.corvane.mac"_s, u"Scrivla"_s, std::nullopt, QUrl(), std::nullopt}};
    bool active = true;
    std::unique_ptr<QWidget> host;
    // Owned by the window; not to be used once host has been reset.
    ReplyKnowledgeView* card = nullptr;
};

const ReplyKnowledgeTest::Shown locked{true, false, std::nullopt, std::nullopt, false};

} // namespace

TEST_F(ReplyKnowledgeTest, ShownStatesFollowTheLock)
{
    const QString approve = u"Enter your login password in the system dialog."_s;
    struct Case {
        const char* name;
        std::function<void(ReplyKnowledgeTest&)> reach;
        Shown expected;
    };
    const Case cases[] = {
        {"locked", [](ReplyKnowledgeTest&) {}, locked},
        {"authenticating", [](ReplyKnowledgeTest& t) { t.pressUnlock(); }, {false, true, approve, std::nullopt, false}},
        {"returning: approved while another program is in front",
         [](ReplyKnowledgeTest& t) {
             t.pressUnlock();
             // Changed after the press but before the answer, so the approval meets an inactive
             // program and the card shows the wait instead of the sheet.
             t.active = false;
             t.answer();
         },
         {false, true, u"Returning to Scrivla…"_s, std::nullopt, false}},
        // The card keeps its locked form under the sheet.
        {"unlocked", [](ReplyKnowledgeTest& t) { t.unlock(); }, {true, false, std::nullopt, std::nullopt, true}},
        {"refused",
         [](ReplyKnowledgeTest& t) {
             t.pressUnlock();
             t.answer(InMemoryOwnerAuthentication::Answer{false, OwnerAuthenticationError::failed});
         },
         {true, false, std::nullopt,
          u"Authentication wasn’t accepted. Try your login password again."_s, false}},
        {"not completed",
         [](ReplyKnowledgeTest& t) {
             t.pressUnlock();
             // An answer without an error gets the general text, while the failed error above has
             // a message of its own.
             t.answer(InMemoryOwnerAuthentication::Answer{false, std::nullopt});
         },
         {true, false, std::nullopt, u"Authentication wasn’t completed. Inspection stays locked."_s, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case that returns to the program leaves this false, and the unlock of the next case
        // would then only wait.
        active = true;
        show();
        c.reach(*this);
        EXPECT_EQ(shown(), c.expected);
        if (c.expected.error) {
            EXPECT_EQ(card->errorLabel()->palette().color(QPalette::WindowText), VelmTheme::coral());
        }
    }
}

// The help for a desktop without an authentication dialog names a policy
// file and its folder; however narrow the card, neither is broken across
// lines, and the text is the lock's own with nothing shown added.
TEST_F(ReplyKnowledgeTest, TheUnlockHelpKeepsItsPathsWhole)
{
    show();
    pressUnlock();
    // This error is the one that brings up the help with the policy file and its folder.
    answer(InMemoryOwnerAuthentication::Answer{false, OwnerAuthenticationError::notInteractive});
    const QLabel* error = card->errorLabel();
    ASSERT_TRUE(error->isVisible());
    ASSERT_TRUE(card->access().error());
    const QString message = *card->access().error();
    const QStringList paths{u"/usr/share/polkit-1/actions"_s, u"com.corvane.mac.unlock-knowledge.policy"_s};
    // Makes sure that the lock's own message holds both names unbroken, since the search in the
    // laid-out lines would mean nothing otherwise.
    for (const QString& path : paths)
        ASSERT_TRUE(message.contains(path)) << path.toStdString();
    // U+2060 is the word joiner, an invisible character that forbids a line break beside it. The
    // label may add these to the message, but with them taken out the two texts must be equal.
    EXPECT_EQ(QString(error->text()).remove(QChar(0x2060)), message);

    // Goes through 131 widths from 80 to 600. The text is laid out anew for each, because a break
    // inside a path may show up at some widths only.
    for (int width = 80; width <= 600; width += 4) {
        SCOPED_TRACE(width);
        QTextLayout layout(error->text(), error->font());
        QTextOption option;
        // Breaks only between words, so a path wider than the line runs over its edge instead of
        // being split. What counts as a word end is exactly what the joiners change.
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text the line takes, so it must be set before the start
            // and length are read and before the next line is created.
            line.setLineWidth(width);
            // The joiners are removed here too, since the paths searched for don't contain them.
            lines << error->text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
        }
        layout.endLayout();
        for (const QString& path : paths) {
            // A path broken across two lines would be found in neither of them.
            const bool whole = std::ranges::any_of(lines, [&](const QString& line) { return line.contains(path); });
            EXPECT_TRUE(whole) << path.toStdString() << " in " << lines.join(u" | "_s).toStdString();
        }
    }
}

TEST_F(ReplyKnowledgeTest, TheSheetOverTheWindow)
{
    show();
    unlock();
    ReplyKnowledgeSheet* sheet = card->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), host.get());
    // Blocks input to the window the sheet belongs to, while other windows of the program stay
    // usable.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(580, 440));
    // Qt reads a single & in a button's text as the mark of a shortcut key, so the label is
    // compared as the user sees it and not as stored.
    EXPECT_EQ(shownLabel(sheet->lockButton()->text()), u"Lock & Close"_s);
    EXPECT_TRUE(sheet->content()->isVisibleTo(sheet));
    // One entry also proves that a single unlock asks the owner once.
    EXPECT_EQ(owner->reasons(), QStringList{u"Unlock your Scrivla reply knowledge on this computer."_s});
}

TEST_F(ReplyKnowledgeTest, SubtitleCountsTheReadyStyles)
{
    const QDateTime now = clock.now();
    const AccountLearningPlan work = learningPlan(u"work"_s, u"Work"_s);
    const AccountLearningPlan home = learningPlan(u"home"_s, u"Home"_s);
    learning.state.plans = {work, home};
    // The home checkpoint with 3 mails isn't ready, so one of the two plans counts and the
    // subtitle uses the singular.
    learning.state.scans = {learningCheckpoint(work, now), learningCheckpoint(home, now, {.mails = 3})};
    EXPECT_EQ(show().subtitleLabel()->text(), u"1 learned style · locked on this computer"_s);

    learning.state.scans.push_back(learningCheckpoint(home, now));
    // Index 1 is the home checkpoint with 3 mails; the full one was appended before this and moves
    // into its place. Now both plans are ready.
    learning.state.scans.erase(learning.state.scans.begin() + 1);
    // The same card takes up the new count here, without another show().
    learning.publish();
    EXPECT_EQ(card->subtitleLabel()->text(), u"2 learned styles · locked on this computer"_s);

    // Having no source at all must read the same as a source with nothing in it.
    for (MailLearningSource* source : std::array<MailLearningSource*, 2>{nullptr, &learning}) {
        learning.state = {};
        EXPECT_EQ(show(source).subtitleLabel()->text(), u"0 learned styles · locked on this computer"_s);
    }
}

TEST_F(ReplyKnowledgeTest, LockTriggers)
{
    enum class Start { unlocked, authenticating };
    // Matches the getters of access(). Waiting for activation still counts as authenticating, so
    // the waiting case has both set to true.
    struct Expected {
        bool unlocked;
        bool authenticating;
        bool waiting;
        std::optional<QString> error;
    };
    const Expected lockedState{false, false, false, std::nullopt};
    const Expected unlockedState{true, false, false, std::nullopt};
    // The two cases that use this differ in nothing but the title, so it is the title that decides
    // whether a closing window locks the card.
    const auto closeWindow = [](const QString& title) {
        QWidget window;
        window.setWindowTitle(title);
        window.show();
        processEvents();
        window.close();
        processEvents();
    };
    struct Case {
        const char* name;
        Start start;
        std::function<void(ReplyKnowledgeTest&)> act;
        Expected expected;
    };
    // The time limits include their end: 4 s after the approval an activation still unlocks, at 5
    // s the wait is over, and an unlock that holds at 299 s has ended at 300 s.
    const Case cases[] = {
        {"the settings window closes", Start::unlocked,
         [&](ReplyKnowledgeTest&) { closeWindow(settingsWindowTitle); }, lockedState},
        {"another window of the program closes", Start::unlocked,
         [&](ReplyKnowledgeTest&) { closeWindow(u"New Email"_s); }, unlockedState},
        {"resigning active while unlocked", Start::unlocked,
         [](ReplyKnowledgeTest& t) {
             t.active = false;
             t.activation.announceResignation();
         },
         lockedState},
        {"resigning active during the dialog only records", Start::authenticating,
         [](ReplyKnowledgeTest& t) {
             // The owner is shared by all cases and may have counted cancels before, so only the
             // difference matters. A resignation during the dialog must leave the request open,
             // and the approval that follows then waits for activation.
             const int cancels = t.owner->cancels();
             t.active = false;
             t.activation.announceResignation();
             EXPECT_EQ(t.owner->cancels(), cancels);
             t.answer();
         },
         {false, true, true, std::nullopt}},
        {"becoming active within 5 s of the approval", Start::authenticating,
         [](ReplyKnowledgeTest& t) {
             t.active = false;
             t.answer();
             t.clock.advance(4s);
             // Set before the announcement, so that the lock finds the program active when it
             // hears of it.
             t.active = true;
             t.activation.announceActivation();
         },
         unlockedState},
        {"no activation within 5 s of the approval", Start::authenticating,
         [](ReplyKnowledgeTest& t) {
             t.active = false;
             t.answer();
             // Reaches the limit exactly, which ends the wait with a message and leaves the card
             // locked.
             t.clock.advance(5s);
         },
         {false, false, false, regainFocus}},
        {"the machine sleeps", Start::unlocked,
         [](ReplyKnowledgeTest& t) {
             t.workspace.postSystemNotification(WorkspaceNotification::willSleep);
             processEvents();
         },
         lockedState},
        {"the session is switched out", Start::authenticating,
         [](ReplyKnowledgeTest& t) {
             t.workspace.postSystemNotification(WorkspaceNotification::sessionDidResignActive);
             processEvents();
             // The approval comes after the session was switched out. It must not unlock the card,
             // as the attempt has already ended.
             t.answer();
         },
         lockedState},
        {"the machine wakes", Start::unlocked,
         [](ReplyKnowledgeTest& t) {
             t.workspace.postSystemNotification(WorkspaceNotification::didWake);
             processEvents();
         },
         unlockedState},
        {"Escape in the sheet", Start::unlocked,
         [](ReplyKnowledgeTest& t) {
             // Escape, the button and a plain close of the sheet all have to lock, since a closed
             // sheet must not leave the knowledge unlocked behind it.
             QTest::keyClick(t.card->sheet(), Qt::Key_Escape);
             processEvents();
         },
         lockedState},
        {"Lock & Close", Start::unlocked,
         [](ReplyKnowledgeTest& t) {
             t.card->sheet()->lockButton()->click();
             processEvents();
         },
         lockedState},
        {"the sheet closed by its window", Start::unlocked,
         [](ReplyKnowledgeTest& t) {
             t.card->sheet()->close();
             processEvents();
         },
         lockedState},
        {"299 s after unlocking", Start::unlocked, [](ReplyKnowledgeTest& t) { t.clock.advance(299s); },
         unlockedState},
        {"300 s after unlocking", Start::unlocked, [](ReplyKnowledgeTest& t) { t.clock.advance(300s); }, lockedState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        active = true;
        show();
        if (c.start == Start::unlocked)
            unlock();
        else
            pressUnlock();
        c.act(*this);
        const KnowledgeAccess& access = card->access();
        EXPECT_EQ(access.isUnlocked(), c.expected.unlocked);
        EXPECT_EQ(access.isAuthenticating(), c.expected.authenticating);
        EXPECT_EQ(access.waitingForActivation(), c.expected.waiting);
        EXPECT_EQ(access.error(), c.expected.error);
        // The sheet is up exactly when the lock is open, whichever way the state was reached.
        EXPECT_EQ(sheetShown(), c.expected.unlocked);
        EXPECT_EQ(card->errorLabel()->isVisible(), c.expected.error.has_value());
    }
}

TEST_F(ReplyKnowledgeTest, CancellingTheDialogLeavesNoMessage)
{
    show();
    pressUnlock();
    // Cancelling on the card itself is silent, in contrast to a refusal in the desktop's dialog
    // below, which leaves a message.
    card->cancelButton()->click();
    processEvents();
    EXPECT_EQ(owner->cancels(), 1);
    EXPECT_EQ(shown(), locked);

    // The desktop's dialog refused by the user.
    pressUnlock();
    answer(InMemoryOwnerAuthentication::Answer{false, OwnerAuthenticationError::userCancel});
    EXPECT_EQ(shown(), (Shown{true, false, std::nullopt,
                              u"Unlock cancelled. Inspection stays locked; you can try again."_s, false}));
    // A new attempt clears it.
    pressUnlock();
    EXPECT_FALSE(card->errorLabel()->isVisible());
}

TEST_F(ReplyKnowledgeTest, TheUnlockBringsTheSettingsWindowAndTheProgramForward)
{
    QWidget settings;
    settings.setWindowTitle(settingsWindowTitle);
    settings.show();
    processEvents();
    show();
    // Puts the card's window in front first, so that the settings window can only become active
    // through the unlock.
    host->activateWindow();
    processEvents();
    // Approval arrives only once the program is found active.
    active = false;
    pressUnlock();
    // The windows are already brought forward by the press, before the owner has answered.
    EXPECT_EQ(QApplication::activeWindow(), &settings);
    EXPECT_EQ(workspace.frontmostApplication(), workspace.currentApplication());
    answer();
    EXPECT_TRUE(card->access().waitingForActivation());
    // Pressed again meanwhile: no second dialog.
    active = true;
    // The earlier approval is still waiting, and with the program now active this press completes
    // it. click() works although the unlock button is hidden during the wait.
    pressUnlock();
    EXPECT_TRUE(card->access().isUnlocked());
    EXPECT_EQ(owner->reasons().size(), 1);
}

TEST_F(ReplyKnowledgeTest, HidingOrDestroyingTheCardLocks)
{
    show();
    unlock();
    // Hiding the window hides the card in it, which is enough to lock it and remove the sheet.
    host->hide();
    processEvents();
    EXPECT_FALSE(card->access().isUnlocked());
    EXPECT_FALSE(card->sheet());

    host->show();
    processEvents();
    pressUnlock();
    // Proves that a request is open; otherwise the zero checked after the window is gone would say
    // nothing.
    ASSERT_EQ(owner->waiting(), 1);
    // Destroys the card along with its window, so from here on only the owner can be asked.
    host.reset();
    processEvents();
    // The dialog still asking is abandoned.
    EXPECT_EQ(owner->waiting(), 0);
    EXPECT_GE(owner->cancels(), 1);
}
