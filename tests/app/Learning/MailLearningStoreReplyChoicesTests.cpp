// What the drafting side teaches the learning store (reply choices, its own
// replies, style feedback), the learning settings' observers, and the store
// as the drafting models read it.

#include "tests/app/Learning/MailLearningStoreFixture.h"

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::StringLiterals;

namespace {

// Both plans are const and shared by the tests, so a test that needs another name or other
// addresses copies one and changes the copy.
const AccountLearningPlan work = learningPlan(u"A1"_s, u"Work"_s);
const AccountLearningPlan home = learningPlan(u"B2"_s, u"Home"_s);
// An optional, because replyChoiceKey also takes the case of nobody signed in, given as nullopt.
const std::optional<QString> owner = u"owner-1"_s;

class ReplyChoicesTest : public MailLearningStoreTest {
protected:
    // The state is assigned after the store has opened, so it replaces whatever opening left in
    // memory. This does not write the file; a test that compares the file must first let a saving
    // call finish with settle().
    MailLearningStore& openWith(AccountLearningState state)
    {
        MailLearningStore& learning = open();
        access().setSaved(std::move(state));
        return learning;
    }
    // Needs an open store that is unlocked, not loading, and has key material and choice learning
    // on. In other cases replyChoiceKey answers nullopt, and dereferencing that is undefined
    // behaviour. Call it before a test locks the store or switches learning off.
    QString key(const QString& situation = u"thanks"_s)
    {
        return *store->replyChoiceKey(owner, u"A1"_s, situation);
    }
};

} // namespace

