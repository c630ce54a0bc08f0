#pragma once
// The one learning store of the program, on the main thread: the learning
// state in memory and its sealed file, the user's consent and learning
// settings (each stored in the user defaults the moment it is assigned), the
// Mail folders found, the activity flags, the status line and the last
// error, and the tasks that open the profile, learn, list folders, save
// account choices and remove saved styles.
//
// One activity runs at a time: every starter except the construction's
// start-up load refuses while the store is busy (loading, scanning or
// connecting). The activity task replaces the earlier one without cancelling
// it; only `stopLearning()` and `cancelTasks()` cancel it. Small saves
// (reply choices, feedback, generated replies, excerpt removal) run in tasks
// of their own. Every task waits on the store's lifetime token and does
// nothing more once the store is gone.
//
// Every assignment of a published value emits `changed()`, equal values
// included; assignments of the learning state emit `savedAssigned()` first.
// Operations never throw to their callers: outcomes are published texts.

#include "Scrivla/Learning/MailLearningSource.h"

#include "ScrivlaCore/Learning/AccountLearningRepository.h"
#include "ScrivlaCore/Learning/MailHistorySource.h"
#include "ScrivlaCore/Learning/StyleObservation.h"
#include "ScrivlaCore/Learning/ToneSampleBatch.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/TaskSet.h"

#include "Platform/Language/NameTagger.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivla {

class PreferencesLearningSource;
class SetupLearningSource;
class ToneSamplingRun;
class UserDefaults;
struct MailLearningStoreTestAccess;

class MailLearningStore final : public MailLearningSource {
    Q_OBJECT

public:
    // What the store runs on. Everything referenced outlives the store.
    struct Environment {
        // The reader of Mail's accounts, folders and sent mail; learning runs
        // need it to be a `ToneSamplingSource` as well.
        std::shared_ptr<MailHistorySource> source;
        // The period of accounts found for the first time, read at each use.
        std::function<HistoryWindow()> defaultWindow;
        UserDefaults& defaults;
        Clock& clock;
        // The program's one key holder: it seals the state file.
        LearningKeyProvider& keys;
        // The text services that analyse sampled mail, off the main thread.
        StyleAnalyzers analyzers;
        // None: the state file in the learning folder of the user's data.
        std::shared_ptr<AccountLearningRepository> repository = nullptr;
        // Makes the taggers whose names are taken out of kept excerpts; none:
        // no excerpt is kept or shared.
        std::shared_ptr<const platform::NameTaggerFactory> nameTaggers = nullptr;
    };

    // What the analysis of one batch works on, off the main thread: the
    // state as it was when the batch was requested (shared, not copied), the
    // index of the account's checkpoint in it, the replies to leave out, the
    // checkpoint's sampling state then, and the batch.
    struct BatchAnalysis {
        std::shared_ptr<const AccountLearningState> state;
        std::size_t index = 0;
        std::vector<GeneratedWritingFingerprint> exclusions;
        ToneSamplingState sampling;
        ToneSampleBatch batch;
        // Seconds from the request to the hand-over.
        double elapsed = 0;
        QDateTime now;
        std::optional<LearningProtection> protection;
        bool keepExamples = false;
        // The run's taggers: the dictionaries stay loaded until the run ends.
        std::shared_ptr<platform::NameTaggerSession> nameTaggers;
    };
    using Analysis = std::function<QFuture<std::shared_ptr<LearningCheckpoint>>(BatchAnalysis)>;
    // The analysis itself: a copy of the checkpoint with the batch accepted
    // into it. Lets go of the shared state before it returns. Any thread.
    static std::shared_ptr<LearningCheckpoint> analyseBatch(const StyleAnalyzers& analyzers, BatchAnalysis input);

