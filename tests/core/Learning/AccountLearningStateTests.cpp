/*
 * Checks how an AccountLearningState picks the scans that are ready, keeps them as profiles,
 * matches plans to mail folders, remembers generated replies and judges its own validity, and how
 * that state becomes the statuses and titles shown to the user. The helpers build folders, plans
 * and scans around one fixed moment, now, which the tests pass in where a current time is needed.
 * A typical test fills a state by hand, calls one method and compares whole values. One threshold
 * runs through the cases: five observations inside the plan's window make a finished scan ready,
 * four do not.
 */
#include "ScrivlaCore/Learning/AccountLearningState.h"
#include "ScrivlaCore/Learning/LearningStatus.h"

#include "tests/support/TestHelpers.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// The address is the same for each folder, so two calls with equal arguments give equal folders
// and the tests can compare them as whole values.
MailFolder folderOf(const QString& account, std::vector<QString> path = {u"Sent"_s}, QString name = u"Work"_s)
{
    return {account, std::move(name), {u"ann@example.com"_s}, std::move(path)};
}

// The account id doubles as the plan's name, which is why a message below speaks of B, while the
// folder inside still carries the account name Work.
AccountLearningPlan plan(const QString& account, bool enabled = true, HistoryWindow window = HistoryWindow::year)
{
    return {account, account, folderOf(account), window, enabled};
}

StyleObservation observed(int id, QDateTime date = now.addDays(-1))
{
    StyleObservation observation;
    observation.id = id;
    observation.date = std::move(date);
    // The digest is one letter repeated 64 times: id 1 gives b, id 5 gives f, id 26 gives a. Ids
    // that lie 26 apart share a digest, so the scan of 40 in the setup test holds repeated digests
    // and still counts as 40 examples.
    observation.digest = QString(64, QChar(u'a' + id % 26));
    observation.words = 10;
    observation.sentences = 1;
    observation.paragraphs = 1;
    return observation;
}

// A finished scan of `account` with `count` observations in the window.
LearningCheckpoint scan(const QString& account, int count, HistoryWindow window = HistoryWindow::year,
                        bool finished = true)
{
    LearningCheckpoint checkpoint(folderOf(account), window, now.addDays(-2), {});
    for (int id = 1; id <= count; ++id) {
        // Ids and observations grow in step, and processed is set to the same count, so the
        // checkpoint agrees with itself until a test changes one of them.
        checkpoint.ids.push_back(id);
        checkpoint.observations.push_back(observed(id));
    }
    checkpoint.processed = count;
    // Without completedAt a scan counts as running or paused and is not ready, however many
    // observations it holds.
    if (finished)
        checkpoint.completedAt = now.addDays(-1);
    return checkpoint;
}

// The wrappers do not own the checkpoints, so the state that was asked must still exist here. The
// account ids are copied out in the order of the list.
std::vector<QString> accountsOf(const std::vector<std::reference_wrapper<const LearningCheckpoint>>& checkpoints)
{
    std::vector<QString> accounts;
    for (const LearningCheckpoint& checkpoint : checkpoints)
        accounts.push_back(checkpoint.folder.accountID);
    return accounts;
}

} // namespace

