/*
 * Runs one table of writes against a PreferencesStore backed by a temporary file. Each case saves
 * a starting value, opens the store on it, performs its write and then compares the signals that
 * fired, the number of `changed` signals and the stored bytes. The cases show that
 * automaticReplyChanged and draftingChanged follow what a setting effectively means, while
 * `changed` is emitted even when that meaning stays the same.
 */
#include "Scrivla/Shell/PreferencesStore.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

// The two specific signals, recorded in one list so that their order can be compared as well.
enum class Callback { automaticReply, drafting };

struct WriteCase {
    const char* name;
    // Edits a default ReplyPreferences; null starts the case from the defaults.
    std::function<void(ReplyPreferences&)> storedBefore;
    std::function<void(PreferencesStore&)> write;
    // Compared in order; an empty list means neither specific signal may fire.
    std::vector<Callback> callbacks;
    // Writes seen by observers.
    int writes;
    // The stored value afterwards.
    std::function<void(ReplyPreferences&)> storedAfter;
};

class PreferencesStoreWrite : public ::testing::TestWithParam<WriteCase> {};

// Builds both the starting and the expected value from fresh defaults. storedAfter therefore does
// not build on storedBefore: it must repeat whatever should survive, and null expects plain
// defaults.
ReplyPreferences withChange(const std::function<void(ReplyPreferences&)>& change)
{
    ReplyPreferences value;
    if (change)
        change(value);
    return value;
}

TEST_P(PreferencesStoreWrite, StoresTheValueAndTellsWhichKindOfSettingChanged)
{
    const WriteCase& c = GetParam();
    test::TempFolder folder;
    UserDefaults defaults(folder.file(QStringLiteral("defaults.json")));
    const ReplyPreferencesRepository repository(defaults);
    repository.save(withChange(c.storedBefore));

    PreferencesStore store(defaults);
    // Stops the case if the store did not load the starting value, since the later checks would
    // then prove nothing.
    ASSERT_EQ(store.value(), withChange(c.storedBefore));
    std::vector<Callback> fired;
    int writes = 0;
    // Connected after loading, so only signals caused by the case's write are recorded.
    QObject::connect(&store, &PreferencesStore::automaticReplyChanged,
                     [&] { fired.push_back(Callback::automaticReply); });
    QObject::connect(&store, &PreferencesStore::draftingChanged, [&] { fired.push_back(Callback::drafting); });
    QObject::connect(&store, &PreferencesStore::changed, [&] { ++writes; });

    c.write(store);
    EXPECT_EQ(fired, c.callbacks);
    EXPECT_EQ(writes, c.writes);
    // Compares the encoded bytes under the repository's key, so nothing that loading does can hide
    // a difference in what was stored.
    EXPECT_EQ(defaults.dataValue(repository.key()), json::encodeToBytes(withChange(c.storedAfter)));
}

// An over-long list for the case in which the value is not stored.
const QStringList twentyOneCodes = [] {
    QStringList codes;
    for (const char* code : {"en", "de", "fr", "es", "it", "cs", "pl", "nl", "pt", "sv", "da", "fi", "nb", "ja", "ko",
                             "zh-Hans", "ru", "uk", "tr", "el", "hu"})
        codes.append(QString::fromLatin1(code));
    return codes;
}();

