/*
 * Answers a view's questions from plain public fields and turns its calls into recorded entries
 * and changed flags. No operation finishes by itself: startLearning(), unlockProfile() and
 * refreshFolders() leave `scanning`, `loading` or `connecting` on, each of which makes isBusy()
 * true, so later guarded calls have no effect until the test clears the flag. enabledPlans(),
 * setup() and, unless a list is given, readyScans() are worked out from `state` on each call.
 * Answers such as scan(), readyProfile() and currentScans() come from separate fields, which a
 * test has to keep consistent with `state` itself.
 */
#pragma once
// Writing-style learning held in memory for the learning views' tests: the
// state and flags are set by hand, the per-account answers too, and every
// call a view makes is recorded. Operations follow the store's guards (busy,
// locked, unknown plan) so that a view pressing at the wrong time is seen to
// change nothing. `publish()` announces a change made by hand.

#include "Scrivla/Learning/MailLearningSource.h"

#include "ScrivlaCore/Support/Clock.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace scrivla::test {

class FakeMailLearningSource final : public MailLearningSource {
public:
    explicit FakeMailLearningSource(Clock& clock) : m_clock(clock) {}

    // Direct connections run their slots inside this call, so the operations below change their
    // fields first and publish last.
    void publish() { Q_EMIT changed(); }

    // Published values.
    AccountLearningState state;
    std::vector<MailFolder> folderList;
    bool checked = false;
    bool loading = false;
    bool scanning = false;
    bool connecting = false;
    bool stopping = false;
    bool preparing = false;
    // Set by hand: startLearning() turns on `scanning` but leaves this as it is.
    std::optional<QString> active;
    std::optional<QString> lastError;
    QString status = QStringLiteral("Not scanned yet");
    // While false, refreshFolders() and updatePlan() do nothing, and startLearning() just records
    // the request.
    bool unlocked = true;
    NameRemovalCoverage coverage{{QStringLiteral("en"), QStringLiteral("de")}, {}};
    bool noSecretStore = false;
    bool use = true;
    bool keep = false;
    bool share = false;
    bool incremental = false;
    int goal = 40;
    bool consent = false;
    bool learnChoices = true;
    qint64 choiceSignals = 0;
    // The ready scans as given; none: those of `state`.
    std::optional<QList<ReadyScan>> readyList;

    // The per-account answers, by account id.
    std::map<QString, LearningCheckpoint> scans;
    // Independent of `state`: a profile put here does not appear in readyScans(), nor the other
    // way round.
    std::map<QString, LearningCheckpoint> profiles;
    std::set<QString> unavailable;
    // The learning pane's figures.
    std::vector<LearningCheckpoint> current;
    qint64 checks = 0;
    qint64 learned = 0;
    qint64 completed = 0;
    bool allComplete = false;
    bool styleReady = false;
    bool resumable = false;

    // What the views asked.
    std::vector<LearningStartRequest> starts;
    // Accepted changes only; one refused as busy, locked or unknown is not recorded.
    std::vector<AccountLearningPlan> updates;
    std::vector<int> goals;
    int stops = 0;
    int unlocks = 0;
    int removals = 0;
    int refreshes = 0;
    int consents = 0;
    std::vector<std::pair<QString, QString>> feedback; // code, account
    std::vector<std::pair<QList<DraftSuggestion>, QString>> remembered;
    // Whether a start that passes the guards runs.
    bool startsRun = true;
    // Whether feedback is counted.
    bool countsFeedback = true;

