/*
 * Drives the writing of a new e-mail from instructions and dropped documents up to its handoff to
 * the mail application. Edits and document changes go through refreshEnvelope(), which derives
 * recipient and subject, discards the previous draft and feeds the composer. generate() notes the
 * envelope and starts the composer, whose completed signal leads to acceptSuggestions() and on to
 * openInMail(). A file drop takes a longer path: import, wait for the context, then generate() if
 * nothing changed meanwhile. m_dropID and m_pendingEnvelope let late answers be recognized and
 * ignored.
 */
#include "NewEmailComposerModel.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Library/DocumentContext.h"
#include "ScrivlaCore/Support/Text.h"

#include "Platform/Workspace/Workspace.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

// The composer is held by reference and has to outlive this model. It is switched to new-message
// use, with temporary documents only, before its context is refreshed, and the last step fills the
// envelope from whatever documents it already holds.
NewEmailComposerModel::NewEmailComposerModel(DraftComposerModel& composer, platform::Workspace& workspace,
                                             std::function<bool()> canUse, QObject* parent)
    : QObject(parent), m_composer(composer), m_workspace(workspace), m_canUse(std::move(canUse))
{
    assertMainThread();
    m_composer.setIsNewMessage(true);
    m_composer.setUsesTemporaryDocumentsOnly(true);
    m_composer.setAutomaticDocumentSelection(false);
    m_composer.refreshContext();

    connect(&m_composer, &DraftComposerModel::temporaryDocumentsChanged, this, &NewEmailComposerModel::refreshEnvelope);
    connect(&m_composer, &DraftComposerModel::completed, this, &NewEmailComposerModel::acceptSuggestions);
    connect(&m_composer, &DraftComposerModel::generationFailed, this, &NewEmailComposerModel::forgetPendingEnvelope);
    // The drafting model's own changes (busy flags, context) change what
    // this model answers.
    connect(&m_composer, &DraftComposerModel::changed, this, &NewEmailComposerModel::changed);
    refreshEnvelope();
}

NewEmailComposerModel::~NewEmailComposerModel()
{
    // Ends a drop coroutine that is still waiting, so it stops at its next check instead of using
    // a destroyed model.
    m_lifetime.cancel();
}

// New instructions make an existing draft outdated, so the whole envelope is derived again.
void NewEmailComposerModel::setProblem(QString value)
{
    publish(m_problem, std::move(value));
    refreshEnvelope();
}

// A typed value is protected from refreshEnvelope(). After the field is emptied, the suggestion
// returns with the next refresh, not at once.
void NewEmailComposerModel::setRecipient(QString value)
{
    // Emptying the field hands it back to the suggestions.
    m_recipientTyped = !value.isEmpty();
    publish(m_recipient, std::move(value));
}

void NewEmailComposerModel::setSubject(QString value)
{
    m_subjectTyped = !value.isEmpty();
    publish(m_subject, std::move(value));
}

// Empty both when there is no account information and when the account has no owner ID.
std::optional<QString> NewEmailComposerModel::signedInOwner() const
{
    const auto& account = m_composer.ai().accountInfo();
    return account ? account->ownerID : std::nullopt;
}

// The user's own addresses, gathered so that they are not offered as recipients. The set drops an
// address that is both learned and the account's own.
std::set<QString> NewEmailComposerModel::ownAddresses() const
{
    std::set<QString> addresses;
    if (const StyleLearningSource* learning = m_composer.learning())
        for (const QString& address : learning->ownAddresses())
            addresses.insert(address);
    if (const auto& email = m_composer.ai().email())
        addresses.insert(*email);
    return addresses;
}

// Covers this model's own steps as well as the composer's, since a drop or handoff must not
// overlap a new request.
bool NewEmailComposerModel::isBusy() const
{
    return m_composer.isGenerating() || m_composer.isImporting() || m_isOpeningMail || m_isPreparingDrop;
}