// Pins what goes into a choice key and when there is none. The key is built from owner, account
// and situation, so a change to any of these inputs or their order would orphan the choices
// already stored.
TEST_F(ReplyChoicesTest, ChoiceKeys)
{
    MailLearningStore& learning = open();
    ASSERT_NE(learning.protection(), nullptr);
    // An empty account ID stands for a mail without an account and is keyed under the word
    // "unbound", so both spellings must give the same key.
    const std::optional<QString> unbound = learning.replyChoiceKey(owner, u""_s, u"thanks"_s);
    ASSERT_TRUE(unbound);
    EXPECT_EQ(unbound->size(), 64);
    EXPECT_EQ(unbound, learning.replyChoiceKey(owner, u"unbound"_s, u"thanks"_s));
    // Rebuilds the input by hand: owner, account and situation joined by NUL characters. The
    // separators keep the borders apart; without them "ab" with "c" and "a" with "bc" would run
    // together into the same input.
    EXPECT_EQ(unbound, learning.protection()->replyChoiceKey(u"owner-1"_s + QChar(u'\0') + u"unbound"_s + QChar(u'\0')
                                                             + u"thanks"_s));
    // Another owner or another account gives another key for the same situation, so choices
    // learned in one place do not count in the other.
    EXPECT_NE(unbound, learning.replyChoiceKey(u"owner-2"_s, u""_s, u"thanks"_s));
    EXPECT_NE(unbound, learning.replyChoiceKey(owner, u"A1"_s, u"thanks"_s));

    struct Case {
        const char* name;
        // Receives the test access next to the store, because the lock, the loading flag and the
        // key material are set through it, while the learning switch is a setting of the store
        // itself.
        std::function<void(MailLearningStore&, MailLearningStoreTestAccess&)> arrange;
        std::optional<QString> signedIn;
    };
    const Case cases[] = {
        {"learning off", [](auto& s, auto&) { s.setLearnReplyChoices(false); }, owner},
        {"locked", [](auto&, auto& a) { a.setCanSave(false); }, owner},
        {"loading", [](auto&, auto& a) { a.setIsLoading(true); }, owner},
        {"nobody signed in", [](auto&, auto&) {}, std::nullopt},
        {"no key material", [](auto&, auto& a) { a.setProtection(std::nullopt); }, owner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailLearningStore& fresh = open();
        MailLearningStoreTestAccess access(fresh);
        c.arrange(fresh, access);
        // The answer is nullopt and not an empty string, so a caller can tell a missing key from a
        // usable one.
        EXPECT_EQ(fresh.replyChoiceKey(c.signedIn, u"A1"_s, u"thanks"_s), std::nullopt);
    }
}

// Follows one situation through a first pick, a repeat, a failed save, the lock and the switch.
// The steps build on each other: the counts and the saved state of one step are the starting point
// of the next.
TEST_F(ReplyChoicesTest, ObservingAChoice)
{
    MailLearningStore& learning = open();
    const QString situation = key();
    // Identifies this one pick. The store remembers the ID with the situation, which is how it
    // recognises the repeat below.
    const QUuid event = QUuid::createUuid();
    int privacy = 0;
    // Counts privacy callbacks over the whole test. Learning a pick must not raise it; assigning
    // the learning switch at the end must.
    learning.setOnPrivacyChange([&privacy] { ++privacy; });

    learning.observeReplyChoice(situation, ReplyVariant::alternative, event);
    settle();
    EXPECT_EQ(learning.replyChoiceNotice(), u"Your choice was learned on this computer."_s);
    const std::optional<ReplyChoicePreference> learned = learning.replyChoicePreference(situation);
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->alternative, 1);
    EXPECT_EQ(readFile().replyChoicePreferences, learning.saved().replyChoicePreferences);

    // The same pick again: no count, no save, no new notice.
    const int keyRequests = keys.calls();
    // Cleared so that a notice set by the repeat would show; the old text would otherwise hide it.
    access().setReplyChoiceNotice(std::nullopt);
    learning.observeReplyChoice(situation, ReplyVariant::alternative, event);
    settle();
    // A save asks the key provider for its key, so an unchanged number of calls shows that no save
    // was tried.
    EXPECT_EQ(keys.calls(), keyRequests);
    EXPECT_EQ(learning.replyChoiceNotice(), std::nullopt);
    EXPECT_EQ(learning.replyChoicePreference(situation)->alternative, 1);
    EXPECT_EQ(privacy, 0);

    // A failed save keeps the choice in memory.
    keys.setMode(FakeKeyProvider::Mode::fail);
    // Takes a fresh event ID, since the used one would be dropped as a repeat before any save was
    // attempted.
    learning.observeReplyChoice(situation, ReplyVariant::natural, QUuid::createUuid());
    settle();
    EXPECT_EQ(learning.replyChoiceNotice(), u"This choice could not be saved. Unlock the writing profile and try again."_s);
    EXPECT_EQ(learning.replyChoicePreference(situation)->natural, 1);

    // Locked: only the notice.
    keys.setMode(FakeKeyProvider::Mode::answer);
    access().setCanSave(false);
    const AccountLearningState before = learning.saved();
    learning.observeReplyChoice(situation, ReplyVariant::natural, QUuid::createUuid());
    // Checked without settle(): the refusal happens inside the call and starts no work that has to
    // finish.
    EXPECT_EQ(learning.replyChoiceNotice(), u"Unlock the writing profile to save reply preferences."_s);
    EXPECT_EQ(learning.saved(), before);

    // Switched off: nothing is looked up.
    access().setCanSave(true);
    learning.setLearnReplyChoices(false);
    EXPECT_EQ(learning.replyChoicePreference(situation), std::nullopt);
    // The one callback comes from the switch. The failed and the refused pick before it added
    // none, or the total would be higher.
    EXPECT_EQ(privacy, 1);
}

