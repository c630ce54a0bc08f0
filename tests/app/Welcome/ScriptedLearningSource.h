/*
 * Answers the whole MailLearningSource interface from memory, so a view can be put into a learning
 * state without a scan. Getters hand back the public fields or a fixed empty answer, and setup()
 * combines the fields with the clock. A view hears of a new value through changed(), which
 * publish() emits. Of the operations, setUseStyle() and a start that is accepted publish by
 * themselves; the rest stay silent, so a test has to publish after them if the view should update.
 */
#pragma once
// An in-memory learning source for views: every published value is a plain
// field a test sets, followed by `publish()`; the setup is computed from them
// as the learning store computes it; the operations are counted and change
// only what the test asks them to (`startScans` makes a start raise the scan).

#include "Scrivla/Learning/MailLearningSource.h"

#include "ScrivlaCore/Support/Clock.h"

namespace scrivla::test {

class ScriptedLearningSource final : public MailLearningSource {
public:
    // Keeps a reference to the clock, which must outlive this object.
    explicit ScriptedLearningSource(const Clock& clock) : m_clock(clock) {}

    // Setting a field tells nobody. Several fields can therefore be changed first and reach the
    // view together in one signal.
    void publish() { Q_EMIT changed(); }

    // The published values.
    AccountLearningState state;
    // An empty list also makes foldersChecked() false, so "checked, and none found" cannot be
    // expressed with this field.
    std::vector<MailFolder> folderList;
    // Holds plan ids. Both isFolderUnavailable() and setup() read it.
    std::set<QString> unavailable;
    bool loading = false;
    // An accepted start sets this and nothing here clears it. The test ends the scan by setting it
    // to false and publishing.
    bool scanning = false;
    bool connecting = false;
    // Returned by isStopping() alone: neither isBusy() nor setup() takes it into account.
    bool stopping = false;
    // True by default. It answers canSave() directly and enters setup() the other way round, as
    // locked.
    bool unlocked = true;
    bool noSecretStore = false;
    bool consent = false;
    bool resumable = false;
    int goal = 0;
    std::optional<QString> lastError;
    QString phaseText;
    bool useStyleValue = false;

    // What was asked.
    std::vector<LearningStartRequest> starts;
    int unlocks = 0;
    int refreshes = 0;
    int stops = 0;
    int consentGrants = 0;
    // A start begins a scan (and tells of it) when set.
    bool startScans = true;

