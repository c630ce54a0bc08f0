/*
 * Checks how desktop shortcuts are read from GSettings schemas and from KDE's global shortcuts
 * file, and how they become symbolic hot key entries. The notation tests give single strings to
 * the two parsers, and the reader tests write real files into a temporary folder and compare the
 * whole set of shortcuts found. Both readers yield a keysym with Carbon modifier bits, and the
 * last test turns such pairs into key codes through a keyboard layout. Throughout, an empty
 * optional means that a text or source could not be read, which the tests keep apart from a source
 * that holds shortcuts.
 */
#include "Platform/HotKeys/DesktopSymbolicHotKeys.h"
#include "Platform/HotKeys/HotKeys.h"
#include "Platform/HotKeys/XkbKeyboardLayout.h"
#include "tests/support/TestHelpers.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <limits>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// Puts shortcuts in a fixed order so that two sets compare equal whatever order a reader found
// them in. Duplicates are kept, so a binding reported twice still fails a comparison.
std::vector<DesktopShortcut> sorted(QList<DesktopShortcut> shortcuts)
{
    std::vector<DesktopShortcut> result(shortcuts.begin(), shortcuts.end());
    // The modifiers break ties: Alt+Tab and Meta+Tab share a keysym, and without the second field
    // their order would be unspecified.
    std::ranges::sort(result, [](const DesktopShortcut& a, const DesktopShortcut& b) {
        return std::pair(a.keysym, a.carbonModifiers) < std::pair(b.keysym, b.carbonModifiers);
    });
    return result;
}

// A failed ASSERT returns from this helper alone, not from the test that called it. The file is
// closed, and so flushed, when `file` goes out of scope, which lets another process or reader see
// the full content after the call.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Compiles one schema file into `folder`, as installing it would.
void compileSchemas(const test::TempFolder& folder, const QByteArray& schemaList)
{
    // The compiler picks up files by the .gschema.xml ending, so the name matters.
    writeFile(folder.file(u"test.gschema.xml"_s), schemaList);
    QProcess compiler;
    compiler.start(u"glib-compile-schemas"_s, {folder.path()});
    // A tool that could not be started also ends here, since the wait then returns false; the exit
    // code below means something only once the process has finished.
    ASSERT_TRUE(compiler.waitForFinished(30000));
    ASSERT_EQ(compiler.exitCode(), 0) << compiler.readAllStandardError().toStdString();
}

} // namespace

