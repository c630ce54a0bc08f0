#pragma once
// The drafting model of one quick reply or one new-email window, on the main
// thread: the message, the user's instructions and reply settings, the
// prepared reply context, the draft's documents, the generation with its
// verification and reply choice, a translation and a research reply.
//
// Every assignment of a published field emits `changed()`; some fields react
// to assignment (see the setters). Work the model starts holds it weakly and
// does nothing once it is gone; releasing the model cancels nothing the
// caller could notice. Stale results are recognised by `requestID` and
// `importID`, which new work and `cancelWork()` renew.

#include "Scrivla/Drafting/DocumentLibrarySource.h"
#include "Scrivla/Drafting/StyleLearningSource.h"
#include "Scrivla/Usage/DraftUsageTiming.h"
#include "Scrivla/Usage/TimeSavingsStore.h"

#include "ScrivlaCore/Context/ReplyContextPlan.h"
#include "ScrivlaCore/Context/ReplyContextPreparer.h"
#include "ScrivlaCore/Context/SmartReplyContext.h"
#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Context/ReplyVerificationEngine.h"
#include "ScrivlaCore/Context/ReplyVerificationReport.h"
#include "ScrivlaCore/Library/DocumentImporter.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"
#include "ScrivlaCore/Model/DraftInput.h"
#include "ScrivlaCore/Model/DraftProgress.h"
#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Model/DraftingModel.h"
#include "ScrivlaCore/Model/ReplyLength.h"
#include "ScrivlaCore/Model/ReplyPreferences.h"
#include "ScrivlaCore/Model/ReplyTone.h"
#include "ScrivlaCore/Service/ResearchReply.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/SharedTask.h"
#include "ScrivlaCore/Support/Task.h"
#include "ScrivlaCore/Translation/TranslatedEmail.h"

#include "Platform/Language/LanguageRecognizer.h"
#include "Platform/Language/SentenceTokenizer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace scrivla {

class AccountStore;

class DraftComposerModel final : public QObject {
    Q_OBJECT

public:
    // One context preparation: runs on the preparer's own worker; throws
    // CancellationError when `token` is cancelled.
    using ContextPreparation = std::function<QCoro::Task<ReplyContextPreparer::Result>(
        ReplyContextPreparer::Request request, CancellationToken token)>;
    // Makes the model's one preparer.
    using PreparerFactory = std::function<ContextPreparation()>;
    // A new `ReplyContextPreparer` over the recognizer, which outlives it.
    static PreparerFactory defaultPreparerFactory(const platform::LanguageRecognizer& recognizer);
    // One import of files on the importer's own worker: one document per
    // file, or the first file's error.
    using DocumentImport =
        std::function<QCoro::Task<QList<ReferenceDocument>>(QList<QUrl> locations, CancellationToken token)>;
    using ImporterFactory = std::function<DocumentImport()>;
    // A new `DocumentImporter` over the host's readers.
    static ImporterFactory importerFactory(Clock& clock, DocumentImporter::Readers readers);
    // Shows the document chooser without blocking and answers once: the
    // chosen files, or none when it was dismissed.
    using FileChooser = std::function<void(std::function<void(std::optional<QList<QUrl>>)> answer)>;

    // What the model works with besides the stores. Without a preparer
    // factory it makes a `ReplyContextPreparer`; without an importer every
    // import fails as unreadable; without a chooser `chooseDocuments` shows
    // nothing.
    struct Workers {
        PreparerFactory preparer;
        ImporterFactory importer;
        FileChooser chooseFiles;
        // Where a used reply's time saved is recorded; none records nothing.
        TimeSavingsStore* timeSavings = nullptr;
        // Tells the message's language; none: the account store's recognizer.
        const platform::LanguageRecognizer* recognizer = nullptr;
    };

    static constexpr qsizetype documentLimit = 4;
    // The user-facing text of a failure.
    static QString describe(const std::exception& error);
    static constexpr qint64 reportLifetimeSeconds = 300;

