/*
 * Checks how the reply and capture shortcuts are stored, loaded and kept on different keys. Both
 * preference classes work on one shared UserDefaults store: load tries the current record, then an
 * older form, then the standard shortcut, and save writes the current record. A one-time migration
 * moves the reply shortcut when both use the same keys, then sets a flag so that it does not run
 * again. The last test covers the same rule when a settings file vanishes and comes back with
 * other content, where a merge check has to be registered on the store first.
 */
#include "ScrivlaCore/Shortcut/ShortcutPreferences.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/TestHelpers.h"

#include <QFile>

#include <cstdio>

#include <gtest/gtest.h>

#include <functional>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// The reply shortcut moved from a plain string to a versioned record, the capture shortcut from
// bare shortcut JSON to the same kind of record. The last key holds the flag that the migration
// has run.
const QString replyKey = u"keyboardShortcut.v1"_s;
const QString legacyReplyKey = u"shortcut"_s;
const QString captureKey = u"captureShortcut.v2"_s;
const QString legacyCaptureKey = u"captureShortcut.v1"_s;
const QString separatedKey = u"globalCaptureShortcuts.v1"_s;

const KeyboardShortcut commandF5{96, ShortcutModifiers::command(), u"F5"_s};
// 7 is command 1, option 2 and control 4 together; the migration falls back to it when the
// alternative is already taken.
const KeyboardShortcut commandOptionControlR{15, ShortcutModifiers(7), u"R"_s};

// Passing nullptr leaves the shortcut member out, which is how a shortcut that is turned off is
// stored. The text is also compared byte for byte with what save writes, so member order and
// spacing matter.
QByteArray record(const char* shortcutJson)
{
    return shortcutJson ? QByteArray(R"({"version":1,"shortcut":)") + shortcutJson + "}" : QByteArray(R"({"version":1})");
}

// Fills a store of its own with `fill`, then runs `check` on it.
void withFreshStore(const std::function<void(UserDefaults&)>& fill, const std::function<void(UserDefaults&)>& check)
{
    // The folder is declared first so that it outlives the store whose file lies in it.
    test::TempFolder folder;
    UserDefaults store(folder.file(u"defaults.json"_s));
    fill(store);
    check(store);
}

// Members are built in the order declared: the folder supplies the path for the store, and the
// store must exist before the two preferences are built on it. Both refer to the same store, so a
// change through one is seen by the other.
class ShortcutPreferencesTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    ShortcutPreferences reply{defaults};
    CaptureShortcutPreferences capture{defaults};
};

} // namespace

