// Loading a session: from a compose window the coordinator read, from the
// message selected in Mail's viewer, or with a failure or the waiting state.

#include "MailReplySession.h"

#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

// Starts over with an empty recovery record, so that the insertion outcome of the previous mail
// stops blocking work on the next. Views read the recovery through the session, which is why the
// change is announced here.
void MailReplySession::resetRecovery()
{
    m_insertionRecovery = ReplyInsertionRecovery();
    Q_EMIT changed();
}

// Drops the user's override together with the old detection, since a choice made for one mail must
// not carry over to the next. The composer is told last because isNewMessageDraft() has to be
// asked after both fields have changed.
void MailReplySession::setDetectedKinds(ComposeKind detected)
{
    m_composeKindOverride.reset();
    m_detectedComposeKind = detected;
    Q_EMIT changed();
    m_composer->setIsNewMessage(isNewMessageDraft());
}

// Ends whatever was running and leaves the session without source, target, suggestions or reply. A
// null message is allowed and leaves no error text, which is how failIncompleteRead uses it.
void MailReplySession::showReadFailure(const std::optional<QString>& message, bool accessibilityRequired)
{
    assertMainThread();
    setDetectedKinds(ComposeKind::reply);
    cancel();
    m_isDemo = false;
    m_composeTarget.reset();
    // Before the suggestions are emptied, so that their observers find no
    // outcome.
    resetRecovery();
    m_insertionMessage.reset();
    m_source.reset();
    Q_EMIT changed();
    setSuggestions({});
    setReply({});
    DraftComposerModel& model = *m_composer;
    model.setIsComposeContext(false);
    model.setMessage({});
    model.setUsageTiming(std::nullopt);
    model.setSourceAccountID(QString());
    model.setStyleAccountID(QString());
    // Stored once everything else is empty. The emit above went out before the error was known, so
    // the one below is needed for views to learn of it.
    m_readError = message;
    m_accessibilityRequired = accessibilityRequired;
    Q_EMIT changed();
}

// Uses the clearing in showReadFailure with no message, then moves to the waiting state, so that
// the panel waits for a mail instead of showing an error.
void MailReplySession::failIncompleteRead()
{
    assertMainThread();
    showReadFailure(std::nullopt, false);
    m_readError.reset();
    transition({ReplyEvent::mailAwaited});
}

// Clears everything of the previous mail at once, before the task starts, so that no old text or
// account stays visible while the read is running. The read itself continues in runReading.
void MailReplySession::startReading(bool autoDraft, const std::optional<Edits>& edits)
{
    assertMainThread();
    cancel();
    setDetectedKinds(ComposeKind::reply);
    m_accessibilityRequired = false;
    m_isDemo = false;
    m_usingPreparedReply = false;
    // Paired with loadingEnded, which applyReadMessage or failRead sends if the read is still
    // current when it ends.
    advance(ReplyEvent::loadingStarted);
    m_readError.reset();
    m_composeTarget.reset();
    resetRecovery();
    m_insertionMessage.reset();
    m_source.reset();
    Q_EMIT changed();
    setSuggestions({});
    setReply({});
    DraftComposerModel& model = *m_composer;
    model.setIsComposeContext(false);
    model.setChoiceAccountScope(QString());
    model.setMessage({});
    model.setUsageTiming(std::nullopt);
    model.setSourceAccountID(QString());
    model.setStyleAccountID(QString());
    model.setRecipient(QString());

    // The revision is captured after cancel() above, so it marks this read. runReading compares it
    // after each wait to find out whether the session has moved on.
    startLoadingTask([this, reader = m_reader, revision = m_revision, edits, autoDraft](CancellationToken token) {
        return runReading(reader, revision, edits, autoDraft, std::move(token));
    });
}