    static constexpr Duration contextDelay = std::chrono::milliseconds(180);

    // `documents` and `learning` may be none: an empty library, learning off
    // and locked. Construction takes the preferences, which starts a context
    // preparation, and picks the one ready learned style, if exactly one is.
    // `tokenizer` splits replies into sentences for their checks.
    DraftComposerModel(AccountStore& ai, DocumentLibrarySource* documents, StyleLearningSource* learning,
                       const ReplyPreferences& preferences, Clock& clock,
                       const platform::SentenceTokenizer& tokenizer, Workers workers,
                       QObject* parent = nullptr);
    ~DraftComposerModel() override;

    // --- Published fields; setters that react say so -------------------------
    const QString& message() const { return m_message; }
    // Drops `usageTiming` and refreshes the context, also for an equal text.
    void setMessage(QString value);
    bool isComposeContext() const { return m_isComposeContext; }
    // Refreshes the context when the value changes.
    void setIsComposeContext(bool value);
    bool isNewMessage() const { return m_isNewMessage; }
    // Refreshes the context when the value changes.
    void setIsNewMessage(bool value);
    const QString& directions() const { return m_directions; }
    // Refreshes the context, also for an equal text.
    void setDirections(QString value);
    ReplyTone tone() const { return m_tone; }
    void setTone(ReplyTone value) { publish(m_tone, value); }
    ReplyLength length() const { return m_length; }
    void setLength(ReplyLength value) { publish(m_length, value); }
    bool automaticStyle() const { return m_automaticStyle; }
    void setAutomaticStyle(bool value) { publish(m_automaticStyle, value); }
    DraftingModel draftingModel() const { return m_draftingModel; }
    void setDraftingModel(DraftingModel value) { publish(m_draftingModel, value); }
    bool moreCare() const { return m_moreCare; }
    void setMoreCare(bool value) { publish(m_moreCare, value); }
    bool includeAlternative() const { return m_includeAlternative; }
    void setIncludeAlternative(bool value) { publish(m_includeAlternative, value); }
    bool fullReferenceText() const { return m_fullReferenceText; }
    // Refreshes the context on every assignment.
    void setFullReferenceText(bool value);
    const ReplyContextPlan& contextPlan() const { return m_contextPlan; }
    void setContextPlan(ReplyContextPlan value) { publish(m_contextPlan, std::move(value)); }
    const std::optional<SmartReplyContext>& smartContext() const { return m_smartContext; }
    void setSmartContext(std::optional<SmartReplyContext> value);
    bool isPreparingContext() const { return m_isPreparingContext; }
    const QList<ReferenceDocument>& preparedDocuments() const { return m_preparedDocuments; }
    bool applyStyle() const { return m_applyStyle; }
    // Refreshes the context on every assignment.
    void setApplyStyle(bool value);
    const QString& styleAccountID() const { return m_styleAccountID; }
    // On a change: ends all running work, clears the selection and the whole
    // prepared context, and prepares it again.
    void setStyleAccountID(QString value);
    const std::optional<QString>& sourceAccountID() const { return m_sourceAccountID; }
    // On a change (none and "" differ): ends all running work, clears the
    // selection, the prepared documents and the plan, and prepares again; the
    // smart context and personalization stay until replaced.
    void setSourceAccountID(std::optional<QString> value);
    const QString& recipient() const { return m_recipient; }
    // Refreshes the context on every assignment.
    void setRecipient(QString value);
    const PersonalWritingContext& personalization() const { return m_personalization; }
    void setPersonalization(PersonalWritingContext value) { publish(m_personalization, std::move(value)); }
    const QString& previewText() const { return m_previewText; }
    const QString& generationStage() const { return m_generationStage; }
    ReplyFormat format() const { return m_format; }
    void setFormat(ReplyFormat value) { publish(m_format, value); }
    const std::set<QUuid>& selectedDocuments() const { return m_selectedDocuments; }
    // Refreshes the context on every assignment.
    void setSelectedDocuments(std::set<QUuid> value);
    bool automaticDocumentSelection() const { return m_automaticDocumentSelection; }
    void setAutomaticDocumentSelection(bool value) { publish(m_automaticDocumentSelection, value); }
    bool isImporting() const { return m_isImporting; }
    const QList<ReferenceDocument>& temporaryDocuments() const { return m_temporaryDocuments; }
    void setTemporaryDocuments(QList<ReferenceDocument> value);
    bool isGenerating() const { return m_isGenerating; }
    const std::optional<double>& lastGenerationSeconds() const { return m_lastGenerationSeconds; }
    const std::optional<QString>& error() const { return m_error; }
    void setError(std::optional<QString> value) { publish(m_error, std::move(value)); }
    bool canRetryGeneration() const { return m_canRetryGeneration; }
    const std::optional<QString>& generationFailureReference() const { return m_generationFailureReference; }
    bool needsReplyChoice() const { return m_needsReplyChoice; }
    const QString& replyChoiceReason() const { return m_replyChoiceReason; }
    const std::optional<ResearchReply>& researchResult() const { return m_researchResult; }
    bool isResearching() const { return m_isResearching; }
    const QStringList& nativeLanguages() const { return m_nativeLanguages; }
    void setNativeLanguages(QStringList value) { publish(m_nativeLanguages, std::move(value)); }
    const std::optional<TranslatedEmail>& translationResult() const { return m_translationResult; }
    bool isTranslating() const { return m_isTranslating; }