TEST_F(ShortcutPreferencesTest, ReplyLoadChain)
{
    using Store = std::function<void(UserDefaults&)>;
    // The bytes and texts are captured by value because these functions run later, when the
    // arguments they came from are gone.
    const auto data = [](QByteArray bytes) { return [bytes](UserDefaults& d) { d.setData(replyKey, bytes); }; };
    const auto legacy = [](QString text) { return [text](UserDefaults& d) { d.setString(legacyReplyKey, text); }; };
    const auto both = [](Store a, Store b) { return [a, b](UserDefaults& d) { a(d); b(d); }; };
    const Store nothing = [](UserDefaults&) {};
    // A record counts only if it is stored as data, has version 1 and holds a valid shortcut or
    // none; none means off and ends the search. Otherwise the older string decides, and only two
    // exact spellings have a meaning: Disabled turns the shortcut off and the spelled-out
    // alternative selects it. For example, key code 56 is invalid, so that record is passed over
    // and Disabled gives no shortcut.
    const struct {
        const char* name;
        Store store;
        std::optional<KeyboardShortcut> expected;
    } cases[] = {
        {"nothing stored", nothing, KeyboardShortcut::standard()},
        {"current form", data(record(R"({"keyCode":96,"modifiers":1,"key":"F5"})")), commandF5},
        {"current form, off", data(record(nullptr)), std::nullopt},
        {"current form, null shortcut", data(R"({"version":1,"shortcut":null})"), std::nullopt},
        {"current form wins over the older one",
         both(data(record(R"({"keyCode":96,"modifiers":1,"key":"F5"})")), legacy(u"Disabled"_s)), commandF5},
        {"version 2", data(R"({"version":2,"shortcut":{"keyCode":96,"modifiers":1,"key":"F5"}})"),
         KeyboardShortcut::standard()},
        {"version missing", data(R"({"shortcut":{"keyCode":96,"modifiers":1,"key":"F5"}})"),
         KeyboardShortcut::standard()},
        {"modifiers 16", data(record(R"({"keyCode":15,"modifiers":16,"key":"R"})")), KeyboardShortcut::standard()},
        {"invalid shortcut falls to the older form",
         both(data(record(R"({"keyCode":56,"modifiers":1,"key":"X"})")), legacy(u"Disabled"_s)), std::nullopt},
        {"undecodable shortcut", data(record(R"({"keyCode":15,"modifiers":6})")), KeyboardShortcut::standard()},
        {"not JSON", both(data("off"), legacy(u"Control + Option + Shift + R"_s)), KeyboardShortcut::alternative()},
        {"a string under the data key",
         both([](UserDefaults& d) { d.setString(replyKey, QString::fromUtf8(record(nullptr))); },
              legacy(u"Control + Option + Shift + R"_s)),
         KeyboardShortcut::alternative()},
        {"Disabled", legacy(u"Disabled"_s), std::nullopt},
        {"disabled in lower case", legacy(u"disabled"_s), KeyboardShortcut::standard()},
        {"the alternative spelled out", legacy(u"Control + Option + Shift + R"_s), KeyboardShortcut::alternative()},
        {"another spelling", legacy(u"Control+Option+Shift+R"_s), KeyboardShortcut::standard()},
        {"older form not a string", [](UserDefaults& d) { d.setBool(legacyReplyKey, false); },
         KeyboardShortcut::standard()},
    };
    // A store per case keeps one case's keys from deciding the next one's result.
    for (const auto& c : cases)
        withFreshStore(c.store, [&c](UserDefaults& store) {
            EXPECT_EQ(ShortcutPreferences(store).load(), c.expected) << c.name;
        });
}

TEST_F(ShortcutPreferencesTest, CaptureLoadChain)
{
    const auto current = [](QByteArray bytes) { return [bytes](UserDefaults& d) { d.setData(captureKey, bytes); }; };
    const auto older = [](QByteArray bytes) { return [bytes](UserDefaults& d) { d.setData(legacyCaptureKey, bytes); }; };
    // The older capture form is the shortcut itself with no version around it, so a whole record
    // under that key does not decode. It must be stored as data and be valid too: modifiers 32 or
    // a string leads to the standard shortcut.
    const struct {
        const char* name;
        std::function<void(UserDefaults&)> store;
        std::optional<KeyboardShortcut> expected;
    } cases[] = {
        {"nothing stored", [](UserDefaults&) {}, KeyboardShortcut::standard()},
        {"current form", current(record(R"({"keyCode":96,"modifiers":1,"key":"F5"})")), commandF5},
        {"current form, off", current(record(nullptr)), std::nullopt},
        {"legacy data", older(R"({"keyCode":96,"modifiers":1,"key":"F5"})"), commandF5},
        {"legacy record is not a bare shortcut", older(record(R"({"keyCode":96,"modifiers":1,"key":"F5"})")),
         KeyboardShortcut::standard()},
        {"legacy invalid", older(R"({"keyCode":96,"modifiers":32,"key":"F5"})"), KeyboardShortcut::standard()},
        {"legacy as a string",
         [](UserDefaults& d) { d.setString(legacyCaptureKey, uR"({"keyCode":96,"modifiers":1,"key":"F5"})"_s); },
         KeyboardShortcut::standard()},
        {"version 2 falls to the legacy data",
         [](UserDefaults& d) {
             // This record has no shortcut member and would mean off if its version were 1. The
             // version is what makes load go on to the older data.
             d.setData(captureKey, R"({"version":2})");
             d.setData(legacyCaptureKey, R"({"keyCode":96,"modifiers":1,"key":"F5"})");
         },
         commandF5},
        {"the reply's older form does not count", [](UserDefaults& d) { d.setString(legacyReplyKey, u"Disabled"_s); },
         KeyboardShortcut::standard()},
    };
    for (const auto& c : cases)
        withFreshStore(c.store, [&c](UserDefaults& store) {
            EXPECT_EQ(CaptureShortcutPreferences(store).load(), c.expected) << c.name;
        });
}

