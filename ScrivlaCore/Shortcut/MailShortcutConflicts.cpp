/*
 * Finds the actions in Mail that a shortcut would collide with. `knownActions` looks the shortcut
 * up in a fixed table and adds the numbered favorite mailboxes, while `customActions` tests it
 * against key equivalents the caller supplies, each through `matchEquivalent`. Modifiers have to
 * agree exactly in both. Keys are compared by label, not by key code: the table uses the
 * upper-cased label, and the equivalents use the names from `comparableKeyName`. The functions
 * keep no state between calls.
 */
#include "MailShortcutConflicts.h"

#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace scrivla::MailShortcutConflicts {

namespace {

struct KnownAction {
    const char16_t* key;
    quint32 modifiers;
    const char16_t* action;
};

constexpr quint32 cmd = ShortcutModifiers::commandBit;
constexpr quint32 opt = ShortcutModifiers::optionBit;
constexpr quint32 ctrl = ShortcutModifiers::controlBit;
constexpr quint32 shift = ShortcutModifiers::shiftBit;

// Keys are written in upper case because `knownActions` upper-cases the label before it compares;
// a lower-case key would never match. Matches are returned in row order. The array's size is
// fixed, so a new row needs a higher count.
constexpr std::array<KnownAction, 46> knownActionTable = {{
    {u"N", cmd, u"New message"},
    {u"N", cmd | opt, u"New viewer window"},
    {u"N", cmd | opt | shift, u"New viewer tab"},
    {u"A", cmd | shift, u"Attach files"},
    {u"V", cmd | shift, u"Paste as quotation"},
    {u"I", cmd | opt, u"Append selected messages"},
    {u"B", cmd | opt, u"Show Bcc"},
    {u"R", cmd | opt, u"Show Reply-To"},
    {u"N", cmd | shift, u"Get new mail"},
    {u"J", cmd | opt, u"Erase junk mail"},
    {u"D", cmd | shift, u"Send message"},
    {u"Z", cmd, u"Undo / Undo Send"},
    {u"R", cmd, u"Reply"},
    {u"R", cmd | shift, u"Reply All"},
    {u"F", cmd | shift, u"Forward"},
    {u"E", cmd | shift, u"Redirect"},
    {u"S", cmd | ctrl, u"Toggle sidebar"},
    {u"L", cmd, u"Toggle message filter"},
    {u"U", cmd | shift, u"Mark read or unread"},
    {u"M", cmd | ctrl, u"Move to predicted mailbox"},
    {u"J", cmd | shift, u"Mark as junk"},
    {u"A", cmd | ctrl, u"Archive"},
    {u"L", cmd | ctrl, u"Apply rules"},
    {u"T", cmd | shift, u"Switch plain/rich text"},
    {u"0", cmd, u"Show viewer"},
    {u"0", cmd | ctrl, u"Show activity"},
    {u"W", cmd | opt, u"Close all windows"},
    {u"A", cmd, u"Select all"},
    {u"C", cmd, u"Copy"},
    {u"V", cmd, u"Paste"},
    {u"X", cmd, u"Cut"},
    {u"S", cmd, u"Save draft"},
    {u"P", cmd, u"Print"},
    {u"W", cmd, u"Close window"},
    {u"Q", cmd, u"Quit Mail"},
    {u"H", cmd, u"Hide Mail"},
    {u"M", cmd, u"Minimize"},
    {u",", cmd, u"Mail Settings"},
    {u"F", cmd, u"Find"},
    {u"B", cmd, u"Bold"},
    {u"I", cmd, u"Italic"},
    {u"U", cmd, u"Underline"},
    {u"Z", cmd | shift, u"Redo"},
    {u"[", cmd, u"Decrease indentation"},
    {u"]", cmd, u"Increase indentation"},
    {u"DELETE", 0, u"Delete message"},
}};

// The value of a decimal integer ("+5", "-3", "007"), when it is 1 to 9.
std::optional<int> favoriteMailboxNumber(const QString& text)
{
    qsizetype start = 0;
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        start = 1;
    }
    // Empty text and a lone sign both end here, as neither has a digit.
    if (start == text.size())
        return std::nullopt;
    int value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Past 9 the value can only stay out of range; stop before it overflows.
        value = std::min(value * 10 + (c.unicode() - u'0'), 10);
    }
    // "007" gives 7. "12" goes from 1 to 12, is cut to 10 and so refused.
    if (negative || value < 1 || value > 9)
        return std::nullopt;
    return value;
}

} // namespace