// The full precondition for generate(), asked again there and after a drop. An empty m_canUse
// counts as not permitted.
bool NewEmailComposerModel::canGenerate() const
{
    if (!m_canUse || !m_canUse())
        return false;
    const AccountStore& account = m_composer.ai();
    if (!account.isSignedIn())
        return false;
    // Private AI mode skips this test, though the account must be signed in either way.
    if (account.privateAI().mode() != AIMode::privateAI && account.needsSignInToDraft())
        return false;
    // A draft already opened in mail blocks another run until refreshEnvelope() resets the flag,
    // for example after the instructions change.
    if (isBusy() || m_openedInMail || m_composer.isPreparingContext())
        return false;
    try {
        // Validation reports a problem by throwing, which here only means that generation is not
        // possible.
        DocumentContext::validate(m_composer.contextPlan().documents());
    } catch (const std::exception&) {
        return false;
    }
    if (text::isBlank(m_problem))
        return false;
    // The prefix is put before the instructions and uses up part of the limit: a limit of 4000
    // with a prefix of 150 leaves 3850 for the user. A prefix longer than the limit makes the
    // result negative and refuses any text.
    const qsizetype limit = m_composer.directionsLimit() - NewEmailDraft::directionPrefix().size();
    if (limit < 0 || m_problem.size() > limit)
        return false;
    // The body does not exist yet, so a placeholder stands in to find out whether this recipient
    // and subject can form a mail link at all.
    return NewEmailDraft(m_recipient, m_subject, u"pending"_s).mailURL().has_value();
}

// Order matters here: recipient and subject are settled first, because the message given to the
// composer at the end is built from them.
void NewEmailComposerModel::refreshEnvelope()
{
    assertMainThread();
    const QList<ReferenceDocument>& documents = m_composer.temporaryDocuments();
    const std::set<QString> excluded = ownAddresses();
    // Candidates and the document subject depend only on the documents and the excluded addresses,
    // so typing instructions reuses them.
    if (!m_documentFacts || m_documentFacts->documents != documents || m_documentFacts->excluded != excluded)
        m_documentFacts = DocumentFacts{documents, excluded, NewEmailDraft::recipientCandidates(documents, excluded),
                                        NewEmailDraft::suggestedSubject(documents, QString())};
    publish(m_candidates, m_documentFacts->candidates);
    // A value the user typed stays; one the model filled follows the
    // documents and instructions.
    if (!m_recipientTyped)
        publish(m_recipient, m_candidates.size() == 1 ? m_candidates.front() : QString());
    // The documents' subject wins; the instructions supply one only if the documents yield none.
    if (!m_subjectTyped)
        publish(m_subject, m_documentFacts->subject.isEmpty() ? NewEmailDraft::suggestedSubject({}, m_problem)
                                                              : m_documentFacts->subject);
    // The draft belonged to the old envelope, so it goes together with its handoff state and
    // review mark.
    publish(m_generated, std::optional<NewEmailDraft>());
    publish(m_openedInMail, false);
    publish(m_handoffError, std::optional<QString>());
    publish(m_needsReview, false);

    m_composer.setFormat(ReplyFormat::email);
    m_composer.setRecipient(m_recipient);
    m_composer.setAutomaticDocumentSelection(false);
    m_composer.refreshContext();
    // Automatic selection is off, so each temporary document is selected explicitly.
    std::set<QUuid> selection;
    for (const ReferenceDocument& document : documents)
        selection.insert(document.id);
    m_composer.setSelectedDocuments(std::move(selection));
    m_composer.setMessage(NewEmailDraft::context(documents, m_subject, m_recipient, m_problem));
    // The same prefix whose length canGenerate() takes off the limit.
    m_composer.setDirections(NewEmailDraft::directionPrefix() + m_problem);
}