    // User-defaults keys.
    static inline const QString useStyleKey = QStringLiteral("useLearnedStyle");
    static inline const QString learnReplyChoicesKey = QStringLiteral("reply.learnChoices.v1");
    static inline const QString analysisConsentKey = QStringLiteral("writing.analysisConsent.v2");
    static inline const QString keepExamplesKey = QStringLiteral("writing.keepExamples.v2");
    static inline const QString shareExamplesKey = QStringLiteral("writing.shareExamples.v2");
    static inline const QString incrementalKey = QStringLiteral("writing.incremental.v2");
    static inline const QString sampleGoalKey = QStringLiteral("writing.sampleGoal.v2");
    static inline const QString lastIncrementalKey = QStringLiteral("writing.lastIncremental.v2");

    // Texts.
    static inline const QString notScanned = QStringLiteral("Not scanned yet");
    static inline const QString consentNeeded
        = QStringLiteral("Confirm on-device Sent Mail analysis before learning your writing style.");
    static inline const QString preparingSample = QStringLiteral("Preparing a small tone sample…");
    static inline const QString pausing = QStringLiteral("Pausing after the current small batch…");
    static inline const QString noFolders
        = QStringLiteral("No account folders were found. Add an account in Apple Mail first.");
    static inline const QString choicesNotSaved = QStringLiteral("Couldn’t save account choices. Please try again.");
    static inline const QString lockedText
        = QStringLiteral("The local writing profile is locked or could not be verified. Unlock it before trying "
                         "again; your saved data has not been replaced.");
    static inline const QString keychainWaiting
        = QStringLiteral("Unlock the local writing profile to continue. Your keyring is still waiting for access; "
                         "your saved data has not been replaced.");
    static inline const QString resumable = QStringLiteral("Ready to continue with a quick sample");
    static inline const QString notSampled = QStringLiteral("Not sampled yet");
    static inline const QString removalFailed
        = QStringLiteral("Couldn’t remove the saved styles. Please try again.");
    static inline const QString choiceLocked = QStringLiteral("Unlock the writing profile to save reply preferences.");
    static inline const QString choiceLearned = QStringLiteral("Your choice was learned on this computer.");
    static inline const QString choiceNotSaved
        = QStringLiteral("This choice could not be saved. Unlock the writing profile and try again.");
    static inline const QString choicesReset = QStringLiteral("Learned reply choices were reset.");
    static inline const QString resetNotSaved = QStringLiteral("The reset could not be saved. Please try again.");

    static constexpr auto keychainNoticeDelay = std::chrono::seconds(5);
    static constexpr auto incrementalTick = std::chrono::seconds(600);
    // Seconds between two background passes.
    static constexpr qint64 incrementalInterval = 21'600;
    static constexpr qsizetype maximumReplyChoices = 300;
    static constexpr qint64 maximumFeedback = 20;
    // Mails a usable style rests on.
    static constexpr qint64 readyCount = 5;

    // The learning folder in the user's data ("Learning", holding the state
    // file).
    static QString standardFolder();

    // Reads the settings, then starts the incremental timer, the start-up
    // load of the profile and the Keychain notice; touches no file itself.
    explicit MailLearningStore(Environment environment, QObject* parent = nullptr);
    ~MailLearningStore() override;

    // Callbacks of the coordinator.
    // After a change to stored personal data.
    void setOnPrivacyChange(std::function<void()> callback) { m_onPrivacyChange = std::move(callback); }
    // After a change to how replies are personalised.
    void setOnChange(std::function<void()> callback) { m_onChange = std::move(callback); }
    // Whether a background pass may start now; none: never.
    void setCanIncrementallyLearn(std::function<bool()> callback) { m_canIncrementallyLearn = std::move(callback); }

    // Cancels the activity task and the incremental timer, and ends the loads
    // again once the key or a secret store comes (the program stops).
    void cancelTasks();

    // Writes the learning state as it is now; refuses with
    // LearningPrivacyError(locked) while the profile may not be saved.
    // Throws the repository's errors.
    QCoro::Task<void> save();

    // Starts a background pass when it is allowed, wanted and due.
    void runIncrementalLearningIfDue();
    // The end of every run: the activity flags cleared, then `onChange`.
    void finishToneSampling();

    int profileLoadRevision() const { return m_profileLoadRevision; }

