/*
 * Checks how a global shortcut is registered, replaced, suspended and delivered, using an
 * in-memory hot key table that records its operations. Applying a shortcut installs the event
 * handler if needed, registers the combination under a new id and then drops the previous
 * registration. A press goes from the table to the handler, which compares signature and id, notes
 * the time and leaves the trigger to a later turn of the event loop. `desired` is the shortcut
 * wanted and `current` the one held; they differ after a refusal, and resuming relies on that. Two
 * managers can share one table, kept apart by their signatures.
 */
#include "Platform/HotKeys/InMemoryHotKeys.h"
#include "Scrivla/Shortcut/GlobalShortcutManager.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "ScrivlaCore/Support/Clock.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

using Op = InMemoryHotKeys::Operation;

const KeyboardShortcut commandF5{96, ShortcutModifiers::command(), u"F5"_s};
// Matches the standard shortcut's modifiers: 2 and 4 in ShortcutModifiers become 0x800 and 0x1000,
// together 0x1800.
constexpr quint32 standardMask = optionKey | controlKey;

// The manager is declared after the table and the clock it uses, so it is destroyed first and can
// still remove its registration and handler.
class GlobalShortcutManagerTest : public ::testing::Test {
protected:
    GlobalShortcutManagerTest()
    {
        manager.onTrigger = [this] { ++triggers; };
    }

    // Presses the combination and delivers the deferred trigger.
    void pressAndDeliver(quint32 keyCode, quint32 mask)
    {
        hotKeys.press(keyCode, mask);
        test::processEvents();
    }

    InMemoryHotKeys hotKeys;
    TestClock clock;
    GlobalShortcutManager manager{replyHotKeySignature, hotKeys, clock};
    int triggers = 0;
};

} // namespace

TEST(ShortcutPlatformTest, CarbonModifiers)
{
    // Each modifier bit has its own mask bit, so combinations add up: 15 gives 0x100 + 0x200 +
    // 0x800 + 0x1000 = 0x1B00. In the last row bit 16 has no counterpart and is dropped, leaving
    // 0x100 for bit 1.
    const std::pair<quint32, quint32> cases[] = {
        {0, 0}, {1, 0x100}, {8, 0x200}, {2, 0x800}, {4, 0x1000}, {6, 0x1800}, {15, 0x1B00}, {16 | 1, 0x100},
    };
    for (const auto& [modifiers, mask] : cases)
        EXPECT_EQ(ShortcutPlatform::carbonModifiers(ShortcutModifiers(modifiers)), mask) << modifiers;
    // The two hot keys must never answer for each other.
    EXPECT_NE(replyHotKeySignature, captureHotKeySignature);
}

TEST_F(GlobalShortcutManagerTest, StartsWithNothingRegistered)
{
    EXPECT_FALSE(manager.isRegistered());
    // Constructing a manager touches nothing in the table; the handler waits for the first
    // shortcut.
    EXPECT_FALSE(manager.handlerInstalled());
    // Zero accompanies "nothing registered" here, but after the counter wraps it is also a real
    // id. Use `isRegistered()` to tell the two apart.
    EXPECT_EQ(manager.activeID(), 0u);
    EXPECT_EQ(manager.nextID(), 1u);
    EXPECT_TRUE(hotKeys.operations().empty());
}

TEST_F(GlobalShortcutManagerTest, RegistersTheNewHotKeyBeforeTheOldOneGoes)
{
    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    EXPECT_EQ(manager.activeID(), 1u);
    EXPECT_EQ(manager.current(), KeyboardShortcut::standard());
    ASSERT_TRUE(manager.apply(commandF5));
    EXPECT_EQ(manager.activeID(), 2u);
    EXPECT_EQ(manager.current(), commandF5);
    EXPECT_EQ(manager.desired(), commandF5);
    // The order matters: because id 2 is registered before id 1 goes, a refused replacement leaves
    // the old shortcut working. The handler is installed once and serves both.
    const std::vector<Op> expected = {
        {Op::installedHandler, {}},
        {Op::registered, {replyHotKeySignature, 1}},
        {Op::registered, {replyHotKeySignature, 2}},
        {Op::unregistered, {replyHotKeySignature, 1}},
    };
    EXPECT_EQ(hotKeys.operations(), expected);
    EXPECT_EQ(hotKeys.registrations(),
              std::vector<InMemoryHotKeys::Registration>({{96, cmdKey, {replyHotKeySignature, 2}}}));
}

