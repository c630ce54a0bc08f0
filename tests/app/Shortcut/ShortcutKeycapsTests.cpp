/*
 * Checks how a shortcut is turned into a row of keycaps: the labels and their order, the joined
 * accessible name, and the geometry in the small and large size. The widgets are built directly
 * and never shown, so the rectangles and size hint must be right from construction on.
 */
#include "Scrivla/Shortcut/ShortcutKeycaps.h"

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

KeyboardShortcut shortcut(quint32 keyCode, ShortcutModifiers modifiers, const QString& key)
{
    return KeyboardShortcut{keyCode, modifiers, key};
}

} // namespace

TEST(ShortcutKeycaps, ModifiersInFixedOrderThenTheKey)
{
    // Built in the reverse of the display order.
    const ShortcutModifiers all{ShortcutModifiers::command(), ShortcutModifiers::shift(), ShortcutModifiers::option(),
                                ShortcutModifiers::control()};
    // The lower-case "r" also checks that the key's label is put in upper case.
    const ShortcutKeycaps caps(shortcut(15, all, QStringLiteral("r")), false);
    EXPECT_EQ(caps.labels(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("Shift"),
                                          QStringLiteral("Super"), QStringLiteral("R")}));
    EXPECT_EQ(caps.accessibleName(), QStringLiteral("Ctrl+Alt+Shift+Super+R"));
    EXPECT_EQ(caps.keycapRects().size(), 5);

    const ShortcutKeycaps standard(KeyboardShortcut::standard(), false);
    EXPECT_EQ(standard.accessibleName(), QStringLiteral("Ctrl+Alt+R"));
}

TEST(ShortcutKeycaps, SingleKeysAndKeypad)
{
    const ShortcutKeycaps plain(shortcut(122, {}, QStringLiteral("F1")), false);
    EXPECT_EQ(plain.labels(), QStringList{QStringLiteral("F1")});
    // Both key codes carry the label "1"; only the code tells them apart, so 83 gets the word
    // "Keypad" and 18 does not.
    EXPECT_EQ(ShortcutKeycaps(shortcut(83, {}, QStringLiteral("1")), false).labels(), QStringList{QStringLiteral("Keypad 1")});
    EXPECT_EQ(ShortcutKeycaps(shortcut(18, {}, QStringLiteral("1")), false).labels(), QStringList{QStringLiteral("1")});
}

TEST(ShortcutKeycaps, MinimumSizesAndWideLabels)
{
    const KeyboardShortcut plainR = shortcut(15, {}, QStringLiteral("R"));
    const ShortcutKeycaps small(plainR, false);
    const ShortcutKeycaps large(plainR, true);
    EXPECT_EQ(small.keycapRects().constFirst().size(), QSize(28, 28));
    EXPECT_EQ(large.keycapRects().constFirst().size(), QSize(44, 43));
    // The hard shadow adds 2 below.
    EXPECT_EQ(small.sizeHint(), QSize(28, 30));

    // 7 between keycaps.
    const ShortcutKeycaps standard(KeyboardShortcut::standard(), false);
    const QList<QRect> caps = standard.keycapRects();
    ASSERT_EQ(caps.size(), 3);
    // QRect::right() is the last column inside the rectangle, hence the 1 before the gap. A cap
    // from 0 with width 28 ends at 27, so the next starts at 35.
    EXPECT_EQ(caps[1].left(), caps[0].right() + 1 + 7);
    EXPECT_EQ(caps[2].left(), caps[1].right() + 1 + 7);

    const ShortcutKeycaps keypad(shortcut(83, {}, QStringLiteral("1")), false);
    // 28 is a minimum: "Keypad 1" does not fit, so the cap grows.
    EXPECT_GT(keypad.keycapRects().constFirst().width(), 28);
}