    // StyleLearningSource
    bool useStyle() const override { return use; }
    bool keepExamples() const override { return keep; }
    bool shareExamples() const override { return share; }
    const LearningProtection* protection() const override { return nullptr; }
    QList<ReadyScan> readyScans(const QDateTime& now) const override
    {
        // A list that is set but empty counts as given: it means nothing is ready.
        if (readyList)
            return *readyList;
        QList<ReadyScan> ready;
        for (const LearningCheckpoint& scan : state.readyScans(now))
            ready.append({scan.folder.accountID, accountName(scan), scan});
        return ready;
    }
    QStringList ownAddresses() const override { return {}; }
    std::optional<QString> replyChoiceKey(const std::optional<QString>&, const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    std::optional<ReplyChoicePreference> replyChoicePreference(const std::optional<QString>&) const override
    {
        return std::nullopt;
    }
    void rememberGenerated(const QList<DraftSuggestion>& suggestions, const QString& accountID) override
    {
        remembered.emplace_back(suggestions, accountID);
    }

    // MailLearningSource
    const AccountLearningState& saved() const override { return state; }
    const std::vector<MailFolder>& folders() const override { return folderList; }
    bool foldersChecked() const override { return checked; }
    bool isLoading() const override { return loading; }
    bool isScanning() const override { return scanning; }
    bool isConnecting() const override { return connecting; }
    bool isStopping() const override { return stopping; }
    bool isPreparing() const override { return preparing; }
    // `stopping` and `preparing` do not count by themselves; a stop still counts as busy because
    // stopLearning() leaves `scanning` on.
    bool isBusy() const override { return loading || scanning || connecting; }
    std::optional<QString> activeAccountID() const override { return active; }
    std::optional<QString> error() const override { return lastError; }
    QString phase() const override { return status; }
    std::optional<QString> replyChoiceNotice() const override { return std::nullopt; }
    bool canSave() const override { return unlocked; }
    bool secretStoreMissing() const override { return noSecretStore; }
    bool profileStartupFinished() const override { return true; }
    QDateTime lastIncremental() const override { return QDateTime::fromSecsSinceEpoch(0); }
    NameRemovalCoverage nameRemovalCoverage() const override { return coverage; }

    void setUseStyle(bool value) override
    {
        use = value;
        publish();
    }
    void setKeepExamples(bool value) override
    {
        keep = value;
        // Examples that are not kept cannot stay shared: with both on, switching keep off also
        // clears share, and switching keep on again leaves share off.
        share = share && value;
        publish();
    }
    void setShareExamples(bool value) override
    {
        share = value;
        publish();
    }
    bool incrementalLearning() const override { return incremental; }
    void setIncrementalLearning(bool value) override
    {
        incremental = value;
        publish();
    }
    int sampleGoal() const override { return goal; }
    void setSampleGoal(int value) override
    {
        goal = value;
        goals.push_back(value);
        publish();
    }
    bool learnReplyChoices() const override { return learnChoices; }
    // Does nothing, so learnReplyChoices() goes on answering with the field set by hand.
    void setLearnReplyChoices(bool) override {}
    bool hasAnalysisConsent() const override { return consent; }
    void grantAnalysisConsent() override
    {
        consent = true;
        ++consents;
        publish();
    }

    void startLearning(const LearningStartRequest& request) override
    {
        // Recorded before the guards, so `starts` also holds requests that were refused; whether
        // one ran shows in `scanning`.
        starts.push_back(request);
        if (isBusy() || !unlocked || !startsRun)
            return;
        scanning = true;
        publish();
    }
    void stopLearning() override
    {
        if (!scanning)
            return;
        // The scan stays on with `stopping` set, as a pause waits for the current batch; the test
        // ends it by clearing both flags. A second call meanwhile is counted again.
        ++stops;
        stopping = true;
        status = QStringLiteral("Pausing after the current small batch…");
        publish();
    }
    bool canResume() const override { return resumable; }
    void unlockProfile() override
    {
        if (isBusy())
            return;
        ++unlocks;
        // The unlock stays pending: `unlocked` is unchanged until the test sets it and clears
        // `loading`.
        loading = true;
        publish();
    }
    void removeSavedStyles() override
    {
        if (isBusy())
            return;
        ++removals;
        // Clears the saved state, not the answers set by hand: `scans`, `profiles` and `current`
        // keep their entries.
        state = AccountLearningState();
        unlocked = true;
        lastError.reset();
        status = QStringLiteral("Not scanned yet");
        publish();
    }
    void refreshFolders() override
    {
        if (isBusy() || !unlocked)
            return;
        ++refreshes;
        // The refresh stays open, and the store busy, until the test clears this; a second call
        // before then is not counted.
        connecting = true;
        publish();
    }
    // Replaces the stored plan with the same id as a whole. An unknown id falls through the loop
    // with no record and no publication.
    void updatePlan(const AccountLearningPlan& plan) override
    {
        if (isBusy() || !unlocked)
            return;
        for (AccountLearningPlan& stored : state.plans)
            if (stored.id == plan.id) {
                stored = plan;
                updates.push_back(plan);
                publish();
                // Listeners may have changed `state.plans` during publish(), so the loop must not
                // go on.
                return;
            }
    }

    // As the store reads them: the plans of `state` that are on and have a folder.
    std::vector<AccountLearningPlan> enabledPlans() const override
    {
        std::vector<AccountLearningPlan> plans;
        std::ranges::copy_if(state.plans, std::back_inserter(plans),
                             [](const AccountLearningPlan& plan) { return plan.enabled && plan.folder; });
        return plans;
    }
    std::vector<LearningCheckpoint> currentScans() const override { return current; }
    QString accountName(const LearningCheckpoint& checkpoint) const override
    {
        // The plan's present name wins over the one saved with the checkpoint, so a renamed
        // account shows its new name; the checkpoint's name serves when the plan is gone.
        for (const AccountLearningPlan& plan : state.plans)
            if (plan.id == checkpoint.folder.accountID)
                return plan.name;
        return checkpoint.folder.accountName;
    }
    std::optional<LearningCheckpoint> scan(const AccountLearningPlan& plan) const override
    {
        // Looked up by id alone: changing the plan's folder or period does not drop its scan here.
        const auto found = scans.find(plan.id);
        return found == scans.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<LearningCheckpoint> readyProfile(const QString& accountID) const override
    {
        const auto found = profiles.find(accountID);
        return found == profiles.end() ? std::nullopt : std::optional(found->second);
    }
    bool isFolderUnavailable(const AccountLearningPlan& plan) const override
    {
        // A plan without a folder counts as unavailable even when its id is not in the set.
        return !plan.folder || unavailable.contains(plan.id);
    }
    qint64 checkedCount() const override { return checks; }
    qint64 learnedCount() const override { return learned; }
    qint64 completedCount() const override { return completed; }
    bool allScansComplete() const override { return allComplete; }
    bool isStyleReady() const override { return styleReady; }
    StyleLearningSetup setup() const override
    {
        // Built afresh on each call from the present fields, so it needs no publish() to be
        // current.
        return StyleLearningSetup(state, unavailable,
                                  {.loading = loading, .connecting = connecting, .scanning = scanning,
                                   .locked = !unlocked},
                                  m_clock.now());
    }

    bool observeReplyChoice(const std::optional<QString>&, ReplyVariant, const QUuid&) override { return false; }
    bool reviseReplyChoice(const std::optional<QString>&, ReplyVariant, ReplyVariant, const QUuid&) override
    {
        return false;
    }
    qint64 learnedReplyChoiceCount() const override { return choiceSignals; }
    void resetReplyChoices() override {}
    bool recordStyleFeedback(const QString& code, const QString& accountID) override
    {
        // Kept even when the answer is false, so a test can see a report that was not counted.
        feedback.emplace_back(code, accountID);
        return countsFeedback;
    }

private:
    // Not owned; the clock must outlive this object.
    Clock& m_clock;
};

} // namespace scrivla::test