TEST_F(GlobalShortcutManagerTest, SameKeysUnderAnotherLabelKeepTheHotKey)
{
    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    // Key 15 with modifiers 6 is the standard combination under another label. Registering it
    // again would collide with the manager's own hot key, so just the stored shortcut changes.
    const KeyboardShortcut relabelled{15, ShortcutModifiers(6), u"Ř"_s};
    EXPECT_TRUE(manager.apply(relabelled));
    EXPECT_EQ(hotKeys.registrationAttempts(), 1);
    EXPECT_EQ(manager.activeID(), 1u);
    EXPECT_EQ(manager.current(), relabelled);
    EXPECT_EQ(manager.desired(), relabelled);
}

TEST_F(GlobalShortcutManagerTest, ApplyingNoneRemovesTheHotKeyAndKeepsTheHandler)
{
    // Clearing a manager that holds nothing succeeds and does not install a handler on the way.
    EXPECT_TRUE(manager.apply(std::nullopt));
    EXPECT_FALSE(manager.handlerInstalled());
    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    EXPECT_TRUE(manager.apply(std::nullopt));
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_TRUE(manager.handlerInstalled());
    EXPECT_EQ(hotKeys.installedHandlerCount(), 1);
    EXPECT_FALSE(manager.current());
    EXPECT_FALSE(manager.desired());
    EXPECT_TRUE(hotKeys.registrations().empty());
}

TEST_F(GlobalShortcutManagerTest, Refusals)
{
    // The two endings depend on whether a hot key is held at the time of the refusal, not on the
    // reason for it.
    const QString stillActive = u"The desktop couldn’t register this shortcut (-9878). It may already belong to another app. "
                                u"Your previous shortcut is still active."_s;
    const QString noneActive = u"The desktop couldn’t register this shortcut (-9878). It may already belong to another app. "
                               u"Your saved choice is unchanged, but no shortcut is active. Try another combination."_s;
    const KeyboardShortcut invalid{15, ShortcutModifiers(16), u"R"_s};

    hotKeys.refuse(96, cmdKey, hotKeyTaken);
    EXPECT_FALSE(manager.apply(commandF5));
    EXPECT_EQ(manager.error(), noneActive);
    // A shortcut refused by the desktop is still remembered as desired, so a later resume can try
    // it again.
    EXPECT_EQ(manager.desired(), commandF5);
    EXPECT_FALSE(manager.current());
    EXPECT_EQ(manager.nextID(), 2u); // the id is spent

    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    EXPECT_FALSE(manager.error());
    // Id 1 went to the refused attempt, so the first success gets 2. The next refusal leaves this
    // active id alone.
    EXPECT_EQ(manager.activeID(), 2u);

    EXPECT_FALSE(manager.apply(commandF5));
    EXPECT_EQ(manager.error(), stillActive);
    EXPECT_EQ(manager.desired(), commandF5);
    EXPECT_EQ(manager.current(), KeyboardShortcut::standard());
    EXPECT_EQ(manager.activeID(), 2u);
    // The refusal must leave the old hot key really working, not just listed as current, so it is
    // pressed.
    pressAndDeliver(15, standardMask);
    EXPECT_EQ(triggers, 1);

    EXPECT_FALSE(manager.apply(invalid));
    EXPECT_EQ(manager.error(), u"Choose a key combination this computer supports."_s);
    // An unsupported combination is turned down without being remembered: `desired` keeps the
    // earlier choice, unlike after a refusal by the desktop.
    EXPECT_EQ(manager.desired(), commandF5);

    // Control maps to 0x1000, so this refusal meets the shortcut applied next. Key code 0 is a
    // real key and must get as far as registration; the -50 in the message shows that it did.
    hotKeys.refuse(0, 0x1000, -50);
    EXPECT_FALSE(manager.apply(KeyboardShortcut{0, ShortcutModifiers::control(), u"A"_s}));
    EXPECT_TRUE(manager.error()->startsWith(u"The desktop couldn’t register this shortcut (-50). "_s));
}