    // The same store as the setup checklist and the Preferences page read it.
    SetupLearningSource& setupSource() { return *m_setupSource; }
    PreferencesLearningSource& preferencesSource() { return *m_preferencesSource; }

    // StyleLearningSource.
    bool useStyle() const override { return m_useStyle; }
    bool keepExamples() const override { return m_keepExamples; }
    bool shareExamples() const override { return m_shareExamples; }
    bool isBusy() const override { return m_isLoading || m_isScanning || m_isConnecting; }
    const LearningProtection* protection() const override;
    // Excerpts in a language no tagger serves now are left out.
    QList<ReadyScan> readyScans(const QDateTime& now) const override;
    QStringList ownAddresses() const override;
    std::optional<QString> replyChoiceKey(const std::optional<QString>& owner, const QString& scope,
                                          const QString& situation) const override;
    std::optional<ReplyChoicePreference> replyChoicePreference(const std::optional<QString>& key) const override;
    bool observeReplyChoice(const std::optional<QString>& key, ReplyVariant variant, const QUuid& event) override;
    bool reviseReplyChoice(const std::optional<QString>& key, ReplyVariant earlier, ReplyVariant variant,
                           const QUuid& event) override;
    void rememberGenerated(const QList<DraftSuggestion>& suggestions, const QString& accountID) override;

    // MailLearningSource.
    const AccountLearningState& saved() const override { return *m_saved; }
    const std::vector<MailFolder>& folders() const override { return m_folders; }
    bool foldersChecked() const override { return m_foldersChecked; }
    bool isLoading() const override { return m_isLoading; }
    bool isScanning() const override { return m_isScanning; }
    bool isConnecting() const override { return m_isConnecting; }
    bool isStopping() const override { return m_isStopping; }
    bool isPreparing() const override { return m_isPreparing; }
    std::optional<QString> activeAccountID() const override { return m_activeAccountID; }
    std::optional<QString> error() const override { return m_error; }
    QString phase() const override { return m_phase; }
    std::optional<QString> replyChoiceNotice() const override { return m_replyChoiceNotice; }
    bool canSave() const override { return m_canSave; }
    bool secretStoreMissing() const override { return m_keyShortage == LearningPrivacyErrorCase::noSecretStore; }
    bool profileStartupFinished() const override { return m_profileStartupFinished; }
    QDateTime lastIncremental() const override { return m_lastIncremental; }
    NameRemovalCoverage nameRemovalCoverage() const override;

    void setUseStyle(bool value) override;
    void setKeepExamples(bool value) override;
    void setShareExamples(bool value) override;
    bool incrementalLearning() const override { return m_incrementalLearning; }
    void setIncrementalLearning(bool value) override;
    int sampleGoal() const override { return m_sampleGoal; }
    void setSampleGoal(int value) override;
    bool learnReplyChoices() const override { return m_learnReplyChoices; }
    void setLearnReplyChoices(bool value) override;
    bool hasAnalysisConsent() const override { return m_hasAnalysisConsent; }
    void grantAnalysisConsent() override;

    void startLearning(const LearningStartRequest& request) override;
    void stopLearning() override;
    bool canResume() const override;
    void unlockProfile() override;
    void removeSavedStyles() override;
    void refreshFolders() override;
    void updatePlan(const AccountLearningPlan& plan) override;

    std::vector<AccountLearningPlan> enabledPlans() const override;
    std::vector<LearningCheckpoint> currentScans() const override;
    QString accountName(const LearningCheckpoint& checkpoint) const override;
    std::optional<LearningCheckpoint> scan(const AccountLearningPlan& plan) const override;
    std::optional<LearningCheckpoint> readyProfile(const QString& accountID) const override;
    bool isFolderUnavailable(const AccountLearningPlan& plan) const override;
    qint64 checkedCount() const override;
    qint64 learnedCount() const override;
    qint64 completedCount() const override;
    bool allScansComplete() const override;
    bool isStyleReady() const override;
    StyleLearningSetup setup() const override;

