/*
 * Checks the quick reply actions, the preferences value that contains them, and the repository
 * that stores that value as JSON under one key. The first tests work on values in memory: validity
 * limits, derived lists, linked switches and the JSON form. The fixture tests plant raw JSON in
 * the store, call the repository, and then look at both the value returned and the bytes left
 * behind. Loading falls back to the defaults as a whole when the data is bad, while saving refuses
 * invalid values and keeps a copy of a stored value it cannot load.
 */
#include "ScrivlaCore/Model/QuickReplyAction.h"
#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/Model/ReplyPreferencesRepository.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Spelled out here and compared with repository.key(), so a changed key shows up as a failure.
// Under a different key, preferences that are already stored would no longer be found.
const QString key = u"replyPreferences.v1"_s;

// The default title and empty instructions are valid, so a caller passes only the part it wants to
// vary.
QuickReplyAction action(QuickReplyIntent intent, const QString& title = u"Yes"_s, const QString& instructions = {})
{
    return {intent, title, instructions};
}

// Reduces a list to its order of intents, for comparisons where titles and instructions may
// differ.
QList<QuickReplyIntent> intentsOf(const QList<QuickReplyAction>& actions)
{
    QList<QuickReplyIntent> intents;
    for (const QuickReplyAction& a : actions)
        intents.append(a.intent());
    return intents;
}

// The stored JSON of the defaults with `change` applied.
json::Json storedDefaults(const std::function<void(json::Json&)>& change = {})
{
    // Starting from the encoded defaults means that only the given change can make the result
    // unloadable. The check before the call is needed because calling an empty std::function
    // throws.
    json::Json value = ReplyPreferences().toJson();
    if (change)
        change(value);
    return value;
}

// Declaration order matters: the folder must exist before the defaults take a path inside it, and
// the repository needs the defaults. GoogleTest builds a new fixture for each test, so nothing
// stored by one test is seen by another.
class ReplyPreferencesStore : public ::testing::Test {
protected:
    test::TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    ReplyPreferencesRepository repository{defaults};

    // Writes straight to the defaults, past the checks in repository.save(), so that invalid
    // values can be planted.
    void store(const json::Json& value) { defaults.setData(key, json::serialize(value)); }
    json::Json stored() const { return json::parse(defaults.dataValue(key).value_or(QByteArray())); }
};

} // namespace

TEST(QuickReplyAction, DefaultsAndLimit)
{
    // The order is part of the contract, since effective lists are returned in this same order and
    // callers here index into it.
    EXPECT_EQ(QuickReplyAction::defaults(),
              (QList<QuickReplyAction>{action(QuickReplyIntent::confirm, u"Confirm"_s),
                                       action(QuickReplyIntent::decline, u"Decline"_s),
                                       action(QuickReplyIntent::details, u"Ask Details"_s)}));
    EXPECT_EQ(QuickReplyAction::defaults()[2].id(), u"details"_s);
    EXPECT_EQ(QuickReplyAction::instructionLimit(), 300);
}