    // StyleLearningSource
    bool useStyle() const override { return useStyleValue; }
    bool keepExamples() const override { return false; }
    bool shareExamples() const override { return false; }
    // Null stands for no protection at all, so a view that uses this source has to cope with a
    // null pointer.
    const LearningProtection* protection() const override { return nullptr; }
    // Stays empty even when state holds ready scans; those are reached through saved() and
    // setup().
    QList<ReadyScan> readyScans(const QDateTime&) const override { return {}; }
    QStringList ownAddresses() const override { return {}; }
    std::optional<QString> replyChoiceKey(const std::optional<QString>&, const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    std::optional<ReplyChoicePreference> replyChoicePreference(const std::optional<QString>&) const override
    {
        return std::nullopt;
    }
    void rememberGenerated(const QList<DraftSuggestion>&, const QString&) override {}

    // MailLearningSource
    const AccountLearningState& saved() const override { return state; }
    const std::vector<MailFolder>& folders() const override { return folderList; }
    bool foldersChecked() const override { return !folderList.empty(); }
    bool isLoading() const override { return loading; }
    bool isScanning() const override { return scanning; }
    bool isConnecting() const override { return connecting; }
    bool isStopping() const override { return stopping; }
    bool isPreparing() const override { return false; }
    // Loading, scanning or connecting is enough, and each of them makes startLearning() ignore a
    // request.
    bool isBusy() const override { return loading || scanning || connecting; }
    std::optional<QString> activeAccountID() const override { return std::nullopt; }
    std::optional<QString> error() const override { return lastError; }
    QString phase() const override { return phaseText; }
    std::optional<QString> replyChoiceNotice() const override { return std::nullopt; }
    bool canSave() const override { return unlocked; }
    bool secretStoreMissing() const override { return noSecretStore; }
    bool profileStartupFinished() const override { return true; }
    QDateTime lastIncremental() const override { return {}; }
    NameRemovalCoverage nameRemovalCoverage() const override { return {{QStringLiteral("en")}, {}}; }
    // Publishes even when the value is the same as before, so a view has to bear a signal without
    // a change.
    void setUseStyle(bool value) override
    {
        useStyleValue = value;
        publish();
    }
    void setKeepExamples(bool) override {}
    void setShareExamples(bool) override {}
    bool incrementalLearning() const override { return false; }
    void setIncrementalLearning(bool) override {}
    int sampleGoal() const override { return goal; }
    // Stored without a signal; a test reads goal to see what the view asked for.
    void setSampleGoal(int value) override { goal = value; }
    bool learnReplyChoices() const override { return false; }
    void setLearnReplyChoices(bool) override {}
    bool hasAnalysisConsent() const override { return consent; }
    // Counts each call, including those made when consent is already given, so a view that asks
    // twice is noticed. No signal follows.
    void grantAnalysisConsent() override
    {
        consent = true;
        ++consentGrants;
    }
    void startLearning(const LearningStartRequest& request) override
    {
        // Recorded before the busy check, so a request that starts nothing is still seen. Two
        // starts in a row leave two entries here but one scan and one signal.
        starts.push_back(request);
        if (startScans && !isBusy()) {
            scanning = true;
            publish();
        }
    }
    // The scan goes on after this. The test decides when it ends, which lets it hold a view in the
    // stopping state.
    void stopLearning() override { ++stops; }
    bool canResume() const override { return resumable; }
    // Leaves unlocked as it is; the test sets it to play a successful unlock.
    void unlockProfile() override { ++unlocks; }
    void removeSavedStyles() override {}
    void refreshFolders() override { ++refreshes; }
    void updatePlan(const AccountLearningPlan&) override {}
    std::vector<AccountLearningPlan> enabledPlans() const override { return {}; }
    std::vector<LearningCheckpoint> currentScans() const override { return {}; }
    QString accountName(const LearningCheckpoint&) const override { return {}; }
    std::optional<LearningCheckpoint> scan(const AccountLearningPlan&) const override { return std::nullopt; }
    std::optional<LearningCheckpoint> readyProfile(const QString&) const override { return std::nullopt; }
    bool isFolderUnavailable(const AccountLearningPlan& plan) const override { return unavailable.contains(plan.id); }
    qint64 checkedCount() const override { return 0; }
    qint64 learnedCount() const override { return 0; }
    qint64 completedCount() const override { return 0; }
    bool allScansComplete() const override { return false; }
    bool isStyleReady() const override { return false; }
    // Built anew on each call from the current fields, so a change shows here even before it is
    // published. The time comes from the clock passed in, which keeps results that depend on the
    // date repeatable.
    StyleLearningSetup setup() const override
    {
        return StyleLearningSetup(state, unavailable,
                                  LearningActivity{.loading = loading, .connecting = connecting, .scanning = scanning,
                                                   .locked = !unlocked, .noSecretStore = noSecretStore},
                                  m_clock.now());
    }
    bool observeReplyChoice(const std::optional<QString>&, ReplyVariant, const QUuid&) override { return false; }
    // False here and in observeReplyChoice() means the choice was not taken, whatever the
    // arguments are.
    bool reviseReplyChoice(const std::optional<QString>&, ReplyVariant, ReplyVariant, const QUuid&) override
    {
        return false;
    }
    qint64 learnedReplyChoiceCount() const override { return 0; }
    void resetReplyChoices() override {}
    bool recordStyleFeedback(const QString&, const QString&) override { return false; }

private:
    const Clock& m_clock;
};

} // namespace scrivla::test
