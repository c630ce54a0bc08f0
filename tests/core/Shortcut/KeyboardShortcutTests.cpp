/*
 * Checks that a keyboard shortcut, made of a key code, modifier bits and a label, behaves as a
 * plain value: set arithmetic on the bits, validity, keycaps, comparison and the JSON form. The
 * tests share no state; a small helper builds values from raw numbers, and most tests run a table
 * of cases through one check. Building and decoding accept numbers that isValid later refuses.
 */
#include "ScrivlaCore/Shortcut/KeyboardShortcut.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

using M = ShortcutModifiers;

// The modifier number goes in unchecked, so cases can carry bits such as 16 that no named modifier
// here uses.
KeyboardShortcut shortcut(quint32 keyCode, quint32 modifiers, const QString& key)
{
    return {keyCode, ShortcutModifiers(modifiers), key};
}

} // namespace

TEST(ShortcutModifiersTest, SetOperationsAndSymbolsInDisplayOrder)
{
    // Command is bit 1, option 2, control 4 and shift 8, so command with shift is 1 + 8 = 9.
    const M commandShift{M::command(), M::shift()};
    EXPECT_EQ(commandShift.rawValue, 9u);
    EXPECT_EQ(commandShift.symbols(), QStringList({u"Shift"_s, u"Super"_s}));
    // Names come in the order of bits 4, 2, 8, 1, which is not their numeric order.
    EXPECT_EQ(M(15).symbols(), QStringList({u"Ctrl"_s, u"Alt"_s, u"Shift"_s, u"Super"_s}));
    EXPECT_TRUE(M().symbols().isEmpty());
    EXPECT_EQ(M(16 | 4).symbols(), QStringList({u"Ctrl"_s})); // a foreign bit has no name

    EXPECT_EQ(commandShift.unionWith(M::option()).rawValue, 11u);
    // 12 is control with shift: 9 and 12 share only 8, and the bits they do not share, 1 and 4,
    // make 5.
    EXPECT_EQ(commandShift.intersection(M(12)).rawValue, 8u);
    EXPECT_EQ(commandShift.symmetricDifference(M(12)).rawValue, 5u);
    EXPECT_EQ(commandShift.subtracting(M::shift()), M::command());
    EXPECT_TRUE(M::command().isSubset(commandShift));
    EXPECT_FALSE(commandShift.isSubset(M::command()));
    EXPECT_TRUE(commandShift.isDisjoint(M(6)));
    EXPECT_FALSE(commandShift.isDisjoint(M(3)));
    M changed = commandShift;
    changed.insert(M::control());
    changed.remove(M::command());
    EXPECT_EQ(changed.rawValue, 12u);
    EXPECT_TRUE(M().isEmpty());
}

TEST(KeyboardShortcutTest, FactoryShortcuts)
{
    EXPECT_EQ(KeyboardShortcut::standard(), shortcut(15, 6, u"R"_s));
    EXPECT_EQ(KeyboardShortcut::alternative(), shortcut(15, 14, u"R"_s));
    EXPECT_EQ(KeyboardShortcut::standard().display(), u"Ctrl+Alt+R"_s);
    EXPECT_EQ(KeyboardShortcut::alternative().display(), u"Ctrl+Alt+Shift+R"_s);
}