// Returns whether an import was started. The busy flag and the new ID are set before the import
// call, so its callback finds both in place.
bool NewEmailComposerModel::acceptDroppedFiles(const QList<QUrl>& locations)
{
    assertMainThread();
    if (isBusy())
        return false;
    m_dropTask.cancel();
    m_dropID = QUuid::createUuid();
    const QUuid token = m_dropID;
    // Owner and instructions are remembered as they were at the drop. Automatic drafting goes
    // ahead only if they are the same once the documents are ready.
    const std::optional<QString> owner = signedInOwner();
    const QString noted = m_problem;
    publish(m_isPreparingDrop, true);
    publish(m_dropStatus, std::optional<QString>());
    // The import may finish after this model is destroyed, so the callback holds a guarded
    // pointer.
    const QPointer<NewEmailComposerModel> self(this);
    const bool started = m_composer.importDocuments(locations, [self, token, noted, owner](bool added) {
        if (self)
            self->finishDropImport(token, added, noted, owner);
    });
    if (!started) {
        publish(m_isPreparingDrop, false);
        return false;
    }
    return true;
}

void NewEmailComposerModel::finishDropImport(const QUuid& token, bool added, const QString& noted,
                                             const std::optional<QString>& owner)
{
    // A newer drop or cancel() has changed the ID, and this answer no longer belongs to anything.
    if (m_dropID != token)
        return;
    if (!added) {
        publish(m_isPreparingDrop, false);
        // Nothing was added and the composer reports no error, so the user is told that the files
        // were already included. An error from the composer is left to speak for itself.
        if (!m_composer.error())
            publish(m_dropStatus, std::optional<QString>(alreadyIncludedStatus));
        return;
    }
    m_dropTask.start([this, token, noted, owner](CancellationToken cancellation) {
        return draftAfterDrop(token, noted, owner, std::move(cancellation));
    });
}

// The parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> NewEmailComposerModel::draftAfterDrop(QUuid token, QString noted, std::optional<QString> owner,
                                                        CancellationToken cancellation)
{
    const LinkedToken alive(m_lifetime, cancellation);
    QCoro::Task<void> preparation = m_composer.waitForContextPreparation(alive);
    co_await std::move(preparation);
    // Cancelled, or the model is gone.
    if (alive.isCancelled() || m_dropID != token)
        co_return;
    // Has to come before canGenerate() below: isBusy() includes this flag, and drafting would
    // otherwise be refused.
    publish(m_isPreparingDrop, false);
    if (text::isBlank(noted)) {
        publish(m_dropStatus, std::optional<QString>(addWordsStatus));
        co_return;
    }
    const std::optional<QString> now = signedInOwner();
    // Both owners must be present and equal, so two missing owners do not count as the same
    // account.
    if (owner && now && *owner == *now && m_problem == noted && canGenerate()) {
        generate();
        co_return;
    }
    publish(m_dropStatus, std::optional<QString>(checkInstructionsStatus));
}

// Checks for the mail application before spending a request on a draft that could not be opened.
void NewEmailComposerModel::generate()
{
    assertMainThread();
    if (!canGenerate())
        return;
    if (!m_workspace.applicationURL(mailBundleIdentifier)) {
        publish(m_handoffError, std::optional<QString>(mailMissingMessage));
        return;
    }
    publish(m_handoffError, std::optional<QString>());
    publish(m_dropStatus, std::optional<QString>());
    // Fixes recipient and subject for this request, so later edits do not mix into its draft. It
    // must be set before the composer starts, since acceptSuggestions() ignores a completion
    // without it.
    m_pendingEnvelope = std::pair{m_recipient, m_subject};
    m_composer.setTimeSavingInstructions(m_problem);
    m_composer.generate();
}