// readyScans yields at most one checkpoint for each enabled plan that has a folder: the finished
// scan if it holds enough observations, otherwise the saved profile. The rows give the accounts
// expected, in order.
TEST(AccountLearningState, ReadyScans)
{
    const QDateTime edge = cutoff(HistoryWindow::year, now);
    const struct {
        const char* name;
        AccountLearningState state;
        std::vector<QString> ready;
        // Set where the account id alone cannot tell which checkpoint was chosen: 9 observations
        // mean the scan, 6 the profile.
        std::optional<int> readyObservations = std::nullopt;
    } cases[] = {
        {"no enabled plan", AccountLearningState({plan(u"A"_s, false)}, {scan(u"A"_s, 9)}), {}},
        {"an enabled plan without folder",
         AccountLearningState({{u"A"_s, u"A"_s, std::nullopt, HistoryWindow::year, true}}, {scan(u"A"_s, 9)}), {}},
        {"4 in the window", AccountLearningState({plan(u"A"_s)}, {scan(u"A"_s, 4)}), {}},
        {"5 in the window", AccountLearningState({plan(u"A"_s)}, {scan(u"A"_s, 5)}), {u"A"_s}},
        {"one at the cut-off counts, one after now does not",
         [&] {
             LearningCheckpoint checkpoint = scan(u"A"_s, 4);
             // Four observations from yesterday and one exactly at the cut-off make five. If the
             // boundary did not belong to the window, four would remain and the list would be
             // empty.
             checkpoint.observations.push_back(observed(5, edge));
             AccountLearningState atEdge({plan(u"A"_s)}, {checkpoint});
             return atEdge;
         }(),
         {u"A"_s}},
        {"after now",
         [] {
             LearningCheckpoint checkpoint = scan(u"A"_s, 4);
             // One second past now is enough to leave this observation out, so only four count.
             checkpoint.observations.push_back(observed(5, now.addSecs(1)));
             return AccountLearningState({plan(u"A"_s)}, {checkpoint});
         }(),
         {}},
        {"a running scan and a usable profile: the profile",
         [] {
             AccountLearningState state({plan(u"A"_s)}, {scan(u"A"_s, 9, HistoryWindow::year, false)});
             state.profiles = std::vector{scan(u"A"_s, 6)};
             return state;
         }(),
         {u"A"_s}, 6},
        {"both usable: the scan",
         [] {
             AccountLearningState state({plan(u"A"_s)}, {scan(u"A"_s, 9)});
             state.profiles = std::vector{scan(u"A"_s, 6)};
             return state;
         }(),
         {u"A"_s}, 9},
        {"the period changed from 12 to 36 months",
         [] {
             // The plan asks for three years, while scan and profile cover one. The profile's six
             // observations would be enough in number, but a checkpoint for another window does
             // not serve the plan.
             AccountLearningState state({plan(u"A"_s, true, HistoryWindow::threeYears)},
                                        {scan(u"A"_s, 9, HistoryWindow::year, false)});
             state.profiles = std::vector{scan(u"A"_s, 6)};
             return state;
         }(),
         {}},
        {"one per plan, in plan order",
         [] {
             // The scans are listed A, B, C and the result is B, A, so the plans set the order. C
             // has five observations too, but its plan is disabled.
             AccountLearningState state({plan(u"B"_s), plan(u"A"_s), plan(u"C"_s, false)},
                                        {scan(u"A"_s, 5), scan(u"B"_s, 5), scan(u"C"_s, 5)});
             state.profiles = std::vector{scan(u"A"_s, 6), scan(u"B"_s, 7)};
             return state;
         }(),
         {u"B"_s, u"A"_s}},
    };
    for (const auto& entry : cases) {
        const auto ready = entry.state.readyScans(now);
        EXPECT_EQ(accountsOf(ready), entry.ready) << entry.name;
        // An empty list has no front element; the comparison above has already reported that
        // failure.
        if (entry.readyObservations && !ready.empty()) {
            EXPECT_EQ(ready.front().get().observations.size(), std::size_t(*entry.readyObservations)) << entry.name;
        }
    }
}

