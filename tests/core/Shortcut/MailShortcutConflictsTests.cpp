/*
 * Checks how a shortcut is matched against the menu commands of Mail, both a built-in list of
 * actions and a map from the user's own menu titles to key equivalents. An equivalent is a text of
 * modifier signs followed by a key; it is split into modifier bits and a key name, and both must
 * agree with the shortcut. The tests go from built-in actions to single matches, key names and
 * finally whole maps.
 */
#include "ScrivlaCore/Shortcut/MailShortcutConflicts.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// The key code is 0 throughout, so the results here rest on the label and the modifiers alone.
KeyboardShortcut named(const QString& key, quint32 modifiers)
{
    return {0, ShortcutModifiers(modifiers), key};
}

constexpr quint32 cmd = 1, opt = 2, ctrl = 4, shift = 8;

} // namespace

TEST(MailShortcutConflictsTest, KnownActions)
{
    // Labels match in either case, but modifiers must match exactly, a foreign bit included. A
    // label that reads as a number from 1 to 9 names a favorite mailbox, so +5 and 05 both mean 5;
    // 0 has an action of its own, and 10, -5 or a number too long to hold give nothing.
    const struct {
        KeyboardShortcut shortcut;
        QStringList actions;
    } cases[] = {
        {named(u"R"_s, cmd), {u"Reply"_s}},
        {named(u"r"_s, cmd), {u"Reply"_s}},
        {named(u"R"_s, cmd | shift), {u"Reply All"_s}},
        {named(u"R"_s, cmd | opt), {u"Show Reply-To"_s}},
        {named(u"R"_s, ctrl | opt), {}},
        {named(u"N"_s, cmd | opt | shift), {u"New viewer tab"_s}},
        {named(u"Z"_s, cmd), {u"Undo / Undo Send"_s}},
        {named(u","_s, cmd), {u"Mail Settings"_s}},
        {named(u"]"_s, cmd), {u"Increase indentation"_s}},
        {named(u"Delete"_s, 0), {u"Delete message"_s}},
        {named(u"Delete"_s, cmd), {}},
        {named(u"5"_s, cmd), {u"Open favorite mailbox 5"_s}},
        {named(u"+5"_s, cmd), {u"Open favorite mailbox 5"_s}},
        {named(u"05"_s, cmd), {u"Open favorite mailbox 5"_s}},
        {named(u"1"_s, cmd), {u"Open favorite mailbox 1"_s}},
        {named(u"9"_s, cmd), {u"Open favorite mailbox 9"_s}},
        {named(u"0"_s, cmd), {u"Show viewer"_s}},
        {named(u"0"_s, cmd | ctrl), {u"Show activity"_s}},
        {named(u"10"_s, cmd), {}},
        {named(u"-5"_s, cmd), {}},
        {named(u"+"_s, cmd), {}},
        {named(u"5 "_s, cmd), {}},
        {named(u"٥"_s, cmd), {}}, // a digit, but not 0 to 9
        {named(u"99999999999999999999995"_s, cmd), {}},
        {named(u"5"_s, cmd | opt), {}},
        {named(u"5"_s, cmd | 16), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailShortcutConflicts::knownActions(c.shortcut), c.actions)
            << c.shortcut.key.toStdString() << " " << c.shortcut.modifiers.rawValue;
}

TEST(MailShortcutConflictsTest, MatchEquivalent)
{
    // The leading signs are @ for command, ~ for option, ^ for control and $ for shift; repeats
    // add nothing, and at least one key character must follow. An all-capital key implies Shift:
    // @R is 1 + 8 = 9, while @r is 1. Key names are then compared in upper case, which is why ß
    // equals SS.
    const struct {
        QString equivalent;
        KeyboardShortcut shortcut;
        bool matches;
    } cases[] = {
        {u"@R"_s, named(u"R"_s, cmd | shift), true},
        {u"@R"_s, named(u"R"_s, cmd), false},
        {u"@r"_s, named(u"R"_s, cmd), true},
        {u"@r"_s, named(u"R"_s, cmd | shift), false},
        {u"@$r"_s, named(u"R"_s, cmd | shift), true},
        {u"@$R"_s, named(u"R"_s, cmd | shift), true},
        {u"~^r"_s, named(u"r"_s, opt | ctrl), true},
        {u"^~@$k"_s, named(u"K"_s, 15), true},
        {u"@@r"_s, named(u"R"_s, cmd), true},
        {u"@"_s, named(u"@"_s, cmd), false},
        {u"@~"_s, named(u"~"_s, cmd | opt), false},
        {QString(), named(QString(), 0), false},
        {u"@1"_s, named(u"1"_s, cmd), true},
        {u"@ß"_s, named(u"SS"_s, cmd), true}, // no lower-case change: no implied Shift
        {u"@Rr"_s, named(u"RR"_s, cmd), true}, // mixed case implies nothing
        {u"@RR"_s, named(u"RR"_s, cmd | shift), true},
        {u"^\uF700"_s, named(u"Up"_s, ctrl), true},
        {u"^\uF700"_s, named(u"Up"_s, cmd), false},
        {u"@\uF708"_s, named(u"F5"_s, cmd), true},
        {u"@\uF717"_s, named(u"F20"_s, cmd), true},
        {u"@\uF718"_s, named(u"F21"_s, cmd), false},
        {u"\r"_s, named(u"Return"_s, 0), true},
        {u"@\t"_s, named(u"Tab"_s, cmd), true},
        {u"@ "_s, named(u"Space"_s, cmd), true},
        {u"\x7f"_s, named(u"Delete"_s, 0), true},
        {u"@\x1b"_s, named(u"Esc"_s, cmd), true},
        {u"@\uF700\uF700"_s, named(u"UPUP"_s, cmd), false},
        {u"@@"_s, named(u"@"_s, cmd), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailShortcutConflicts::matchEquivalent(c.shortcut, c.equivalent), c.matches)
            << c.equivalent.toStdString() << " vs " << c.shortcut.key.toStdString() << " "
            << c.shortcut.modifiers.rawValue;
}

TEST(MailShortcutConflictsTest, ComparableKeyNames)
{
    // Function keys run on from U+F704 as F1, so U+F717, 19 further, is F20 and U+F718 has no
    // name. Only a text that is one special character gets a name, hence the unchanged carriage
    // return with line feed.
    const std::pair<QString, QString> cases[] = {
        {u"\uF700"_s, u"UP"_s},    {u"\uF701"_s, u"DOWN"_s},   {u"\uF702"_s, u"LEFT"_s},
        {u"\uF703"_s, u"RIGHT"_s}, {u"\r"_s, u"RETURN"_s},     {u"\t"_s, u"TAB"_s},
        {u" "_s, u"SPACE"_s},      {u"\x7f"_s, u"DELETE"_s},   {u"\x1b"_s, u"ESC"_s},
        {u"\uF704"_s, u"F1"_s},    {u"\uF717"_s, u"F20"_s},    {u"\uF718"_s, u"\uF718"_s},
        {u"Page Up"_s, u"PAGE UP"_s}, {u"\r\n"_s, u"\r\n"_s}, {QString(), QString()},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(MailShortcutConflicts::comparableKeyName(text), name) << text.toStdString();
}

TEST(MailShortcutConflictsTest, CustomActionsAreSortedTitles)
{
    // Titles are sorted by code unit, not by language rules: capital Z comes before small a, and Ä
    // comes last. An empty equivalent, or one with signs but no key, matches nothing.
    const std::map<QString, QString> equivalents = {
        {u"Zoom"_s, u"@$r"_s},
        {u"Archive Now"_s, u"@R"_s},
        {u"Reply"_s, u"@r"_s},
        {u"Empty"_s, QString()},
        {u"Only modifiers"_s, u"@$"_s},
        {u"Ärger"_s, u"@$r"_s},
        {u"archive"_s, u"@$r"_s},
    };
    EXPECT_EQ(MailShortcutConflicts::customActions(named(u"R"_s, cmd | shift), equivalents),
              QStringList({u"Archive Now"_s, u"Zoom"_s, u"archive"_s, u"Ärger"_s}));
    EXPECT_EQ(MailShortcutConflicts::customActions(named(u"r"_s, cmd), equivalents), QStringList({u"Reply"_s}));
    EXPECT_TRUE(MailShortcutConflicts::customActions(named(u"R"_s, ctrl), equivalents).isEmpty());
    EXPECT_TRUE(MailShortcutConflicts::customActions(named(u"R"_s, cmd), {}).isEmpty());
}
