/*
 * Holds what is learned per mail account: a plan that names the folder and period to scan, the
 * scan itself, and a profile kept from an earlier usable scan. The account id ties these together
 * and may occur once in each list. reconcile() brings the plans in line with the folders at hand,
 * retainReadyProfiles() copies usable scans into the profiles, and readyScans() picks what may be
 * used now. Fingerprints of generated drafts are kept beside them under the same ids. The JSON
 * functions do not check limits; valid() does, and the repository calls it after reading and
 * before writing.
 */
#include "AccountLearningState.h"

#include "PersonalWriting.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/LocalizedOrder.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>

namespace scrivla {

namespace {

// Equal `MailFolder::id`s: the id is the length-prefixed account id and
// path, so it is equal exactly when both are.
bool sameFolder(const MailFolder& a, const MailFolder& b)
{
    return a.accountID == b.accountID && a.path == b.path;
}

// The name is lowercased and composed first, so "Odeslané" matches even when its accent is stored
// as a separate character; new entries must therefore be lowercase and composed. The whole name
// must match: "Sent 2023" does not.
bool isSentName(const QString& name)
{
    static const std::array<QString, 9> names = {
        QStringLiteral("sent"),     QStringLiteral("sent mail"),      QStringLiteral("sent messages"),
        QStringLiteral("gesendete objekte"), QStringLiteral("gesendet"), QStringLiteral("odeslané"),
        QStringLiteral("odeslaná pošta"), QStringLiteral("envoyés"),  QStringLiteral("enviados")};
    const QString lowered = text::nfc(text::lowercased(name));
    return std::ranges::find(names, lowered) != names.end();
}

template <typename Key>
bool distinctAccounts(const std::vector<Key>& checkpoints)
{
    std::set<QString> accounts;
    for (const Key& checkpoint : checkpoints)
        if (!accounts.insert(checkpoint.folder().accountID).second)
            return false;
    return true;
}

bool distinctScanAccounts(const std::vector<LearningCheckpoint>& checkpoints)
{
    std::set<QString> accounts;
    for (const LearningCheckpoint& checkpoint : checkpoints)
        if (!accounts.insert(checkpoint.folder.accountID).second)
            return false;
    return true;
}

// Finds the list stored inside the account's scan, or null when there is no scan or the scan has
// no list. The pointer leads into `scans` and holds only while that vector is unchanged.
const std::vector<GeneratedWritingFingerprint>* oldStyleFingerprints(const std::vector<LearningCheckpoint>& scans,
                                                                    const QString& accountID)
{
    const auto scan = std::ranges::find_if(
        scans, [&](const LearningCheckpoint& checkpoint) { return checkpoint.folder.accountID == accountID; });
    if (scan == scans.end() || !scan->generatedFingerprints)
        return nullptr;
    return &*scan->generatedFingerprints;
}

} // namespace

// A plan without a folder matches nothing. The window counts as well, so after a plan's period is
// changed, a scan made for the former period no longer matches.
bool AccountLearningPlan::matches(const LearningCheckpoint& checkpoint) const
{
    return folder && checkpoint.window == window && sameFolder(*folder, checkpoint.folder);
}

json::Json AccountLearningPlan::toJson() const
{
    return json::ObjectWriter()
        .set("id", id)
        .set("name", name)
        .setOptional("folder", folder)
        .set("window", window)
        .set("enabled", enabled)
        .take();
}

AccountLearningPlan AccountLearningPlan::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QString>("id"), reader.required<QString>("name"), reader.optional<MailFolder>("folder"),
            reader.required<HistoryWindow>("window"), reader.required<bool>("enabled")};
}

AccountLearningState::AccountLearningState(std::vector<AccountLearningPlan> plans,
                                           std::vector<LearningCheckpoint> scans)
    : plans(std::move(plans)), scans(std::move(scans))
{
}

namespace {

// The windows' periods ending at one moment, each computed once.
class Cutoffs {
public:
    explicit Cutoffs(QDateTime now) : m_now(std::move(now)) {}
    const WindowPeriod& of(HistoryWindow window)
    {
        // The enum value is the index, so the windows must be numbered from zero without gaps. The
        // array never moves, so a returned reference stays good for the life of this object.
        std::optional<WindowPeriod>& slot = m_periods[std::size_t(window)];
        if (!slot)
            slot.emplace(window, m_now);
        return *slot;
    }

private:
    QDateTime m_now;
    std::array<std::optional<WindowPeriod>, allCases<HistoryWindow>().size()> m_periods;
};

// A checkpoint is usable when its scan was completed and enough observations fall within its
// window's period ending now. The answer changes with time: as the period moves on, old
// observations drop out and a scan that was usable may cease to be.
bool usableAt(const LearningCheckpoint& checkpoint, Cutoffs& cutoffs)
{
    if (!checkpoint.completedAt)
        return false;
    const WindowPeriod& period = cutoffs.of(checkpoint.window);
    qint64 found = 0;
    // The count rises only for dates inside the period, and the loop stops at the observation that
    // reaches the threshold.
    for (const StyleObservation& observation : checkpoint.observations)
        if (period.contains(observation.date) && ++found == AccountLearningState::readyObservations)
            return true;
    return false;
}

} // namespace