INSTANTIATE_TEST_SUITE_P(
    Writes, PreferencesStoreWrite,
    ::testing::Values(
        WriteCase{"DraftOnReplyTurnsOpeningOnInOneWrite",
                  [](ReplyPreferences& p) { p.autoOpenMailReplies = false; },
                  [](PreferencesStore& s) { s.setAutoDraftOnReply(true); }, {Callback::automaticReply}, 1,
                  [](ReplyPreferences& p) {
                      // Drafting on reply needs opening, so the setter turns on both flags.
                      // Observers still get one automaticReply and one write.
                      p.autoOpenMailReplies = true;
                      p.autoDraftOnReply = true;
                  }},
        WriteCase{"OpeningOffTurnsDraftingOff",
                  [](ReplyPreferences& p) { p.autoDraftOnReply = true; },
                  [](PreferencesStore& s) { s.setAutoOpenMailReplies(false); }, {Callback::automaticReply}, 1,
                  [](ReplyPreferences& p) {
                      // The same coupling the other way round: switching opening off takes
                      // drafting with it, again as one change.
                      p.autoOpenMailReplies = false;
                      p.autoDraftOnReply = false;
                  }},
        WriteCase{"OpeningFromMissingToTrueChangesNothingEffective",
                  [](ReplyPreferences& p) { p.autoOpenMailReplies.reset(); },
                  [](PreferencesStore& s) { s.setAutoOpenMailReplies(true); }, {}, 1, nullptr},
        WriteCase{"OpeningFromMissingToFalse", [](ReplyPreferences& p) { p.autoOpenMailReplies.reset(); },
                  [](PreferencesStore& s) { s.setAutoOpenMailReplies(false); }, {Callback::automaticReply}, 1,
                  [](ReplyPreferences& p) { p.autoOpenMailReplies = false; }},
        WriteCase{"ShortcutDraftingFromMissingToFalseChangesNothingEffective",
                  [](ReplyPreferences& p) { p.autoDraftOnShortcut.reset(); },
                  [](PreferencesStore& s) {
                      // Missing already counts as false for this flag, so no specific signal
                      // fires, yet the write still happens.
                      ReplyPreferences v = s.value();
                      v.autoDraftOnShortcut = false;
                      s.setValue(v);
                  },
                  {}, 1, nullptr},
        WriteCase{"AutomaticContextFromMissingToTrue", [](ReplyPreferences& p) { p.automaticContext.reset(); },
                  [](PreferencesStore& s) {
                      // Here missing and true count as different, unlike for opening mail replies,
                      // so drafting fires.
                      ReplyPreferences v = s.value();
                      v.automaticContext = true;
                      s.setValue(v);
                  },
                  {Callback::drafting}, 1, nullptr},
        WriteCase{"LanguagesFromMissingToEmpty", nullptr,
                  [](PreferencesStore& s) {
                      // An empty list is a value of its own, distinct from a missing one: it fires
                      // drafting and is stored as an empty list.
                      ReplyPreferences v = s.value();
                      v.nativeLanguageCodes = QStringList();
                      s.setValue(v);
                  },
                  {Callback::drafting}, 1, [](ReplyPreferences& p) { p.nativeLanguageCodes = QStringList(); }},
        WriteCase{"QuickActionTitle", [](ReplyPreferences& p) { p.quickReplyActions = QuickReplyAction::defaults(); },
                  [](PreferencesStore& s) {
                      // Changes one title inside the list. storedBefore has to fill the optional
                      // first, because dereferencing an empty one is undefined.
                      ReplyPreferences v = s.value();
                      (*v.quickReplyActions)[1].setTitle(QStringLiteral("No thanks"));
                      s.setValue(v);
                  },
                  {Callback::drafting}, 1,
                  [](ReplyPreferences& p) {
                      p.quickReplyActions = QuickReplyAction::defaults();
                      (*p.quickReplyActions)[1].setTitle(QStringLiteral("No thanks"));
                  }},
        WriteCase{"ToneAndInsertionFireAutomaticThenDrafting", nullptr,
                  [](PreferencesStore& s) {
                      // Both fields change in a single setValue(), so both specific signals fire
                      // but only one write is seen. automaticReply comes first, although the tone
                      // is assigned first.
                      ReplyPreferences v = s.value();
                      v.tone = ReplyTone::formal;
                      v.automaticMailInsertion = false;
                      s.setValue(v);
                  },
                  {Callback::automaticReply, Callback::drafting}, 1,
                  [](ReplyPreferences& p) {
                      p.tone = ReplyTone::formal;
                      p.automaticMailInsertion = false;
                  }},
        WriteCase{"HistoryWindowIsOnlyStored", nullptr,
                  [](PreferencesStore& s) {
                      // Belongs to neither kind: it is stored and `changed` fires, nothing else.
                      ReplyPreferences v = s.value();
                      v.historyWindow = HistoryWindow::year;
                      s.setValue(v);
                  },
                  {}, 1, [](ReplyPreferences& p) { p.historyWindow = HistoryWindow::year; }},
        WriteCase{"CompletingTheWelcomeWritesTwice", [](ReplyPreferences& p) { p.welcomeStep = 3; },
                  [](PreferencesStore& s) { s.completeWelcome(); }, {}, 2,
                  [](ReplyPreferences& p) {
                      // The step goes from 3 to the maximum and the completed flag is set;
                      // observers see two writes and no specific signal.
                      p.welcomeStep = ReplyPreferences::maximumWelcomeStep;
                      p.welcomeCompleted = true;
                  }},
        WriteCase{"AnInvalidValueStaysInMemoryOnly", [](ReplyPreferences& p) { p.nativeLanguageCodes = QStringList{}; },
                  [](PreferencesStore& s) {
                      ReplyPreferences v = s.value();
                      v.nativeLanguageCodes = twentyOneCodes;
                      s.setValue(v);
                      // The store goes on returning the long list and has signalled it, with
                      // drafting and one `changed`, while the stored bytes keep the empty list
                      // from before. The `writes` count is therefore no proof that the file
                      // changed.
                      EXPECT_EQ(s.value().nativeLanguageCodes, twentyOneCodes);
                  },
                  {Callback::drafting}, 1, [](ReplyPreferences& p) { p.nativeLanguageCodes = QStringList{}; }}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

} // namespace
