#pragma once
// The inbox pre-draft store: the one main-thread owner of background
// pre-drafting for the signed-in owner. It decides when the inbox is read
// (a tick every ten seconds through its gates), holds the owner's sealed
// state for the views, and runs every slow step as its one work operation
// at a time: started under a fresh operation id and the `busy` flag, checked
// after every await (`ensureCurrent`), saved without losing the user's edits
// (`persist`) and reported in words when it fails. `interruptWork`
// supersedes the running operation; a superseded one publishes nothing.
//
// Nothing runs and no file is touched until `start()`; `stop()` ends the
// loop, the observers and the work, and writes a settings change not yet
// written, waiting for it at most `quitSaveLimit`. Every task it starts holds
// it through its lifetime token and does nothing once it is gone. Main thread
// only.

#include "Scrivla/PreDraft/InboxPreDraftSource.h"

#include "ScrivlaCore/Compose/ReplyDelivery.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Context/ReplyContextPreparer.h"
#include "ScrivlaCore/PreDraft/InboxEnvelope.h"
#include "ScrivlaCore/PreDraft/InboxMailContent.h"
#include "ScrivlaCore/PreDraft/InboxMailReader.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftOptIn.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftRepository.h"
#include "ScrivlaCore/PreDraft/PreDraftClassifier.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Support/TaskSet.h"

#include <QDateTime>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivla::platform {
class LanguageRecognizer;
class NetworkPath;
class Notifications;
class Pasteboard;
class Scripting;
class SentenceTokenizer;
class SystemResources;
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

class AccountStore;
class DocumentLibrarySource;
class LearningKeyProvider;
class LocalAIResources;
class PreferencesStore;
class RecentActivityStore;
class ReplyVerificationReport;
class StyleLearningSource;
class TimeSavingsStore;
class UserDefaults;
struct InboxPreDraftStoreTestAccess;

class InboxPreDraftStore final : public InboxPreDraftSource, public PreparedReplySource {
    Q_OBJECT

public:
    // One preparation of reply context, on the preparer's own worker.
    using ContextPreparation = std::function<QCoro::Task<ReplyContextPreparer::Result>(
        ReplyContextPreparer::Request request, CancellationToken token)>;

    // What the store runs on. Everything referenced outlives the store.
    struct Environment {
        AccountStore& ai;
        // The library and learning stores; none work as an empty library and
        // learning off.
        DocumentLibrarySource* documents = nullptr;
        StyleLearningSource* learning = nullptr;
        PreferencesStore& preferences;
        UserDefaults& defaults;
        Clock& clock;
        // The device-only key that seals the state file.
        LearningKeyProvider& keys;
        // Where the sealed states live (`standardDirectory()` in the program).
        QString directory;
        platform::Workspace& workspace;
        std::shared_ptr<platform::Scripting> scripting;
        const platform::LanguageRecognizer& languageRecognizer;
        const platform::SentenceTokenizer& sentenceTokenizer;
        // Optional host services: without a path monitor the store never
        // learns it is offline; without notifications permission fails;
        // without resources Private Mode always permits background work.
        platform::NetworkPath* network = nullptr;
        platform::Notifications* notifications = nullptr;
        std::shared_ptr<platform::Pasteboard> pasteboard = nullptr;
        platform::SystemResources* resources = nullptr;
        TimeSavingsStore* timeSavings = nullptr;
        RecentActivityStore* recentActivity = nullptr;
        // The time zone of "today" and of the operating hours.
        QTimeZone zone = QTimeZone::systemTimeZone();
        // Prepares reply context; none: the store's own preparer.
        ContextPreparation contextPreparation = {};
    };

    // One store operation: its id and the token of its task (also cancelled
    // when the store goes).
    struct Operation {
        QUuid id;
        CancellationToken token;
    };
    using WorkBody = std::function<QCoro::Task<void>(Operation)>;
    // Asks the user to confirm using a reply whose check needs review; true
    // to go on.
    using ConfirmUse = std::function<bool(const ReplyVerificationReport& report)>;

    static inline const QString initialStatus = QStringLiteral("Choose inboxes to get started");
    static inline const QString notChecked = QStringLiteral("Not checked");
    static inline const QString connected = QStringLiteral("Connected");
    static inline const QString mailBundleIdentifier = QStringLiteral("com.apple.mail");
    static constexpr auto tickInterval = std::chrono::seconds(10);
    static constexpr auto retryDelay = std::chrono::seconds(180);
    static constexpr auto editSaveDelay = std::chrono::milliseconds(200);
    static constexpr qsizetype editLimit = 12500;
    static constexpr auto quitSaveLimit = std::chrono::seconds(5);

    // The folder of the sealed states in the user's data folder.
    static QString standardDirectory();