// The arguments are taken by value because they must live in the coroutine across its waits, when
// the lambda that passed them may be gone. Every wait is followed by a check before the session is
// touched again.
QCoro::Task<void> MailReplySession::runReading(std::shared_ptr<SelectedMailReader> reader, QUuid revision,
                                               std::optional<Edits> edits, bool autoDraft, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    std::optional<SelectedMailMessage> message;
    // Kept for later instead of being handled in the catch block, so that a failed read passes the
    // same check as a successful one and an outdated failure is never shown.
    std::optional<QString> failure;
    try {
        QCoro::Task<SelectedMailMessage> read = reader->read(alive);
        message = co_await std::move(read);
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception& error) {
        failure = DraftComposerModel::describe(error);
    }
    // ownerGone() comes first: stillCurrent() belongs to the session, which may have been
    // destroyed during the wait.
    if (alive.ownerGone() || !stillCurrent(token, revision))
        co_return;
    if (failure) {
        failRead(*failure);
        co_return;
    }
    applyReadMessage(*message);
    // After applyReadMessage, whose resets of the answer, intent and documents would otherwise run
    // over the restored edits.
    if (edits)
        apply(*edits);

    QCoro::Task<void> prepared = composer().waitForContextPreparation(alive);
    co_await std::move(prepared);
    if (alive.ownerGone() || !stillCurrent(token, revision))
        co_return;
    // Only now, with the context prepared. An automatic draft ends the path here, so a prepared
    // reply is not offered beside it.
    if (autoDraft) {
        startAutomaticDraft(true);
        co_return;
    }
    // The user's own choices, or tone and length picked for this message,
    // would not match a reply prepared earlier.
    if (edits || composer().automaticStyle())
        co_return;
    offerPreparedReply(*message);
}

// Puts the composer back to its defaults for a mail read from the viewer. Choices made for the
// previous mail, such as selected documents, are dropped.
void MailReplySession::applyReadMessage(const SelectedMailMessage& message)
{
    Q_EMIT positionRequested(message.windowBounds());
    advance(ReplyEvent::loadingEnded);
    m_source = message;
    Q_EMIT changed();
    setSuggestions({});
    setReply({});
    setShortAnswer({});
    setIntent(QuickReplyIntent::automatic);
    DraftComposerModel& model = *m_composer;
    model.setApplyStyle(true);
    model.setIsComposeContext(false);
    model.setChoiceAccountScope(message.accountID());
    model.setMessage(message.context());
    model.setUsageTiming(std::nullopt);
    model.setFormat(ReplyFormat::email);
    model.setSelectedDocuments({});
    model.setAutomaticDocumentSelection(model.automaticContextDefault());
    model.setFullReferenceText(false);
    model.setIncludeAlternative(false);
    model.setSourceAccountID(message.accountID());
    model.setStyleAccountID(message.accountID());
    model.setRecipient(message.sender());
    // Derived from the intent reset above, so setIntent() has to come first.
    model.setDirections(instruction(m_intent));
}

// Runs inside the loading task, so unlike showReadFailure it does not call cancel(). The compose
// target and the recovery were already cleared by startReading.
void MailReplySession::failRead(const QString& message)
{
    advance(ReplyEvent::loadingEnded);
    m_readError = message;
    m_source.reset();
    Q_EMIT changed();
    setSuggestions({});
    setReply({});
    DraftComposerModel& model = *m_composer;
    model.setMessage({});
    model.setUsageTiming(std::nullopt);
    model.setSourceAccountID(QString());
    model.setStyleAccountID(QString());
}

// Loads a message that has already been read, so there is no loading state and no wait. The
// snapshot is kept as the compose target, which the viewer path leaves empty.
void MailReplySession::loadComposeMessage(const SelectedMailMessage& message, const ComposeSnapshot& snapshot,
                                          const std::vector<double>& bounds)
{
    assertMainThread();
    // A kind carried by the message wins; the snapshot's kind counts only when the message has
    // none.
    setDetectedKinds(message.composeKind().value_or(snapshot.kind));
    m_accessibilityRequired = false;
    cancel();
    m_isDemo = false;
    m_usingPreparedReply = false;
    m_readError.reset();
    m_composeTarget = snapshot;
    resetRecovery();
    m_insertionMessage.reset();
    m_source = message;
    Q_EMIT changed();
    setSuggestions({});
    setReply({});
    setShortAnswer({});
    setIntent(QuickReplyIntent::automatic);
    DraftComposerModel& model = *m_composer;
    model.setApplyStyle(true);
    model.setIsComposeContext(true);
    // The compose window's account sets the scope of the choices, with the message's account as
    // fallback. The source and style accounts below take the message's account in either case.
    model.setChoiceAccountScope(snapshot.account.value_or(message.accountID()));
    model.setMessage(message.context());
    model.setUsageTiming(std::nullopt);
    model.setFormat(ReplyFormat::email);
    model.setSelectedDocuments({});
    model.setAutomaticDocumentSelection(model.automaticContextDefault());
    model.setFullReferenceText(false);
    model.setIncludeAlternative(false);
    model.setSourceAccountID(message.accountID());
    model.setStyleAccountID(message.accountID());
    model.setRecipient(message.sender());
    // Last: they read the fields set above.
    model.setDirections(directions());
    // Emitted at the end, so that a directly connected receiver finds the new message fully
    // loaded.
    Q_EMIT positionRequested(bounds);
}

} // namespace scrivla