TEST_F(ShortcutPreferencesTest, SaveWritesTheRecordAndDropsInvalidShortcuts)
{
    reply.save(commandF5);
    EXPECT_EQ(defaults.dataValue(replyKey), record(R"({"keyCode":96,"modifiers":1,"key":"F5"})"));
    // Both saves are refused, one for the foreign bit 16 and one for the empty label, and the
    // earlier F5 record stays in place.
    reply.save(KeyboardShortcut{15, ShortcutModifiers(16), u"R"_s});
    reply.save(KeyboardShortcut{15, ShortcutModifiers(6), QString()});
    EXPECT_EQ(reply.load(), commandF5);

    // Turning the shortcut off writes a record instead of removing the key, because with no key
    // load would return the standard shortcut.
    reply.save(std::nullopt);
    EXPECT_EQ(defaults.dataValue(replyKey), record(nullptr));
    // The second store below reads the file from disk, so the write must have finished before it
    // opens.
    UserDefaults::TestAccess::waitForFile(defaults);
    EXPECT_EQ(UserDefaults(defaults.filePath()).dataValue(replyKey), record(nullptr));

    capture.save(KeyboardShortcut::alternative());
    EXPECT_EQ(defaults.dataValue(captureKey), record(R"({"keyCode":15,"modifiers":14,"key":"R"})"));
    capture.save(KeyboardShortcut{128, ShortcutModifiers(6), u"X"_s});
    EXPECT_EQ(capture.load(), KeyboardShortcut::alternative());
    // Saving leaves the older keys alone; it neither creates nor updates them.
    EXPECT_FALSE(defaults.contains(legacyReplyKey));
    EXPECT_FALSE(defaults.contains(legacyCaptureKey));
}

TEST_F(ShortcutPreferencesTest, SeparationOfAFreshAccount)
{
    // With nothing stored, both shortcuts load as the standard one, 15 with 6, and clash. The
    // capture shortcut keeps those keys and the reply moves to 15 with 14.
    reply.migrateForGlobalCapture();
    EXPECT_EQ(reply.load(), KeyboardShortcut::alternative());
    EXPECT_EQ(capture.load(), KeyboardShortcut::standard());
    // Both results are written as records, even the capture shortcut that did not change, so later
    // loads no longer depend on defaults or older forms.
    EXPECT_EQ(defaults.dataValue(replyKey), record(R"({"keyCode":15,"modifiers":14,"key":"R"})"));
    EXPECT_EQ(defaults.dataValue(captureKey), record(R"({"keyCode":15,"modifiers":6,"key":"R"})"));
    EXPECT_EQ(defaults.boolValue(separatedKey), true);
}