    // Starts nothing and touches no file.
    explicit InboxPreDraftStore(Environment environment, QObject* parent = nullptr);
    ~InboxPreDraftStore() override;

    // The coordinator's pause; none: never paused.
    void setIsPaused(std::function<bool()> isPaused) { m_isPaused = std::move(isPaused); }
    // Replaces the review alert (tests answer it).
    void setConfirmUse(ConfirmUse confirm) { m_confirmUse = std::move(confirm); }

    // Installs the network and workspace observers and the loop; once.
    void start();
    void stop();
    // One scheduler pass: the gates, then the inbox work cycle.
    void tick();
    // Drops a state that no longer belongs to the signed-in account.
    void refreshOwner();
    // Forgets everything owner-specific.
    void accountDidChange();
    // Something prepared replies were built from changed.
    void contextDidChange();
    // Supersedes and cancels the running operation.
    void interruptWork();
    // The user paused the assistant: work stops and the status says so.
    void pause();
    // Starts `body` as the operation unless one runs.
    void startWorkCycle(WorkBody body);

    // The body the tick's last gate starts: `runWorkCycle` unless replaced
    // (tests count the runs with it).
    void setWorkCycle(WorkBody cycle) { m_workCycle = std::move(cycle); }
    // One inbox work cycle as the operation's body (see PreDraftWorkCycle).
    QCoro::Task<void> runWorkCycle(Operation operation);
    // Whether the work cycle may start preparing another message of
    // `envelope`'s account: within the operating hours, enabled, the account
    // chosen, online (Private Mode needs no network; no report yet counts as
    // online), not paused, awake, and today's successful and pending
    // preparations below the daily limit. `state` is the cycle's working copy.
    bool canContinueWork(const InboxEnvelope& envelope, const InboxPreDraftState& state) const;

    // InboxPreDraftSource.
    const std::optional<InboxPreDraftState>& saved() const override { return m_saved; }
    const QList<InboxAccount>& accounts() const override { return m_accounts; }
    bool busy() const override { return m_busy; }
    QString status() const override { return m_status; }
    const std::optional<QString>& error() const override { return m_error; }
    bool secretStoreMissing() const override { return m_waitingForSecretStore; }
    const QString& connection() const override { return m_connection; }
    const std::map<QString, QString>& accountErrors() const override { return m_accountErrors; }
    const std::optional<PreDraftUsage>& serviceUsage() const override { return m_serviceUsage; }
    const std::optional<QString>& notificationStatus() const override { return m_notificationStatus; }
    std::optional<QUuid> editingReply() const override { return m_editingReply; }
    int readyCount() const override;
    bool enabled() const override { return m_saved && m_saved->enabled; }

    QList<InboxPreDraft> visibleReplies() const override;
    int queuedCount() const override;
    QList<PreDraftHistoryEntry> recentHistory() const override;
    QList<PreDraftHistoryEntry> skippedToday() const override;
    QList<PreDraftHistoryEntry> needsReview() const override;
    std::optional<PreDraftUsage> todayUsage() const override;
    PreDraftActivity activity() const override;
    QString selectedAccountNames() const override;
    std::optional<qint64> successfulToday() const override;
    qint64 attemptsToday() const override;
    qint64 remainingToday() const override;

    void checkNow() override;
    void connectMail() override;
    void loadAccountsIfNeeded() override;
    void enable() override;
    void disable() override;
    void setAccounts(const QString& accountID, bool selected) override;
    void setDailyLimit(qint64 limit) override;
    void setAutomationOption(bool invalidating, std::function<void(PreDraftAutomationSettings&)> change) override;
    void setSmartFiltering(bool on) override;
    void setDefaultLanguage(const QString& code) override;
    void setExclusions(const QString& text) override;
    void setAccountOptions(const PreDraftAccountOptions& options, const QString& accountID, bool invalidate) override;
    void setNotifications(bool on) override;
    void clearReplies() override;
    void openHistoryEntry(const PreDraftHistoryEntry& entry) override;
    void beginEditing(const InboxPreDraft& reply, std::function<void(bool)> completion) override;
    void saveEdit(const QUuid& replyID, int index, const QString& text) override;
    void endEditing() override;
    void openInMail(const InboxPreDraft& reply) override;
    void copyPreparedReply(const InboxPreDraft& reply, const DraftSuggestion& suggestion) override;

    // PreparedReplySource: the fact-checked suggestions prepared for this
    // very message while they can still be trusted. Changes nothing.
    std::optional<QList<DraftSuggestion>> preparedReply(const SelectedMailMessage& message) const override;
    // The lookup's choice among the replies on offer (newest first): the
    // first fact-checked one that matches the message and whose evidence the
    // library still holds.
    static std::optional<QList<DraftSuggestion>> offeredReply(const QList<InboxPreDraft>& visible,
                                                              const SelectedMailMessage& message,
                                                              const QList<ReferenceDocument>& documents,
                                                              const std::optional<LibraryRetentionPolicy>& retention,
                                                              const QDateTime& now);