bool AccountLearningState::usable(const LearningCheckpoint& checkpoint, const QDateTime& now)
{
    Cutoffs cutoffs(now);
    return usableAt(checkpoint, cutoffs);
}

// Gives at most one checkpoint per enabled plan, in plan order. The references lead into this
// state's scans and profiles, so the state must outlive them and those lists must not change
// meanwhile.
std::vector<std::reference_wrapper<const LearningCheckpoint>> AccountLearningState::readyScans(const QDateTime& now) const
{
    std::vector<std::reference_wrapper<const LearningCheckpoint>> ready;
    Cutoffs cutoffs(now);
    // The match is tested first, as it is cheap; counting observations is left for candidates that
    // fit the plan.
    const auto consider = [&](const AccountLearningPlan& plan, const LearningCheckpoint& candidate) {
        return plan.matches(candidate) && usableAt(candidate, cutoffs);
    };
    for (const AccountLearningPlan& plan : plans) {
        if (!plan.enabled || !plan.folder)
            continue;
        const LearningCheckpoint* found = nullptr;
        for (const LearningCheckpoint& scan : scans)
            if (consider(plan, scan)) {
                found = &scan;
                break;
            }
        // The kept profile is a fallback for when the current scan is missing, unfinished or too
        // thin. It must fit the plan's folder and window just as a scan must.
        if (!found && profiles)
            for (const LearningCheckpoint& profile : *profiles)
                if (consider(plan, profile)) {
                    found = &profile;
                    break;
                }
        if (found)
            ready.emplace_back(*found);
    }
    return ready;
}

// Replaces an account's profile with its current scan if that scan is usable. An unusable scan
// leaves the earlier profile in place, so readyScans() can still fall back on it.
void AccountLearningState::retainReadyProfiles(const QDateTime& now)
{
    // A state holding two profiles of one account keeps the last.
    std::map<QString, LearningCheckpoint> table;
    if (profiles)
        for (const LearningCheckpoint& profile : *profiles)
            table.insert_or_assign(profile.folder.accountID, profile);
    Cutoffs cutoffs(now);
    for (const LearningCheckpoint& scan : scans) {
        if (!usableAt(scan, cutoffs))
            continue;
        LearningCheckpoint copy = scan;
        std::vector<int> observed;
        observed.reserve(scan.observations.size());
        for (const StyleObservation& observation : scan.observations)
            observed.push_back(observation.id);
        // Sorting puts equal ids side by side, which is what the duplicate test below relies on.
        std::ranges::sort(observed);
        // With distinct ids the copy is cut down to the messages that gave an observation: ids 7,
        // 3, 5 become 3, 5, 7 with a processed count of 3, and the sampling state is dropped. If
        // an id occurs twice, the copy keeps its ids, count and sampling as they were.
        if (std::ranges::adjacent_find(observed) == observed.end()) {
            copy.processed = qint64(observed.size());
            copy.ids = std::move(observed);
            copy.sampling.reset();
        }
        const QString& account = scan.folder.accountID;
        table.insert_or_assign(account, std::move(copy));
        if (scan.generatedFingerprints && !scan.generatedFingerprints->empty()) {
            if (!generationExclusions)
                generationExclusions.emplace();
            // Only fills a gap: a list already held for the account stays, since
            // rememberGenerated() may have added newer drafts to it.
            generationExclusions->try_emplace(account, *scan.generatedFingerprints);
        }
    }
    // The list is rebuilt from the table, so it is ordered by account id and holds each account
    // once. It is present afterwards even when it is empty.
    profiles.emplace();
    for (auto& [account, profile] : table)
        profiles->push_back(std::move(profile));
}