    // --- Plain fields ------------------------------------------------------------
    bool automaticContextDefault() const { return m_automaticContextDefault; }
    const QList<ReferenceDocument>& preparedLibrary() const { return m_preparedLibrary; }
    bool usesTemporaryDocumentsOnly() const { return m_usesTemporaryDocumentsOnly; }
    void setUsesTemporaryDocumentsOnly(bool value)
    {
        m_usesTemporaryDocumentsOnly = value;
        ++m_temporaryRevision;
    }
    QUuid requestID() const { return m_requestID; }
    QUuid importID() const { return m_importID; }
    const std::optional<DraftUsageTiming>& usageTiming() const { return m_usageTiming; }
    void setUsageTiming(std::optional<DraftUsageTiming> value) { m_usageTiming = std::move(value); }
    const std::optional<QString>& timeSavingInstructions() const { return m_timeSavingInstructions; }
    void setTimeSavingInstructions(std::optional<QString> value) { m_timeSavingInstructions = std::move(value); }
    const QString& choiceAccountScope() const { return m_choiceAccountScope; }
    void setChoiceAccountScope(QString value) { m_choiceAccountScope = std::move(value); }
    const std::optional<QString>& replyChoiceKey() const { return m_replyChoiceKey; }
    const QList<DraftSuggestion>& lastCandidates() const { return m_lastCandidates; }
    // The pair of suggestions on show, for reply-choice learning: made when a
    // run presents two suggestions under a key, forgotten with the key and on
    // an account change.
    std::optional<QUuid> replyChoiceEvent() const
    {
        return m_replyChoicePair ? std::optional(m_replyChoicePair->event) : std::nullopt;
    }
    const std::optional<DraftInput>& researchInput() const { return m_researchInput; }
    const std::optional<DraftInput>& translationInput() const { return m_translationInput; }
    const std::optional<QString>& translationOwner() const { return m_translationOwner; }
    const std::optional<QString>& translationReadMessage() const { return m_translationReadMessage; }
    bool translationReadIsCompose() const { return m_translationReadIsCompose; }

    AccountStore& ai() const { return m_ai; }
    DocumentLibrarySource* documents() const { return m_documents; }
    StyleLearningSource* learning() const { return m_learning; }
    Clock& clock() const { return m_clock; }
    TimeSavingsStore* timeSavings() const { return m_timeSavings; }