TEST(QuickReplyAction, Validity)
{
    struct Case {
        const char* name;
        QuickReplyAction action;
        bool valid;
    };
    // Lengths are counted in QString units, with 18 allowed for a title and 300 for instructions.
    // Instructions are counted before trimming: 299 letters and two spaces make 301 and are
    // refused, though the trimmed text would fit. A title must also stay on one line, so the
    // Unicode line separator is refused just like a newline.
    const Case cases[] = {
        {"18-unit title", action(QuickReplyIntent::confirm, QString(18, u'x')), true},
        {"19-unit title", action(QuickReplyIntent::confirm, QString(19, u'x')), false},
        {"blank title", action(QuickReplyIntent::confirm, u"  \t "_s), false},
        {"title with a line break", action(QuickReplyIntent::confirm, u"Yes\nplease"_s), false},
        {"title with a line separator", action(QuickReplyIntent::confirm, u"Yes\u2028please"_s), false},
        {"automatic intent", action(QuickReplyIntent::automatic), false},
        {"300-unit instructions", action(QuickReplyIntent::decline, u"No"_s, QString(300, u'i')), true},
        {"301-unit instructions", action(QuickReplyIntent::decline, u"No"_s, QString(301, u'i')), false},
        {"untrimmed instructions count", action(QuickReplyIntent::decline, u"No"_s, QString(299, u'i') + u"  "_s),
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.action.valid(), c.valid) << c.name;
}

TEST(QuickReplyAction, DirectionsUseTheSavedInstructionOrTheIntent)
{
    const QString suffix = quickReplyComposingSuffix();
    // The line break and spaces around the instruction are there to be trimmed, while the text
    // inside must come through unchanged.
    const QuickReplyAction own = action(QuickReplyIntent::confirm, u"Yes"_s, u"\n Agree, and propose Friday. "_s);
    EXPECT_EQ(own.directions(false),
              u"Write a complete contextual email following the user's saved quick-action instruction: Agree, and "
              u"propose Friday."_s);
    EXPECT_EQ(own.directions(true), own.directions(false) + suffix);

    // Instructions of only whitespace count as none, so the text for the intent is used in their
    // place.
    const QuickReplyAction blank = action(QuickReplyIntent::details, u"Ask"_s, u" \n"_s);
    EXPECT_EQ(blank.directions(false), instruction(QuickReplyIntent::details));
    EXPECT_EQ(blank.directions(true), instruction(QuickReplyIntent::details) + suffix);
}

TEST(ReplyPreferences, EffectiveQuickActionsAlwaysHoldTheThreeDefaults)
{
    const QList<QuickReplyAction> defaults = QuickReplyAction::defaults();
    ReplyPreferences preferences;
    EXPECT_EQ(preferences.quickActions(), defaults);

    const QuickReplyAction myDecline = action(QuickReplyIntent::decline, u"No thanks"_s, u"Keep it short."_s);
    const QuickReplyAction laterDecline = action(QuickReplyIntent::decline, u"Later no"_s);
    const QuickReplyAction badConfirm = action(QuickReplyIntent::confirm, QString(19, u'x'));
    // All three lists must end in the same result. In the second, the first decline wins over the
    // later one, the confirm with a 19-unit title gives way to the default confirm, and the
    // missing details entry is filled in from the defaults.
    const QList<QList<QuickReplyAction>> lists = {
        {myDecline},                                                      // only one entry
        {myDecline, laterDecline, badConfirm},                            // duplicate and invalid entries
        {action(QuickReplyIntent::automatic), myDecline, defaults[2]},    // an automatic entry
    };
    for (const auto& list : lists) {
        preferences.quickReplyActions = list;
        // An invalid list is still usable through quickActions(), which repairs its result; the
        // stored list itself is not corrected.
        EXPECT_FALSE(preferences.isValid());
        EXPECT_EQ(preferences.quickActions(), (QList<QuickReplyAction>{defaults[0], myDecline, defaults[2]}));
    }

    // Stored order does not matter.
    const QuickReplyAction myDetails = action(QuickReplyIntent::details, u"Questions"_s);
    // Stored as details, decline, confirm and returned as confirm, decline, details, so the custom
    // details entry moves from index 0 to index 2. Order alone does not make a list invalid.
    preferences.quickReplyActions = QList<QuickReplyAction>{myDetails, myDecline, defaults[0]};
    EXPECT_TRUE(preferences.isValid());
    EXPECT_EQ(intentsOf(preferences.quickActions()), intentsOf(defaults));
    EXPECT_EQ(preferences.quickActions()[2], myDetails);
}

TEST(ReplyPreferences, Validity)
{
    struct Case {
        const char* name;
        std::function<void(ReplyPreferences&)> change;
        bool valid;
    };
    // Builds a change function for a given list. The inner lambda captures a copy because the
    // parameter is gone by the time the change runs.
    const auto codes = [](QStringList list) { return [list](ReplyPreferences& p) { p.nativeLanguageCodes = list; }; };
    // The welcome step may be 0 to 7, and at most 20 language codes are allowed. The 20 codes are
    // all the same, so validity does not look for duplicates; addNativeLanguage is what keeps them
    // out. The format check only looks at the shape of a code, with a lower-case base and subtags
    // joined by hyphens.
    const Case cases[] = {
        {"defaults", [](ReplyPreferences&) {}, true},
        {"welcome step 7", [](ReplyPreferences& p) { p.welcomeStep = 7; }, true},
        {"welcome step 8", [](ReplyPreferences& p) { p.welcomeStep = 8; }, false},
        {"welcome step -1", [](ReplyPreferences& p) { p.welcomeStep = -1; }, false},
        {"20 language codes", codes(QStringList(20, u"en"_s)), true},
        {"21 language codes", codes(QStringList(21, u"en"_s)), false},
        {"well-formed codes", codes({u"en"_s, u"pt-BR"_s, u"zh-Hant-TW"_s, u"gsw"_s}), true},
        {"upper-case base", codes({u"EN"_s}), false},
        {"one letter", codes({u"e"_s}), false},
        {"a word", codes({u"english"_s}), false},
        {"underscore", codes({u"en_US"_s}), false},
        {"one-letter subtag", codes({u"en-US-POSIX-x"_s}), false},
        {"empty list", codes({}), true},
        {"defaults stored explicitly", [](ReplyPreferences& p) { p.quickReplyActions = QuickReplyAction::defaults(); },
         true},
    };
    for (const Case& c : cases) {
        ReplyPreferences preferences;
        c.change(preferences);
        EXPECT_EQ(preferences.isValid(), c.valid) << c.name;
    }
}

TEST(ReplyPreferences, DefaultsAndDerivedValues)
{
    ReplyPreferences preferences;
    EXPECT_EQ(preferences.tone, ReplyTone::personal);
    EXPECT_EQ(preferences.length, ReplyLength::adaptive);
    EXPECT_EQ(preferences.historyWindow, HistoryWindow::sixMonths);
    // New preferences already carry this flag, so a balanced tone chosen later is not taken for an
    // old default and moved to personal on load.
    EXPECT_EQ(preferences.personalDefaultApplied, true);
    EXPECT_EQ(preferences.automaticQuickReplyStyle, std::nullopt);
    EXPECT_FALSE(preferences.usesAutomaticQuickReplyStyle());
    EXPECT_TRUE(preferences.insertsRepliesDirectly());
    EXPECT_TRUE(preferences.nativeLanguages().isEmpty());

    // With the stored choice absent, replies are still inserted directly. A stored false for
    // automaticContext does not turn automatic context off either, yet both raw fields still count
    // in equality, as the last check shows.
    preferences.automaticMailInsertion.reset();
    preferences.automaticContext = false;
    EXPECT_TRUE(preferences.insertsRepliesDirectly());
    EXPECT_TRUE(preferences.usesAutomaticContext());
    EXPECT_NE(preferences, ReplyPreferences());
}

TEST(ReplyPreferences, NativeLanguageEdits)
{
    // The edits below depend on this code being offered for translation; without it the additions
    // would be ignored and the later failures would mislead.
    ASSERT_TRUE(TranslationLanguages::codes().contains(u"de"_s));
    ReplyPreferences preferences;

    preferences.addNativeLanguage(u"klingon"_s); // not offered for translation
    // A refused code must leave the list absent, not turn it into an empty one, because the two
    // are stored differently.
    EXPECT_EQ(preferences.nativeLanguageCodes, std::nullopt);

    preferences.addNativeLanguage(u"de"_s);
    preferences.addNativeLanguage(u"zh-Hant"_s);
    // Adding a listed code again neither repeats it nor moves it.
    preferences.addNativeLanguage(u"de"_s);
    EXPECT_EQ(preferences.nativeLanguages(), (QStringList{u"de"_s, u"zh-Hant"_s}));

    preferences.setTranslationDefault(u"fr"_s); // not listed
    EXPECT_EQ(preferences.nativeLanguages(), (QStringList{u"de"_s, u"zh-Hant"_s}));
    // The translation default is simply the first entry, so choosing one moves it to the front and
    // keeps the others behind it.
    preferences.setTranslationDefault(u"zh-Hant"_s);
    EXPECT_EQ(preferences.nativeLanguages(), (QStringList{u"zh-Hant"_s, u"de"_s}));

    preferences.removeNativeLanguage(u"zh-Hant"_s);
    EXPECT_EQ(preferences.nativeLanguages(), QStringList{u"de"_s});

    // A full list takes no more.
    QStringList full;
    // English is left out on purpose: adding it afterwards can then be refused only because the
    // list is full, not because it is already there.
    for (const QString& code : TranslationLanguages::codes())
        if (code != u"en"_s && full.size() < ReplyPreferences::maximumNativeLanguages)
            full.append(code);
    preferences.nativeLanguageCodes = full;
    preferences.addNativeLanguage(u"en"_s);
    EXPECT_EQ(preferences.nativeLanguages(), full);

    // Removing from an absent list leaves an empty list, stored as an empty array.
    ReplyPreferences fresh;
    fresh.removeNativeLanguage(u"de"_s);
    EXPECT_EQ(fresh.nativeLanguageCodes, QStringList());
    EXPECT_EQ(fresh.toJson()["nativeLanguageCodes"], json::Json::array());
}

TEST(ReplyPreferences, LinkedSwitches)
{
    ReplyPreferences preferences;
    // Opening is switched off first so that the next call has something to switch back on. The
    // setters keep one rule, that drafting on needs opening on: enabling drafting enables opening,
    // and disabling opening disables drafting. The fields are public, so a direct write skips this
    // rule.
    preferences.setAutoOpenMailReplies(false);
    preferences.setAutoDraftOnReply(true);
    EXPECT_EQ(preferences.autoOpenMailReplies, true);
    EXPECT_EQ(preferences.autoDraftOnReply, true);

    preferences.setAutoOpenMailReplies(false);
    EXPECT_EQ(preferences.autoDraftOnReply, false);
    EXPECT_EQ(preferences.autoOpenMailReplies, false);

    preferences.setAutoOpenMailReplies(true);
    EXPECT_EQ(preferences.autoDraftOnReply, false); // switching on opening leaves drafting alone
    // Switching drafting off leaves opening alone, the mirror of the step before.
    preferences.setAutoDraftOnReply(false);
    EXPECT_EQ(preferences.autoOpenMailReplies, true);
}

TEST(ReplyPreferences, JsonKeysAndRoundTrip)
{
    ReplyPreferences preferences;
    // Values other than the defaults are used so that a field lost on the way would come back
    // different and fail the round trip.
    preferences.tone = ReplyTone::direct;
    preferences.length = ReplyLength::detailed;
    preferences.historyWindow = HistoryWindow::threeYears;
    preferences.automaticQuickReplyStyle = true;
    preferences.autoOpenMailReplies.reset();
    preferences.nativeLanguageCodes = QStringList{u"pt-BR"_s};
    preferences.quickReplyActions = QuickReplyAction::defaults();
    preferences.welcomeStep = 3;

    const json::Json value = preferences.toJson();
    EXPECT_EQ(value["tone"], "direct");
    EXPECT_EQ(value["length"], "detailed");
    // The window is stored as a number of months, so three years become 36.
    EXPECT_EQ(value["historyWindow"], 36);
    EXPECT_FALSE(value.contains("autoOpenMailReplies")); // absent, not null
    EXPECT_EQ(value["quickReplyActions"][1],
              (json::Json{{"intent", "decline"}, {"title", "Decline"}, {"instructions", ""}}));
    // The count catches a key that is added or dropped without this test being updated.
    EXPECT_EQ(value.size(), 14u);
    EXPECT_EQ(ReplyPreferences::fromJson(value), preferences);
}

TEST_F(ReplyPreferencesStore, LoadGivesDefaultsForMissingOrBadData)
{
    EXPECT_EQ(repository.key(), key);
    // Nothing has been stored yet, so this covers the missing key.
    EXPECT_EQ(repository.load(), ReplyPreferences());

    struct Case {
        const char* name;
        std::function<void(json::Json&)> change;
    };
    const Case cases[] = {
        {"required key missing", [](json::Json& v) { v.erase("welcomeCompleted"); }},
        {"unknown tone", [](json::Json& v) { v["tone"] = "cheerful"; }},
        {"history window of 2 months", [](json::Json& v) { v["historyWindow"] = 2; }},
        {"history window as text", [](json::Json& v) { v["historyWindow"] = "6"; }},
        {"wrong type", [](json::Json& v) { v["moreCare"] = "no"; }},
        {"welcome step 8", [](json::Json& v) { v["welcomeStep"] = 8; }},
        {"quick action without instructions",
         [](json::Json& v) {
             // The full list is written out first, so that the one change after it is the only
             // thing wrong with the value.
             v["quickReplyActions"] = json::encode(QuickReplyAction::defaults());
             v["quickReplyActions"][0].erase("instructions");
         }},
        {"duplicate quick action intent",
         [](json::Json& v) {
             v["quickReplyActions"] = json::encode(QuickReplyAction::defaults());
             v["quickReplyActions"][2]["intent"] = "confirm";
         }},
        {"two quick actions",
         [](json::Json& v) {
             v["quickReplyActions"] = json::encode(QuickReplyAction::defaults());
             v["quickReplyActions"].erase(2);
         }},
    };
    for (const Case& c : cases) {
        // The formal tone is a marker. If load kept the good fields and dropped only the bad one,
        // the tone would be formal and the comparison with the defaults would fail, so this proves
        // that a bad value is rejected as a whole.
        const json::Json bad = storedDefaults([&c](json::Json& v) {
            v["tone"] = "formal";
            c.change(v);
        });
        store(bad);
        EXPECT_EQ(repository.load(), ReplyPreferences()) << c.name;
        EXPECT_EQ(stored(), bad) << c.name << ": stored data is left untouched";
    }

    defaults.setData(key, "not json");
    EXPECT_EQ(repository.load(), ReplyPreferences());
    defaults.setString(key, QString::fromUtf8(json::serialize(storedDefaults())));
    EXPECT_EQ(repository.load(), ReplyPreferences()) << "text instead of data";
}

TEST_F(ReplyPreferencesStore, LoadKeepsOptionalKeysAbsentAndIgnoresUnknownOnes)
{
    store(storedDefaults([](json::Json& v) {
        v.erase("autoOpenMailReplies");
        v["futureSetting"] = 1;
    }));
    const ReplyPreferences loaded = repository.load();
    // An absent optional key stays absent and is not filled in from the defaults, while the
    // unknown key does not stop the load.
    EXPECT_EQ(loaded.autoOpenMailReplies, std::nullopt);
    ReplyPreferences expected;
    expected.autoOpenMailReplies.reset();
    EXPECT_EQ(loaded, expected);
}

TEST_F(ReplyPreferencesStore, BalancedMovesToPersonalOnce)
{
    struct Case {
        const char* name;
        const char* tone;
        std::optional<bool> flag;
        ReplyTone loadedTone;
        bool written;
    };
    // A flag that is absent or false means the move is still due: balanced becomes personal,
    // another tone such as formal is kept, and in both cases the flag is set and the result
    // written back. With the flag already true, balanced is the user's own choice and the stored
    // JSON stays as it was.
    const Case cases[] = {
        {"balanced without flag", "balanced", std::nullopt, ReplyTone::personal, true},
        {"balanced with flag false", "balanced", false, ReplyTone::personal, true},
        {"formal without flag", "formal", std::nullopt, ReplyTone::formal, true},
        {"balanced with flag true", "balanced", true, ReplyTone::balanced, false},
    };
    for (const Case& c : cases) {
        const json::Json original = storedDefaults([&c](json::Json& v) {
            v["tone"] = c.tone;
            // Removed first and put back only when the row gives a value, so an empty flag means a
            // missing key and not a null.
            v.erase("personalDefaultApplied");
            if (c.flag)
                v["personalDefaultApplied"] = *c.flag;
        });
        store(original);
        // Loading can write here, unlike for bad data: the flag has to be stored or the move would
        // be repeated on the next load.
        const ReplyPreferences loaded = repository.load();
        EXPECT_EQ(loaded.tone, c.loadedTone) << c.name;
        EXPECT_EQ(loaded.personalDefaultApplied, true) << c.name;
        if (c.written) {
            EXPECT_EQ(stored(), loaded.toJson()) << c.name;
            EXPECT_EQ(stored()["personalDefaultApplied"], true) << c.name;
        } else {
            EXPECT_EQ(stored(), original) << c.name;
        }
        // The next load finds the flag and writes nothing.
        const json::Json afterFirst = stored();
        EXPECT_EQ(repository.load(), loaded) << c.name;
        EXPECT_EQ(stored(), afterFirst) << c.name;
    }

    // Once moved, the user may choose balanced again and it stays.
    ReplyPreferences chosen = repository.load();
    chosen.tone = ReplyTone::balanced;
    // The flag is still true in the saved value, so the load that follows leaves the tone alone.
    repository.save(chosen);
    EXPECT_EQ(repository.load().tone, ReplyTone::balanced);
}

TEST_F(ReplyPreferencesStore, SaveKeepsAStoredValueThatDoesNotLoadAside)
{
    const QString aside = UserDefaults::unreadableKey(key);
    ReplyPreferences preferences;
    preferences.tone = ReplyTone::friendly;

    // A lone brace is not complete JSON, so the stored bytes cannot be loaded. They must be copied
    // to the aside key before the new value replaces them.
    defaults.setData(key, "{");
    repository.save(preferences);
    EXPECT_EQ(defaults.dataValue(aside), QByteArray("{"));
    EXPECT_EQ(repository.load(), preferences);

    // Valid JSON of an invalid value is kept too, beside the first copy.
    const json::Json invalid = storedDefaults([](json::Json& v) { v["welcomeStep"] = 8; });
    store(invalid);
    // The aside key is already taken by the brace, so this copy goes to the same key with .2 added
    // and the older copy is not overwritten.
    repository.save(preferences);
    EXPECT_EQ(json::parse(defaults.dataValue(aside + u".2"_s).value_or(QByteArray())), invalid);
    EXPECT_EQ(defaults.dataValue(aside), QByteArray("{"));

    // A value that loads is replaced without a copy.
    defaults.remove(aside);
    defaults.remove(aside + u".2"_s);
    preferences.tone = ReplyTone::formal;
    // The value now stored is the friendly one from the save before, which loads. Both copies were
    // removed above, so a new one would be noticed.
    repository.save(preferences);
    EXPECT_FALSE(defaults.contains(aside));
    EXPECT_EQ(repository.load(), preferences);
}

TEST_F(ReplyPreferencesStore, SaveWritesOnlyValidValues)
{
    ReplyPreferences preferences;
    preferences.tone = ReplyTone::friendly;
    preferences.welcomeCompleted = true;
    repository.save(preferences);
    EXPECT_EQ(repository.load(), preferences);
    // The file is written some time after the save, so the test must wait before reading it. A
    // second UserDefaults on the same path then shows that the value reached the disk and not just
    // memory.
    UserDefaults::TestAccess::waitForFile(defaults);
    EXPECT_EQ(UserDefaults(defaults.filePath()).decoded<ReplyPreferences>(key), preferences) << "written to the file";

    ReplyPreferences invalid = preferences;
    invalid.welcomeStep = -1;
    repository.save(invalid);
    // Starts again from the valid value, so this attempt can be refused only for its quick action
    // list, which has one entry where three are needed. Neither refused save may disturb the
    // friendly value stored earlier.
    invalid = preferences;
    invalid.quickReplyActions = QList<QuickReplyAction>{action(QuickReplyIntent::confirm)};
    repository.save(invalid);
    EXPECT_EQ(repository.load(), preferences);
}