    // Operation pieces the work cycle uses.
    // Fails with CancellationError once `operation` is superseded, its task
    // cancelled, the user signed out or the session changed.
    void ensureCurrent(const Operation& operation) const;
    // Saves a state the operation built, keeping the user's edits, and
    // publishes it.
    QCoro::Task<void> persist(InboxPreDraftState state, Operation operation);
    // Makes `saved` the signed-in owner's state, loaded and normalised.
    QCoro::Task<void> loadState(bool allowInteraction, Operation operation);

    // The reply context of one inbox message.
    struct ContextRequest {
        ReplyContextPreparer::Request request;
        QString directions;
        std::optional<QString> language;
    };
    ContextRequest contextRequest(const InboxEnvelope& envelope, const SelectedMailMessage& message,
                                  const PreDraftAutomationSettings& settings) const;
    static QDateTime distantPast();

    // The stores it drafts with and records into.
    DocumentLibrarySource* documents() const { return m_documents; }
    StyleLearningSource* learning() const { return m_learning; }
    TimeSavingsStore* timeSavings() const { return m_timeSavings; }
    RecentActivityStore* recentActivity() const { return m_recentActivity; }
    InboxMailReader& reader() { return m_reader; }
    InboxPreDraftRepository& repository() { return m_repository; }
    InboxPreDraftOptIn& optIn() { return m_optIn; }

    // Checks a prepared reply before it is used: true when it may be; a
    // reply that no longer applies is invalidated with its text in `error`.
    // `onMessage` receives the message read from Mail.
    QCoro::Task<bool> validatePreparedReply(InboxPreDraft reply, Operation operation,
                                            std::function<void(const InboxMailContent&)> onMessage);

    static inline const QString contextChangedText = QStringLiteral(
        "Saved context changed or expired. This prepared reply was removed; prepare a fresh reply in Mail.");
    static inline const QString messageChangedText
        = QStringLiteral("The email changed, was answered or is no longer available. Its prepared reply was removed.");
    static inline const QString keptEditUncheckedText = QStringLiteral(
        "The original email or its sources are no longer available. Check your saved edits yourself.");
    static inline const QString copyFailedText = QStringLiteral("The reply couldn’t be copied. Try again.");
    static inline const QString checkSettingsText = QStringLiteral("Check the settings and try again.");

private:
    friend struct InboxPreDraftStoreTestAccess;
    friend class PreDraftWorkCycle;

    template <typename T>
    void publish(T& field, T value)
    {
        assertMainThread();
        field = std::move(value);
        Q_EMIT changed();
    }
    void setSaved(std::optional<InboxPreDraftState> value)
    {
        if (value)
            m_waitingForSecretStore = false;
        publish(m_saved, std::move(value));
    }
    void setAccountsList(QList<InboxAccount> value) { publish(m_accounts, std::move(value)); }
    void setBusy(bool value);
    void setStatus(QString value) { publish(m_status, std::move(value)); }
    void setError(std::optional<QString> value) { publish(m_error, std::move(value)); }
    void setConnection(QString value) { publish(m_connection, std::move(value)); }
    void setAccountErrors(std::map<QString, QString> value) { publish(m_accountErrors, std::move(value)); }
    void setServiceUsage(std::optional<PreDraftUsage> value) { publish(m_serviceUsage, std::move(value)); }
    void setNotificationStatus(std::optional<QString> value) { publish(m_notificationStatus, std::move(value)); }

    QDateTime now() const;
    bool privateMode() const;
    bool signedIn() const;
    bool mailRunning() const;
    bool permitsBackgroundWork() const;
    std::optional<QString> ownerID() const;

    QCoro::Task<void> runOperation(QUuid id, WorkBody body, CancellationToken token);
    void finishWork(const QUuid& id);
    void reportWorkError(const Error& error);
    // Work that waits for the key or a secret store runs now, not after the
    // retry wait.
    void retryWorkNow();
    // A secret store appeared since the last work began: work that found
    // none runs again, once the store is free.
    void loadAgainWithSecretStore();
    void saveInBackground(InboxPreDraftState state);
    // The program ends: a settings change not yet written is written now,
    // whatever the tick's gates say, as those guard the work and not the
    // person's own settings.
    void saveSettingsAtQuit();
    QCoro::Task<void> writeAtQuit(InboxPreDraftState state, QPointer<QEventLoop> waiting, CancellationToken token);
    QCoro::Task<void> runLoop(CancellationToken token);
    QCoro::Task<void> storeState(InboxPreDraftState state, Operation operation);

