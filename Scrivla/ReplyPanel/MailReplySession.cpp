/*
 * Keeps one reply's state consistent while the drafting model, the document library and the panel
 * change it. The constructor connects the model's signals to the session, so previews, results and
 * failures arrive as calls here. Setters assert the main thread and emit changed(); steps of the
 * phase go through advance(). When an option, the instruction text or the compose kind changes,
 * the suggestions and reply made from the old value are dropped. cancel() renews the revision and
 * cancels the token, which is how a task started earlier finds out that its result is stale.
 */
#include "MailReplySession.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Compose/NewEmailDraft.h"
#include "ScrivlaCore/Model/AutomaticReplyDrafting.h"
#include "ScrivlaCore/Support/Log.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <iterator>

namespace scrivla {

namespace {

const Log& log()
{
    static const Log instance("ReplySession");
    return instance;
}

} // namespace

MailReplySession::MailReplySession(AccountStore& ai, DocumentLibrarySource* documents, StyleLearningSource* learning,
                                   const ReplyPreferences& preferences, Services services, QObject* parent)
    : QObject(parent), m_ai(ai), m_services(std::move(services))
{
    assertMainThread();
    Q_ASSERT(m_services.scripting);
    m_quickActions = QuickReplyAction::defaults();
    m_quickActions = preferences.quickActions();
    m_reader = std::make_shared<SelectedMailReader>(m_services.scripting);
    m_insertRepliesAutomatically = preferences.insertsRepliesDirectly();
    m_composer = std::make_unique<DraftComposerModel>(ai, documents, learning, preferences, m_services.clock,
                                                      m_services.tokenizer, m_services.workers);
    m_composer->setAutomaticStyle(preferences.usesAutomaticQuickReplyStyle());

    DraftComposerModel* model = m_composer.get();
    connect(model, &DraftComposerModel::previewed, this, &MailReplySession::receivePreview);
    connect(model, &DraftComposerModel::completed, this, &MailReplySession::receiveSuggestions);
    connect(model, &DraftComposerModel::generationFailed, this, &MailReplySession::generationFailed);
    connect(model, &DraftComposerModel::researched, this, &MailReplySession::useResearchReply);
    connect(model, &DraftComposerModel::generatingChanged, this, [this](bool generating) {
        transition({generating ? ReplyEvent::generationStarted : ReplyEvent::generationEnded});
    });
    if (documents) {
        m_libraryDocuments = documents->documents();
        connect(documents, &DocumentLibrarySource::changed, this, &MailReplySession::libraryChanged);
    }
}

void MailReplySession::libraryChanged()
{
    const DocumentLibrarySource* documents = m_composer->documents();
    if (!documents)
        return;
    QList<ReferenceDocument> now = documents->documents();
    if (now == m_libraryDocuments)
        return;
    m_libraryDocuments = std::move(now);
    // A document removed from the library leaves the selection; any change
    // of the library prepares the context again.
    std::set<QUuid> kept;
    // The new selection is the intersection: with A and B selected and a library of B and C, kept
    // is B; C is not selected by being new.
    const std::set<QUuid>& selected = m_composer->selectedDocuments();
    for (const ReferenceDocument& document : m_libraryDocuments)
        if (selected.contains(document.id))
            kept.insert(document.id);
    m_composer->setSelectedDocuments(std::move(kept));
    m_composer->refreshContext();
}

MailReplySession::~MailReplySession()
{
    m_lifetime.cancel();
    // The model may report while it goes; the session is half gone by then.
    m_composer->disconnect(this);
    // Members are destroyed in reverse order of declaration and m_composer stands near the top, so
    // without this reset it would go after the fields declared below it.
    m_composer.reset();
}

// --- Published fields with observers ------------------------------------------------

void MailReplySession::setSuggestions(QList<DraftSuggestion> value)
{
    assertMainThread();
    m_suggestions = std::move(value);
    m_selection = SuggestionSelection(m_suggestions.size());
    // One entry per suggestion, in the same order, so the selection's index fits both lists. The
    // reply in the editor is not touched here: clearReply() and setShortAnswer() set it themselves
    // right after.
    m_suggestionReplies.clear();
    for (const DraftSuggestion& suggestion : m_suggestions)
        m_suggestionReplies.append(suggestion.text);
    m_pick.reset();
    m_reviewedTranslation.reset();
    m_reviewedResearch.reset();
    Q_EMIT changed();
}

// Exactly two suggestions are needed; one leaves nothing to switch to. The other conditions keep
// the text from changing under running work or a direct delivery.
bool MailReplySession::canChooseSuggestion() const
{
    return m_suggestions.size() == 2 && !busy() && !isDeliveringDirectly() && !isAutomaticallyDrafting()
        && !m_insertionRecovery.requiresInspection();
}

void MailReplySession::showSuggestion(qsizetype index)
{
    moveSuggestion(index - m_selection.index());
}

void MailReplySession::moveSuggestion(qsizetype step)
{
    assertMainThread();
    if (!canChooseSuggestion())
        return;
    // The old index is read before the move, because the edited text belongs to the suggestion
    // being left: going from 0 to 1 stores the editor's text in entry 0 and then loads entry 1. An
    // empty editor is not stored, so coming back restores the last text that was not empty.
    const qsizetype shown = m_selection.index();
    m_selection.move(step);
    // Without this return, a move that changes nothing would still clear the copied state and
    // bring back text the user had erased.
    if (m_selection.index() == shown)
        return;
    if (!m_reply.isEmpty())
        m_suggestionReplies[shown] = m_reply;
    setReply(m_suggestionReplies.at(m_selection.index()));
}

void MailReplySession::notePick()
{
    // The label is taken only while there is a real choice; otherwise an earlier pick is erased
    // rather than kept for a reply it does not describe.
    m_pick = canChooseSuggestion() && !m_usingPreparedReply
                 ? std::optional<QString>(m_suggestions.at(m_selection.index()).label)
                 : std::nullopt;
}

void MailReplySession::setReviewedTranslation(std::optional<TranslatedEmail> value)
{
    assertMainThread();
    publish(m_reviewedTranslation, std::move(value));
}

void MailReplySession::setReply(QString value)
{
    assertMainThread();
    m_reply = std::move(value);
    m_copied = false;
    Q_EMIT changed();
}

void MailReplySession::setShortAnswer(QString value)
{
    assertMainThread();
    if (value == m_shortAnswer)
        return;
    m_shortAnswer = std::move(value);
    Q_EMIT changed();
    interruptAutomaticDrafting(std::nullopt);
    setSuggestions({});
    setReply({});
    setInsertionMessage(m_insertionRecovery.blockedMessage());
}

void MailReplySession::setIntent(QuickReplyIntent value)
{
    assertMainThread();
    publish(m_intent, value);
}

void MailReplySession::setInsertRepliesAutomatically(bool value)
{
    assertMainThread();
    publish(m_insertRepliesAutomatically, value);
}

void MailReplySession::setCopied(bool value)
{
    assertMainThread();
    publish(m_copied, value);
}

void MailReplySession::setIsDemo(bool value)
{
    assertMainThread();
    publish(m_isDemo, value);
}

void MailReplySession::setIsPassivePresentation(bool value)
{
    assertMainThread();
    publish(m_isPassivePresentation, value);
}

// --- The phase -------------------------------------------------------------------------

void MailReplySession::advance(ReplyEvent event)
{
    // The next phase follows from the current one and the event. The owner belongs to an automatic
    // draft, so it goes as soon as the phase is no longer automatic; a later draft cannot inherit
    // it.
    m_phase = next(m_phase, event);
    if (!m_phase.automatic())
        m_automaticReplyOwner.reset();
}

void MailReplySession::transition(std::initializer_list<ReplyEvent> events)
{
    assertMainThread();
    for (ReplyEvent event : events)
        advance(event);
    Q_EMIT changed();
}

// --- Options -------------------------------------------------------------------------

bool MailReplySession::optionsLocked() const
{
    return busy();
}

void MailReplySession::setAutomaticStyle(bool value)
{
    assertMainThread();
    if (value == m_composer->automaticStyle() || optionsLocked())
        return;
    m_composer->setAutomaticStyle(value);
    clearReply();
    Q_EMIT automaticStyleChanged(value);
}

void MailReplySession::setComposerOption(const ComposerOption& option)
{
    assertMainThread();
    if (optionsLocked())
        return;
    DraftComposerModel& model = *m_composer;
    // Sets the option when it changes; false when it already held the value.
    const bool changedOption = std::visit(
        [&model](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // The else branch serves ComposerFlag, the one alternative left; a new type in
            // ComposerOption needs its own branch before it.
            if constexpr (std::is_same_v<T, ReplyTone>) {
                if (model.tone() == value)
                    return false;
                model.setTone(value);
            } else if constexpr (std::is_same_v<T, ReplyLength>) {
                if (model.length() == value)
                    return false;
                model.setLength(value);
            } else {
                using Field = ComposerFlag::Field;
                bool current = false;
                // A new Field needs a case in both switches. Missing here, it would be compared
                // with false; missing below, the reply would be cleared with no option set.
                switch (value.field) {
                case Field::applyStyle: current = model.applyStyle(); break;
                case Field::automaticDocumentSelection: current = model.automaticDocumentSelection(); break;
                case Field::fullReferenceText: current = model.fullReferenceText(); break;
                case Field::includeAlternative: current = model.includeAlternative(); break;
                case Field::moreCare: current = model.moreCare(); break;
                }
                if (current == value.value)
                    return false;
                switch (value.field) {
                case Field::applyStyle: model.setApplyStyle(value.value); break;
                case Field::automaticDocumentSelection: model.setAutomaticDocumentSelection(value.value); break;
                case Field::fullReferenceText: model.setFullReferenceText(value.value); break;
                case Field::includeAlternative: model.setIncludeAlternative(value.value); break;
                case Field::moreCare: model.setMoreCare(value.value); break;
                }
            }
            return true;
        },
        option);
    if (changedOption)
        clearReply();
}

// --- Presentation and cancelling ------------------------------------------------------

void MailReplySession::markPresented(bool activating)
{
    assertMainThread();
    // Uses advance() rather than transition(), so the three changes go out with one changed(). The
    // fresh UUID differs from the last one even when the panel is presented twice.
    advance(ReplyEvent::presented);
    m_isPassivePresentation = !activating;
    m_focusRequest = QUuid::createUuid();
    Q_EMIT changed();
}

void MailReplySession::cancel()
{
    assertMainThread();
    m_insertionRecovery.cancel();
    // The revision and token change before transition() emits, so an observer that reacts to
    // changed() already finds the old task stale and no task held.
    m_revision = QUuid::createUuid();
    if (m_loadingTask)
        m_loadingTask->cancel();
    m_loadingTask.reset();
    transition({ReplyEvent::cancelled});
    m_composer->cancelWork();
}

void MailReplySession::interruptAutomaticDrafting(const std::optional<QString>& message)
{
    assertMainThread();
    if (!isAutomaticallyDrafting())
        return;
    cancel();
    // Read after cancel(), because cancelling a running insertion can itself produce the blocked
    // message, which then outranks the caller's.
    const std::optional<QString> blocked = m_insertionRecovery.blockedMessage();
    setInsertionMessage(blocked ? blocked : message);
}

bool MailReplySession::isNewMessageDraft() const
{
    return m_composeKindOverride.value_or(m_detectedComposeKind) == ComposeKind::newMessage;
}

bool MailReplySession::canInsert() const
{
    return m_composeTarget && !m_insertionRecovery.requiresInspection() && !m_insertionRecovery.isInserting();
}

// --- Replies ---------------------------------------------------------------------------

void MailReplySession::clearReply()
{
    assertMainThread();
    // The session's own steps below each emit changed(), so an observer may see empty suggestions
    // while the old reply is still set; the state is complete after the last call.
    m_composer->clearResearch();
    m_composer->clearTranslation();
    publish(m_usingPreparedReply, false);
    setSuggestions({});
    setReply({});
    setInsertionMessage(m_insertionRecovery.blockedMessage());
}

void MailReplySession::receivePreview(const QString& text)
{
    assertMainThread();
    setReply(text);
}

void MailReplySession::generationFailed()
{
    assertMainThread();
    transition({ReplyEvent::automationEnded});
}

// --- Instructions ---------------------------------------------------------------------

QString MailReplySession::directions() const
{
    // The order decides: a new message uses the typed text even during an automatic draft, an
    // automatic reply ignores it, and otherwise a saved quick action counts only when nothing was
    // typed.
    if (isNewMessageDraft())
        return NewEmailDraft::directionPrefix() + text::trimmed(m_shortAnswer);
    if (isAutomaticallyDrafting())
        return AutomaticReplyDrafting::directions;
    const bool composingReply = m_composeTarget.has_value();
    if (text::isBlank(m_shortAnswer)) {
        const auto saved = std::find_if(m_quickActions.cbegin(), m_quickActions.cend(),
                                        [this](const QuickReplyAction& action) { return action.intent() == m_intent; });
        if (saved != m_quickActions.cend())
            return saved->directions(composingReply);
    }
    // The qualifier is needed: inside the class, the plain name finds the member, which hides the
    // free function.
    return scrivla::directions(m_intent, m_shortAnswer, composingReply);
}

qsizetype MailReplySession::shortAnswerLimit() const
{
    if (isNewMessageDraft())
        return newMessageShortAnswerLimit(m_composer->directionsLimit());
    return scrivla::shortAnswerLimit(m_composer->tone(), m_composer->length(), m_composeTarget.has_value(),
                                     m_composer->automaticStyle());
}

MailReplySession::Edits MailReplySession::currentEdits() const
{
    const DraftComposerModel& model = *m_composer;
    // Outside the temporary-documents mode the model's own choice is not carried over: a model
    // value of false becomes true here, and apply() then sets true. The initializers must keep the
    // declaration order of Edits.
    return Edits{
        .answer = m_shortAnswer,
        .intent = m_intent,
        .tone = model.tone(),
        .length = model.length(),
        .automaticStyle = model.automaticStyle(),
        .applyStyle = model.applyStyle(),
        .selectedDocuments = model.selectedDocuments(),
        .automaticDocuments = model.usesTemporaryDocumentsOnly() ? model.automaticDocumentSelection() : true,
        .fullReferenceText = model.fullReferenceText(),
        .composeKind = m_composeKindOverride,
    };
}

void MailReplySession::apply(const Edits& edits)
{
    assertMainThread();
    DraftComposerModel& model = *m_composer;
    // The compose kind goes first, because overrideComposeKind() gives the model a new message and
    // clears the reply. An empty kind removes the override and returns to the detected one.
    if (m_source && m_source->composeKind())
        overrideComposeKind(edits.composeKind);
    setShortAnswer(edits.answer);
    setIntent(edits.intent);
    model.setTone(edits.tone);
    model.setLength(edits.length);
    model.setApplyStyle(edits.applyStyle);
    model.setAutomaticStyle(edits.automaticStyle);

    // A chosen document that was deleted, expired or belongs to another
    // account is dropped without a word.
    const QString account = model.sourceAccountID().value_or(model.styleAccountID());
    std::set<QUuid> available;
    if (const DocumentLibrarySource* library = model.documents())
        for (const ReferenceDocument& document : library->documents())
            if (document.isAvailable(account))
                available.insert(document.id);
    std::set<QUuid> selection;
    // The algorithm needs both ranges sorted, which std::set gives: A, B, C chosen and B, C, D
    // available leave B and C. Without a library nothing is available and the selection becomes
    // empty.
    std::ranges::set_intersection(edits.selectedDocuments, available, std::inserter(selection, selection.end()));
    model.setSelectedDocuments(std::move(selection));

    model.setAutomaticDocumentSelection(edits.automaticDocuments);
    model.setFullReferenceText(edits.fullReferenceText);
    // Comes last, because the text is worked out from the answer, intent and compose kind set
    // above.
    model.setDirections(directions());
}

void MailReplySession::overrideComposeKind(const std::optional<ComposeKind>& kind)
{
    assertMainThread();
    if (!m_source || !m_source->composeKind())
        return;
    if (kind && *kind != ComposeKind::newMessage && *kind != ComposeKind::reply)
        return;
    if (busy() || isDeliveringDirectly())
        return;
    // The override is stored before the model is updated, since isNewMessageDraft() reads it in
    // the calls below.
    publish(m_composeKindOverride, kind);
    DraftComposerModel& model = *m_composer;
    model.setIsNewMessage(isNewMessageDraft());
    model.setMessage(m_source->composeContext(isNewMessageDraft() ? ComposeKind::newMessage : ComposeKind::reply));
    model.setUsageTiming(std::nullopt);
    clearReply();
    model.setDirections(directions());
}

// --- The long task -----------------------------------------------------------------------

void MailReplySession::startLoadingTask(Body body)
{
    const CancellationToken token;
    // The token is stored before the body starts: a QCoro task runs at once up to its first
    // suspension, and a cancel() from within it must reach this token.
    m_loadingTask = token;
    runLoadingTask(std::move(body), token);
}

// Static and with its arguments by value, so they live in the coroutine frame and the wrapper
// itself does not depend on the session. That keeps body, and with it the captures its coroutine
// uses, alive until the job has ended.
QCoro::Task<void> MailReplySession::runLoadingTask(Body body, CancellationToken token)
{
    // The caller does not await this task, so exceptions end here: cancellation is a normal end
    // and is not logged, anything else is.
    try {
        QCoro::Task<void> job = body(token);
        co_await std::move(job);
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        log().error(QStringLiteral("Reply task ended with an unhandled error: %1").arg(Log::priv(error.what())));
    } catch (...) {
        log().error(QStringLiteral("Reply task ended with an unhandled error"));
    }
}

} // namespace scrivla
