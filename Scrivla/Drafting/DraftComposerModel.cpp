/*
 * Turns a draft's inputs into prepared reply context. Setters of inputs publish their field and
 * call refreshContext, which cancels the preparation under way, copies the fields into a request
 * and starts a coroutine that waits briefly, runs the preparer and stores its result or failure.
 * Revision counters let contextIsCurrent skip repeated comparisons of document lists. A change of
 * account first ends other work and clears what belonged to the old one.
 */
#include "DraftComposerModel.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Context/SmartContextEngine.h"

namespace scrivla {

QString DraftComposerModel::describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

DraftComposerModel::PreparerFactory DraftComposerModel::defaultPreparerFactory(
    const platform::LanguageRecognizer& recognizer)
{
    return [&recognizer] {
        auto preparer = std::make_shared<ReplyContextPreparer>(recognizer);
        // The preparation holds the preparer, so a model released during a
        // preparation never leaves its worker behind mid-job.
        return ContextPreparation([preparer](ReplyContextPreparer::Request request, CancellationToken token) {
            return preparer->prepare(std::move(request), std::move(token));
        });
    };
}

DraftComposerModel::ImporterFactory DraftComposerModel::importerFactory(Clock& clock, DocumentImporter::Readers readers)
{
    // The clock is held by reference and must outlive the importer. Copies of the returned
    // function share one importer and keep it alive.
    return [&clock, readers] {
        auto importer = std::make_shared<DocumentImporter>(clock, readers);
        return DocumentImport([importer](QList<QUrl> locations, CancellationToken token) {
            return importer->extractAll(std::move(locations), std::move(token));
        });
    };
}

// Calls the factories once, so all preparations of this model share one preparer. Without an
// importer factory the import function stays empty.
DraftComposerModel::DraftComposerModel(AccountStore& ai, DocumentLibrarySource* documents,
                                       StyleLearningSource* learning, const ReplyPreferences& preferences,
                                       Clock& clock, const platform::SentenceTokenizer& tokenizer, Workers workers,
                                       QObject* parent)
    : QObject(parent)
    , m_ai(ai)
    , m_documents(documents)
    , m_learning(learning)
    , m_clock(clock)
    , m_prepare((workers.preparer ? workers.preparer
                                  : defaultPreparerFactory(workers.recognizer ? *workers.recognizer
                                                                              : ai.languageRecognizer()))())
    , m_import(workers.importer ? workers.importer() : DocumentImport())
    , m_chooseFiles(std::move(workers.chooseFiles))
    , m_timeSavings(workers.timeSavings)
    , m_recognizer(workers.recognizer)
    , m_tokenizer(tokenizer)
    , m_draftingModel(ai.model())
{
    assertMainThread();
    if (m_documents)
        connect(m_documents, &DocumentLibrarySource::changed, this, [this] {
            // Makes contextIsCurrent compare the documents again. No preparation starts here, so a
            // context made from the old list can turn stale.
            ++m_libraryRevision;
            Q_EMIT changed();
        });
    if (m_learning)
        connect(m_learning, &StyleLearningSource::changed, this, [this] {
            // The learning state is no published field of this model, so publish would not clear
            // the cached request for it.
            m_draftInputCache.reset();
            Q_EMIT changed();
        });

    applyPreferences(preferences);

    if (m_learning) {
        const QList<StyleLearningSource::ReadyScan> scans = m_learning->readyScans(m_clock.now());
        // With two or more ready scans none is guessed, and the style account stays empty.
        if (scans.size() == 1)
            setStyleAccountID(scans.front().accountID);
    }
}

DraftComposerModel::~DraftComposerModel()
{
    // A preparation still suspended sees this token when it resumes and returns before touching
    // the model's members.
    m_lifetime.cancel();
}

// --- Fields with reactions -------------------------------------------------------------

void DraftComposerModel::setMessage(QString value)
{
    publish(m_message, std::move(value));
    m_usageTiming.reset();
    refreshContext();
}

void DraftComposerModel::setIsComposeContext(bool value)
{
    // Kept because publish overwrites the field. Listeners hear of an equal value too, but it
    // starts no new preparation.
    const bool old = m_isComposeContext;
    publish(m_isComposeContext, value);
    if (old != value)
        refreshContext();
}

void DraftComposerModel::setIsNewMessage(bool value)
{
    const bool old = m_isNewMessage;
    publish(m_isNewMessage, value);
    if (old != value)
        refreshContext();
}

void DraftComposerModel::setDirections(QString value)
{
    publish(m_directions, std::move(value));
    refreshContext();
}

void DraftComposerModel::setFullReferenceText(bool value)
{
    publish(m_fullReferenceText, value);
    refreshContext();
}

void DraftComposerModel::setIsGenerating(bool value)
{
    // Does not go through publish, so the cached draft input survives. The field is set before
    // either signal, so slots read the new state.
    const bool changedValue = value != m_isGenerating;
    m_isGenerating = value;
    if (changedValue)
        Q_EMIT generatingChanged(value);
    Q_EMIT changed();
}

void DraftComposerModel::setApplyStyle(bool value)
{
    publish(m_applyStyle, value);
    refreshContext();
}

void DraftComposerModel::setRecipient(QString value)
{
    publish(m_recipient, std::move(value));
    refreshContext();
}

void DraftComposerModel::setSelectedDocuments(std::set<QUuid> value)
{
    publish(m_selectedDocuments, std::move(value));
    refreshContext();
}

void DraftComposerModel::setStyleAccountID(QString value)
{
    // Compared first, because publish moves the value away.
    const bool differs = value != m_styleAccountID;
    publish(m_styleAccountID, std::move(value));
    if (differs)
        changeAccount(true);
}

void DraftComposerModel::setSourceAccountID(std::optional<QString> value)
{
    const bool differs = value != m_sourceAccountID;
    publish(m_sourceAccountID, std::move(value));
    if (differs)
        changeAccount(false);
}

// The callers store the new account before this runs, since the requests built below read it.
void DraftComposerModel::changeAccount(bool dropPersonalContext)
{
    cancelWork();
    // A pick made now would teach the situation of another account.
    m_replyChoicePair.reset();
    setSelectedDocuments({});
    setPreparedDocuments({});
    setContextPlan(ReplyContextPlan::empty());
    if (dropPersonalContext) {
        setSmartContext(std::nullopt);
        setPersonalization(PersonalWritingContext::empty());
    }
    // setSelectedDocuments has already started a preparation. This one replaces it during its
    // quiet delay, with the rest of the state cleared.
    refreshContext();
}

void DraftComposerModel::setSmartContext(std::optional<SmartReplyContext> value)
{
    publish(m_smartContext, std::move(value));
}

void DraftComposerModel::setTemporaryDocuments(QList<ReferenceDocument> value)
{
    // Raised before publishing, so that a listener asking contextIsCurrent does not get the cached
    // answer for the old list. This setter starts no preparation itself.
    ++m_temporaryRevision;
    publish(m_temporaryDocuments, std::move(value));
}

// --- Lifecycle --------------------------------------------------------------------------

void DraftComposerModel::applyPreferences(const ReplyPreferences& preferences)
{
    setTone(preferences.tone);
    setLength(preferences.length);
    setMoreCare(preferences.moreCare);
    setNativeLanguages(preferences.nativeLanguages());
    m_automaticContextDefault = true;
    setAutomaticDocumentSelection(true);
    // The setters above only publish, so one refresh at the end covers them all.
    refreshContext();
}

void DraftComposerModel::cancelWork()
{
    assertMainThread();
    setCanRetryGeneration(false);
    setGenerationFailureReference(std::nullopt);
    // Noted now because setIsGenerating clears it below, and the empty preview is announced only
    // when a generation was running.
    const bool wasGenerating = m_isGenerating;
    setIsResearching(false);
    setResearchResult(std::nullopt);
    m_researchInput.reset();
    setIsTranslating(false);
    setTranslationResult(std::nullopt);
    m_translationInput.reset();
    m_translationOwner.reset();
    m_translationReadMessage.reset();
    // The id is renewed before the task is cancelled, so a result that still arrives carries an
    // outdated id. The import below follows the same order.
    m_requestID = QUuid::createUuid();
    m_task.cancel();
    setIsGenerating(false);
    setPreviewText({});
    if (wasGenerating)
        Q_EMIT previewed(QString());
    m_importID = QUuid::createUuid();
    m_importTask.cancel();
    setIsImporting(false);
}

// --- Reply context ----------------------------------------------------------------------

QList<ReferenceDocument> DraftComposerModel::candidateDocuments() const
{
    if (m_usesTemporaryDocumentsOnly || !m_documents)
        return m_temporaryDocuments;
    return m_documents->documents() + m_temporaryDocuments;
}

LibraryRetentionPolicy DraftComposerModel::retentionPolicy() const
{
    return m_documents ? m_documents->retention() : LibraryRetentionPolicy{};
}

QString DraftComposerModel::scopeAccountID() const
{
    return m_sourceAccountID.value_or(m_styleAccountID);
}

ReplyContextPreparer::Request DraftComposerModel::makeContextRequest() const
{
    // A snapshot: edits made after this point do not reach a preparation already started, but need
    // a new request.
    ReplyContextPreparer::Request request(m_message, m_directions, candidateDocuments(), m_clock);
    request.selection = m_selectedDocuments;
    // The user's switch counts only in the mode with temporary documents alone; otherwise
    // automatic selection is on whatever the switch says.
    request.automaticDocuments = m_usesTemporaryDocumentsOnly ? m_automaticDocumentSelection : true;
    request.accountID = scopeAccountID();
    request.fullText = m_fullReferenceText;
    const LearningProtection* protection = m_learning ? m_learning->protection() : nullptr;
    request.recipientKey = protection ? protection->recipientKey(m_recipient) : std::nullopt;
    request.recipient = m_recipient;
    // Examples need both settings: keeping them without sharing them is not enough.
    request.allowExamples = m_learning && m_learning->keepExamples() && m_learning->shareExamples();
    request.isComposeDraft = m_isComposeContext;
    request.isNewMessage = m_isNewMessage;
    request.retention = retentionPolicy();
    request.scan = chosenScan();
    return request;
}

void DraftComposerModel::refreshContext()
{
    assertMainThread();
    // Anyone waiting on the old task holds it through a pointer of their own, so replacing it
    // below does not pull it away.
    if (m_contextTask)
        m_contextTask->cancel();
    ReplyContextPreparer::Request request = makeContextRequest();
    setIsPreparingContext(true);
    m_contextTask = std::make_shared<SharedTask<bool>>(
        [this, prepare = m_prepare, request = std::move(request)](CancellationToken token) {
            return runPreparation(prepare, request, std::move(token));
        });
}

QCoro::Task<bool> DraftComposerModel::runPreparation(ContextPreparation prepare, ReplyContextPreparer::Request request,
                                                     CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // Changes 50 ms apart each cancel the previous wait of 180 ms, so only the last of a burst
    // reaches the preparer.
    QCoro::Task<void> quiet = sleepFor(m_clock, contextDelay, alive);
    co_await std::move(quiet);
    try {
        // The request is passed as a copy, because its document list is still needed below as the
        // library the result was made from.
        QCoro::Task<ReplyContextPreparer::Result> preparation = prepare(request, alive);
        ReplyContextPreparer::Result result = co_await std::move(preparation);
        // Checked before any member is touched, since the model may be gone. A replaced
        // preparation leaves the preparing flag set, as its successor is still running.
        if (token.isCancelled() || alive.ownerGone())
            co_return false;
        applyPreparedContext(std::move(result), std::move(request.documents));
        co_return true;
    } catch (const CancellationError&) {
        co_return false;
    } catch (const std::exception& error) {
        if (token.isCancelled() || alive.ownerGone())
            co_return false;
        failPreparedContext(describe(error));
        co_return false;
    }
}

void DraftComposerModel::applyPreparedContext(ReplyContextPreparer::Result result, QList<ReferenceDocument> library)
{
    setPreparedDocuments(std::move(result.documents));
    setContextPlan(std::move(result.plan));
    setSmartContext(std::move(result.smartContext));
    setPersonalization(std::move(result.personalization));
    // Remembers the exact list the result rests on, for contextIsCurrent to compare. The preparing
    // flag falls last, so a listener that waits for it finds the library and its revision up to
    // date.
    m_preparedLibrary = std::move(library);
    ++m_preparedRevision;
    setIsPreparingContext(false);
}

void DraftComposerModel::failPreparedContext(const QString& message)
{
    // Empties the context, so that the results of earlier inputs do not stand in for the failed
    // ones.
    setPreparedDocuments({});
    setContextPlan(ReplyContextPlan::empty());
    setSmartContext(std::nullopt);
    setPersonalization(PersonalWritingContext::empty());
    setIsPreparingContext(false);
    setError(message);
}

bool DraftComposerModel::contextIsCurrent() const
{
    const QList<ReferenceDocument> candidates = candidateDocuments();
    // The list comparison is reused only while all three revisions are unchanged; one step in any
    // of them forces a new one.
    const bool cached = m_currencyCache && m_currencyCache->library == m_libraryRevision &&
                        m_currencyCache->temporary == m_temporaryRevision &&
                        m_currencyCache->prepared == m_preparedRevision;
    if (!cached)
        m_currencyCache = CurrencyCache{m_libraryRevision, m_temporaryRevision, m_preparedRevision,
                                        m_preparedLibrary == candidates};
    if (!m_currencyCache->documentsMatch)
        return false;
    static const QList<SmartReplyContext::Evidence> noEvidence;
    // Not cached, because the answer also depends on the current time and the retention policy:
    // evidence can lapse while the documents stay the same.
    return SmartContextEngine::evidenceIsCurrent(m_smartContext ? m_smartContext->evidence : noEvidence, candidates,
                                                 scopeAccountID(), m_clock.now(), retentionPolicy(),
                                                 m_usesTemporaryDocumentsOnly ? m_automaticDocumentSelection : true);
}

std::optional<LearningCheckpoint> DraftComposerModel::chosenScan() const
{
    // Without a scan the request carries no learned profile; this also happens when the style
    // account has no ready scan.
    if (!m_applyStyle || !m_learning || !m_learning->useStyle())
        return std::nullopt;
    // The style account, never the account the documents are scoped to.
    for (const StyleLearningSource::ReadyScan& ready : m_learning->readyScans(m_clock.now()))
        if (ready.accountID == m_styleAccountID)
            return ready.scan;
    return std::nullopt;
}

std::optional<QString> DraftComposerModel::activeWritingStyle() const
{
    // Tests the same switches as chosenScan, but reads the prompt of the last prepared context,
    // which can lag behind until a running preparation ends.
    if (m_applyStyle && m_learning && m_learning->useStyle())
        return m_personalization.prompt;
    return std::nullopt;
}

QCoro::Task<void> DraftComposerModel::waitForContextPreparation(CancellationToken waiter)
{
    // Holds the task locally, because refreshContext may replace the member during the wait. The
    // caller may therefore return while a newer preparation is still running.
    const std::shared_ptr<SharedTask<bool>> task = m_contextTask;
    if (!task)
        co_return;
    try {
        QCoro::Task<bool> outcome = task->result(waiter);
        co_await std::move(outcome);
    } catch (const CancellationError&) {
        // The same exception type can come from the waiter or from a preparation that was
        // replaced. Only the waiter's own cancellation is passed on; the other counts as an ended
        // preparation.
        if (waiter.isCancelled())
            throw;
    } catch (const std::exception&) {
        // A failed preparation has ended too; its message is in `error`.
    }
}

} // namespace scrivla