// Updates the plans of accounts that appear in the folders and adds plans for new accounts. Plans
// whose account does not appear are left alone, so an account missing from one listing does not
// lose its settings.
void AccountLearningState::reconcile(const std::vector<MailFolder>& folders, HistoryWindow defaultWindow)
{
    std::vector<QString> accounts;
    // The groups point into the caller's vector, which must stay unchanged during the call.
    // `accounts` keeps the order of first appearance, which the map would lose.
    std::map<QString, std::vector<const MailFolder*>> groups;
    for (const MailFolder& folder : folders) {
        auto& group = groups[folder.accountID];
        if (group.empty())
            accounts.push_back(folder.accountID);
        group.push_back(&folder);
    }
    for (const QString& account : accounts) {
        const std::vector<const MailFolder*>& group = groups[account];
        const auto plan = std::ranges::find(plans, account, &AccountLearningPlan::id);
        if (plan != plans.end()) {
            plan->name = group.front()->accountName;
            // An existing plan without a folder stays that way; the guess by folder name below is
            // made only for new accounts.
            if (!plan->folder)
                continue;
            // Takes over the listed copy of the chosen folder, whose other details may have
            // changed. If the folder is not listed, the plan keeps the one it has.
            const auto same = std::ranges::find_if(
                group, [&](const MailFolder* folder) { return sameFolder(*folder, *plan->folder); });
            if (same != group.end())
                plan->folder = **same;
            continue;
        }
        // A folder is chosen only when exactly one has a sent name as the last part of its path.
        // With both "Sent" and "Sent Mail" the count is 2 and the plan starts without a folder.
        std::optional<MailFolder> sent;
        int sentNamed = 0;
        for (const MailFolder* folder : group)
            if (!folder->path.empty() && isSentName(folder->path.back())) {
                ++sentNamed;
                sent = *folder;
            }
        // New plans start disabled, so readyScans() passes over them until they are switched on.
        plans.push_back({account, group.front()->accountName, sentNamed == 1 ? sent : std::nullopt, defaultWindow,
                         false});
    }
    const text::LocalizedStandardOrder order;
    // The sort is stable, so accounts with equal names keep their relative order from one call to
    // the next.
    std::ranges::stable_sort(plans, [&order](const AccountLearningPlan& a, const AccountLearningPlan& b) {
        return order(a.name, b.name);
    });
}

void AccountLearningState::rememberGenerated(const std::vector<DraftSuggestion>& suggestions,
                                             const QString& accountID)
{
    // Drafts for an empty id or an account without a plan go under one shared key.
    // excludedGenerated() adds that list for whichever account it is asked about, so these drafts
    // are still excluded.
    const bool known = !accountID.isEmpty() && std::ranges::find(plans, accountID, &AccountLearningPlan::id) != plans.end();
    const QString key = known ? accountID : unknownAccountKey;
    if (!generationExclusions)
        generationExclusions.emplace();
    // The first entry for a key starts from the list in the account's scan, if there is one.
    // Without this copy those fingerprints would be lost from view, because excludedGenerated()
    // ignores the scan's list once the account has its own entry.
    std::vector<GeneratedWritingFingerprint> list;
    if (const auto entry = generationExclusions->find(key); entry != generationExclusions->end())
        list = entry->second;
    else if (const auto* old = oldStyleFingerprints(scans, accountID))
        list = *old;
    for (const DraftSuggestion& suggestion : suggestions)
        list.push_back(GeneratedWritingFingerprint::of(suggestion.text));
    // New fingerprints are at the end, so the oldest go first: three over the limit removes the
    // first three.
    if (list.size() > maximumExclusions)
        list.erase(list.begin(), list.end() - std::ptrdiff_t(maximumExclusions));
    (*generationExclusions)[key] = std::move(list);
}

std::vector<GeneratedWritingFingerprint> AccountLearningState::excludedGenerated(const QString& accountID) const
{
    std::vector<GeneratedWritingFingerprint> excluded;
    const std::vector<GeneratedWritingFingerprint>* own = nullptr;
    if (generationExclusions) {
        if (const auto any = generationExclusions->find(unknownAccountKey); any != generationExclusions->end())
            excluded = any->second;
        if (const auto entry = generationExclusions->find(accountID); entry != generationExclusions->end())
            own = &entry->second;
    }
    // The scan's list counts only when the account has no entry at all; even an empty entry takes
    // precedence.
    if (!own)
        own = oldStyleFingerprints(scans, accountID);
    if (own)
        excluded.insert(excluded.end(), own->begin(), own->end());
    return excluded;
}

bool AccountLearningState::validCheckpoint(const LearningCheckpoint& checkpoint)
{
    if (!checkpoint.valid())
        return false;
    if (checkpoint.examples
        && (checkpoint.examples->size() > maximumExamples
            || !std::ranges::all_of(*checkpoint.examples, &HistoricalWritingExample::valid)))
        return false;
    return !checkpoint.sampling || checkpoint.sampling->valid();
}

