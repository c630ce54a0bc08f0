/*
 * Checks the rules that name keys and find clashes, using fixed layouts, preference domains and
 * desktop entries. Key names come from the layout, then from a fallback text, then from the bare
 * code; the clash check compares the layout's name with Mail's commands and the code with the
 * desktop's entries. One test walks through the simulated Mail's real menu bindings to show that
 * the check and the windows agree. The last test reads a running X server and is skipped when none
 * is configured.
 */
#include "Platform/HotKeys/HotKeys.h"
#include "Platform/HotKeys/XkbKeyboardLayout.h"
#include "Platform/SimulatedMail/SimulatedMailPreferenceDomains.h"
#include "Platform/SimulatedMail/SimulatedMailViewerWindow.h"
#include "Platform/SimulatedMail/SimulatedMailWindows.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "tests/support/ShortcutHostFakes.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/XTestKeyboard.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <map>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// Uses a non-fatal expectation, since a helper that returns a value cannot use gtest's ASSERT
// macros. A failed layout is reported by name and the null source is passed on.
std::shared_ptr<KeyboardLayoutSource> layout(const QString& name)
{
    auto source = XkbKeyboardLayoutSource::fromNames(name);
    EXPECT_TRUE(source) << name.toStdString();
    return source;
}

// Enough for tests of key names, which need neither preferences nor desktop entries.
ShortcutPlatform withLayout(const QString& name)
{
    return ShortcutPlatform(layout(name), nullptr, nullptr);
}

using test::FixedSymbolicHotKeys;
using Domains = test::FixedPreferenceDomains;

// Takes QVariant so that a case can pass a text or a number of another type where the usual type
// is expected.
QVariantMap entry(QVariant enabled, QVariant code, QVariant modifiers)
{
    return FixedSymbolicHotKeys::entry(std::move(enabled), std::move(code), std::move(modifiers));
}

} // namespace