TEST(KeyboardShortcutTest, Validity)
{
    const QString twentyFour(24, u'x');
    // 12 surrogate pairs are 24 units; one more scalar makes 26.
    QString pairs;
    for (int i = 0; i < 12; ++i)
        pairs += u"😀"_s;
    // Modifiers are optional, but a bit outside 1, 2, 4 and 8 makes the shortcut invalid. The key
    // code rule is more than an upper bound: 54, 59 and 63 are refused while 53, 64 and 127 pass.
    // Label length is counted in UTF-16 units, so 13 emoji fail at 26 where the limit is 24.
    const struct {
        KeyboardShortcut shortcut;
        bool valid;
    } cases[] = {
        {shortcut(15, 6, u"R"_s), true},
        {shortcut(15, 0, u"R"_s), true},
        {shortcut(15, 15, u"R"_s), true},
        {shortcut(15, 16, u"R"_s), false},
        {shortcut(15, 0x80000000u, u"R"_s), false},
        {shortcut(53, 6, u"Esc"_s), true},
        {shortcut(64, 0, u"F17"_s), true},
        {shortcut(54, 6, u"X"_s), false},
        {shortcut(59, 6, u"X"_s), false},
        {shortcut(63, 6, u"X"_s), false},
        {shortcut(127, 6, u"X"_s), true},
        {shortcut(128, 6, u"X"_s), false},
        {shortcut(0xFFFFFFFFu, 6, u"X"_s), false},
        {shortcut(15, 6, twentyFour), true},
        {shortcut(15, 6, twentyFour + u"x"_s), false},
        {shortcut(15, 6, pairs), true},
        {shortcut(15, 6, pairs + u"😀"_s), false},
        {shortcut(15, 6, QString()), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.isValid(), c.valid)
            << c.shortcut.keyCode << " " << c.shortcut.modifiers.rawValue << " " << c.shortcut.key.size();
}

TEST(KeyboardShortcutTest, KeypadKeys)
{
    // The codes have gaps, such as 66 and 90, so a plain range cannot replace the list.
    const QList<quint32> keypad = {65, 67, 69, 71, 75, 76, 78, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    for (quint32 code = 0; code < 200; ++code)
        EXPECT_EQ(shortcut(code, 0, u"x"_s).isKeypad(), keypad.contains(code)) << code;
    EXPECT_FALSE(shortcut(0xFFFFFFFFu, 0, u"x"_s).isKeypad());
}

TEST(KeyboardShortcutTest, Keycaps)
{
    // Modifier names come first, then the label in upper case, with a prefix for keypad codes: 76
    // gives Keypad ENTER, 36 just RETURN. Upper-casing can lengthen a label, and an empty label
    // still yields one empty keycap, not an empty list.
    const struct {
        KeyboardShortcut shortcut;
        QStringList keycaps;
    } cases[] = {
        {KeyboardShortcut::standard(), {u"Ctrl"_s, u"Alt"_s, u"R"_s}},
        {shortcut(15, 1, u"r"_s), {u"Super"_s, u"R"_s}},
        {shortcut(82, 0, u"0"_s), {u"Keypad 0"_s}},
        {shortcut(76, 1, u"Enter"_s), {u"Super"_s, u"Keypad ENTER"_s}},
        {shortcut(36, 9, u"Return"_s), {u"Shift"_s, u"Super"_s, u"RETURN"_s}},
        {shortcut(1, 0, u"ß"_s), {u"SS"_s}},
        {shortcut(1, 0, QString()), {QString()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.keycaps(), c.keycaps) << c.shortcut.key.toStdString();
}

TEST(KeyboardShortcutTest, AffectsTyping)
{
    // The answer is yes when command, option and control are all absent and the key is not a
    // function key. Shift alone does not change it, because Shift + A still types a letter.
    const struct {
        KeyboardShortcut shortcut;
        bool affects;
    } cases[] = {
        {shortcut(0, 8, u"A"_s), true},    // Shift + A
        {shortcut(0, 0, u"A"_s), true},
        {shortcut(96, 8, u"F5"_s), false}, // Shift + F5
        {shortcut(122, 0, u"F1"_s), false},
        {shortcut(64, 0, u"F17"_s), false},
        {shortcut(90, 0, u"F20"_s), false},
        {shortcut(0, 4, u"A"_s), false},
        {shortcut(0, 2, u"A"_s), false},
        {shortcut(0, 1, u"A"_s), false},
        {shortcut(0, 16, u"A"_s), true}, // a foreign bit is no modifier
        {shortcut(53, 0, u"Esc"_s), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.affectsTyping(), c.affects) << c.shortcut.keyCode << " " << c.shortcut.modifiers.rawValue;
}

TEST(KeyboardShortcutTest, SameKeysIgnoreTheLabel)
{
    const KeyboardShortcut r = KeyboardShortcut::standard();
    const KeyboardShortcut renamed = shortcut(15, 6, u"Ř"_s);
    // Only the code and the modifiers count here, whereas == compares the label too. A missing
    // shortcut matches nothing, so one that is off cannot clash.
    EXPECT_TRUE(r.usesSameKeys(renamed));
    EXPECT_FALSE(r == renamed);
    EXPECT_FALSE(r.usesSameKeys(std::nullopt));
    EXPECT_FALSE(r.usesSameKeys(shortcut(15, 14, u"R"_s)));
    EXPECT_FALSE(r.usesSameKeys(shortcut(16, 6, u"R"_s)));
}

TEST(KeyboardShortcutTest, JsonForm)
{
    EXPECT_EQ(json::encodeToBytes(KeyboardShortcut::standard()), R"({"keyCode":15,"modifiers":6,"key":"R"})");
    EXPECT_EQ(json::decodeFromBytes<KeyboardShortcut>(R"({"key":"R","modifiers":6,"keyCode":15,"extra":[1]})"),
              KeyboardShortcut::standard());
    EXPECT_EQ(json::decodeFromBytes<KeyboardShortcut>(R"({"keyCode":4294967295,"modifiers":4294967295,"key":""})"),
              shortcut(0xFFFFFFFFu, 0xFFFFFFFFu, QString()));

    // Decoding checks types and ranges, not meaning, so a caller has to ask isValid before relying
    // on the result.
    const auto sixtyFour = json::decodeFromBytes<KeyboardShortcut>(R"({"keyCode":15,"modifiers":64,"key":"R"})");
    EXPECT_EQ(sixtyFour.modifiers.rawValue, 64u);
    EXPECT_FALSE(sixtyFour.isValid());

    // All three members are required and nothing is converted or rounded. 4294967296 is one past
    // the quint32 range and has to fail, since wrapping it would give 0.
    const QByteArray bad[] = {
        R"({"keyCode":15,"modifiers":6})",
        R"({"keyCode":15,"key":"R"})",
        R"({"modifiers":6,"key":"R"})",
        R"({"keyCode":15,"modifiers":6,"key":null})",
        R"({"keyCode":"15","modifiers":6,"key":"R"})",
        R"({"keyCode":15,"modifiers":{"rawValue":6},"key":"R"})",
        R"({"keyCode":15,"modifiers":[6],"key":"R"})",
        R"({"keyCode":15,"modifiers":6,"key":82})",
        R"({"keyCode":15.5,"modifiers":6,"key":"R"})",
        R"({"keyCode":true,"modifiers":6,"key":"R"})",
        R"({"keyCode":-1,"modifiers":6,"key":"R"})",
        R"({"keyCode":4294967296,"modifiers":6,"key":"R"})",
        R"({"keyCode":15,"modifiers":4294967296,"key":"R"})",
        R"({"keyCode":15,"modifiers":-6,"key":"R"})",
        R"([15,6,"R"])",
        R"("R")",
    };
    for (const QByteArray& document : bad)
        EXPECT_TRUE(test::errorThrown<json::JsonError>([&] { json::decodeFromBytes<KeyboardShortcut>(document); }))
            << document.toStdString();
}