TEST_F(GlobalShortcutManagerTest, HandlerThatCannotBeInstalled)
{
    hotKeys.refuseHandlers(-9866);
    EXPECT_FALSE(manager.apply(KeyboardShortcut::standard()));
    EXPECT_EQ(manager.error(), u"The shortcut handler could not be installed."_s);
    EXPECT_EQ(manager.desired(), KeyboardShortcut::standard());
    // The handler comes first. If it fails, no registration is tried and no id is spent, yet the
    // choice is remembered.
    EXPECT_EQ(hotKeys.registrationAttempts(), 0);
    EXPECT_EQ(manager.nextID(), 1u);

    // A status of OK ends the refusal. The next apply tries the handler again, so one failure is
    // not final.
    hotKeys.refuseHandlers(hotKeyOK);
    EXPECT_TRUE(manager.apply(KeyboardShortcut::standard()));
    EXPECT_FALSE(manager.error());
}

TEST_F(GlobalShortcutManagerTest, APressTriggersOnALaterTurnOfTheLoop)
{
    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    EXPECT_EQ(hotKeys.press(15, standardMask), hotKeyOK);
    EXPECT_EQ(triggers, 0);
    // The time is noted during the press itself, before the trigger runs. The test clock stands
    // still, so the two values can be compared exactly.
    EXPECT_EQ(manager.lastTriggered(), clock.now());
    test::processEvents();
    EXPECT_EQ(triggers, 1);
}

TEST_F(GlobalShortcutManagerTest, TheTriggerIsDroppedWhenTheManagerIsGone)
{
    auto owned = std::make_unique<GlobalShortcutManager>(captureHotKeySignature, hotKeys, clock);
    int fired = 0;
    owned->onTrigger = [&fired] { ++fired; };
    ASSERT_TRUE(owned->apply(KeyboardShortcut::standard()));
    hotKeys.press(15, standardMask);
    // The manager goes between the press and the delivery, while its trigger is still waiting in
    // the event loop. Running that trigger would reach a destroyed object.
    owned.reset();
    test::processEvents();
    EXPECT_EQ(fired, 0);
    // The fixture's own manager has applied nothing, so zero means that the destroyed one removed
    // its handler and registration.
    EXPECT_EQ(hotKeys.installedHandlerCount(), 0);
    EXPECT_TRUE(hotKeys.registrations().empty());
}

TEST_F(GlobalShortcutManagerTest, SuspendAndResume)
{
    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    manager.suspend();
    EXPECT_TRUE(manager.suspended());
    EXPECT_FALSE(manager.isRegistered());
    // No registration matches any more, so the press reaches no handler and has no status to
    // return.
    EXPECT_EQ(hotKeys.press(15, standardMask), std::nullopt);
    // An event already on its way when the suspension began is simulated by delivering it
    // directly. It is accepted as the manager's own, but neither triggers nor counts as a press.
    EXPECT_EQ(hotKeys.deliver({{replyHotKeySignature, 1}}), hotKeyOK);
    test::processEvents();
    EXPECT_EQ(triggers, 0);
    EXPECT_FALSE(manager.lastTriggered());

    EXPECT_FALSE(manager.apply(commandF5));
    EXPECT_EQ(manager.error(), u"Finish recording before saving a shortcut."_s);
    // While suspended, a new shortcut is rejected before anything is stored, so resuming brings
    // back the one held before.
    EXPECT_EQ(manager.desired(), KeyboardShortcut::standard());
    EXPECT_EQ(hotKeys.registrationAttempts(), 1);

    manager.resume();
    EXPECT_FALSE(manager.suspended());
    EXPECT_TRUE(manager.isRegistered());
    // Resuming registers anew and takes a fresh id, so late events carrying id 1 no longer match.
    EXPECT_EQ(manager.activeID(), 2u);
    pressAndDeliver(15, standardMask);
    EXPECT_EQ(triggers, 1);
}