// A revision moves a count instead of adding one: natural goes from 1 to 0 and alternative from 0
// to 1, so the user's change of mind still weighs as a single pick.
TEST_F(ReplyChoicesTest, ARevisedChoiceCountsOnceForTheVariantTakenLast)
{
    MailLearningStore& learning = open();
    const QString situation = key();
    const QUuid event = QUuid::createUuid();
    learning.observeReplyChoice(situation, ReplyVariant::natural, event);
    settle();
    // Passes the same event as the first pick. That links the revision to the count it has to take
    // back.
    learning.reviseReplyChoice(situation, ReplyVariant::natural, ReplyVariant::alternative, event);
    settle();
    const std::optional<ReplyChoicePreference> learned = learning.replyChoicePreference(situation);
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->natural, 0);
    EXPECT_EQ(learned->alternative, 1);
    // The ID is listed once, not once per call, so a later repeat of the event is still
    // recognised.
    EXPECT_EQ(learned->events, QList<QUuid>{event});
    EXPECT_EQ(readFile().replyChoicePreferences, learning.saved().replyChoicePreferences);

    // Locked: only the notice.
    access().setCanSave(false);
    const AccountLearningState before = learning.saved();
    learning.reviseReplyChoice(situation, ReplyVariant::alternative, ReplyVariant::natural, event);
    EXPECT_EQ(learning.replyChoiceNotice(), MailLearningStore::choiceLocked);
    EXPECT_EQ(learning.saved(), before);

    // A pick the locked store refused is counted when taken again, unlocked.
    access().setCanSave(true);
    const QUuid refused = QUuid::createUuid();
    const QString other = key(u"orders"_s);
    // Both the ID and the situation are new to the store, so there is no earlier count to take
    // back: alternative becomes 1 and natural stays at 0 instead of dropping to -1.
    learning.reviseReplyChoice(other, ReplyVariant::natural, ReplyVariant::alternative, refused);
    settle();
    ASSERT_TRUE(learning.replyChoicePreference(other));
    EXPECT_EQ(learning.replyChoicePreference(other)->alternative, 1);
    EXPECT_EQ(learning.replyChoicePreference(other)->natural, 0);
}

// Checks the limit of 300 situations and the rule that picks the one to drop: the oldest date goes
// first, and on equal dates the lower key in map order.
TEST_F(ReplyChoicesTest, TheTableKeepsThreeHundredSituations)
{
    const QDateTime now = clock.now();
    std::map<QString, ReplyChoicePreference> table;
    // The index is padded with zeros to 64 characters, so the map sorts the keys by number. Rows 7
    // and 9 are both 50 days old and the other 298 are one day old, which makes a tie between two
    // known rows.
    for (int i = 0; i < 300; ++i)
        table.emplace(QString::number(i).rightJustified(64, u'0'),
                      ReplyChoicePreference(1, 0, now.addDays(-(i == 7 || i == 9 ? 50 : 1)), {}));
    AccountLearningState state;
    state.replyChoicePreferences = table;
    MailLearningStore& learning = openWith(state);

    // A known situation evicts nothing.
    const QString known = QString::number(5).rightJustified(64, u'0');
    // Row 5 is already in the table, so its count changes and the size stays at 300.
    learning.observeReplyChoice(known, ReplyVariant::natural, QUuid::createUuid());
    EXPECT_EQ(learning.saved().replyChoicePreferences->size(), 300u);

    // A new one evicts the oldest, the first met on a tie.
    const QString fresh = QString(64, u'f');
    // This would be the 301st situation, so one has to go. Rows 7 and 9 tie as oldest; 7 comes
    // first in the map and is dropped, 9 stays.
    learning.observeReplyChoice(fresh, ReplyVariant::natural, QUuid::createUuid());
    const auto& after = *learning.saved().replyChoicePreferences;
    EXPECT_EQ(after.size(), 300u);
    EXPECT_TRUE(after.contains(fresh));
    EXPECT_FALSE(after.contains(QString::number(7).rightJustified(64, u'0')));
    EXPECT_TRUE(after.contains(QString::number(9).rightJustified(64, u'0')));
    // Both picks started a save, which is allowed to finish before the fixture is taken down.
    settle();
}