// Several names lead to one modifier: Primary counts as Control and Mod1 as Alt, while Hyper sets
// otherModifierMask instead of being dropped. Modifier names match in either case, and a capital T
// gives the lower-case keysym, with Shift coming from its own tag. A modifier without a key, an
// unclosed bracket or an unknown modifier voids the whole text rather than leaving a partial
// shortcut.
TEST(DesktopShortcutNotation, GtkAccelerators)
{
    const struct {
        QString text;
        std::optional<DesktopShortcut> shortcut;
    } cases[] = {
        {u"<Control><Alt>t"_s, DesktopShortcut{XKB_KEY_t, controlKey | optionKey}},
        {u"<Primary><Shift>T"_s, DesktopShortcut{XKB_KEY_t, controlKey | shiftKey}},
        {u"<Super>Left"_s, DesktopShortcut{XKB_KEY_Left, cmdKey}},
        {u"<super>space"_s, DesktopShortcut{XKB_KEY_space, cmdKey}},
        {u"<Mod1>F4"_s, DesktopShortcut{XKB_KEY_F4, optionKey}},
        {u"<Hyper>a"_s, DesktopShortcut{XKB_KEY_a, otherModifierMask}},
        {u"Print"_s, DesktopShortcut{XKB_KEY_Print, 0}},
        {u"<Super>"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"disabled"_s, std::nullopt},
        {u"<Control"_s, std::nullopt},
        {u"<Banana>a"_s, std::nullopt},
        {u"/org/gnome/custom0/"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseGtkAccelerator(c.text), c.shortcut) << c.text.toStdString();
}

// Plus is both separator and key: in "Meta++" the first one separates and the second is the key.
// Letters become lower-case keysyms, and short names such as PgUp map to their X11 ones, here
// Prior. One unknown part, as in "Banana+A", refuses the whole shortcut.
TEST(DesktopShortcutNotation, KdeShortcuts)
{
    const struct {
        QString text;
        std::optional<DesktopShortcut> shortcut;
    } cases[] = {
        {u"Meta+Shift+S"_s, DesktopShortcut{XKB_KEY_s, cmdKey | shiftKey}},
        {u"Alt+Tab"_s, DesktopShortcut{XKB_KEY_Tab, optionKey}},
        {u"Ctrl+Esc"_s, DesktopShortcut{XKB_KEY_Escape, controlKey}},
        {u"Meta++"_s, DesktopShortcut{XKB_KEY_plus, cmdKey}},
        {u"Ctrl+,"_s, DesktopShortcut{XKB_KEY_comma, controlKey}},
        {u"Meta+PgUp"_s, DesktopShortcut{XKB_KEY_Prior, cmdKey}},
        {u"Print"_s, DesktopShortcut{XKB_KEY_Print, 0}},
        {u"Shift+Del"_s, DesktopShortcut{XKB_KEY_Delete, shiftKey}},
        {u"Banana+A"_s, std::nullopt},
        {u"Launch (0)"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseKdeShortcut(c.text), c.shortcut) << c.text.toStdString();
}

TEST(DesktopShortcutReaders, GSettingsSchemasWithTheMemoryBackend)
{
    test::TempFolder folder;
    // Without this wrapper a failed assertion in the helper would let the test go on with no
    // compiled schemas.
    ASSERT_NO_FATAL_FAILURE(compileSchemas(folder, R"(<schemalist>
  <schema id="org.example.desktop.wm.keybindings" path="/org/example/desktop/wm/keybindings/">
    <key name="switch-windows" type="as"><default>['&lt;Alt&gt;Tab', '&lt;Super&gt;w']</default></key>
    <key name="close" type="as"><default>['&lt;Alt&gt;F4']</default></key>
    <key name="unbound" type="as"><default>[]</default></key>
    <key name="show-desktop" type="s"><default>'&lt;Super&gt;d'</default></key>
    <key name="off" type="s"><default>'disabled'</default></key>
    <key name="delay" type="i"><default>5</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="as"><default>['/org/example/custom0/']</default></key>
    <key name="volume-step" type="i"><default>6</default></key>
  </schema>
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="binding" type="s"><default>'&lt;Control&gt;&lt;Alt&gt;k'</default></key>
    <key name="command" type="s"><default>'terminal'</default></key>
  </schema>
  <schema id="org.example.editor" path="/org/example/editor/">
    <key name="save" type="as"><default>['&lt;Super&gt;s']</default></key>
  </schema>
</schemalist>
)"));

    const auto shortcuts = readGSettingsShortcuts({folder.path(), true});
    ASSERT_TRUE(shortcuts);
    // Tab and w come from the one list of switch-windows, d from a key holding a single string,
    // and k from the relocatable schema reached through the custom-keybindings path. The empty
    // list, 'disabled', the integer keys, the command and the editor's own save key add nothing.
    const std::vector<DesktopShortcut> expected = sorted({
        {XKB_KEY_Tab, optionKey},
        {XKB_KEY_w, cmdKey},
        {XKB_KEY_F4, optionKey},
        {XKB_KEY_d, cmdKey},
        {XKB_KEY_k, controlKey | optionKey},
    });
    EXPECT_EQ(sorted(*shortcuts), expected);
}

// Schemas a user may install that do not fit the program's reading: each is
// skipped, and the other bindings are still read.
TEST(DesktopShortcutReaders, GSettingsSchemasThatDoNotFitAreSkipped)
{
    // Part of every case: its Alt+F4 is the binding that must survive the schemas beside it.
    const QByteArray windowKeys = R"(
  <schema id="org.example.desktop.wm.keybindings" path="/org/example/desktop/wm/keybindings/">
    <key name="close" type="as"><default>['&lt;Alt&gt;F4']</default></key>
  </schema>)";
    // The second path is malformed, as GSettings paths may not contain two slashes in a row.
    const QByteArray customPaths = R"(
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="as"><default>['/org/example/custom0/', '/bad//path/']</default></key>
  </schema>)";
    const QByteArray relocatableBinding = R"(
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="binding" type="s"><default>'&lt;Control&gt;&lt;Alt&gt;k'</default></key>
  </schema>)";
    // GSettings ends the process on a missing key or on a path that contradicts the schema, so a
    // reader has to check for these before it opens anything. A mistake there would show as a
    // crash of the test program, not as a failed expectation.
    const struct {
        const char* name;
        QByteArray schemas;
    } cases[] = {
        {"a custom binding schema with a fixed path", customPaths + R"(
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding" path="/org/example/fixed/">
    <key name="binding" type="s"><default>'&lt;Control&gt;&lt;Alt&gt;k'</default></key>
  </schema>)"},
        {"a custom binding schema without the binding key", customPaths + R"(
  <schema id="org.gnome.settings-daemon.plugins.media-keys.custom-keybinding">
    <key name="command" type="s"><default>'terminal'</default></key>
  </schema>)"},
        {"a relocatable media-keys schema", relocatableBinding + R"(
  <schema id="org.gnome.settings-daemon.plugins.media-keys">
    <key name="custom-keybindings" type="as"><default>['/org/example/custom0/']</default></key>
  </schema>)"},
        {"custom binding paths of another type", relocatableBinding + R"(
  <schema id="org.gnome.settings-daemon.plugins.media-keys" path="/org/gnome/settings-daemon/plugins/media-keys/">
    <key name="custom-keybindings" type="s"><default>'/org/example/custom0/'</default></key>
  </schema>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that no case sees schemas compiled for an earlier one.
        test::TempFolder folder;
        ASSERT_NO_FATAL_FAILURE(compileSchemas(folder, "<schemalist>" + windowKeys + c.schemas + "\n</schemalist>\n"));
        const auto shortcuts = readGSettingsShortcuts({folder.path(), true});
        ASSERT_TRUE(shortcuts);
        EXPECT_EQ(sorted(*shortcuts), sorted({{XKB_KEY_F4, optionKey}}));
    }
}

// A folder whose schemas hold no keybindings gives no value, not an empty list, and so does a
// folder that does not exist. The difference counts because DesktopSymbolicHotKeys moves on to its
// next source when one gives no value.
TEST(DesktopShortcutReaders, NoKeybindingSchemaIsUnreadable)
{
    test::TempFolder folder;
    ASSERT_NO_FATAL_FAILURE(compileSchemas(folder, R"(<schemalist>
  <schema id="org.example.editor" path="/org/example/editor/">
    <key name="save" type="as"><default>['&lt;Super&gt;s']</default></key>
  </schema>
</schemalist>
)"));
    EXPECT_FALSE(readGSettingsShortcuts({folder.path(), true}));
    EXPECT_FALSE(readGSettingsShortcuts({folder.file(u"missing"_s), true}));
}

TEST(DesktopShortcutReaders, KdeGlobalShortcutsFile)
{
    test::TempFolder folder;
    const QString path = folder.file(u"kglobalshortcutsrc"_s);
    // In the raw string \t stays a backslash and a letter, as the file stores it; it parts two
    // shortcuts of one action. Only the first comma-separated field is read: taking the second as
    // well would report Alt+Tab and Meta++ twice. The escaped comma in "Ctrl+\," belongs to the
    // key and does not end the field.
    writeFile(path, R"([kwin]
_k_friendly_name=KWin
Walk Through Windows=Alt+Tab\tMeta+Tab,Alt+Tab,Walk Through Windows
Show Desktop=none,none,Peek at Desktop
Unset=,none,Nothing
Zoom In=Meta++,Meta++,Zoom In
Comma=Ctrl+\,,none,Comma

[services][org.kde.spectacle.desktop]
RectangularRegionScreenShot=Meta+Shift+S
)");
    const auto shortcuts = readKdeGlobalShortcuts(path);
    ASSERT_TRUE(shortcuts);
    const std::vector<DesktopShortcut> expected = sorted({
        {XKB_KEY_Tab, optionKey},
        {XKB_KEY_Tab, cmdKey},
        {XKB_KEY_plus, cmdKey},
        {XKB_KEY_comma, controlKey},
        {XKB_KEY_s, cmdKey | shiftKey},
    });
    EXPECT_EQ(sorted(*shortcuts), expected);
    EXPECT_FALSE(readKdeGlobalShortcuts(folder.file(u"absent"_s)));
}

// A value of many modifiers costs time in proportion to its length: four
// times the value takes about four times as long, never sixteen. Measured in
// CPU time, which other programs on the machine do not add to.
TEST(DesktopShortcutNotation, KdeShortcutOfManyModifiersParsesInLinearTime)
{
    // Takes the best of three runs, as a pause or a cold cache can only add time. The value ends
    // in a separator with no key after it, so the parser must refuse it.
    const auto fastest = [](int repeats) {
        const QString value = u"Ctrl+"_s.repeated(repeats);
        double best = std::numeric_limits<double>::max();
        for (int run = 0; run < 3; ++run) {
            const double start = test::cpuMilliseconds();
            EXPECT_FALSE(parseKdeShortcut(value));
            best = std::min(best, test::cpuMilliseconds() - start);
        }
        return best;
    };
    const double small = fastest(10'000);
    const double large = fastest(40'000);
    // Eight lies between the fourfold growth of linear work and the sixteenfold growth of
    // quadratic work, and 20 ms covers a coarse clock. If the small value takes 5 ms, the limit is
    // 60 ms: linear work needs about 20, quadratic about 80.
    EXPECT_LT(large, 8 * small + 20) << small << " ms, then " << large << " ms";
    // A ratio alone would accept a parser that is linear but slow, so 100,000 characters must also
    // parse within one second.
    const double start = test::cpuMilliseconds();
    EXPECT_FALSE(parseKdeShortcut(u"Ctrl+"_s.repeated(20'000)));
    EXPECT_LT(test::cpuMilliseconds() - start, 1000);
}

// One overlong value makes the whole file unreadable, not just its own entry. The second file
// holds short, well-formed lines of 26 bytes, 200,000 of them or about 5.2 MB, so its size is the
// reason for the refusal.
TEST(DesktopShortcutReaders, KdeFileOrValuePastAnyRealSizeIsNotRead)
{
    test::TempFolder folder;
    const QString longValue = folder.file(u"long-value"_s);
    writeFile(longValue, "[kwin]\nShow Desktop=" + QByteArray("Ctrl+").repeated(20'000) + "D,none,Desktop\n");
    EXPECT_FALSE(readKdeGlobalShortcuts(longValue));
    const QString largeFile = folder.file(u"large-file"_s);
    writeFile(largeFile, "[kwin]\n" + QByteArray("Walk=Alt+Tab,Alt+Tab,Walk\n").repeated(200'000));
    EXPECT_FALSE(readKdeGlobalShortcuts(largeFile));
}

// The first source that can be read supplies the bindings, and the entries keep its order.
// XF86Mail gets no entry under either layout, while z and Tab are still placed.
TEST(DesktopShortcutReaders, EntriesPlaceKeysThroughTheLayout)
{
    auto us = XkbKeyboardLayoutSource::fromNames(u"us"_s);
    auto de = XkbKeyboardLayoutSource::fromNames(u"de"_s);
    const DesktopSymbolicHotKeys::Source unreadable = [] { return std::nullopt; };
    const DesktopSymbolicHotKeys::Source bindings = [] {
        return QList<DesktopShortcut>{{XKB_KEY_z, cmdKey}, {XKB_KEY_Tab, optionKey}, {XKB_KEY_XF86Mail, 0}};
    };
    const auto entry = [](quint32 code, quint32 mask) {
        return QVariantMap{{symbolicHotKeyEnabledKey, true}, {symbolicHotKeyCodeKey, uint(code)},
                           {symbolicHotKeyModifiersKey, uint(mask)}};
    };

    EXPECT_EQ(DesktopSymbolicHotKeys(us, {unreadable, bindings}).copySymbolicHotKeys(),
              QList<QVariantMap>({entry(6, cmdKey), entry(48, optionKey)}));
    // On a German keyboard Z sits where the US one has Y.
    EXPECT_EQ(DesktopSymbolicHotKeys(de, {bindings}).copySymbolicHotKeys(),
              QList<QVariantMap>({entry(16, cmdKey), entry(48, optionKey)}));
    // No readable source, no source at all and no layout each give no value instead of an empty
    // list.
    EXPECT_FALSE(DesktopSymbolicHotKeys(us, {unreadable}).copySymbolicHotKeys());
    EXPECT_FALSE(DesktopSymbolicHotKeys(us, {}).copySymbolicHotKeys());
    EXPECT_FALSE(DesktopSymbolicHotKeys(nullptr, {bindings}).copySymbolicHotKeys());
}
