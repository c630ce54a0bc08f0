/*
 * Drives a shortcut recorder with synthetic Qt key events and checks what it records, what it
 * swallows and how it treats the global hot key meanwhile. Events go to a counting window through
 * the application, where the monitor can take them first; a count that did not move means the
 * event was consumed. Recording needs a window, which an anchor widget reports once shown. It
 * suspends the manager, so no hot key is registered until a recorded key, Escape, an accepted
 * candidate or destruction ends it.
 */
#include "Platform/HotKeys/InMemoryHotKeys.h"
#include "Platform/HotKeys/XkbKeyboardLayout.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "Scrivla/Shortcut/ShortcutRecorder.h"
#include "ScrivlaCore/Support/Clock.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// X key codes of the server's usual keymap (evdev + 8).
constexpr quint32 xControl = 37, xAlt = 64, xShift = 50, xEscape = 9, xR = 27, xPrint = 107;

const KeyboardShortcut controlOptionR = KeyboardShortcut::standard();

// A window that counts the key events that reach it.
class KeyWindow final : public QWidget {
public:
    int received = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++received; }
    void keyReleaseEvent(QKeyEvent*) override { ++received; }
};

class FailingMonitor final : public RecorderEventMonitor {
public:
    std::unique_ptr<InstalledRecorderMonitor> install(Handler) override { return nullptr; }
};

class ShortcutRecorderTest : public ::testing::Test {
protected:
    ShortcutRecorderTest()
    {
        // Adding the anchor to the window's layout makes it the window's child, so the window owns
        // it; the recorder learns of the window through the anchor's callback.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(anchor);
        anchor->found = [this](QWidget* found) { recorder.setWindow(found); };
        EXPECT_TRUE(manager.apply(controlOptionR));
        // Checked on each change signal and not just at the end of a test: the manager must be
        // suspended exactly while the recorder records, even at the moment observers are told.
        QObject::connect(&recorder, &ShortcutRecorder::changed, [this] {
            EXPECT_EQ(manager.suspended(), recorder.recording());
        });
    }

    // Sends a key event to `to` as Qt delivers it; true when it was consumed
    // before reaching the window.
    static bool send(KeyWindow& to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                     bool repeat = false)
    {
        const int before = to.received;
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString(), repeat);
        QApplication::sendEvent(&to, &event);
        return to.received == before;
    }
    bool press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode, bool repeat = false)
    {
        return send(window, QEvent::KeyPress, key, modifiers, scanCode, repeat);
    }

    // The window is shown first because the anchor hands it over only then. A failed assertion
    // leaves just this helper, and the test body goes on.
    void startRecording()
    {
        window.show();
        recorder.startRecording();
        ASSERT_TRUE(recorder.recording());
    }

    // The order matters: members are destroyed in reverse, so the window and its anchor go while
    // the recorder used by their callback still exists, and the recorder goes before the manager,
    // monitor and platform it was built on.
    InMemoryHotKeys hotKeys;
    TestClock clock;
    GlobalShortcutManager manager{replyHotKeySignature, hotKeys, clock};
    ApplicationKeyEventMonitor monitor;
    test::SimulatedMailWorld mail; // the Mail beside
    ShortcutPlatform platform{XkbKeyboardLayoutSource::fromNames(u"us"_s), nullptr, nullptr, mail.mail};
    ShortcutRecorder recorder{manager, monitor, platform, controlOptionR};
    KeyWindow window;
    RecorderWindowAnchor* anchor = new RecorderWindowAnchor;
};

} // namespace

TEST_F(ShortcutRecorderTest, OpensOnTheInitialShortcutWithItsReport)
{
    EXPECT_EQ(recorder.candidate(), controlOptionR);
    ASSERT_TRUE(recorder.check());
    EXPECT_TRUE(recorder.check()->mail.isEmpty());
    EXPECT_FALSE(recorder.check()->typing);
    EXPECT_FALSE(recorder.recording());
    EXPECT_FALSE(recorder.error());
}

