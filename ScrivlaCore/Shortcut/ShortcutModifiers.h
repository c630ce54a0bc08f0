#pragma once
// The modifier keys of a global shortcut, a set of flags over a 32-bit raw
// value. Any raw value can be held; bits outside the four members make a
// shortcut invalid and have no symbol.

#include <QStringList>
#include <Qt>
#include <QtGlobal>

#include <initializer_list>

namespace scrivla {

struct ShortcutModifiers {
    quint32 rawValue = 0;

    static constexpr quint32 commandBit = 1;
    static constexpr quint32 optionBit = 2;
    static constexpr quint32 controlBit = 4;
    static constexpr quint32 shiftBit = 8;

    constexpr ShortcutModifiers() = default;
    constexpr explicit ShortcutModifiers(quint32 raw) : rawValue(raw) {}
    constexpr ShortcutModifiers(std::initializer_list<ShortcutModifiers> members)
    {
        for (const ShortcutModifiers member : members)
            rawValue |= member.rawValue;
    }

    static constexpr ShortcutModifiers command() { return ShortcutModifiers(commandBit); }
    static constexpr ShortcutModifiers option() { return ShortcutModifiers(optionBit); }
    static constexpr ShortcutModifiers control() { return ShortcutModifiers(controlBit); }
    static constexpr ShortcutModifiers shift() { return ShortcutModifiers(shiftBit); }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(ShortcutModifiers other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isSubset(ShortcutModifiers of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isDisjoint(ShortcutModifiers with) const { return (rawValue & with.rawValue) == 0; }

    constexpr ShortcutModifiers unionWith(ShortcutModifiers other) const { return ShortcutModifiers(rawValue | other.rawValue); }
    constexpr ShortcutModifiers intersection(ShortcutModifiers other) const { return ShortcutModifiers(rawValue & other.rawValue); }
    constexpr ShortcutModifiers symmetricDifference(ShortcutModifiers other) const { return ShortcutModifiers(rawValue ^ other.rawValue); }
    constexpr ShortcutModifiers subtracting(ShortcutModifiers other) const { return ShortcutModifiers(rawValue & ~other.rawValue); }
    constexpr void insert(ShortcutModifiers other) { rawValue |= other.rawValue; }
    constexpr void remove(ShortcutModifiers other) { rawValue &= ~other.rawValue; }

    // The modifiers of the desktop's keys held: Ctrl control, Alt option,
    // Shift shift, Super (Qt's Meta) command; a keypad's flag none.
    static ShortcutModifiers ofKeys(Qt::KeyboardModifiers keys);
    // The desktop's keys of the four members, the inverse of `ofKeys`.
    Qt::KeyboardModifiers keys() const;

    // The desktop's names of the keys held, always in the order "Ctrl"
    // (control), "Alt" (option), "Shift", "Super" (command). The raw value
    // stays the Mac's; only what is shown follows this keyboard.
    QStringList symbols() const;

    constexpr bool operator==(const ShortcutModifiers&) const = default;
};

} // namespace scrivla