TEST_F(ShortcutPreferencesTest, SeparationCases)
{
    // Only the reply shortcut is ever moved, and only on a clash. Its first choice is the
    // alternative; if the capture shortcut holds that, as with 15 and 14 on both sides, it goes to
    // 15 with 7. Different labels do not hide a clash, since F5 and f5 key share code 96 and
    // modifiers 1, and a shortcut that is off clashes with nothing.
    const struct {
        const char* name;
        std::function<void(UserDefaults&)> store;
        std::optional<KeyboardShortcut> reply;
        std::optional<KeyboardShortcut> capture;
    } cases[] = {
        {"reply disabled", [](UserDefaults& d) { d.setString(legacyReplyKey, u"Disabled"_s); }, std::nullopt,
         KeyboardShortcut::standard()},
        {"reply on the alternative, capture standard",
         [](UserDefaults& d) { d.setString(legacyReplyKey, u"Control + Option + Shift + R"_s); },
         KeyboardShortcut::alternative(), KeyboardShortcut::standard()},
        {"capture on the alternative",
         [](UserDefaults& d) {
             d.setString(legacyReplyKey, u"Control + Option + Shift + R"_s);
             d.setData(captureKey, record(R"({"keyCode":15,"modifiers":14,"key":"R"})"));
         },
         commandOptionControlR, KeyboardShortcut::alternative()},
        {"same keys under other labels",
         [](UserDefaults& d) {
             d.setData(replyKey, record(R"({"keyCode":96,"modifiers":1,"key":"F5"})"));
             d.setData(legacyCaptureKey, R"({"keyCode":96,"modifiers":1,"key":"f5 key"})");
         },
         KeyboardShortcut::alternative(), KeyboardShortcut{96, ShortcutModifiers::command(), u"f5 key"_s}},
        {"capture off",
         [](UserDefaults& d) { d.setData(captureKey, record(nullptr)); }, KeyboardShortcut::standard(), std::nullopt},
    };
    for (const auto& c : cases)
        withFreshStore(c.store, [&c](UserDefaults& store) {
            ShortcutPreferences(store).migrateForGlobalCapture();
            EXPECT_EQ(ShortcutPreferences(store).load(), c.reply) << c.name;
            EXPECT_EQ(CaptureShortcutPreferences(store).load(), c.capture) << c.name;
            EXPECT_TRUE(store.dataValue(replyKey).has_value()) << c.name;
            EXPECT_TRUE(store.dataValue(captureKey).has_value()) << c.name;
            EXPECT_EQ(store.boolValue(separatedKey), true) << c.name;
        });
}

TEST_F(ShortcutPreferencesTest, SeparationKeepsOlderKeysAndRunsOnce)
{
    defaults.setString(legacyReplyKey, u"Disabled"_s);
    defaults.setData(legacyCaptureKey, R"({"keyCode":96,"modifiers":1,"key":"F5"})");
    // The older values are read, converted into the new records and left where they were.
    reply.migrateForGlobalCapture();
    EXPECT_EQ(defaults.dataValue(replyKey), record(nullptr));
    EXPECT_EQ(defaults.stringValue(legacyReplyKey), u"Disabled"_s);
    EXPECT_EQ(defaults.dataValue(legacyCaptureKey), QByteArray(R"({"keyCode":96,"modifiers":1,"key":"F5"})"));

    // Once the flag is set, a later collision stays as it is.
    reply.save(KeyboardShortcut::standard());
    // Saving does not compare the two shortcuts, so both can now sit on 15 with 6. The flag set
    // above is what keeps the next call from moving the reply.
    capture.save(KeyboardShortcut::standard());
    reply.migrateForGlobalCapture();
    EXPECT_EQ(reply.load(), KeyboardShortcut::standard());
    EXPECT_EQ(capture.load(), KeyboardShortcut::standard());
}