    qint64 learnedReplyChoiceCount() const override;
    void resetReplyChoices() override;
    // Refused (false) while the profile is locked or loading.
    bool recordStyleFeedback(const QString& code, const QString& accountID) override;

    // The status line of the state in memory: finished, resumable or not
    // sampled.
    QString statusLine() const;

private:
    friend class ToneSamplingRun;
    friend struct MailLearningStoreTestAccess;

    // The activity task: a new one replaces the reference to the earlier
    // one, which runs on; `cancel()` cancels the current one only.
    class ActivityTask {
    public:
        void replace(TaskHandle::Body body);
        void cancel();
        bool isRunning() const { return m_current && m_current->isRunning(); }
        // The current task's token; a cancelled one when there is none.
        CancellationToken token() const;

    private:
        std::unique_ptr<TaskHandle> m_current;
        std::vector<std::unique_ptr<TaskHandle>> m_replaced;
    };

    template <typename T>
    void publish(T& field, T value)
    {
        assertMainThread();
        field = std::move(value);
        Q_EMIT changed();
    }
    // The state as it is now, shared until it next changes.
    std::shared_ptr<const AccountLearningState> snapshot() const { return m_saved; }
    // Changes the learning state in place; one publication.
    void mutateSaved(const std::function<void(AccountLearningState&)>& change);
    void setSaved(AccountLearningState value);
    void setFolders(std::vector<MailFolder> value) { publish(m_folders, std::move(value)); }
    void setIsLoading(bool value) { setBusyPart(m_isLoading, value); }
    void setIsScanning(bool value) { setBusyPart(m_isScanning, value); }
    void setIsConnecting(bool value) { setBusyPart(m_isConnecting, value); }
    // Loading, scanning or reading Mail's accounts; a secret store that
    // appeared meanwhile is tried once the store is free.
    void setBusyPart(bool& part, bool value);
    void setIsStopping(bool value) { publish(m_isStopping, value); }
    void setIsPreparing(bool value) { publish(m_isPreparing, value); }
    void setActiveAccountID(std::optional<QString> value) { publish(m_activeAccountID, std::move(value)); }
    void setError(std::optional<QString> value) { publish(m_error, std::move(value)); }
    void setPhase(QString value) { publish(m_phase, std::move(value)); }
    void setReplyChoiceNotice(std::optional<QString> value) { publish(m_replyChoiceNotice, std::move(value)); }
    // `unlockText`, or what is missing when no secret store runs.
    QString unlessSecretStoreMissing(const QString& unlockText) const;
    void setFoldersChecked(bool value) { publish(m_foldersChecked, value); }
    void setHasAnalysisConsent(bool value) { publish(m_hasAnalysisConsent, value); }
    void setShareExamplesValue(bool value) { publish(m_shareExamples, value); }

    // The batch's analysis, on the global pool at low priority unless a
    // test holds it.
    QFuture<std::shared_ptr<LearningCheckpoint>> analyse(BatchAnalysis input) const;
    void callOnChange() const;
    void callOnPrivacyChange() const;
    QDateTime now() const;

    // The observer of `useStyle`: stores it, then tells the coordinator.
    void persistUseStyle();
    // Deletes the kept excerpts of every scan and profile, then saves.
    void removeSavedExamples();
    // Applies `change` to the learned choice under `key` (a new one when
    // there is none) and saves, unless the state may not change now or
    // `change` changed nothing. False when refused: no key, or the state may
    // not change now.
    bool changeReplyChoice(const std::optional<QString>& key,
                           const std::function<bool(ReplyChoicePreference&, const QDateTime& now)>& change);
    // Starts a save whose outcome only `onSaved` sees, in a task not kept.
    void saveInBackground(std::function<void(MailLearningStore&, bool saved)> onSaved = {});
    // A state adopted while excerpts are off loses them; true when any went.
    bool stripExamples(AccountLearningState& state) const;