TEST_F(ShortcutRecorderTest, HoldingModifiersThenAKeyRecordsIt)
{
    startRecording();
    EXPECT_TRUE(manager.suspended());
    EXPECT_TRUE(hotKeys.registrations().empty());
    // The current combination reaches the recorder, not the hot key.
    EXPECT_EQ(hotKeys.press(15, controlKey | optionKey), std::nullopt);

    // Qt's modifiers give the state before the event: the press of Control carries none, and the
    // release of Alt still carries Alt. The recorder has to add or remove the key itself, so held
    // goes control, control plus option (6), control. Modifier keys pass through to the window.
    EXPECT_FALSE(press(Qt::Key_Control, Qt::NoModifier, xControl));
    EXPECT_EQ(recorder.held(), ShortcutModifiers::control());
    EXPECT_FALSE(press(Qt::Key_Alt, Qt::ControlModifier, xAlt));
    EXPECT_EQ(recorder.held(), ShortcutModifiers(6));
    EXPECT_FALSE(send(window, QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, xAlt));
    EXPECT_EQ(recorder.held(), ShortcutModifiers::control());
    EXPECT_FALSE(press(Qt::Key_Alt, Qt::ControlModifier, xAlt));
    EXPECT_TRUE(recorder.recording());

    EXPECT_TRUE(press(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, xR));
    EXPECT_EQ(recorder.candidate(), (KeyboardShortcut{15, ShortcutModifiers(6), u"R"_s}));
    EXPECT_FALSE(recorder.recording());
    EXPECT_TRUE(recorder.held().isEmpty());
    EXPECT_FALSE(manager.suspended());
    EXPECT_EQ(hotKeys.registrations().size(), 1u);
    // Resuming registers the combination anew, so the id has moved on to 2 since the registration
    // made in the constructor.
    EXPECT_EQ(manager.activeID(), 2u);
    EXPECT_FALSE(press(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, xR)); // no longer listening
}

TEST_F(ShortcutRecorderTest, EscapeEndsRecordingAndShiftEscapeIsRecorded)
{
    startRecording();
    // Without modifiers Escape cancels and is swallowed; with Shift, below, it is an ordinary key
    // and is stored as key code 53.
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::NoModifier, xEscape));
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.candidate(), controlOptionR);

    recorder.startRecording();
    EXPECT_FALSE(press(Qt::Key_Shift, Qt::NoModifier, xShift));
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::ShiftModifier, xEscape));
    EXPECT_EQ(recorder.candidate(), (KeyboardShortcut{53, ShortcutModifiers::shift(), u"Esc"_s}));
    ASSERT_TRUE(recorder.check());
    EXPECT_TRUE(recorder.check()->typing);
}

TEST_F(ShortcutRecorderTest, RepeatsAndOtherWindowsLeaveTheCandidateAlone)
{
    startRecording();
    // An auto-repeat is swallowed but does not complete a recording, so a key held down since
    // before recording began is not taken.
    EXPECT_TRUE(press(Qt::Key_R, Qt::ControlModifier, xR, true));
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.candidate(), controlOptionR);

    KeyWindow other;
    other.show();
    EXPECT_FALSE(send(other, QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier, xR));
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.candidate(), controlOptionR);
    EXPECT_EQ(recorder.held(), ShortcutModifiers::control()); // from the repeat, not the other window
}

TEST_F(ShortcutRecorderTest, AKeyWithoutAValidShortcutAsksForAnother)
{
    startRecording();
    // A key with no shortcut form is still swallowed, and recording goes on so that the next key
    // can replace the error.
    EXPECT_TRUE(press(Qt::Key_Print, Qt::ControlModifier, xPrint));
    EXPECT_EQ(recorder.error(), u"Press a regular key, arrow or function key with your modifiers."_s);
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.candidate(), controlOptionR);

    EXPECT_TRUE(press(Qt::Key_R, Qt::ControlModifier, xR));
    EXPECT_FALSE(recorder.error());
    EXPECT_EQ(recorder.candidate(), (KeyboardShortcut{15, ShortcutModifiers::control(), u"R"_s}));
}