TEST_F(ShortcutPreferencesTest, SeparationKeepsStoredRecordsItCannotReadAside)
{
    const QByteArray newerReply = R"({"version":2,"shortcut":{"keyCode":96,"modifiers":1,"key":"F5"}})";
    const QString damagedCapture = u"off"_s;
    // Neither value can be loaded: one has a newer version, the other is a string where data is
    // expected. The migration is about to write over both keys, so it first copies each value, in
    // its own type, to a separate key.
    defaults.setData(replyKey, newerReply);
    defaults.setString(captureKey, damagedCapture);
    reply.migrateForGlobalCapture();
    EXPECT_EQ(defaults.dataValue(UserDefaults::unreadableKey(replyKey)), newerReply);
    EXPECT_EQ(defaults.stringValue(UserDefaults::unreadableKey(captureKey)), damagedCapture);
    // Values that cannot be read load as the standard shortcut, so the two clash and the reply
    // moves as in a fresh store.
    EXPECT_EQ(reply.load(), KeyboardShortcut::alternative());
    EXPECT_EQ(capture.load(), KeyboardShortcut::standard());

    // Records that read, "off" included, are rewritten without a copy.
    withFreshStore(
        [](UserDefaults& d) {
            // An off record loads as no shortcut, yet it was read properly and must not be taken
            // for a damaged one.
            d.setData(replyKey, record(nullptr));
            d.setData(captureKey, record(R"({"keyCode":96,"modifiers":1,"key":"F5"})"));
        },
        [](UserDefaults& store) {
            ShortcutPreferences(store).migrateForGlobalCapture();
            EXPECT_FALSE(store.contains(UserDefaults::unreadableKey(replyKey)));
            EXPECT_FALSE(store.contains(UserDefaults::unreadableKey(captureKey)));
        });
}

TEST_F(ShortcutPreferencesTest, FlagOfAnotherTypeDoesNotStopTheSeparation)
{
    // The integer 1 is not accepted as true, so the migration runs and replaces it with a real
    // boolean.
    defaults.setInteger(separatedKey, 1);
    reply.migrateForGlobalCapture();
    EXPECT_EQ(reply.load(), KeyboardShortcut::alternative());
    EXPECT_EQ(defaults.boolValue(separatedKey), true);
}

TEST(CaptureShortcutActionTest, OnlyMailMakesItTheReplyCommand)
{
    // The identifier must match exactly: another case, a trailing space or no identifier at all
    // gives capture.
    EXPECT_EQ(resolveCaptureShortcutAction(u"com.apple.mail"_s), CaptureShortcutAction::reply);
    EXPECT_EQ(resolveCaptureShortcutAction(u"com.apple.Mail"_s), CaptureShortcutAction::capture);
    EXPECT_EQ(resolveCaptureShortcutAction(u"com.apple.mail "_s), CaptureShortcutAction::capture);
    EXPECT_EQ(resolveCaptureShortcutAction(u"org.example.editor"_s), CaptureShortcutAction::capture);
    EXPECT_EQ(resolveCaptureShortcutAction(std::nullopt), CaptureShortcutAction::capture);
}