    // --- Lifecycle ------------------------------------------------------------------
    // Tone, length, extra care and native languages from the preferences;
    // automatic document selection back on; then a fresh context.
    void applyPreferences(const ReplyPreferences& preferences);
    // Stops generation, research, translation and import and clears their
    // transient state. The context preparation, `error`, the documents, the
    // verification reports and the context stay.
    void cancelWork();

    // --- Reply context ---------------------------------------------------------------
    // Cancels the running preparation and starts one for the current fields,
    // after `contextDelay` of quiet.
    void refreshContext();
    // The prepared context still matches the candidate documents and the
    // evidence still holds now.
    bool contextIsCurrent() const;
    // The personal prompt, while the learned style is applied.
    std::optional<QString> activeWritingStyle() const;
    // Returns once the current preparation has ended, however it ended (also
    // when a newer one replaced it). Throws CancellationError only when
    // `waiter` is cancelled.
    QCoro::Task<void> waitForContextPreparation(CancellationToken waiter = {});

    // --- Documents -------------------------------------------------------------------
    // Only the temporary documents for a composer; else the library's, then
    // the temporary ones.
    QList<ReferenceDocument> candidateDocuments() const;
    // The library's policy; the default one without a library.
    LibraryRetentionPolicy retentionPolicy() const;
    // The account that scopes documents and verification.
    QString scopeAccountID() const;
    // Opens the chooser; its choice is imported unless newer work came first.
    // Nothing while generating or importing.
    void chooseDocuments();
    // Starts importing up to four files into this draft; false when refused
    // at once (then `completion` is never called). `completion` learns once
    // whether documents were added.
    bool importDocuments(const QList<QUrl>& locations, std::function<void(bool added)> completion = {});
    void removeTemporaryDocument(const QUuid& id);
    // A preparation runs and some candidate could take part in it.
    bool isMatchingDocuments() const;
    // The current context includes at least one document.
    bool includesDocuments() const;

    // --- The generation request ---------------------------------------------------
    // The one request every generation, translation and research sends and
    // every currency test compares; kept while no field it reads changes.
    DraftInput makeDraftInput() const;
    QString preferenceDirections(const QString& instructions) const;
    // The UTF-16 units the instructions may take.
    qsizetype directionsLimit() const;

    // --- Generation ------------------------------------------------------------------
    static constexpr int savedContextPolls = 50;
    static constexpr Duration savedContextPollInterval = std::chrono::milliseconds(100);
    static inline const QString preparingStage = QStringLiteral("Preparing your reply…");
    static inline const QString previewStage = QStringLiteral("Preparing and checking your reply…");
    static inline const QString checkingStage = QStringLiteral("Checking the reply against your sources…");
    static inline const QString importingMessage =
        QStringLiteral("A document is still importing. Try again when it has finished.");
    static inline const QString trackingMessage = QStringLiteral(
        "No matching tracking number was found. Capture the correct shipping label or add its tracking number, "
        "then try again.");
    static inline const QString savedContextMessage =
        QStringLiteral("Saved context is still loading. Wait a moment, then try again.");
    static inline const QString contextChangedMessage =
        QStringLiteral("Reply context changed while generating. Review the current Mail draft and generate again.");
    static inline const QString interruptedMessage = QStringLiteral("Drafting was interrupted. Try again.");
    static inline const QString reviewReason = QStringLiteral("Check the factual details before using a reply.");

    // Asks for suggestions: refuses, waits for saved context, or starts a run
    // whose outcome is reported as `completed` or `generationFailed`.
    void generate();
    // A reply of the latest run was inserted or copied: its time saved is
    // recorded for the owner signed in now.
    void recordUse(const QString& reply);
    // The presented suggestion labelled `label` was taken (inserted or
    // copied, edited or not): the pair on show counts once, for the one
    // taken last. Nothing without a pair under a key, or for a label of no
    // variant; a use the store refused (its profile locked) counts nothing,
    // and the next use of the pair is reported again.
    void recordReplyChoice(const QString& label);