// retainReadyProfiles takes over what is ready into profiles and carries old fingerprints into
// generationExclusions. The cases differ in whether the observations have distinct ids, and in
// what the state held before the call.
TEST(AccountLearningState, RetainReadyProfiles)
{
    const auto withIDs = [](std::vector<int> ids) {
        LearningCheckpoint checkpoint = scan(u"A"_s, 0);
        for (const int id : ids)
            checkpoint.observations.push_back(observed(id));
        // Seven ids stand against five observations, so the result shows whether a profile took
        // its ids from the scan or from the observations.
        checkpoint.ids = {1, 2, 4, 5, 7, 9, 11};
        checkpoint.processed = 7;
        checkpoint.sampling = ToneSamplingState(400);
        return checkpoint;
    };
    AccountLearningState distinct({plan(u"A"_s)}, {withIDs({9, 2, 7, 4, 5})});
    distinct.retainReadyProfiles(now);
    ASSERT_TRUE(distinct.profiles);
    ASSERT_EQ(distinct.profiles->size(), 1u);
    // The five observation ids 9, 2, 7, 4, 5 are distinct, so the profile is narrowed to them in
    // ascending order. With that, processed drops from 7 to 5 and the sampling state goes.
    EXPECT_EQ(distinct.profiles->front().ids, (std::vector{2, 4, 5, 7, 9}));
    EXPECT_EQ(distinct.profiles->front().processed, 5);
    EXPECT_EQ(distinct.profiles->front().sampling, std::nullopt);

    AccountLearningState repeated({plan(u"A"_s)}, {withIDs({9, 2, 7, 2, 5})});
    repeated.retainReadyProfiles(now);
    // Id 2 occurs twice here, so the five observations name only four messages. The profile then
    // keeps the scan's seven ids, its count and its sampling state untouched.
    EXPECT_EQ(repeated.profiles->front().ids, repeated.scans.front().ids);
    EXPECT_EQ(repeated.profiles->front().processed, 7);
    EXPECT_EQ(repeated.profiles->front().sampling, ToneSamplingState(400));

    // Old-style fingerprints fill only an empty entry.
    const GeneratedWritingFingerprint old{QString(64, u'1'), 1};
    const GeneratedWritingFingerprint kept{QString(64, u'2'), 2};
    LearningCheckpoint fingerprinted = scan(u"A"_s, 5);
    fingerprinted.generatedFingerprints = std::vector{old};
    AccountLearningState fresh({plan(u"A"_s)}, {fingerprinted});
    fresh.retainReadyProfiles(now);
    EXPECT_EQ(fresh.generationExclusions->at(u"A"_s), std::vector{old});
    AccountLearningState existing({plan(u"A"_s)}, {fingerprinted});
    // This state already holds an entry for A, so the scan's old fingerprint is neither merged in
    // nor put in its place.
    existing.generationExclusions = std::map<QString, std::vector<GeneratedWritingFingerprint>>{{u"A"_s, {kept}}};
    existing.retainReadyProfiles(now);
    EXPECT_EQ(existing.generationExclusions->at(u"A"_s), std::vector{kept});

    // Nothing usable: an absent list becomes empty; profiles are kept by account.
    AccountLearningState none({plan(u"A"_s)}, {scan(u"A"_s, 3)});
    none.retainReadyProfiles(now);
    // The list must exist and be empty; an unset optional would not compare equal to it.
    EXPECT_EQ(none.profiles, std::vector<LearningCheckpoint>{});
    AccountLearningState sorted({plan(u"B"_s), plan(u"A"_s)}, {scan(u"B"_s, 5), scan(u"A"_s, 5)});
    // C has no plan and just two observations, yet its saved profile survives. A and B are added
    // around it and sorted by account, although plans and scans list B first.
    sorted.profiles = std::vector{scan(u"C"_s, 2)};
    sorted.retainReadyProfiles(now);
    std::vector<QString> accounts;
    for (const LearningCheckpoint& profile : *sorted.profiles)
        accounts.push_back(profile.folder.accountID);
    EXPECT_EQ(accounts, (std::vector{u"A"_s, u"B"_s, u"C"_s}));
}

// reconcile adds a disabled plan for an account it meets for the first time, picks its Sent folder
// if the choice is clear, takes over changed account names and sorts the plans by name.
TEST(AccountLearningState, Reconcile)
{
    // The plans are sorted by name, so the default locale is fixed here and the machine's own
    // setting cannot change the expected order.
    const test::ScopedDefaultLocale locale(QLocale(u"en_US"_s));
    AccountLearningState state;
    state.reconcile({folderOf(u"A"_s, {u"INBOX"_s}), folderOf(u"A"_s, {u"Sent Messages"_s}),
                     folderOf(u"A"_s, {u"Drafts"_s}), folderOf(u"B"_s, {u"Sent"_s}, u"Home"_s),
                     folderOf(u"B"_s, {u"Gesendet"_s}, u"Home"_s),
                     folderOf(u"C"_s, {u"Archive"_s, u"Sent Mail"_s}, u"Other"_s)},
                    HistoryWindow::sixMonths);
    ASSERT_EQ(state.plans.size(), 3u);
    // B offers both Sent and Gesendet. With two candidates no folder is chosen, and the choice is
    // left open as nullopt.
    EXPECT_EQ(state.plans[0], (AccountLearningPlan{u"B"_s, u"Home"_s, std::nullopt, HistoryWindow::sixMonths, false}));
    // The Sent folder is also recognised below another mailbox, and the plan stores the full path.
    EXPECT_EQ(state.plans[1].folder, folderOf(u"C"_s, {u"Archive"_s, u"Sent Mail"_s}, u"Other"_s));
    EXPECT_EQ(state.plans[2], (AccountLearningPlan{u"A"_s, u"Work"_s, folderOf(u"A"_s, {u"Sent Messages"_s}),
                                                   HistoryWindow::sixMonths, false}));

    // A renamed saved folder is kept; a renamed account is taken over.
    state.reconcile({folderOf(u"A"_s, {u"Sent Items"_s}, u"Job"_s), folderOf(u"C"_s, {u"Archive"_s, u"Sent Mail"_s},
                                                                                u"Elsewhere"_s)},
                    HistoryWindow::year);
    // The plans are sorted again under their new names: Elsewhere, Home, Job. C's folder is still
    // in the list, so the saved folder takes the new account name as well.
    EXPECT_EQ(state.plans[0].name, u"Elsewhere"_s);
    EXPECT_EQ(state.plans[0].folder->accountName, u"Elsewhere"_s);
    // B is absent from the second list, yet its plan stays.
    EXPECT_EQ(state.plans[1].name, u"Home"_s);
    EXPECT_EQ(state.plans[2].name, u"Job"_s);
    // The saved folder Sent Messages is no longer listed. It stays as it was, old account name
    // Work included, and Sent Items does not replace it.
    EXPECT_EQ(state.plans[2].folder, folderOf(u"A"_s, {u"Sent Messages"_s}));

    // No folders: only the sort, stable for equal names.
    AccountLearningState named({{u"1"_s, u"Work 10"_s, {}, HistoryWindow::year, false},
                                {u"2"_s, u"work 9"_s, {}, HistoryWindow::year, false},
                                {u"3"_s, u"Home"_s, {}, HistoryWindow::year, false},
                                {u"4"_s, u"home"_s, {}, HistoryWindow::year, false}},
                               {});
    named.reconcile({}, HistoryWindow::year);
    std::vector<QString> ids;
    for (const AccountLearningPlan& p : named.plans)
        ids.push_back(p.id);
    // Home and home count as equal and keep their order, 3 before 4. Numbers compare by value, so
    // work 9 comes before Work 10; compared as text, the 1 would come first.
    EXPECT_EQ(ids, (std::vector{u"3"_s, u"4"_s, u"2"_s, u"1"_s}));
}

