/*
 * Runs global shortcuts against a real X server, with key presses injected by a test keyboard. Two
 * managers, reply and capture, share one connection under different signatures, and their
 * callbacks count triggers. Tests that need a rival open a second connection, because a grab
 * belongs to one client. The fixture skips when no test display is configured; the last test needs
 * none.
 */
#include "Platform/HotKeys/X11HotKeys.h"
#include "Platform/Keyboard/MacKeyCodes.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "ScrivlaCore/Support/Clock.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/XTestKeyboard.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

const KeyboardShortcut commandF5{96, ShortcutModifiers::command(), u"F5"_s};

// Dereferences the lookup result, so it may be given just key codes that have an X key code; 52,
// used further down, has none.
quint32 xKey(quint32 macKeyCode)
{
    return *xKeyCodeForMacKeyCode(macKeyCode);
}

const quint32 control = xKey(59);
const quint32 option = xKey(58);
const quint32 command = xKey(55);
const quint32 numLock = xKey(71);

class X11GlobalShortcut : public ::testing::Test {
protected:
    // Members are built before SetUp runs, so without a display they are constructed from an empty
    // name and the skip comes after that.
    void SetUp() override
    {
        if (test::testXDisplay().isEmpty())
            GTEST_SKIP() << "SCRIVLA_TEST_X_DISPLAY is not set (scripts/run-tests sets it)";
        ASSERT_TRUE(hotKeys.hasDisplay());
        ASSERT_TRUE(keyboard.connected());
        reply.onTrigger = [this] { ++replies; };
        capture.onTrigger = [this] { ++captures; };
    }

    QString display = test::testXDisplay();
    X11HotKeys hotKeys{display};
    test::XTestKeyboard keyboard{display};
    TestClock clock;
    GlobalShortcutManager reply{replyHotKeySignature, hotKeys, clock};
    GlobalShortcutManager capture{captureHotKeySignature, hotKeys, clock};
    int replies = 0;
    int captures = 0;
};

} // namespace

TEST_F(X11GlobalShortcut, AnotherClientCannotTakeAGrabbedCombination)
{
    ASSERT_TRUE(reply.apply(KeyboardShortcut::standard()));

    X11HotKeys otherClient(display);
    GlobalShortcutManager other(replyHotKeySignature, otherClient, clock);
    // F5 is taken first so that the refused change has an earlier shortcut to fall back on.
    ASSERT_TRUE(other.apply(commandF5));
    EXPECT_FALSE(other.apply(KeyboardShortcut::standard()));
    EXPECT_EQ(other.error(), u"The desktop couldn’t register this shortcut (-9878). It may already belong to another app. "
                             u"Your previous shortcut is still active."_s);
    EXPECT_EQ(other.current(), commandF5);
}

TEST_F(X11GlobalShortcut, APressWithNumLockOnTriggersOnce)
{
    ASSERT_TRUE(reply.apply(KeyboardShortcut::standard()));
    ASSERT_TRUE(capture.apply(commandF5));
    // The chord toggles Num Lock, so it is sent just when the lock is off. X compares a grab's
    // modifiers exactly and counts Num Lock among them, so a grab for control and option alone
    // would miss the presses below.
    if (!keyboard.numLockOn())
        keyboard.chord({numLock});
    ASSERT_TRUE(keyboard.numLockOn());

    keyboard.press(control);
    keyboard.press(option);
    keyboard.press(xKey(15));
    keyboard.press(xKey(15)); // the key still held: a repeat
    keyboard.press(xKey(15));
    keyboard.release(xKey(15));
    keyboard.release(option);
    keyboard.release(control);
    // Capture's press comes after the reply's on the same connection: once it
    // arrived, every reply press has been read.
    keyboard.chord({command, xKey(96)});
    EXPECT_TRUE(test::waitUntil([this] { return captures == 1; }));
    EXPECT_EQ(replies, 1);

    keyboard.chord({numLock});
    EXPECT_FALSE(keyboard.numLockOn());
    keyboard.chord({control, option, xKey(15)});
    EXPECT_TRUE(test::waitUntil([this] { return replies == 2; }));
}

TEST_F(X11GlobalShortcut, UnregisteringReleasesTheGrab)
{
    ASSERT_TRUE(reply.apply(KeyboardShortcut::standard()));
    reply.unregister();

    // A second client can take the combination only if the server has really released it, which
    // the first manager's own state could not show.
    X11HotKeys otherClient(display);
    GlobalShortcutManager other(replyHotKeySignature, otherClient, clock);
    EXPECT_TRUE(other.apply(KeyboardShortcut::standard()));

    // A replaced hot key is released too.
    ASSERT_TRUE(other.apply(commandF5));
    EXPECT_TRUE(reply.apply(KeyboardShortcut::standard()));
}

TEST_F(X11GlobalShortcut, KeysWithoutALinuxCodeAreRefused)
{
    // Key code 52 has no X counterpart to grab, hence status -9879 and not the -9878 of a
    // conflict.
    EXPECT_FALSE(reply.apply(KeyboardShortcut{52, ShortcutModifiers::control(), u"X"_s}));
    EXPECT_TRUE(reply.error()->startsWith(u"The desktop couldn’t register this shortcut (-9879)."_s));
}

TEST(HotKeysWithoutDisplay, RegistrationFailsWithTheLayersOwnStatus)
{
    X11HotKeys hotKeys(u":9999"_s);
    EXPECT_FALSE(hotKeys.hasDisplay());
    TestClock clock;
    GlobalShortcutManager manager(replyHotKeySignature, hotKeys, clock);
    EXPECT_FALSE(manager.apply(KeyboardShortcut::standard()));
    EXPECT_EQ(manager.error(), u"The desktop couldn’t register this shortcut (-9890). It may already belong to another app. "
                               u"Your saved choice is unchanged, but no shortcut is active. Try another combination."_s);
    // The choice is kept as desired although nothing is registered; with no earlier shortcut to
    // keep, the message also differs from that of a refused change.
    EXPECT_EQ(manager.desired(), KeyboardShortcut::standard());
}