    // --- Translation -----------------------------------------------------------------
    // The message's language; none when it cannot be told.
    std::optional<QString> messageLanguage() const;
    // The message is in a language that is none of the user's own.
    bool needsTranslation() const;
    // Translates `text` (the message's language sample when none) into
    // `targetLanguage` through the account store. Nothing while generating.
    void translate(const QString& targetLanguage, const QString& replyLanguage,
                   const std::optional<QString>& text = std::nullopt);
    // The stored translation still belongs to this account, message and
    // compose flag.
    bool currentTranslation() const;
    void clearTranslation();

    // --- Research ----------------------------------------------------------------------
    static inline const QString readingStage = QStringLiteral("Reading the conversation and matching saved context…");
    static inline const QString researchingStage =
        QStringLiteral("Researching reliable sources and writing your reply…");
    static inline const QString researchQueryMessage = QStringLiteral(
        "Tovin Engine needs more of the email to research. Read the Mail draft again or add the missing context in "
        "the full editor.");
    static inline const QString researchContextMessage =
        QStringLiteral("Saved context is still loading. Wait a moment, then run Tovin Engine again.");
    static constexpr qsizetype minimumQueryLength = 8;
    static constexpr qsizetype maximumQueryLength = 2'000;
    // Researches `query` (the message's suggested question when none) and
    // keeps the verified reply. `consent`: the user has just allowed online
    // research from Private Mode.
    void research(const std::optional<QString>& query, bool consent);
    // The research reply still belongs to this draft, context and account.
    bool currentResearch() const;
    void clearResearch();

    // --- Verification reports --------------------------------------------------------
    const std::map<QString, ReplyVerificationReport>& verificationReports() const { return m_verificationReports; }
    const std::optional<ReplyVerificationEngine::Request>& verificationRequest() const { return m_verificationRequest; }
    const std::optional<DraftInput>& verificationInput() const { return m_verificationInput; }
    // Checks the suggestions against the current state and stores the reports.
    void verifySuggestions(const QList<DraftSuggestion>& suggestions);
    // Replaces every stored report by these (the first of equal texts wins).
    void storeVerification(const QList<ReplyVerificationEngine::Result>& results,
                           const ReplyVerificationEngine::Request& request, const DraftInput& input);
    // The report that still counts for the text: same context and request,
    // checked less than five minutes ago.
    std::optional<ReplyVerificationReport> verificationReport(const QString& text) const;
    bool isVerifiedReady(const QString& text) const;
    // The counting report, else a fresh check of the text alone, added to the
    // stored reports.
    ReplyVerificationReport recheckEditedReply(const QString& text);

Q_SIGNALS:
    void changed();
    // A generation, translation or research started or ended.
    void generatingChanged(bool generating);
    // The reply being written so far; empty when the preview ends.
    void previewed(const QString& text);
    // A generation ended with these suggestions.
    void completed(const QList<DraftSuggestion>& suggestions);
    // A generation was refused or failed.
    void generationFailed();
    // A research run ended with this reply (also in `researchResult`).
    void researched(const ResearchReply& reply);
    // A temporary document was added or removed.
    void temporaryDocumentsChanged();

private:
    // The model's own state, set only by its work (and by the tests through
    // `DraftComposerModelTestAccess`).
    friend class DraftComposerModelTestAccess;
    void setIsPreparingContext(bool value) { publish(m_isPreparingContext, value); }
    void setPreparedDocuments(QList<ReferenceDocument> value) { publish(m_preparedDocuments, std::move(value)); }
    void setPreviewText(QString value) { publish(m_previewText, std::move(value)); }
    void setGenerationStage(QString value) { publish(m_generationStage, std::move(value)); }
    void setIsImporting(bool value) { publish(m_isImporting, value); }
    // Emits `generatingChanged` before `changed` when the value changes.
    void setIsGenerating(bool value);
    void setLastGenerationSeconds(std::optional<double> value) { publish(m_lastGenerationSeconds, value); }
    void setCanRetryGeneration(bool value) { publish(m_canRetryGeneration, value); }
    void setGenerationFailureReference(std::optional<QString> value)
    {
        publish(m_generationFailureReference, std::move(value));
    }
    void setNeedsReplyChoice(bool value) { publish(m_needsReplyChoice, value); }
    void setReplyChoiceReason(QString value) { publish(m_replyChoiceReason, std::move(value)); }
    void setResearchResult(std::optional<ResearchReply> value) { publish(m_researchResult, std::move(value)); }
    void setIsResearching(bool value) { publish(m_isResearching, value); }
    void setTranslationResult(std::optional<TranslatedEmail> value) { publish(m_translationResult, std::move(value)); }
    void setIsTranslating(bool value) { publish(m_isTranslating, value); }