// Checks the limits and the rules the other methods build on, such as one scan and one profile per
// account. It changes nothing and stops at the first breach.
bool AccountLearningState::valid() const
{
    if (version != currentVersion)
        return false;
    if (plans.size() > maximumEntries || scans.size() > maximumEntries)
        return false;
    std::set<QString> planIDs;
    // Plan ids must be unique, and a chosen folder must belong to the plan's own account. A plan
    // without a folder is valid.
    for (const AccountLearningPlan& plan : plans)
        if (!planIDs.insert(plan.id).second || (plan.folder && plan.folder->accountID != plan.id))
            return false;
    if (!distinctScanAccounts(scans) || !std::ranges::all_of(scans, &validCheckpoint))
        return false;
    // Profiles must be completed, as retainReadyProfiles() takes in only usable scans. A scan in
    // `scans` may still be unfinished.
    if (profiles
        && (profiles->size() > maximumEntries || !distinctScanAccounts(*profiles)
            || !std::ranges::all_of(*profiles, [](const LearningCheckpoint& profile) {
                   return profile.completedAt && validCheckpoint(profile);
               })))
        return false;
    if (indexes
        && (indexes->size() > maximumEntries || !distinctAccounts(*indexes)
            || !std::ranges::all_of(*indexes, &MailIndexCheckpoint::valid)))
        return false;
    if (generationExclusions
        && (generationExclusions->size() > maximumEntries
            || std::ranges::any_of(*generationExclusions,
                                   [](const auto& entry) { return entry.second.size() > maximumExclusions; })))
        return false;
    if (replyChoicePreferences) {
        // Keys are exactly 64 lowercase hexadecimal digits. The pattern ends in \z because "$"
        // would also accept a key followed by a line break.
        static const FixedPattern key(QStringLiteral("^[a-f0-9]{64}\\z"));
        if (replyChoicePreferences->size() > maximumPreferences)
            return false;
        for (const auto& [name, preference] : *replyChoicePreferences)
            if (!key.foundIn(name) || !preference.valid())
                return false;
    }
    return true;
}

bool AccountLearningState::needsExcerptCleaning() const
{
    // A missing mark counts as older than any redaction. A mark equal to or above the current one
    // is left alone.
    return !excerptRedaction || *excerptRedaction < currentExcerptRedaction;
}

// Runs each stored example through the redaction again and keeps those that come back with a
// result. Without name taggers none are kept: the list becomes empty but stays present, while an
// absent list stays absent.
void AccountLearningState::cleanExcerpts(platform::NameTaggerSession* nameTaggers)
{
    const auto clean = [nameTaggers](LearningCheckpoint& checkpoint) {
        if (!checkpoint.examples)
            return;
        std::vector<HistoricalWritingExample> kept;
        for (const HistoricalWritingExample& example : *checkpoint.examples)
            if (nameTaggers)
                if (std::optional<HistoricalWritingExample> clean = PersonalWriting::cleaned(example, *nameTaggers))
                    kept.push_back(std::move(*clean));
        checkpoint.examples = std::move(kept);
    };
    std::ranges::for_each(scans, clean);
    if (profiles)
        std::ranges::for_each(*profiles, clean);
    // Set even when there was nothing to clean or everything was dropped, so a state saved after
    // this is not cleaned again at the next load.
    excerptRedaction = currentExcerptRedaction;
}

json::Json AccountLearningState::toJson() const
{
    return json::ObjectWriter()
        .set("version", version)
        .set("plans", plans)
        .set("scans", scans)
        .setOptional("profiles", profiles)
        .setOptional("indexes", indexes)
        .setOptional("generationExclusions", generationExclusions)
        .setOptional("replyChoicePreferences", replyChoicePreferences)
        .setOptional("excerptRedaction", excerptRedaction)
        .take();
}

AccountLearningState AccountLearningState::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    AccountLearningState state(reader.required<std::vector<AccountLearningPlan>>("plans"),
                               reader.required<std::vector<LearningCheckpoint>>("scans"));
    // Taken over as stored, whatever its value, so that valid() can refuse a version other than
    // the current one. The caller must run that check before using the state.
    state.version = reader.required<qint64>("version");
    state.profiles = reader.optional<std::vector<LearningCheckpoint>>("profiles");
    state.indexes = reader.optional<std::vector<MailIndexCheckpoint>>("indexes");
    state.generationExclusions =
        reader.optional<std::map<QString, std::vector<GeneratedWritingFingerprint>>>("generationExclusions");
    state.replyChoicePreferences = reader.optional<std::map<QString, ReplyChoicePreference>>("replyChoicePreferences");
    state.excerptRedaction = reader.optional<qint64>("excerptRedaction");
    return state;
}

} // namespace scrivla
