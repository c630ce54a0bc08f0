/*
 * Holds the rules for one shortcut: the two built-in combinations, the check of its ranges, its
 * display text, its comparison and its JSON form. The key code decides whether a key is on the
 * keypad or a function key, while the label only supplies text. Creating or reading a shortcut
 * does not run `isValid`.
 */
#include "KeyboardShortcut.h"

#include "ScrivlaCore/Support/Json.h"

#include <algorithm>
#include <array>

namespace scrivla {

namespace {

// These codes follow no numeric order, so `affectsTyping` searches the list instead of testing a
// range.
constexpr std::array<quint32, 20> functionKeyCodes = {
    122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90,
};

// Keypad decimal, multiply, plus, clear, divide, enter, minus, equals, 0–9:
// bit n stands for key code 65 + n.
constexpr quint32 keypadMask = 0xDFF2C55;

} // namespace

KeyboardShortcut KeyboardShortcut::standard()
{
    return {keycode::r, {ShortcutModifiers::option(), ShortcutModifiers::control()}, QStringLiteral("R")};
}

KeyboardShortcut KeyboardShortcut::alternative()
{
    return {keycode::r, {ShortcutModifiers::option(), ShortcutModifiers::control(), ShortcutModifiers::shift()},
            QStringLiteral("R")};
}

bool KeyboardShortcut::isValid() const
{
    // Modifiers may be empty here; `affectsTyping` is the test for a combination that would take a
    // typed character.
    return modifiers.rawValue < 16 && keyCode < 128 && !(keyCode >= 54 && keyCode <= 63) && !key.isEmpty()
        && key.size() <= 24;
}

bool KeyboardShortcut::isKeypad() const
{
    const quint32 offset = keyCode - 65; // wraps above 28 for codes below 65
    // The bound must come first, because shifting by 32 or more is undefined. Code 82 gives offset
    // 17, whose bit is set; code 90 gives 25, whose bit is clear.
    return offset < 28 && ((keypadMask >> offset) & 1) != 0;
}

QStringList KeyboardShortcut::keycaps() const
{
    QStringList result = modifiers.symbols();
    const QString label = key.toUpper();
    result.append(isKeypad() ? QStringLiteral("Keypad ") + label : label);
    return result;
}

QString KeyboardShortcut::display() const
{
    return keycaps().join(QLatin1Char('+'));
}

bool KeyboardShortcut::affectsTyping() const
{
    const ShortcutModifiers blocking{ShortcutModifiers::command(), ShortcutModifiers::option(),
                                     ShortcutModifiers::control()};
    // Shift is not among the blocking modifiers: Shift + R still types a letter.
    return modifiers.isDisjoint(blocking) && std::ranges::find(functionKeyCodes, keyCode) == functionKeyCodes.end();
}

bool KeyboardShortcut::usesSameKeys(const std::optional<KeyboardShortcut>& other) const
{
    return other && other->keyCode == keyCode && other->modifiers == modifiers;
}

json::Json KeyboardShortcut::toJson() const
{
    return json::ObjectWriter().set("keyCode", keyCode).set("modifiers", modifiers.rawValue).set("key", key).take();
}

KeyboardShortcut KeyboardShortcut::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<quint32>("keyCode"), ShortcutModifiers(reader.required<quint32>("modifiers")),
            reader.required<QString>("key")};
}

} // namespace scrivla