TEST_F(ShortcutRecorderTest, NoWindowNoRecording)
{
    recorder.startRecording(); // the anchor has not been shown
    EXPECT_FALSE(recorder.recording());
    EXPECT_FALSE(recorder.error());
    EXPECT_FALSE(manager.suspended());

    window.show();
    EXPECT_EQ(recorder.window(), &window);
    window.hide();
    EXPECT_EQ(recorder.window(), nullptr);
}

TEST_F(ShortcutRecorderTest, AMonitorThatCannotBeInstalled)
{
    FailingMonitor failing;
    ShortcutRecorder failingRecorder(manager, failing, platform, std::nullopt);
    window.show();
    // This recorder has no anchor, so the window is given by hand; the failure then comes from the
    // monitor and not from a missing window, which would leave no error.
    failingRecorder.setWindow(&window);
    failingRecorder.startRecording();
    EXPECT_FALSE(failingRecorder.recording());
    EXPECT_EQ(failingRecorder.error(), u"Recording couldn’t start. Please try again."_s);
    EXPECT_FALSE(manager.suspended());
    EXPECT_TRUE(manager.isRegistered());
}

TEST_F(ShortcutRecorderTest, ToggleModifier)
{
    recorder.acceptCandidate(std::nullopt);
    EXPECT_FALSE(recorder.candidate());
    EXPECT_FALSE(recorder.check());

    // With no candidate the toggle starts from the R key with control and option, and adding shift
    // gives alternative().
    recorder.toggleModifier(ShortcutModifiers::shift());
    EXPECT_EQ(recorder.candidate(), KeyboardShortcut::alternative());
    recorder.toggleModifier(ShortcutModifiers::shift());
    EXPECT_EQ(recorder.candidate(), controlOptionR);
    // A set of modifiers is removed only when the candidate has them all; otherwise the missing
    // ones are added. Control+option+R lacks shift, so it becomes control+option+shift+R; the
    // second toggle finds both and leaves control+R.
    recorder.toggleModifier(ShortcutModifiers(ShortcutModifiers::shiftBit | ShortcutModifiers::optionBit));
    EXPECT_EQ(recorder.candidate(), KeyboardShortcut::alternative()); // lacks shift: both added
    recorder.toggleModifier(ShortcutModifiers(ShortcutModifiers::shiftBit | ShortcutModifiers::optionBit));
    EXPECT_EQ(recorder.candidate(), (KeyboardShortcut{15, ShortcutModifiers::control(), u"R"_s}));
}

TEST_F(ShortcutRecorderTest, AcceptedCandidatesTakeTheLayoutsLabelAndEndRecording)
{
    startRecording();
    // Key code 0 is A on the US layout, so the label q passed in gives way to the layout's own.
    recorder.acceptCandidate(KeyboardShortcut{0, ShortcutModifiers::control(), u"q"_s});
    EXPECT_FALSE(recorder.recording());
    EXPECT_FALSE(manager.suspended());
    EXPECT_EQ(recorder.candidate(), (KeyboardShortcut{0, ShortcutModifiers::control(), u"A"_s}));
    ASSERT_TRUE(recorder.check());
    EXPECT_EQ(recorder.check()->mail, QStringList({u"Select all"_s}));
}

TEST_F(ShortcutRecorderTest, ADroppedRecorderResumesItsManager)
{
    window.show();
    {
        // The inner scope destroys the recorder while it is still recording. Its destructor must
        // resume the manager and end the listening, otherwise the hot key would stay off and the
        // last press would be swallowed.
        ShortcutRecorder dropped(manager, monitor, platform, std::nullopt);
        dropped.setWindow(&window);
        dropped.startRecording();
        EXPECT_TRUE(manager.suspended());
    }
    EXPECT_FALSE(manager.suspended());
    EXPECT_TRUE(manager.isRegistered());
    EXPECT_FALSE(press(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier, xR));
}