// The total adds up both variants of all situations. A reset has to clear memory and file
// together, and is refused while the store is busy or locked.
TEST_F(ReplyChoicesTest, CountingAndResettingChoices)
{
    const QDateTime now = clock.now();
    AccountLearningState state;
    state.replyChoicePreferences = std::map<QString, ReplyChoicePreference>{
        {QString(64, u'a'), ReplyChoicePreference(3, 1, now.addDays(-400), {})},
        {QString(64, u'b'), ReplyChoicePreference(0, 2, now, {})}};
    MailLearningStore& learning = openWith(state);
    // 3 + 1 from the first situation and 0 + 2 from the second make 6. The first one is 400 days
    // old and still counts in full.
    EXPECT_EQ(learning.learnedReplyChoiceCount(), 6);

    int privacy = 0;
    learning.setOnPrivacyChange([&privacy] { ++privacy; });
    // Connecting makes the store busy. This refusal and the one under the lock are tried one after
    // the other, each with the other condition lifted, and are checked together below.
    access().setIsConnecting(true);
    learning.resetReplyChoices();
    access().setIsConnecting(false);
    access().setCanSave(false);
    learning.resetReplyChoices();
    access().setCanSave(true);
    EXPECT_EQ(learning.learnedReplyChoiceCount(), 6);
    EXPECT_EQ(privacy, 0);

    learning.resetReplyChoices();
    // Memory is cleared and the privacy callback made within the call; the notice has to wait for
    // the save.
    EXPECT_EQ(learning.learnedReplyChoiceCount(), 0);
    EXPECT_EQ(privacy, 1);
    settle();
    EXPECT_EQ(learning.replyChoiceNotice(), u"Learned reply choices were reset."_s);
    // The file holds no table at all after a reset, which is not the same as an empty one.
    EXPECT_FALSE(readFile().replyChoicePreferences);

    // There is nothing left to remove here, yet a reset saves again, so the failure can still be
    // reported.
    keys.setMode(FakeKeyProvider::Mode::fail);
    learning.resetReplyChoices();
    settle();
    EXPECT_EQ(learning.replyChoiceNotice(), u"The reset could not be saved. Please try again."_s);
}

// The store keeps a record of replies the models wrote, under the account they were written for,
// and saves it along with the rest of the state.
TEST_F(ReplyChoicesTest, GeneratedRepliesAreRememberedWhileTheProfileIsOpen)
{
    MailLearningStore& learning = openWith(AccountLearningState({work}, {}));
    const QList<DraftSuggestion> suggestions{{u"Natural"_s, u"Thanks, Bob. Friday works for me."_s}};
    learning.rememberGenerated(suggestions, u"A1"_s);
    settle();
    EXPECT_EQ(learning.saved().excludedGenerated(u"A1"_s).size(), 1u);
    EXPECT_EQ(readFile(), learning.saved());

    access().setIsLoading(true);
    // Uses a different text, so the unchanged count shows the refusal and cannot be taken for a
    // duplicate being merged.
    learning.rememberGenerated({{u"Natural"_s, u"Another reply entirely."_s}}, u"A1"_s);
    EXPECT_EQ(learning.saved().excludedGenerated(u"A1"_s).size(), 1u);
}