    void networkDidChange(bool satisfied);
    void workspaceDidChange(bool awake);

    // The settings-change sequence: interrupt, copy, recover, change,
    // optional invalidation with a new revision, validity, then save.
    void changeSettings(bool invalidating, const std::function<void(InboxPreDraftState&)>& change);
    void invalidateAll(InboxPreDraftState& state, const QString& revision) const;
    QCoro::Task<void> saveSettings(InboxPreDraftState state, Operation operation);
    QCoro::Task<void> connectBody(Operation operation);
    QCoro::Task<void> enableWatching(Operation operation);
    QCoro::Task<void> finishDisable(InboxPreDraftState state, Operation operation);
    QCoro::Task<void> refreshAccounts(CancellationToken token);
    QCoro::Task<void> requestNotificationPermission(CancellationToken token);
    void applyAccountSelection(bool invalidate, bool disable, bool add, const QString& accountID);
    QCoro::Task<void> openHistoryEntryStep(PreDraftHistoryEntry entry, Operation operation);
    QCoro::Task<void> delayedEditSave(CancellationToken token);

    QCoro::Task<void> invalidateReply(QUuid replyID, QString text, Operation operation);
    QCoro::Task<void> beginEditingBody(InboxPreDraft reply, std::function<void(bool)> completion,
                                       Operation operation);
    QCoro::Task<void> openInMailBody(InboxPreDraft reply, Operation operation);
    QCoro::Task<void> copyBody(InboxPreDraft reply, DraftSuggestion suggestion, Operation operation);
    QList<ReferenceDocument> libraryDocuments() const;
    std::optional<LibraryRetentionPolicy> libraryRetention() const;

    // Published.
    std::optional<InboxPreDraftState> m_saved;
    QList<InboxAccount> m_accounts;
    bool m_busy = false;
    QString m_status = initialStatus;
    std::optional<QString> m_error;
    QString m_connection = notChecked;
    std::map<QString, QString> m_accountErrors;
    std::optional<PreDraftUsage> m_serviceUsage;
    std::optional<QString> m_notificationStatus;

    AccountStore& m_ai;
    DocumentLibrarySource* m_documents;
    StyleLearningSource* m_learning;
    PreferencesStore& m_preferences;
    Clock& m_clock;
    platform::Workspace& m_workspace;
    const platform::LanguageRecognizer& m_languageRecognizer;
    const platform::SentenceTokenizer& m_sentenceTokenizer;
    platform::NetworkPath* m_network;
    platform::Notifications* m_notifications;
    std::shared_ptr<platform::Pasteboard> m_pasteboard;
    platform::SystemResources* m_resources;
    TimeSavingsStore* m_timeSavings;
    RecentActivityStore* m_recentActivity;
    QTimeZone m_zone;
    InboxMailReader m_reader;
    ReplyContextPreparer m_preparer;
    ContextPreparation m_prepareContext;
    PreDraftClassifier m_classifier;
    std::unique_ptr<LocalAIResources> m_localResources;

    std::optional<QUuid> m_editingReply;
    TaskHandle m_editSave;
    InboxPreDraftRepository m_repository;
    InboxPreDraftOptIn m_optIn;
    std::optional<bool> m_online;
    TaskHandle m_loop;
    bool m_looping = false;
    TaskHandle m_work;
    QUuid m_operation = QUuid::createUuid();
    std::optional<QUuid> m_session;
    QDateTime m_nextCheck = distantPast();
    QDateTime m_retryAfter = distantPast();
    // The last work failed for want of the key.
    bool m_waitingForKey = false;
    // The last work failed because no secret store runs; cleared once a
    // state is loaded.
    bool m_waitingForSecretStore = false;
    SecretStoreWait m_secretStores;
    qint64 m_accountCursor = 0;
    qint64 m_validationCursor = 0;
    std::vector<QMetaObject::Connection> m_observers;
    bool m_awake = true;
    bool m_stopping = false;
    std::function<bool()> m_isPaused;
    // The state the running settings save writes. Interrupted, it becomes
    // `saved` at once (with the edits made meanwhile), so the change neither
    // springs back nor is lost, and `m_settingsUnsaved` is set.
    std::optional<InboxPreDraftState> m_pendingSettings;
    // `saved` holds a settings change not yet written: the first tick whose
    // gates pass once the work may resume saves it.
    bool m_settingsUnsaved = false;
    WorkBody m_workCycle;
    ConfirmUse m_confirmUse;
    TaskSet m_background;
    TaskHandle m_permission;
    TaskHandle m_accountsRefresh;
    TaskHandle m_quitSave;
    CancellationToken m_lifetime;
};

} // namespace scrivla