    QCoro::Task<void> startupLoad(int revision, CancellationToken token);
    QCoro::Task<void> keychainWaitNotice(int revision, CancellationToken token);
    QCoro::Task<void> incrementalTimerLoop(CancellationToken token);
    // The user's unlock, or a quiet load once the key is there.
    void openProfile(bool allowInteraction);
    // The key is there now: a profile locked for want of it opens quietly.
    void loadAgainWithKey();
    // The settings this store keeps, read from the user defaults.
    void readSettings();
    // A secret store appeared since the last load began: a profile closed
    // for want of one opens quietly, once the store is free.
    void loadAgainWithSecretStore();
    // A failed quiet load: the profile is shown closed (the locked text, or
    // that no secret store runs) and may not be saved.
    void showClosedProfile(std::optional<LearningPrivacyErrorCase> shortage);
    QCoro::Task<void> unlockTask(int revision, bool allowInteraction, CancellationToken token);
    QCoro::Task<void> removalTask(CancellationToken token);
    QCoro::Task<void> folderRefreshTask(CancellationToken token);
    QCoro::Task<void> choicesSaveTask(CancellationToken token);
    QCoro::Task<void> runToneSampling(LearningStartRequest request, std::vector<AccountLearningPlan> plans,
                                      CancellationToken token);
    QCoro::Task<void> saveTask(std::function<void(MailLearningStore&, bool saved)> onSaved, CancellationToken token);
    // The adoption of the start-up load.
    void adoptStartupLoad(std::optional<LearningProtection> protection, AccountLearningState state, int revision);

    // Published, in the order the store declares them. The state is shared
    // with the save in flight; a change while it is shared changes a copy.
    std::shared_ptr<AccountLearningState> m_saved = std::make_shared<AccountLearningState>();
    bool m_useStyle = true;
    std::vector<MailFolder> m_folders;
    bool m_isLoading = true;
    bool m_isScanning = false;
    bool m_isConnecting = false;
    bool m_isStopping = false;
    bool m_isPreparing = false;
    std::optional<QString> m_activeAccountID;
    std::optional<QString> m_error;
    QString m_phase = notScanned;
    bool m_learnReplyChoices = true;
    std::optional<QString> m_replyChoiceNotice;
    bool m_hasAnalysisConsent = false;
    bool m_keepExamples = false;
    bool m_shareExamples = false;
    bool m_incrementalLearning = false;
    int m_sampleGoal = 40;
    bool m_foldersChecked = false;

    // Not published.
    std::function<HistoryWindow()> m_defaultWindow;
    std::shared_ptr<MailHistorySource> m_source;
    std::shared_ptr<AccountLearningRepository> m_repository;
    UserDefaults& m_defaults;
    Clock& m_clock;
    StyleAnalyzers m_analyzers;
    std::shared_ptr<const platform::NameTaggerFactory> m_nameTaggers;
    LearningKeyProvider& m_keys;
    SecretStoreWait m_secretStores;
    bool m_canSave = true;
    // `saved` holds what the file holds: a load was adopted or the saved
    // styles were removed. No save before.
    bool m_profileOpened = false;
    // The profile is closed for want of the key: the keychain was locked or
    // waited, or no secret store runs. None while open, and when a load
    // failed for another reason (a damaged file), which a key cannot mend.
    std::optional<LearningPrivacyErrorCase> m_keyShortage;
    int m_profileLoadRevision = 0;
    bool m_profileStartupFinished = false;
    std::function<void()> m_onPrivacyChange;
    std::function<bool()> m_canIncrementallyLearn;
    std::function<void()> m_onChange;
    std::optional<LearningProtection> m_protection;
    QDateTime m_lastIncremental;
    // How a batch is analysed; none: on the global thread pool.
    Analysis m_analysis;

    std::unique_ptr<SetupLearningSource> m_setupSource;
    std::unique_ptr<PreferencesLearningSource> m_preferencesSource;

    ActivityTask m_task;
    TaskHandle m_timerTask;
    // The Keychain notice; nothing but the store's end cancels it.
    TaskHandle m_notice;
    // The small saves of reply choices, feedback, exclusions and excerpts.
    TaskSet m_saves;
    // Cancelled when the store goes; its coroutines wait on it.
    CancellationToken m_lifetime;
};

} // namespace scrivla