    template <typename T>
    void publish(T& field, T value)
    {
        assertMainThread();
        field = std::move(value);
        // Any published field may be one the request reads.
        m_draftInputCache.reset();
        Q_EMIT changed();
    }

    ReplyContextPreparer::Request makeContextRequest() const;
    // The learned profile of the style account, when the style applies.
    std::optional<LearningCheckpoint> chosenScan() const;
    // Member tasks wait on `LinkedToken(m_lifetime, token)`.
    QCoro::Task<bool> runPreparation(ContextPreparation prepare, ReplyContextPreparer::Request request,
                                     CancellationToken token);
    void applyPreparedContext(ReplyContextPreparer::Result result, QList<ReferenceDocument> library);
    void failPreparedContext(const QString& message);
    // Drops every account-bound piece of work and context for a new account.
    void changeAccount(bool dropPersonalContext);
    QCoro::Task<void> runImport(DocumentImport import, QList<QUrl> locations, QUuid token,
                                std::function<void(bool)> completion, CancellationToken cancellation);
    // What a run fixes at its start.
    struct Run;
    bool libraryIsBusy() const { return m_documents && m_documents->isBusy(); }
    std::optional<QString> currentOwner() const;
    QCoro::Task<void> savedContextWait(QUuid noted, CancellationToken token);
    QCoro::Task<void> contextRefreshWait(QUuid noted, CancellationToken token);
    QCoro::Task<void> runGeneration(std::shared_ptr<const Run> run, CancellationToken token);
    // Hands a progress event from any thread to the model while it stands.
    static QCoro::Task<void> carryProgress(DraftComposerModel* model, CancellationToken lifetime, QUuid requestID,
                                           DraftProgress progress);
    void applyProgress(const QUuid& requestID, const DraftProgress& progress);
    // New work starts: the last run's candidates and its pair are gone.
    void forgetReplyChoice();
    void finishGeneration(const Run& run, const QList<ReplyVerificationEngine::Result>& results,
                          const ReplyVerificationEngine::Request& request, bool cancelled);
    // Whether the run is still current; then its preview is withdrawn and
    // it no longer counts as generating.
    bool endUnsuccessfulRun(const Run& run);
    void interruptGeneration(const Run& run);
    void failGeneration(const Run& run, const std::exception& error);
    struct Translation;
    QCoro::Task<void> runTranslation(std::shared_ptr<const Translation> job, CancellationToken token);
    void endTranslation(const QUuid& requestID, const std::optional<QString>& failure);
    struct Research;
    QCoro::Task<void> runResearch(std::shared_ptr<const Research> job, CancellationToken token);
    void endResearch(const QUuid& requestID, const std::optional<QString>& failure);
    const platform::LanguageRecognizer& recognizer() const;
    ReplyVerificationEngine::Language language() const { return {m_tokenizer, recognizer()}; }
    void finishImport(const QUuid& token, const std::function<void(bool)>& completion, bool added);
    // The digest of a reply text, kept for the last texts asked about.
    QString digest(const QString& text) const;

    AccountStore& m_ai;
    QPointer<DocumentLibrarySource> m_documents;
    QPointer<StyleLearningSource> m_learning;
    Clock& m_clock;
    ContextPreparation m_prepare;
    DocumentImport m_import;
    FileChooser m_chooseFiles;
    QPointer<TimeSavingsStore> m_timeSavings;
    const platform::LanguageRecognizer* m_recognizer = nullptr;
    const platform::SentenceTokenizer& m_tokenizer;