// Feedback is counted in two places, the account's scan and its profile, and both must stay in
// step. It needs a scan to attach to, a known key and an unlocked store; the return value tells
// whether it was counted.
TEST_F(ReplyChoicesTest, StyleFeedback)
{
    const QDateTime now = clock.now();
    // Home gets a profile but no scan, while Work has both. That separates "no scan" from "unknown
    // account" in the refusals below.
    AccountLearningState state({work, home}, {learningCheckpoint(work, now)});
    state.profiles = std::vector<LearningCheckpoint>{learningCheckpoint(work, now), learningCheckpoint(home, now)};
    MailLearningStore& learning = openWith(state);
    int changes = 0;
    learning.setOnChange([&changes] { ++changes; });

    // The key is "too_formal"; a readable label such as "Too formal" is refused and not converted.
    EXPECT_FALSE(learning.recordStyleFeedback(u"Too formal"_s, u"A1"_s));
    EXPECT_FALSE(learning.recordStyleFeedback(u"too_formal"_s, u"B2"_s)) << "a profile but no scan";
    EXPECT_EQ(learning.saved(), state);
    EXPECT_EQ(changes, 0);

    EXPECT_TRUE(learning.recordStyleFeedback(u"too_formal"_s, u"A1"_s));
    const std::map<QString, qint64> once{{u"too_formal"_s, 1}};
    EXPECT_EQ(learning.saved().scans[0].feedback, once);
    EXPECT_EQ(learning.saved().profiles->at(0).feedback, once);
    // Feedback for A1 must not reach the profile of B2, whose map stays absent and is not created
    // empty.
    EXPECT_FALSE(learning.saved().profiles->at(1).feedback);
    EXPECT_EQ(changes, 1);

    // With the press above this makes 25 presses, but the count stops at 20 in both the scan and
    // the profile.
    for (int press = 0; press < 24; ++press)
        learning.recordStyleFeedback(u"too_formal"_s, u"A1"_s);
    EXPECT_EQ(learning.saved().scans[0].feedback->at(u"too_formal"_s), 20);
    EXPECT_EQ(learning.saved().profiles->at(0).feedback->at(u"too_formal"_s), 20);
    settle();
    EXPECT_EQ(readFile(), learning.saved());

    // Counts made while locked would be lost at the next load.
    access().setCanSave(false);
    const AccountLearningState before = learning.saved();
    EXPECT_FALSE(learning.recordStyleFeedback(u"too_long"_s, u"A1"_s));
    EXPECT_EQ(learning.saved(), before);
}