TEST_F(GlobalShortcutManagerTest, ResumeRegistersTheDesiredShortcutWhenNoneHeld)
{
    hotKeys.refuse(96, cmdKey, hotKeyTaken);
    // Leaves `desired` set and `current` empty, the state in which resuming has to fall back on
    // the desired shortcut.
    EXPECT_FALSE(manager.apply(commandF5));
    manager.suspend();
    hotKeys.stopRefusing(96, cmdKey);
    manager.resume();
    EXPECT_EQ(manager.current(), commandF5);
    EXPECT_TRUE(manager.isRegistered());
}

TEST_F(GlobalShortcutManagerTest, ResumeWithNothingLeavesNoHotKey)
{
    manager.suspend();
    manager.resume();
    EXPECT_FALSE(manager.isRegistered());
    EXPECT_FALSE(manager.error());
    EXPECT_EQ(hotKeys.registrationAttempts(), 0);
}

TEST_F(GlobalShortcutManagerTest, EventsOfAnotherSignatureOrAnOldIDTriggerNothing)
{
    GlobalShortcutManager capture(captureHotKeySignature, hotKeys, clock);
    int captures = 0;
    capture.onTrigger = [&captures] { ++captures; };
    ASSERT_TRUE(capture.apply(commandF5));
    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    // The reply manager now holds id 2, while the capture manager holds id 1. Each counts its own
    // ids, so an id alone does not say whose event it is.
    ASSERT_TRUE(manager.apply(KeyboardShortcut::alternative()));

    // The capture manager answers first and passes the reply's events on.
    pressAndDeliver(15, standardMask | shiftKey);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(captures, 0);
    EXPECT_FALSE(capture.lastTriggered());

    // Id 1 is also the capture manager's active id, yet the signature keeps it from firing. The
    // reply manager accepts the event as its own and ignores the outdated id.
    EXPECT_EQ(hotKeys.deliver({{replyHotKeySignature, 1}}), hotKeyOK); // replaced in the meantime
    // Id 2 is live, but neither manager has this signature, so the event stays unhandled and
    // remains free for others.
    EXPECT_EQ(hotKeys.deliver({{99, 2}}), hotKeyNotHandled);
    test::processEvents();
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(captures, 0);

    pressAndDeliver(96, cmdKey);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(triggers, 1);
}

TEST_F(GlobalShortcutManagerTest, TheTwoManagersCannotHoldOneCombination)
{
    GlobalShortcutManager capture(captureHotKeySignature, hotKeys, clock);
    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    // Both managers register in the same table, which refuses a combination already taken even
    // under another signature.
    EXPECT_FALSE(capture.apply(KeyboardShortcut::standard()));
    EXPECT_TRUE(capture.error()->contains(u"(-9878)"_s));
}

TEST_F(GlobalShortcutManagerTest, IDCounterWraps)
{
    // The largest 32-bit value: the next increment gives 0, so the second shortcut gets id 0 and
    // the counter goes on to 1.
    manager.setNextIDForTesting(4294967295u);
    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    EXPECT_EQ(manager.activeID(), 4294967295u);
    EXPECT_EQ(manager.nextID(), 0u);
    ASSERT_TRUE(manager.apply(commandF5));
    EXPECT_EQ(manager.activeID(), 0u);
    EXPECT_EQ(manager.nextID(), 1u);
    // Id 0 must work like any other; code that took it for "none" would lose this press.
    pressAndDeliver(96, cmdKey);
    EXPECT_EQ(triggers, 1);
}

TEST_F(GlobalShortcutManagerTest, UnregisterForgetsEverything)
{
    ASSERT_TRUE(manager.apply(KeyboardShortcut::standard()));
    // Unregistering from the suspended state shows that the suspension ends too. Otherwise the
    // apply below would be refused.
    manager.suspend();
    manager.unregister();
    EXPECT_FALSE(manager.suspended());
    EXPECT_FALSE(manager.handlerInstalled());
    EXPECT_FALSE(manager.current());
    EXPECT_FALSE(manager.desired());
    EXPECT_EQ(hotKeys.installedHandlerCount(), 0);
    // The id counter is not reset, so an event left over from id 1 cannot match the next hot key.
    EXPECT_EQ(manager.nextID(), 2u);
    ASSERT_TRUE(manager.apply(commandF5));
    EXPECT_EQ(hotKeys.installedHandlerCount(), 1);
}