QStringList knownActions(const KeyboardShortcut& shortcut)
{
    QStringList result;
    const QString key = shortcut.key.toUpper();
    for (const KnownAction& row : knownActionTable)
        if (key == QStringView(row.key) && shortcut.modifiers.rawValue == row.modifiers)
            result.append(QString::fromUtf16(row.action));
    // Command has to be the only modifier. The parsed value goes into the text, so the label "+5"
    // gives "Open favorite mailbox 5".
    if (shortcut.modifiers == ShortcutModifiers::command())
        if (const auto number = favoriteMailboxNumber(shortcut.key))
            result.append(u"Open favorite mailbox "_s + QString::number(*number));
    return result;
}

// Reads `equivalent` as leading modifier marks followed by a key: "@~r" is Command and Option with
// "r". The shortcut must have just these modifiers, no more and no fewer.
bool matchEquivalent(const KeyboardShortcut& shortcut, const QString& equivalent)
{
    ShortcutModifiers parsed;
    qsizetype index = 0;
    for (; index < equivalent.size(); ++index) {
        switch (equivalent.at(index).unicode()) {
        case u'@': parsed.insert(ShortcutModifiers::command()); continue;
        case u'~': parsed.insert(ShortcutModifiers::option()); continue;
        case u'^': parsed.insert(ShortcutModifiers::control()); continue;
        case u'$': parsed.insert(ShortcutModifiers::shift()); continue;
        default: break;
        }
        // Reached only at the first character that is not a mark, since `continue` above goes on
        // with the loop; the `break` inside the switch leaves only the switch.
        break;
    }
    const QString key = equivalent.mid(index);
    if (key.isEmpty())
        return false;
    // An upper-case key character implies Shift.
    const bool upperCaseKey = key.toLower() != key && key.toUpper() == key;
    // "@R" therefore asks for Command and Shift, the same as "@$r". A key without case, such as a
    // comma, equals its own lower-case form and adds no Shift.
    const ShortcutModifiers required = upperCaseKey ? parsed.unionWith(ShortcutModifiers::shift()) : parsed;
    if (required != shortcut.modifiers)
        return false;
    // Both sides are converted, so "r" meets the label "R", and the character 0xF700 meets the
    // label "Up".
    return comparableKeyName(key) == comparableKeyName(shortcut.key);
}

QStringList customActions(const KeyboardShortcut& shortcut, const std::map<QString, QString>& equivalents)
{
    QStringList result;
    for (const auto& [title, equivalent] : equivalents)
        if (matchEquivalent(shortcut, equivalent))
            result.append(title);
    // The map yields its titles in the order of `QString`, by UTF-16 unit; this sort puts them in
    // the order of `text::scalarLess` instead.
    std::ranges::sort(result, text::scalarLess);
    return result;
}

// Gives a key one name whether it comes as a single special character or as a written label.
// Longer text is only upper-cased, so "Return" and the character 0x000D both become "RETURN".
QString comparableKeyName(const QString& text)
{
    if (text.size() == 1) {
        switch (text.front().unicode()) {
        case 0xF700: return u"UP"_s;
        case 0xF701: return u"DOWN"_s;
        case 0xF702: return u"LEFT"_s;
        case 0xF703: return u"RIGHT"_s;
        case 0x000D: return u"RETURN"_s;
        case 0x0009: return u"TAB"_s;
        case 0x0020: return u"SPACE"_s;
        case 0x007F: return u"DELETE"_s;
        case 0x001B: return u"ESC"_s;
        default: break;
        }
        const char16_t unit = text.front().unicode();
        // The function keys are consecutive here: 0xF704 gives 1, thus "F1", and 0xF717 gives 20,
        // thus "F20".
        if (unit >= 0xF704 && unit <= 0xF717)
            return u"F"_s + QString::number(unit - 0xF703);
    }
    return text.toUpper();
}

} // namespace scrivla::MailShortcutConflicts
