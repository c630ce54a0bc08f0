#include "Platform/HotKeys/HotKeys.h"
#include "Platform/HotKeys/XkbKeyboardLayout.h"
#include "Platform/SimulatedMail/SimulatedMailPreferenceDomains.h"
#include "Scrivla/Shortcut/ShortcutPlatform.h"
#include "tests/support/ShortcutHostFakes.h"
#include "tests/support/SimulatedMailWorld.h"
#include "tests/support/XTestKeyboard.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

std::shared_ptr<KeyboardLayoutSource> layout(const QString& name)
{
    auto source = XkbKeyboardLayoutSource::fromNames(name);
    EXPECT_TRUE(source) << name.toStdString();
    return source;
}

ShortcutPlatform withLayout(const QString& name)
{
    return ShortcutPlatform(layout(name), nullptr, nullptr);
}

using test::FixedSymbolicHotKeys;
using Domains = test::FixedPreferenceDomains;

QVariantMap entry(QVariant enabled, QVariant code, QVariant modifiers)
{
    return FixedSymbolicHotKeys::entry(std::move(enabled), std::move(code), std::move(modifiers));
}

} // namespace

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
    EXPECT_EQ(platform.keyName(53, u"x"_s), u"Esc"_s);
    EXPECT_EQ(ShortcutPlatform::namedKeys().size(), 36u);
}

TEST(ShortcutPlatformTest, ManualKeyCodes)
{
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getUS(), status);
    const ShortcutPlatform platform = withLayout(u"us"_s);
    const QList<quint32> codes = platform.manualKeyCodes();
    icu::Locale::setDefault(previous, status);

    for (quint32 code = 54; code <= 63; ++code)
        EXPECT_FALSE(codes.contains(code)) << code;
    QStringList labels;
    for (const quint32 code : codes) {
        const QString label = platform.keyName(code, QString());
        EXPECT_FALSE(label.startsWith(u"Key "_s)) << code;
        EXPECT_FALSE(ShortcutPlatform::containsControlCharacter(label)) << code;
        labels.append(label);
    }
    EXPECT_FALSE(codes.contains(114u)); // Help types nothing
    EXPECT_LT(codes.indexOf(18), codes.indexOf(83)); // the main "1" before the keypad "1"
    EXPECT_EQ(codes.indexOf(83), codes.indexOf(18) + 1);
    // Digits by value and names among letters, as people sort.
    EXPECT_LT(labels.indexOf(u"9"_s), labels.indexOf(u"A"_s));
    EXPECT_LT(labels.indexOf(u"F2"_s), labels.indexOf(u"F10"_s));
    EXPECT_LT(labels.indexOf(u"Down"_s), labels.indexOf(u"E"_s));
    EXPECT_TRUE(labels.contains(u"Return"_s));
    EXPECT_FALSE(labels.contains(u"Key 52"_s));
}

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

TEST(ShortcutPlatformTest, CheckListsMailCommandsSystemAndTyping)
{
    test::SimulatedMailWorld world;
    world.mail->setPreference(u"NSUserKeyEquivalents"_s,
                              QVariantMap{{u"Zoom"_s, u"@r"_s}, {u"Archive Now"_s, u"@r"_s}, {u"Reply"_s, u"@r"_s},
                                          {u"Print"_s, u"@p"_s}});
    auto system = std::make_shared<FixedSymbolicHotKeys>();
    system->entries = QList<QVariantMap>{entry(false, 15, cmdKey), entry(true, 15, cmdKey | shiftKey)};
    const ShortcutPlatform platform(layout(u"us"_s), std::make_shared<SimulatedMailPreferenceDomains>(world.mail),
                                    system);

    // The label comes from the layout, not from the shortcut.
    const auto check = platform.check(KeyboardShortcut{15, ShortcutModifiers::command(), u"x"_s});
    EXPECT_EQ(check.mail, QStringList({u"Custom: Archive Now"_s, u"Custom: Reply"_s, u"Custom: Zoom"_s, u"Reply"_s}));
    EXPECT_TRUE(check.checkedSystem);
    EXPECT_FALSE(check.system); // only a disabled entry, or one with another modifier
    EXPECT_FALSE(check.typing);

    const auto shifted = platform.check(KeyboardShortcut{15, ShortcutModifiers(9), u"R"_s});
    EXPECT_EQ(shifted.mail, QStringList({u"Reply All"_s}));
    EXPECT_TRUE(shifted.system);

    const auto plain = platform.check(KeyboardShortcut{0, ShortcutModifiers::shift(), u"A"_s});
    EXPECT_TRUE(plain.typing);
    EXPECT_TRUE(plain.mail.isEmpty());
}

TEST(ShortcutPlatformTest, CustomEquivalentsOfBothDomainsAreListedOnce)
{
    auto domains = std::make_shared<Domains>();
    domains->domains[mailPreferenceDomain] = {{u"NSUserKeyEquivalents"_s, QVariantMap{{u"Bold"_s, u"^~b"_s}}}};
    domains->domains[globalPreferenceDomain] = {
        {u"NSUserKeyEquivalents"_s, QVariantMap{{u"Bold"_s, u"~^b"_s}, {u"Italic"_s, u"^~b"_s}}}};
    const ShortcutPlatform platform(layout(u"us"_s), domains, nullptr);
    const auto check = platform.check(KeyboardShortcut{11, ShortcutModifiers(6), u"B"_s});
    EXPECT_EQ(check.mail, QStringList({u"Custom: Bold"_s, u"Custom: Italic"_s}));
    EXPECT_FALSE(check.checkedSystem);
    EXPECT_FALSE(check.system);

    // Anything but a dictionary of texts counts as none.
    domains->domains[mailPreferenceDomain] = {{u"NSUserKeyEquivalents"_s, QVariantMap{{u"Bold"_s, 5}}}};
    domains->domains[globalPreferenceDomain] = {{u"NSUserKeyEquivalents"_s, u"^~b"_s}};
    EXPECT_TRUE(platform.check(KeyboardShortcut{11, ShortcutModifiers(6), u"B"_s}).mail.isEmpty());
}

TEST(ShortcutPlatformTest, UnreadableSystemShortcutsStillReportMailAndTyping)
{
    test::SimulatedMailWorld world; // Mail's domain does not exist yet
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
    if (test::testXDisplay().isEmpty())
        GTEST_SKIP() << "SCRIVLA_TEST_X_DISPLAY is not set (scripts/run-tests sets it)";
    const ShortcutPlatform platform(XkbKeyboardLayoutSource::fromDisplay(test::testXDisplay()), nullptr, nullptr);
    EXPECT_EQ(platform.keyName(0, QString()), u"A"_s);
    EXPECT_EQ(platform.keyName(15, QString()), u"R"_s);
    EXPECT_EQ(platform.keyName(36, QString()), u"Return"_s);

    const ShortcutPlatform noDisplay(XkbKeyboardLayoutSource::fromDisplay(u":9999"_s), nullptr, nullptr);
    EXPECT_EQ(noDisplay.keyName(0, u"a"_s), u"A"_s);
    EXPECT_EQ(noDisplay.keyName(0, QString()), u"Key 0"_s);
}