// An assignment writes its setting even when the value is the same as before, and makes that
// setting's callbacks. The rows share one store, so they run in order on what the earlier rows
// left.
TEST_F(ReplyChoicesTest, EverySettingIsStoredWhenAssigned)
{
    MailLearningStore& learning = open();
    PublicationLog log(learning);
    struct Case {
        const char* name;
        std::function<void()> assign;
        QString key;
        std::function<bool()> stored;
        // The callbacks expected from one assignment, in order. Where both are made, the privacy
        // callback comes before the change callback; background learning and the depth make
        // neither.
        QStringList callbacks;
    };
    const Case cases[] = {
        {"an equal style switch", [&] { learning.setUseStyle(true); }, MailLearningStore::useStyleKey,
         [&] { return defaults.boolValue(MailLearningStore::useStyleKey) == true; },
         {u"onPrivacyChange"_s, u"onChange"_s}},
        {"sharing", [&] { learning.setShareExamples(false); }, MailLearningStore::shareExamplesKey,
         [&] { return defaults.boolValue(MailLearningStore::shareExamplesKey) == false; },
         {u"onPrivacyChange"_s, u"onChange"_s}},
        {"keeping on", [&] { learning.setKeepExamples(true); }, MailLearningStore::keepExamplesKey,
         [&] { return defaults.boolValue(MailLearningStore::keepExamplesKey) == true; },
         {u"onPrivacyChange"_s, u"onChange"_s}},
        {"background learning", [&] { learning.setIncrementalLearning(true); }, MailLearningStore::incrementalKey,
         [&] { return defaults.boolValue(MailLearningStore::incrementalKey) == true; }, {}},
        {"the depth", [&] { learning.setSampleGoal(250); }, MailLearningStore::sampleGoalKey,
         [&] { return defaults.integerValue(MailLearningStore::sampleGoalKey) == 250; }, {}},
        {"reply choices", [&] { learning.setLearnReplyChoices(false); }, MailLearningStore::learnReplyChoicesKey,
         [&] { return defaults.boolValue(MailLearningStore::learnReplyChoicesKey) == false; },
         {u"onPrivacyChange"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the key removed first, a value found afterwards must come from this assignment and
        // not from an earlier row or a default.
        defaults.remove(c.key);
        log.entries.clear();
        c.assign();
        EXPECT_TRUE(c.stored());
        QStringList callbacks = log.kinds();
        // The log also records the changed signal. It is taken out here because the row is about
        // the callbacks alone.
        callbacks.removeAll(u"changed"_s);
        EXPECT_EQ(callbacks, c.callbacks);
    }
}

// Switching keeping off also switches sharing off and deletes the excerpts from scans, profiles
// and the file. It runs with and without profiles, and with sharing on and already off.
TEST_F(ReplyChoicesTest, SwitchingExcerptsOffDeletesThem)
{
    const QDateTime now = clock.now();
    HistoricalWritingExample kept;
    kept.digest = QString(64, u'a');
    kept.date = now.addDays(-1);
    kept.language = u"en"_s;
    kept.words = 3;
    kept.text = u"A kept excerpt"_s;
    for (const bool withProfiles : {false, true}) {
        SCOPED_TRACE(withProfiles);
        AccountLearningState state({work}, {learningCheckpoint(work, now)});
        state.scans[0].examples = std::vector<HistoricalWritingExample>{kept};
        if (withProfiles)
            state.profiles = std::vector<LearningCheckpoint>{state.scans[0]};
        MailLearningStore& learning = openWith(state);
        // Keeping must be on first, so that the call under test really is a switch-off.
        learning.setKeepExamples(true);
        for (const bool sharing : {true, false}) {
            learning.setShareExamples(sharing);
            // Puts the excerpts back, because the previous pass deleted them. This comes before
            // the observers are connected; the assignment would otherwise be recorded as a
            // removal.
            access().setSaved(state);
            QStringList order;
            learning.setOnChange([&order] { order.append(u"onChange"_s); });
            learning.setOnPrivacyChange([&order] { order.append(u"onPrivacyChange"_s); });
            const QMetaObject::Connection removal = QObject::connect(
                &learning, &MailLearningStore::savedAssigned, [&order] { order.append(u"removal"_s); });
            // Removed so that the stored false read below has to be written by the switch-off,
            // also in the pass where sharing was off before.
            defaults.remove(MailLearningStore::shareExamplesKey);
            learning.setKeepExamples(false);
            // The lambdas hold a reference to order, which ends with this pass. The connection and
            // both callbacks must be gone before then, as the store lives on into the next pass.
            QObject::disconnect(removal);
            learning.setOnChange({});
            learning.setOnPrivacyChange({});
            // The callback pair is made twice, around the removal. A listener acting on the first
            // pair therefore runs before the saved state is replaced, and the second pair tells it
            // about the state without excerpts.
            EXPECT_EQ(order, (QStringList{u"onPrivacyChange"_s, u"onChange"_s, u"removal"_s, u"onPrivacyChange"_s,
                                          u"onChange"_s}));
            EXPECT_EQ(defaults.boolValue(MailLearningStore::keepExamplesKey), false);
            EXPECT_EQ(defaults.boolValue(MailLearningStore::shareExamplesKey), false);
            EXPECT_FALSE(learning.shareExamples());
            EXPECT_FALSE(learning.saved().scans[0].examples);
            if (withProfiles) {
                EXPECT_FALSE(learning.saved().profiles->front().examples);
            }
            settle();
            EXPECT_FALSE(readFile().scans[0].examples);
            // Switches keeping on again so that the next pass has something to switch off.
            learning.setKeepExamples(true);
        }
    }
}

// Reads the store through the interface the drafting side uses: own addresses, ready scans and the
// protection.
TEST_F(ReplyChoicesTest, WhatTheDraftingModelsRead)
{
    const QDateTime now = clock.now();
    AccountLearningPlan named = work;
    named.name = u"Work mail"_s;
    named.folder->addresses = {u"ann@work.example"_s, u"a.n@work.example"_s};
    AccountLearningPlan second = home;
    second.folder->addresses = {u"ann@home.example"_s};
    // Has a folder but is not enabled, and gets no scan. Its address must still be listed as the
    // user's own, while no ready scan may appear for it.
    AccountLearningPlan unselected = learningPlan(u"C3"_s, u"Club"_s, true, false);
    unselected.folder->addresses = {u"ann@club.example"_s};
    // Plans are given with B2 first and scans with A1 first. The ready scans come out as B2, A1,
    // so their order follows the plans.
    MailLearningStore& learning = openWith(AccountLearningState(
        {second, named, unselected}, {learningCheckpoint(named, now), learningCheckpoint(second, now)}));
    const StyleLearningSource& drafting = learning;
    // One address from Home, two from Work and one from Club, in plan order: four in all.
    EXPECT_EQ(drafting.ownAddresses(), (QStringList{u"ann@home.example"_s, u"ann@work.example"_s,
                                                    u"a.n@work.example"_s, u"ann@club.example"_s}));
    const QList<StyleLearningSource::ReadyScan> ready = drafting.readyScans(now);
    ASSERT_EQ(ready.size(), 2);
    EXPECT_EQ(ready[0].accountID, u"B2"_s);
    EXPECT_EQ(ready[0].label, u"Home"_s);
    EXPECT_EQ(ready[1].accountID, u"A1"_s);
    EXPECT_EQ(ready[1].label, u"Work mail"_s);
    EXPECT_NE(drafting.protection(), nullptr);
    access().setCanSave(false);
    // The lock takes the protection away from the drafting side, though it was there a moment ago;
    // a caller has to ask each time and expect null.
    EXPECT_EQ(drafting.protection(), nullptr);
}

// While no tagger serves an excerpt's language its excerpts are not shared;
// they come back once one does. The coverage tells the privacy card.
TEST_F(ReplyChoicesTest, ExcerptsAreSharedOnlyInLanguagesWhoseNamesCanBeFound)
{
    const QDateTime now = clock.now();
    AccountLearningState state({work}, {learningCheckpoint(work, now)});
    std::vector<HistoricalWritingExample> kept;
    for (const QString& language : {u"en"_s, u"de"_s, u"cs"_s}) {
        HistoricalWritingExample example;
        // The first letters e, d and c give each excerpt a digest of its own.
        example.digest = QString(64, language.at(0));
        example.date = now.addDays(-1);
        example.language = language;
        example.words = 3;
        example.text = u"A kept excerpt in "_s + language;
        kept.push_back(example);
    }
    state.scans[0].examples = kept;
    MailLearningStore& learning = openWith(state);
    const StyleLearningSource& drafting = learning;
    // Asks for the ready scans anew on each call, so a change of the served languages shows
    // without assigning the state again. A scan without excerpts adds nothing to the list.
    const auto shared = [&] {
        QStringList languages;
        for (const StyleLearningSource::ReadyScan& ready : drafting.readyScans(now))
            for (const HistoricalWritingExample& example : ready.scan.examples.value_or(std::vector<HistoricalWritingExample>{}))
                languages << example.language;
        return languages;
    };
    EXPECT_EQ(shared(), (QStringList{u"en"_s, u"de"_s, u"cs"_s}));
    // The first list holds the languages whose excerpts can be shared, the second those held back,
    // which is empty here.
    EXPECT_EQ(learning.nameRemovalCoverage(),
              (MailLearningSource::NameRemovalCoverage{{u"en"_s, u"de"_s, u"cs"_s}, {}}));

    nameTaggers->setServed({u"de"_s});
    EXPECT_EQ(shared(), QStringList{u"de"_s});
    // With German alone served, one language stays in the first list and the other two move to the
    // second, keeping the order of the excerpts.
    EXPECT_EQ(learning.nameRemovalCoverage(),
              (MailLearningSource::NameRemovalCoverage{{u"de"_s}, {u"en"_s, u"cs"_s}}));
    // The state itself keeps them.
    EXPECT_EQ(learning.saved().scans[0].examples, kept);

    nameTaggers->setServed({u"en"_s, u"de"_s, u"cs"_s});
    // All three are back without a new scan, because the filter works on reading and deleted
    // nothing.
    EXPECT_EQ(shared(), (QStringList{u"en"_s, u"de"_s, u"cs"_s}));
}