void NewEmailComposerModel::acceptSuggestions(const QList<DraftSuggestion>& suggestions)
{
    // The composer also completes work that was not started by generate() here; without a pending
    // envelope it is none of this model's business.
    if (!m_pendingEnvelope)
        return;
    // The binding holds a copy, so it stays valid after the reset on the next line, which makes
    // sure one request is accepted only once.
    const auto [recipient, subject] = *m_pendingEnvelope;
    m_pendingEnvelope.reset();
    // A blank suggestion is no e-mail: the first readable one is used.
    const auto readable = std::ranges::find_if(
        suggestions, [](const DraftSuggestion& suggestion) { return !text::isBlank(suggestion.text); });
    if (readable == suggestions.end()) {
        publish(m_handoffError, std::optional<QString>(emptyResultMessage));
        return;
    }
    publish(m_generated, std::optional<NewEmailDraft>(NewEmailDraft(recipient, subject, readable->text)));
    const auto report = m_composer.verificationReport(readable->text);
    // A missing report asks for review just as one that is not ready does. The draft is opened
    // either way.
    publish(m_needsReview, !report || report->state() != ReplyVerificationReport::State::ready);
    openInMail();
}

void NewEmailComposerModel::forgetPendingEnvelope()
{
    m_pendingEnvelope.reset();
}

// Hands the finished draft over as a mail link. Permission is asked again, since it may have been
// withdrawn while the draft was being written.
void NewEmailComposerModel::openInMail()
{
    assertMainThread();
    if (!m_canUse || !m_canUse()) {
        publish(m_handoffError, std::optional<QString>(pausedMessage));
        return;
    }
    // Prevents a second window for the same draft while a handoff is running or has succeeded.
    if (m_isOpeningMail || m_openedInMail || !m_generated)
        return;
    const std::optional<QUrl> link = m_generated->mailURL();
    if (!link) {
        publish(m_handoffError, std::optional<QString>(noLinkMessage));
        return;
    }
    const std::optional<QUrl> mail = m_workspace.applicationURL(mailBundleIdentifier);
    if (!mail) {
        publish(m_handoffError, std::optional<QString>(mailMissingAtHandoffMessage));
        return;
    }
    publish(m_isOpeningMail, true);
    publish(m_handoffError, std::optional<QString>());
    // The callback gets its own copy, because m_generated may be cleared or replaced before the
    // answer comes.
    const NewEmailDraft draft = *m_generated;
    m_workspace.openURLs({*link}, *mail, platform::OpenConfiguration{.activates = true},
                         [self = QPointer(this), draft](std::optional<platform::RunningApplication>,
                                                       std::optional<QString> error) {
                             const bool failed = error.has_value();
                             // The answer may come on any thread.
                             QMetaObject::invokeMethod(
                                 QCoreApplication::instance(),
                                 [self, draft, failed] {
                                     if (self)
                                         self->finishMailHandoff(draft, failed);
                                 },
                                 Qt::QueuedConnection);
                         });
}

void NewEmailComposerModel::finishMailHandoff(const NewEmailDraft& draft, bool failed)
{
    publish(m_isOpeningMail, false);
    // A failed handoff leaves the flag down, so openInMail() can be tried again with the same
    // draft.
    publish(m_openedInMail, !failed);
    if (failed) {
        publish(m_handoffError, std::optional<QString>(handoffFailedMessage));
        return;
    }
    if (const std::optional<DraftUsageTiming> timing = m_composer.usageTiming()) {
        // The timing is cleared before it is recorded, so one generation is counted at most once,
        // and it is used up even when there is no store.
        m_composer.setUsageTiming(std::nullopt);
        if (TimeSavingsStore* store = m_composer.timeSavings()) {
            const AccountStore& account = m_composer.ai();
            store->record(timing, draft.body, account.isSignedIn() ? signedInOwner() : std::nullopt);
        }
    }
}

// Stops both a drop and a running generation, in an order that silences late answers first.
void NewEmailComposerModel::cancel()
{
    assertMainThread();
    // A fresh ID makes finishDropImport() ignore an import that is still under way, which
    // cancelling the task alone would not reach.
    m_dropID = QUuid::createUuid();
    m_dropTask.cancel();
    publish(m_isPreparingDrop, false);
    publish(m_dropStatus, std::optional<QString>());
    // Cleared before the composer is stopped, so a completion that still arrives is not turned
    // into a draft.
    m_pendingEnvelope.reset();
    m_composer.cancelWork();
}

} // namespace scrivla