// rememberGenerated stores a fingerprint of each reply under its account or under the shared "*",
// and excludedGenerated reads both back as one list.
TEST(AccountLearningState, GeneratedReplies)
{
    AccountLearningState state({plan(u"A"_s)}, {});
    // Only A has a plan, so a reply for Z goes to the shared list.
    state.rememberGenerated({{u"Natural"_s, u"Unknown one."_s}}, u"Z"_s);
    state.rememberGenerated({{u"Natural"_s, u"Empty one."_s}}, u""_s);
    EXPECT_EQ(state.generationExclusions->at(u"*"_s).size(), 2u);

    LearningCheckpoint old = scan(u"A"_s, 0);
    old.generatedFingerprints = std::vector{GeneratedWritingFingerprint{QString(64, u'0'), 0}};
    state.scans = {old};
    EXPECT_EQ(state.excludedGenerated(u"A"_s).size(), 3u); // "*" first, then the scan's old list
    EXPECT_EQ(state.excludedGenerated(u"A"_s).back().digest, QString(64, u'0'));

    std::vector<DraftSuggestion> many;
    for (int i = 0; i < 1'001; ++i)
        many.push_back({u"Natural"_s, u"Reply number %1"_s.arg(i)});
    state.rememberGenerated(many, u"A"_s);
    const auto& list = state.generationExclusions->at(u"A"_s);
    ASSERT_EQ(list.size(), 1'000u);
    // One of the 1,001 replies has to go, and the last one given is still at the back, so the
    // limit does not cost the newest reply.
    EXPECT_EQ(list.back(), GeneratedWritingFingerprint::of(u"Reply number 1000"_s));
    const auto excluded = state.excludedGenerated(u"A"_s);
    EXPECT_EQ(excluded.front(), state.generationExclusions->at(u"*"_s).front());
    // A's 1,000 and the two shared ones. The scan's old fingerprint would make 1,003, but it no
    // longer counts once the account has an entry of its own.
    EXPECT_EQ(excluded.size(), 1'002u);
}

// Each change is applied to a fresh copy of one valid state, so a failure points at the rule its
// row names and not at an earlier change.
TEST(AccountLearningState, Validity)
{
    const struct {
        const char* name;
        void (*change)(AccountLearningState&);
    } invalid[] = {
        {"version 2", [](AccountLearningState& s) { s.version = 2; }},
        {"upper-case preference key",
         [](AccountLearningState& s) {
             s.replyChoicePreferences = std::map<QString, ReplyChoicePreference>{{QString(64, u'A'), ReplyChoicePreference(now)}};
         }},
        {"preference key ending in a line break",
         [](AccountLearningState& s) {
             // In many regular expressions $ also matches just before a final line break, so this
             // key tells a match of the whole string from one that stops early.
             s.replyChoicePreferences =
                 std::map<QString, ReplyChoicePreference>{{QString(64, u'a') + u'\n', ReplyChoicePreference(now)}};
         }},
        {"301 preferences",
         [](AccountLearningState& s) {
             s.replyChoicePreferences.emplace();
             // The number is written in base 16 and padded with zeros to 64 characters, so 300
             // ends in 12c. The keys are distinct and well formed, and their number is what the
             // row tests.
             for (int i = 0; i < 301; ++i)
                 s.replyChoicePreferences->emplace(u"%1"_s.arg(i, 64, 16, QChar(u'0')), ReplyChoicePreference(now));
         }},
        {"natural 101",
         [](AccountLearningState& s) {
             s.replyChoicePreferences =
                 std::map<QString, ReplyChoicePreference>{{QString(64, u'a'), ReplyChoicePreference(101, 0, now, {})}};
         }},
        {"two scans of one account", [](AccountLearningState& s) { s.scans = {scan(u"A"_s, 1), scan(u"A"_s, 2)}; }},
        {"a profile without completedAt",
         [](AccountLearningState& s) { s.profiles = std::vector{scan(u"A"_s, 5, HistoryWindow::year, false)}; }},
        {"a plan with another account's folder",
         [](AccountLearningState& s) { s.plans.front().folder = folderOf(u"B"_s); }},
        {"two plans of one id", [](AccountLearningState& s) { s.plans.push_back(plan(u"A"_s)); }},
        {"1,001 examples",
         [](AccountLearningState& s) {
             s.scans.front().examples.emplace(1'001, HistoricalWritingExample{QString(64, u'a'), now, u"en"_s,
                                                                              std::nullopt, WritingContext::neutral, 1,
                                                                              u"x"_s});
         }},
        {"100,001 ids",
         [](AccountLearningState& s) {
             s.scans.front().ids.clear();
             for (int id = 1; id <= 100'001; ++id)
                 s.scans.front().ids.push_back(id);
         }},
        {"an invalid index", [](AccountLearningState& s) {
             MailIndexCheckpoint index(folderOf(u"A"_s), HistoryWindow::year, now, -1);
             s.indexes = std::vector{index};
         }},
        {"1,001 exclusions", [](AccountLearningState& s) {
             s.generationExclusions = std::map<QString, std::vector<GeneratedWritingFingerprint>>{
                 {u"A"_s, std::vector(1'001, GeneratedWritingFingerprint{QString(64, u'0'), 0})}};
         }},
    };
    // Three observations are too few for a ready scan but do not make the state invalid: valid
    // judges form, not readiness.
    const AccountLearningState good({plan(u"A"_s)}, {scan(u"A"_s, 3)});
    EXPECT_TRUE(good.valid());
    for (const auto& entry : invalid) {
        AccountLearningState state = good;
        entry.change(state);
        EXPECT_FALSE(state.valid()) << entry.name;
    }
}

// The setup status is derived from the state, the unavailable accounts and the current activity.
// Activity is judged first, then the selection, then missing folders, then whether the selected
// accounts are ready.
TEST(LearningStatus, Setup)
{
    const auto setup = [](const AccountLearningState& state, LearningActivity activity = {},
                          std::set<QString> unavailable = {}) {
        return StyleLearningSetup(state, unavailable, activity, now);
    };
    const AccountLearningState empty;
    // Two flags are set at a time to show which wins: scanning before locked here, loading before
    // connecting in the next check.
    EXPECT_EQ(setup(empty, {.scanning = true, .locked = true}).status, StyleLearningSetup::Status::learning);
    EXPECT_EQ(setup(empty, {.loading = true, .connecting = true}).status, StyleLearningSetup::Status::loading);

    // The nine observations belong to a deselected account, so they count neither as a ready
    // account nor as learned examples.
    const StyleLearningSetup none = setup(AccountLearningState({plan(u"A"_s, false)}, {scan(u"A"_s, 9)}));
    EXPECT_EQ(none.status, StyleLearningSetup::Status::noSelection);
    EXPECT_EQ(none.readyCount, 0);
    EXPECT_EQ(none.learnedExamples, 0);

    const StyleLearningSetup ready = setup(AccountLearningState({plan(u"A"_s), plan(u"B"_s)}, {scan(u"A"_s, 12), scan(u"B"_s, 40)}));
    EXPECT_EQ(ready.status, StyleLearningSetup::Status::ready);
    EXPECT_EQ(ready.learnedExamples, 52);
    EXPECT_TRUE(ready.canContinue());
    EXPECT_FALSE(ready.needsLearning());

    AccountLearningPlan noFolder = plan(u"B"_s);
    noFolder.folder.reset();
    // A is ready, but B is selected and has no folder, so the whole setup waits for a choice.
    const StyleLearningSetup blocked = setup(AccountLearningState({plan(u"A"_s), noFolder}, {scan(u"A"_s, 12)}));
    EXPECT_EQ(blocked.status, StyleLearningSetup::Status::chooseFolders);
    EXPECT_EQ(blocked.blockedAccounts, std::vector{noFolder});
    EXPECT_EQ(blocked.message(), u"Choose an available Sent folder for B, or deselect the account to continue."_s);
    EXPECT_EQ(setup(AccountLearningState({plan(u"A"_s), plan(u"B"_s)}, {scan(u"A"_s, 12)})).status,
              StyleLearningSetup::Status::canLearn);
    const StyleLearningSetup unavailable =
        setup(AccountLearningState({plan(u"A"_s), plan(u"B"_s), plan(u"C"_s, false)}, {}), {}, {u"B"_s, u"C"_s});
    // B and C are both unavailable, but only B is selected, so C does not block.
    EXPECT_EQ(unavailable.blockedAccounts, std::vector{plan(u"B"_s)});

    std::vector<AccountLearningPlan> five;
    for (const QString& name : {u"Work"_s, u"Home"_s, u"C"_s, u"D"_s, u"E"_s}) {
        five.push_back(plan(name));
        five.back().folder.reset();
    }
    EXPECT_EQ(setup(AccountLearningState({five[0], five[1]}, {})).message(),
              u"Choose an available Sent folder for Work, Home, or deselect the accounts to continue."_s);
    // A message names at most two accounts and counts the rest: five blocked accounts give two
    // names and 3 more.
    EXPECT_EQ(setup(AccountLearningState(five, {})).message(),
              u"Choose an available Sent folder for Work, Home and 3 more, or deselect the accounts to continue."_s);
}

TEST(LearningStatus, ReadinessAndAccountTitles)
{
    using namespace WritingStyleReadinessRules;
    // The activity outranks the other two arguments, and loading outranks scanning. Only when idle
    // does it matter whether learning is on and an account is ready.
    EXPECT_EQ(evaluate({.loading = true, .scanning = true}, true, {}), WritingStyleReadiness::checking);
    EXPECT_EQ(evaluate({.scanning = true}, false, {}), WritingStyleReadiness::learning);
    // A ready account does not help while the feature is off.
    EXPECT_EQ(evaluate({}, false, {u"A"_s}), WritingStyleReadiness::disabled);
    EXPECT_EQ(evaluate({}, true, {u"A"_s}), WritingStyleReadiness::ready);
    EXPECT_EQ(evaluate({}, true, {}), WritingStyleReadiness::needsExamples);
    EXPECT_EQ(title(WritingStyleReadiness::needsExamples), u"First, let’s learn your writing style"_s);
    EXPECT_EQ(generationProblem(u"A"_s, true, {}), std::nullopt);

    const LearningCheckpoint learned = scan(u"A"_s, 5);
    const LearningCheckpoint four = scan(u"A"_s, 4);
    const LearningCheckpoint finishedThree = scan(u"A"_s, 3);
    const LearningCheckpoint pausedTwo = scan(u"A"_s, 2, HistoryWindow::year, false);
    // The title depends on scan, profile and conditions together. A profile of five observations
    // counts as a saved style, one of four does not; without a usable profile the title tells a
    // finished sample from a paused one.
    const struct {
        const LearningCheckpoint* scan;
        const LearningCheckpoint* profile;
        AccountLearningSummary::Conditions conditions;
        const char16_t* title;
    } rows[] = {
        {nullptr, &learned, {.folderUnavailable = true}, u"Sent folder unavailable · saved style ready"},
        {&learned, &four, {.folderUnavailable = true, .sampling = true}, u"Choose an available Sent folder"},
        {nullptr, &learned, {.sampling = true}, u"Refreshing · saved style ready"},
        {nullptr, &four, {.sampling = true}, u"Learning your style…"},
        {nullptr, &learned, {}, u"Writing style ready"},
        {&finishedThree, nullptr, {}, u"Sample finished · more examples needed"},
        {&pausedTwo, nullptr, {}, u"Sample paused · not learned yet"},
        {nullptr, nullptr, {}, u"Not learned yet"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AccountLearningSummary(row.scan, row.profile, row.conditions, now).title(), QString::fromUtf16(row.title));
}