    QString m_message;
    bool m_isComposeContext = false;
    bool m_isNewMessage = false;
    QString m_directions;
    ReplyTone m_tone = ReplyTone::personal;
    ReplyLength m_length = ReplyLength::adaptive;
    bool m_automaticStyle = false;
    DraftingModel m_draftingModel = DraftingModel::automatic;
    bool m_moreCare = false;
    bool m_includeAlternative = true;
    bool m_fullReferenceText = false;
    ReplyContextPlan m_contextPlan = ReplyContextPlan::empty();
    std::optional<SmartReplyContext> m_smartContext;
    bool m_isPreparingContext = false;
    std::shared_ptr<SharedTask<bool>> m_contextTask;
    QList<ReferenceDocument> m_preparedLibrary;
    bool m_automaticContextDefault = true;
    QList<ReferenceDocument> m_preparedDocuments;
    bool m_applyStyle = true;
    QString m_styleAccountID;
    std::optional<QString> m_sourceAccountID;
    QString m_recipient;
    PersonalWritingContext m_personalization = PersonalWritingContext::empty();
    QString m_previewText;
    QString m_generationStage = QStringLiteral("Preparing your reply…");
    ReplyFormat m_format = ReplyFormat::email;
    std::set<QUuid> m_selectedDocuments;
    bool m_automaticDocumentSelection = true;
    bool m_isImporting = false;
    TaskHandle m_importTask;
    QUuid m_importID = QUuid::createUuid();
    QList<ReferenceDocument> m_temporaryDocuments;
    bool m_usesTemporaryDocumentsOnly = false;
    bool m_isGenerating = false;
    std::optional<double> m_lastGenerationSeconds;
    std::optional<DraftUsageTiming> m_usageTiming;
    std::optional<QString> m_timeSavingInstructions;
    std::optional<QString> m_error;
    bool m_canRetryGeneration = false;
    std::optional<QString> m_generationFailureReference;
    TaskHandle m_task;
    QUuid m_requestID = QUuid::createUuid();
    bool m_needsReplyChoice = false;
    QString m_replyChoiceReason;
    QList<DraftSuggestion> m_lastCandidates;
    QString m_choiceAccountScope;
    std::optional<QString> m_replyChoiceKey;
    struct ReplyChoicePair {
        QUuid event;
        // The variant the store took for it last, if any.
        std::optional<ReplyVariant> taken;
    };
    std::optional<ReplyChoicePair> m_replyChoicePair;
    std::optional<ResearchReply> m_researchResult;
    bool m_isResearching = false;
    std::optional<DraftInput> m_researchInput;
    QStringList m_nativeLanguages;
    std::optional<TranslatedEmail> m_translationResult;
    bool m_isTranslating = false;
    std::optional<DraftInput> m_translationInput;
    std::optional<QString> m_translationOwner;
    std::optional<QString> m_translationReadMessage;
    bool m_translationReadIsCompose = false;

    // The currency test's document comparison, kept while none of its inputs
    // changed: the library's documents, the temporary ones, the prepared ones.
    quint64 m_libraryRevision = 0;
    quint64 m_temporaryRevision = 0;
    quint64 m_preparedRevision = 0;
    struct CurrencyCache {
        quint64 library = 0;
        quint64 temporary = 0;
        quint64 prepared = 0;
        bool documentsMatch = false;
    };
    mutable std::optional<CurrencyCache> m_currencyCache;

    std::map<QString, ReplyVerificationReport> m_verificationReports;
    std::optional<ReplyVerificationEngine::Request> m_verificationRequest;
    std::optional<DraftInput> m_verificationInput;
    mutable std::optional<DraftInput> m_draftInputCache;
    mutable std::map<QString, QString> m_digests;
    // Cancelled by the destructor; see Support/Task.h.
    CancellationToken m_lifetime;
};

} // namespace scrivla