// The file stops being readable, the person changes shortcuts meanwhile, and
// it comes back holding other ones: after the merge the reply and capture
// shortcuts are on different keys, and the person's latest choice stays.
TEST(ShortcutPairMergeCheckTest, TheMergeNeverLeavesBothShortcutsOnOneKey)
{
    // These shortcuts all use command with option, 1 + 2 = 3, so the key code alone tells them
    // apart. The relabelled k has code 40 like k itself, and must therefore count as a clash.
    const KeyboardShortcut a{0, {ShortcutModifiers::command(), ShortcutModifiers::option()}, u"A"_s};
    const KeyboardShortcut b{11, {ShortcutModifiers::command(), ShortcutModifiers::option()}, u"B"_s};
    const KeyboardShortcut j{38, {ShortcutModifiers::command(), ShortcutModifiers::option()}, u"J"_s};
    const KeyboardShortcut k{40, {ShortcutModifiers::command(), ShortcutModifiers::option()}, u"K"_s};
    const KeyboardShortcut kLabelled{40, {ShortcutModifiers::command(), ShortcutModifiers::option()}, u"k key"_s};
    using Shortcut = std::optional<KeyboardShortcut>;
    struct Pair {
        Shortcut reply;
        Shortcut capture;
    };
    // A shortcut chosen while the file was away wins, and the other one returns to its value from
    // before. In the first case the reply is now k and the file brings a capture on the same keys,
    // so the capture goes back to b. With nothing chosen the file's reply stays; if the earlier
    // capture is also k, going back does not help, and the reply takes the alternative instead.
    const struct {
        const char* name;
        // These are the values the running store holds when the file goes away, and so what a
        // clashing shortcut can return to.
        Pair before;
        // Saved as the editor saves them, in this order, while away.
        std::vector<std::pair<QString, Shortcut>> chosen;
        Pair back;
        Pair expected;
    } cases[] = {
        {"reply chosen on the keys the file's capture has", {a, b}, {{replyKey, k}}, {a, kLabelled}, {k, b}},
        {"capture chosen on the keys the file's reply has", {a, b}, {{captureKey, k}}, {k, b}, {a, k}},
        {"the reply, then the capture moved off it, chosen", {a, b}, {{replyKey, k}, {captureKey, j}}, {j, k}, {k, j}},
        {"the capture, then the reply, chosen", {a, b}, {{captureKey, k}, {replyKey, j}}, {k, j}, {j, k}},
        {"nothing chosen: the file's reply stays", {a, b}, {}, {k, k}, {k, b}},
        {"nothing chosen, the run's capture on the file's reply", {a, k}, {}, {k, k},
         {KeyboardShortcut::alternative(), k}},
        {"the capture turned off: no clash", {a, b}, {{captureKey, std::nullopt}}, {k, k}, {k, std::nullopt}},
        {"distinct: the merge stands", {a, b}, {{replyKey, k}}, {a, j}, {k, j}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const QString path = folder.file(u"defaults.json"_s);
        {
            // The inner block ends this store before another one opens the same path, which must
            // then find both shortcuts in the file.
            UserDefaults earlier(path);
            ShortcutPreferences(earlier).save(c.before.reply);
            CaptureShortcutPreferences(earlier).save(c.before.capture);
        }
        UserDefaults defaults(path);
        // The check has to be in place before the file returns, because the merge happens then.
        defaults.addMergeCheck(std::make_shared<ShortcutPairMergeCheck>());
        ASSERT_TRUE(QFile::rename(path, path + u".waiting"_s));
        const test::HiddenFile hidden(path);
        // Changing an unrelated setting makes the store turn to its file and notice that it cannot
        // be read. The assertion below confirms that state; without it the choices that follow
        // would be ordinary saves.
        defaults.setBool(u"other.v1"_s, true);
        UserDefaults::TestAccess::waitForFile(defaults);
        ASSERT_EQ(defaults.unreadableFile(), path);
        // The order of the list is kept, because the last two-choice cases differ in which
        // shortcut was saved first.
        for (const auto& [key, shortcut] : c.chosen) {
            if (key == replyKey)
                ShortcutPreferences(defaults).save(shortcut);
            else
                CaptureShortcutPreferences(defaults).save(shortcut);
        }
        {
            // A backup put back in the file's place.
            const QString backup = folder.file(u"backup.json"_s);
            {
                // The backup is written by a store of its own that ends with this block, before
                // its file is moved.
                UserDefaults restored(backup);
                ShortcutPreferences(restored).save(c.back.reply);
                CaptureShortcutPreferences(restored).save(c.back.capture);
            }
            // The C function is used because on POSIX systems it replaces an existing target,
            // while QFile::rename refuses to overwrite one.
            ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(hidden.waiting()).constData()), 0);
        }
        hidden.comeBack();
        // A second unrelated change makes the store go back to the file, which is when it takes in
        // the returned content.
        defaults.setBool(u"other.v1"_s, false);
        UserDefaults::TestAccess::waitForFile(defaults);
        ASSERT_EQ(defaults.unreadableFile(), std::nullopt);
        UserDefaults next(path);
        // The running store and one freshly opened from the file must agree, so the settled pair
        // has to be written back and not just held in memory.
        for (UserDefaults* store : {&defaults, &next}) {
            EXPECT_EQ(ShortcutPreferences(*store).load(), c.expected.reply);
            EXPECT_EQ(CaptureShortcutPreferences(*store).load(), c.expected.capture);
        }
    }
}