// The code stands for a physical position, so the name changes with the layout: code 0 is A on
// "us" and Q on "fr", while Return and F1 keep their names. A fallback is used, in upper case,
// only when the layout gives no usable text; with no fallback either, the result is "Key" and the
// number. Codes outside the keyboard, such as 70000, take the same path.
TEST(ShortcutPlatformTest, KeyNamesFollowTheLayout)
{
    const struct {
        const char* layout;
        quint32 keyCode;
        QString fallback;
        QString name;
    } cases[] = {
        {"us", 36, {}, u"Return"_s},
        {"fr", 36, {}, u"Return"_s},
        {"us", 122, {}, u"F1"_s},
        {"us", 0, {}, u"A"_s},
        {"fr", 0, {}, u"Q"_s},
        {"de", 6, {}, u"Y"_s},
        {"de", 16, {}, u"Z"_s},
        {"us", 6, {}, u"Z"_s},
        {"us", 18, {}, u"1"_s},
        {"us", 83, {}, u"1"_s}, // the keypad types digits
        {"us", 50, {}, u"`"_s},
        {"de", 41, {}, u"Ö"_s},
        {"fr", 18, {}, u"&"_s},
        {"de", 10, {}, u"<"_s},
        {"fr", 33, u"circumflex"_s, u"CIRCUMFLEX"_s}, // a dead key: the fallback answers
        {"us", 114, u"help"_s, u"HELP"_s},             // a key without text
        {"us", 114, {}, u"Key 114"_s},
        {"us", 52, {}, u"Key 52"_s}, // no such key
        {"us", 70000, {}, u"Key 70000"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withLayout(QString::fromLatin1(c.layout)).keyName(c.keyCode, c.fallback), c.name)
            << c.layout << " " << c.keyCode;
}

TEST(ShortcutPlatformTest, WithoutALayoutTheFallbackAnswers)
{
    const ShortcutPlatform platform(nullptr, nullptr, nullptr);
    EXPECT_EQ(platform.keyName(0, u"q"_s), u"Q"_s);
    EXPECT_EQ(platform.keyName(0, QString()), u"Key 0"_s);
    // A named key wins over the fallback, even without a layout: code 53 is "Esc" although "x" was
    // offered.
    EXPECT_EQ(platform.keyName(53, u"x"_s), u"Esc"_s);
    EXPECT_EQ(ShortcutPlatform::namedKeys().size(), 36u);
}

// The manual chooser's list must hold only keys that can be named, in an order people expect.
// Sorting depends on ICU's default locale, so the list is made under a fixed one.
TEST(ShortcutPlatformTest, ManualKeyCodes)
{
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    const ShortcutPlatform platform = withLayout(u"us"_s);
    const QList<quint32> codes = platform.manualKeyCodes();
    // Put back at once, as the default locale belongs to the whole process and would affect other
    // tests. The list is already computed, so the checks below do not depend on it.
    icu::Locale::setDefault(previous, status);

    for (quint32 code = 54; code <= 63; ++code)
        EXPECT_FALSE(codes.contains(code)) << code;
    QStringList labels;
    for (const quint32 code : codes) {
        // An empty fallback makes a key without a name show up as "Key" and its number, which the
        // next line rejects.
        const QString label = platform.keyName(code, QString());
        EXPECT_FALSE(label.startsWith(u"Key "_s)) << code;
        EXPECT_FALSE(ShortcutPlatform::containsControlCharacter(label)) << code;
        labels.append(label);
    }
    EXPECT_FALSE(codes.contains(114u)); // Help types nothing
    EXPECT_LT(codes.indexOf(18), codes.indexOf(83)); // the main "1" before the keypad "1"
    // Equal labels stay next to each other, with the keypad key second.
    EXPECT_EQ(codes.indexOf(83), codes.indexOf(18) + 1);
    // Digits by value and names among letters, as people sort.
    EXPECT_LT(labels.indexOf(u"9"_s), labels.indexOf(u"A"_s));
    // Numbers within a label count by value. Compared character by character, "F10" would come
    // before "F2".
    EXPECT_LT(labels.indexOf(u"F2"_s), labels.indexOf(u"F10"_s));
    EXPECT_LT(labels.indexOf(u"Down"_s), labels.indexOf(u"E"_s));
    EXPECT_TRUE(labels.contains(u"Return"_s));
    EXPECT_FALSE(labels.contains(u"Key 52"_s));
}

// The whole text is searched, not just its start, and by code point. U+E0001 and the emoji both
// take two UTF-16 units, yet only the first counts as a control character.
TEST(ShortcutPlatformTest, ControlCharacters)
{
    const std::pair<QString, bool> cases[] = {
        {QString(), false}, {u"A"_s, false}, {u"\t"_s, true},  {u"a\x7f"_s, true},
        {u"\u200B"_s, true}, // Cf
        {u"\U000E0001"_s, true},
        {u"Return"_s, false}, {u"😀"_s, false},
    };
    for (const auto& [text, control] : cases)
        EXPECT_EQ(ShortcutPlatform::containsControlCharacter(text), control) << text.toStdString();
}

TEST(ShortcutPlatformTest, SystemHotKeyMatches)
{
    const ShortcutModifiers controlOption(6);
    // The entry must carry exactly these bits; one more, as in the 0x4000 case, is another
    // combination.
    const quint32 mask = controlKey | optionKey;
    const struct {
        const char* name;
        QVariantMap entry;
        bool matches;
    } cases[] = {
        {"enabled, same key and mask", entry(true, 15, mask), true},
        {"numbers of other types", entry(1, qlonglong(15), double(mask)), true},
        {"empty", {}, false},
        {"disabled", entry(false, 15, mask), false},
        {"enabled as zero", entry(0, 15, mask), false},
        {"enabled as text", entry(u"true"_s, 15, mask), false},
        {"other key", entry(true, 16, mask), false},
        {"extra modifier bit", entry(true, 15, mask | 0x4000), false},
        {"missing modifiers", QVariantMap{{symbolicHotKeyEnabledKey, true}, {symbolicHotKeyCodeKey, 15}}, false},
        {"code as text", entry(true, u"15"_s, mask), false},
        {"code wider than 32 bits", entry(true, qlonglong(0x10000000FLL), mask), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutPlatform::systemHotKeyMatches(c.entry, 15, controlOption), c.matches) << c.name;
}

// One platform answers for all three sources at once: Mail's custom and standard commands, the
// desktop's entries and the typing rule.
TEST(ShortcutPlatformTest, CheckListsMailCommandsSystemAndTyping)
{
    test::SimulatedMailWorld world;
    // Three commands share Command+R and one has another key, so the result must list the three,
    // sorted by name, and leave out "Print".
    world.mail->setPreference(u"NSUserKeyEquivalents"_s,
                              QVariantMap{{u"Zoom"_s, u"@r"_s}, {u"Archive Now"_s, u"@r"_s}, {u"Reply"_s, u"@r"_s},
                                          {u"Print"_s, u"@p"_s}});
    auto system = std::make_shared<FixedSymbolicHotKeys>();
    // The first entry has the right combination but is disabled; the second is enabled but adds
    // Shift. Neither blocks Ctrl+R, and the second blocks Ctrl+Shift+R.
    system->entries = QList<QVariantMap>{entry(false, 15, controlKey), entry(true, 15, controlKey | shiftKey)};
    const ShortcutPlatform platform(layout(u"us"_s), std::make_shared<SimulatedMailPreferenceDomains>(world.mail),
                                    system, world.mail);

    // The label comes from the layout, not from the shortcut; Mail's ⌘ is Ctrl.
    const auto check = platform.check(KeyboardShortcut{15, ShortcutModifiers::control(), u"x"_s});
    // Custom commands come before standard ones. "Reply" appears in both forms, because its custom
    // key and its menu key are separate findings.
    EXPECT_EQ(check.mail, QStringList({u"Custom: Archive Now"_s, u"Custom: Reply"_s, u"Custom: Zoom"_s, u"Reply"_s}));
    EXPECT_TRUE(check.checkedSystem);
    EXPECT_FALSE(check.system); // only a disabled entry, or one with another modifier
    EXPECT_FALSE(check.typing);

    // The bits are 4 for Ctrl and 8 for Shift, so 12 is the pair that the enabled entry uses.
    const auto shifted = platform.check(KeyboardShortcut{15, ShortcutModifiers(12), u"R"_s});
    EXPECT_EQ(shifted.mail, QStringList({u"Reply All"_s}));
    EXPECT_TRUE(shifted.system);

    // Shift alone does not make a shortcut of a letter, since Shift+A still types text.
    const auto plain = platform.check(KeyboardShortcut{0, ShortcutModifiers::shift(), u"A"_s});
    EXPECT_TRUE(plain.typing);
    EXPECT_TRUE(plain.mail.isEmpty());
}

// Every combination the Mail beside binds in its menus, and no other, is
// reported, under the name Mail's standard commands give it: the check and
// Mail's windows read Mail's keys one way.
TEST(ShortcutPlatformTest, MailsCommandsAreTheKeysTheMailBesideBinds)
{
    test::SimulatedMailWorld world;
    const auto inbox = world.openInbox({test::SimulatedMailWorld::sampleMessage()}, {0});
    SimulatedMailWindows windows(world.mail);
    auto* viewer = qobject_cast<SimulatedMailViewerWindow*>(windows.window(inbox.viewer.window));
    ASSERT_NE(viewer, nullptr);
    // Passing Mail itself limits the standard commands to those its menus bind. Without it, as in
    // the test of custom equivalents below, each standard command counts.
    const ShortcutPlatform platform(layout(u"us"_s), nullptr, nullptr, world.mail);

    // The menu's items by title, and the standard command each key is.
    const std::map<QString, QStringList> expected{
        {u"New Message"_s, {u"New message"_s}},
        {u"Close Window"_s, {u"Close window"_s}},
        {u"Cut"_s, {u"Cut"_s}},
        {u"Copy"_s, {u"Copy"_s}},
        {u"Paste"_s, {u"Paste"_s}},
        {u"Paste and Match Style"_s, {}}, // ⌥⇧⌘V is no standard command
        {u"Select All"_s, {u"Select all"_s}},
        {u"Get New Mail"_s, {u"Get new mail"_s}},
        {u"Reply"_s, {u"Reply"_s}},
        {u"Reply All"_s, {u"Reply All"_s}},
        {u"Forward"_s, {u"Forward"_s}},
        {u"Mark as Unread"_s, {u"Mark read or unread"_s}},
        {u"Minimize"_s, {u"Minimize"_s}},
    };
    // Keyed by the combination, so two items on the same keys would collapse into one entry and
    // the size check after the loop would fail.
    std::map<int, QString> bound; // a key combination → the item's title
    for (const auto& [title, menu] : world.mail->menus())
        for (const auto item : world.mail->menuItems(menu)) {
            const QString itemTitle = world.mail->menuItemInfo(item).title;
            QAction* action = viewer->menuAction(itemTitle);
            ASSERT_NE(action, nullptr) << itemTitle.toStdString();
            if (!action->shortcut().isEmpty())
                bound.emplace(action->shortcut()[0].toCombined(), itemTitle);
        }
    ASSERT_EQ(bound.size(), expected.size());

    // Every key of the layout with every set of modifiers, as the editor
    // records it from the desktop's keys.
    int reported = 0;
    for (quint32 code = 0; code < 128; ++code) {
        const QString label = platform.keyName(code, QString());
        // Turns the layout's label back into a Qt key, so that it can be compared with the menu
        // actions. Keys without a name or a Qt equivalent are skipped.
        const QKeySequence key(label);
        if (label.startsWith(u"Key "_s) || key.isEmpty())
            continue;
        // Four modifier bits give 16 sets, from none to all four.
        for (quint32 raw = 0; raw < 16; ++raw) {
            const ShortcutModifiers modifiers(raw);
            const QStringList mail = platform.check(KeyboardShortcut{code, modifiers, label}).mail;
            const auto item = bound.find(QKeyCombination(modifiers.keys(), key[0].key()).toCombined());
            SCOPED_TRACE((modifiers.symbols() + QStringList{label}).join(u'+').toStdString());
            if (item == bound.end()) {
                // The larger part of the test: a combination that no menu item binds must not be
                // reported.
                EXPECT_EQ(mail, QStringList());
                continue;
            }
            EXPECT_EQ(mail, expected.at(item->second));
            reported += !mail.isEmpty();
        }
    }
    // Thirteen items are bound, and Paste and Match Style reports nothing, which leaves 12. The
    // count also guards against the loop finding no bound key at all.
    EXPECT_EQ(reported, 12);

    // The issue's own reading: Ctrl+Shift+N is Get New Mail, Super+Shift+N and
    // the standard reply shortcut are nothing of this Mail's.
    const auto recorded = [&](quint32 code, ShortcutModifiers modifiers) {
        return platform.check(KeyboardShortcut{code, modifiers, QString()}).mail;
    };
    EXPECT_EQ(recorded(45, {ShortcutModifiers::control(), ShortcutModifiers::shift()}), QStringList{u"Get new mail"_s});
    EXPECT_EQ(recorded(45, {ShortcutModifiers::command(), ShortcutModifiers::shift()}), QStringList());
    EXPECT_EQ(recorded(KeyboardShortcut::standard().keyCode, KeyboardShortcut::standard().modifiers), QStringList());
}

TEST(ShortcutPlatformTest, CustomEquivalentsOfBothDomainsAreListedOnce)
{
    // Kept in a variable because the contents are exchanged later; the platform shares the object
    // and reads the new values on the next check.
    auto domains = std::make_shared<Domains>();
    // "@~b" and "~@b" are the same keys, as the order of the modifier signs does not matter. Bold
    // stands in both domains and is listed once; Italic is only in the global one and counts as
    // well.
    domains->domains[mailPreferenceDomain] = {{u"NSUserKeyEquivalents"_s, QVariantMap{{u"Bold"_s, u"@~b"_s}}}};
    domains->domains[globalPreferenceDomain] = {
        {u"NSUserKeyEquivalents"_s, QVariantMap{{u"Bold"_s, u"~@b"_s}, {u"Italic"_s, u"@~b"_s}}}};
    const ShortcutPlatform platform(layout(u"us"_s), domains, nullptr);
    // Ctrl+Alt+B: ⌘⌥B in Mail; without Mail's menus every standard command counts.
    const auto check = platform.check(KeyboardShortcut{11, ShortcutModifiers(6), u"B"_s});
    EXPECT_EQ(check.mail, QStringList({u"Custom: Bold"_s, u"Custom: Italic"_s, u"Show Bcc"_s}));
    EXPECT_FALSE(check.checkedSystem);
    EXPECT_FALSE(check.system);

    // Anything but a dictionary of texts counts as none.
    domains->domains[mailPreferenceDomain] = {{u"NSUserKeyEquivalents"_s, QVariantMap{{u"Bold"_s, 5}}}};
    domains->domains[globalPreferenceDomain] = {{u"NSUserKeyEquivalents"_s, u"@~b"_s}};
    EXPECT_EQ(platform.check(KeyboardShortcut{11, ShortcutModifiers(6), u"B"_s}).mail, QStringList{u"Show Bcc"_s});
}

TEST(ShortcutPlatformTest, UnreadableSystemShortcutsStillReportMailAndTyping)
{
    test::SimulatedMailWorld world; // Mail's domain does not exist yet
    // Its entries are not set, so there is no readable list. The check then says so through
    // checkedSystem and keeps system false, while Mail and typing are still answered.
    auto system = std::make_shared<FixedSymbolicHotKeys>();
    const ShortcutPlatform platform(layout(u"us"_s), std::make_shared<SimulatedMailPreferenceDomains>(world.mail),
                                    system);
    const auto check = platform.check(KeyboardShortcut{51, ShortcutModifiers(), u"x"_s});
    EXPECT_EQ(check.mail, QStringList({u"Delete message"_s}));
    EXPECT_TRUE(check.typing);
    EXPECT_FALSE(check.checkedSystem);
    EXPECT_FALSE(check.system);
}

TEST(X11KeyboardLayout, TheServersLayoutNamesTheKeys)
{
    // Needs a running X server, so the test is skipped rather than failed where no display is
    // configured.
    if (test::testXDisplay().isEmpty())
        GTEST_SKIP() << "SCRIVLA_TEST_X_DISPLAY is not set (scripts/run-tests sets it)";
    const ShortcutPlatform platform(XkbKeyboardLayoutSource::fromDisplay(test::testXDisplay()), nullptr, nullptr);
    EXPECT_EQ(platform.keyName(0, QString()), u"A"_s);
    EXPECT_EQ(platform.keyName(15, QString()), u"R"_s);
    EXPECT_EQ(platform.keyName(36, QString()), u"Return"_s);

    // No layout can be had from this display, and names fall back just as they do with a null
    // source: first to the given text in upper case, then to the code.
    const ShortcutPlatform noDisplay(XkbKeyboardLayoutSource::fromDisplay(u":9999"_s), nullptr, nullptr);
    EXPECT_EQ(noDisplay.keyName(0, u"a"_s), u"A"_s);
    EXPECT_EQ(noDisplay.keyName(0, QString()), u"Key 0"_s);
}
