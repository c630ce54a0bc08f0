// Using prepared replies: the quick reply's lookup, the check before a reply
// is edited, opened or copied, the reply context of an inbox message and
// copying.

#include "InboxPreDraftStore.h"

#include "Platform/Pasteboard/Pasteboard.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Drafting/DocumentLibrarySource.h"
#include "Scrivla/Drafting/StyleLearningSource.h"
#include "Scrivla/ReplyPanel/ReplyVerificationView.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/Usage/RecentActivityStore.h"
#include "Scrivla/Usage/TimeSavingsStore.h"
#include "ScrivlaCore/Context/ReplyVerificationEngine.h"
#include "ScrivlaCore/Context/SmartContextEngine.h"
#include "ScrivlaCore/Learning/PersonalWriting.h"
#include "ScrivlaCore/Model/DraftInput.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/PreDraft/PreDraftSelection.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace scrivla {

// Hands out replies prepared in advance, through a lookup that changes nothing and through three
// actions: edit, open in Mail and copy. Each action starts as the store's one operation and first
// passes the same check, which goes from the session and the saved replies to the library and then
// to Mail, and invalidates a reply whose sources or message have changed. Copying goes further: it
// rebuilds the reply context from the message just read, verifies the chosen text against it on a
// worker thread and may ask the user before the pasteboard is written. A superseded operation
// leaves through the exception of `ensureCurrent`, so that check must follow an await before its
// result is acted on.
QList<ReferenceDocument> InboxPreDraftStore::libraryDocuments() const
{
    return m_documents ? m_documents->documents() : QList<ReferenceDocument>{};
}

std::optional<LibraryRetentionPolicy> InboxPreDraftStore::libraryRetention() const
{
    // Without a library there is no policy at all, and `offeredReply` then uses the documents
    // unfiltered.
    return m_documents ? std::optional<LibraryRetentionPolicy>(m_documents->retention()) : std::nullopt;
}

std::optional<QList<DraftSuggestion>> InboxPreDraftStore::preparedReply(const SelectedMailMessage& message) const
{
    assertMainThread();
    if (!signedIn())
        return std::nullopt;
    if (m_saved) {
        const std::optional<QString> owner = ownerID();
        if (!owner || *owner != m_saved->ownerID)
            return std::nullopt;
    }
    // A matching owner ID is not enough: the account revision must still be the one noted for this
    // session, so a changed revision withholds the replies even for the same owner.
    if (!m_session || *m_session != m_ai.revision())
        return std::nullopt;
    return offeredReply(visibleReplies(), message, libraryDocuments(), libraryRetention(), now());
}

std::optional<QList<DraftSuggestion>> InboxPreDraftStore::offeredReply(
    const QList<InboxPreDraft>& visible, const SelectedMailMessage& message, const QList<ReferenceDocument>& documents,
    const std::optional<LibraryRetentionPolicy>& retention, const QDateTime& now)
{
    // Documents past their retention are dropped first, so a reply that rests on one of them finds
    // its evidence missing below.
    const QList<ReferenceDocument> kept = retention ? retention->retaining(documents, now) : documents;
    for (const InboxPreDraft& reply : visible) {
        std::optional<QList<DraftSuggestion>> checked = reply.factCheckedSuggestions();
        // A reply that fails any test is passed over, not removed, and an older one further down
        // the list may still be offered.
        if (!checked || !reply.matches(message, now))
            continue;
        if (!SmartContextEngine::evidenceIsCurrent(reply.contextEvidence.value_or(QList<SmartReplyContext::Evidence>{}),
                                                   kept, message.accountID(), now, retention, true))
            continue;
        return checked;
    }
    return std::nullopt;
}

QCoro::Task<bool> InboxPreDraftStore::validatePreparedReply(InboxPreDraft reply, Operation operation,
                                                            std::function<void(const InboxMailContent&)> onMessage)
{
    // The first two refusals are silent: no error text is set and no reply is removed.
    if (!signedIn() || !m_session || *m_session != m_ai.revision())
        co_return false;
    // `reply` is a copy the caller has held for a while, so its id must still be among the replies
    // on show.
    const QList<InboxPreDraft> shown = visibleReplies();
    if (std::ranges::none_of(shown, [&](const InboxPreDraft& item) { return item.id == reply.id; }))
        co_return false;
    // Edits the user made to a reply that is no longer usable are kept available. This path
    // returns true without reading Mail and without calling `onMessage`, which is how `copyBody`
    // recognises it.
    if (reply.hasUserEdits() && !reply.isUsable())
        co_return true;
    // The local evidence is tested before Mail is asked, so a reply with outdated sources costs no
    // read of the message.
    if (!SmartContextEngine::evidenceIsCurrent(reply.contextEvidence.value_or(QList<SmartReplyContext::Evidence>{}),
                                               libraryDocuments(), reply.accountID, now(), libraryRetention(), true)) {
        auto invalidate = invalidateReply(reply.id, contextChangedText, operation);
        co_await std::move(invalidate);
        co_return false;
    }
    auto inspect = m_reader.inspect(reply.accountID, reply.messageID, false, operation.token);
    const std::optional<InboxMailContent> content = co_await std::move(inspect);
    // This must come before `content` is looked at: otherwise a read cut short by an interruption
    // could pass for a missing message and cost the user a good reply.
    ensureCurrent(operation);
    if (!content || !reply.matches(content->message, now())) {
        auto invalidate = invalidateReply(reply.id, messageChangedText, operation);
        co_await std::move(invalidate);
        co_return false;
    }
    // Replies without recorded thread keys fall back to their conversation key. With neither, the
    // set still has one element, an empty key, and is not an empty set.
    const QSet<QString> keys = reply.sourceThreadKeys.value_or(QSet<QString>{reply.conversationKey.value_or(QString())});
    // The message can be unchanged while its thread has moved on, for example by an answer, so the
    // thread is compared separately.
    auto thread = m_reader.threadIsCurrent(reply.accountID, reply.messageID, keys, operation.token);
    const bool current = co_await std::move(thread);
    ensureCurrent(operation);
    if (!current) {
        auto invalidate = invalidateReply(reply.id, messageChangedText, operation);
        co_await std::move(invalidate);
        co_return false;
    }
    if (onMessage)
        onMessage(*content);
    co_return true;
}

QCoro::Task<void> InboxPreDraftStore::invalidateReply(QUuid replyID, QString text, Operation operation)
{
    if (!m_saved) {
        setError(std::move(text));
        co_return;
    }
    // The change is made on a copy; the published state stays as it is until `persist` has taken
    // the new one.
    InboxPreDraftState copy = *m_saved;
    copy.invalidateReplies([&replyID](const InboxPreDraft& reply) { return reply.id == replyID; },
                           PreDraftOutcome::sourceChanged, now());
    auto save = persist(std::move(copy), operation);
    co_await std::move(save);
    // Set only after the save: if `persist` throws, this text is not shown and the exception goes
    // on to the caller.
    setError(std::move(text));
}

void InboxPreDraftStore::beginEditing(const InboxPreDraft& reply, std::function<void(bool)> completion)
{
    // The lambda captures copies, as the body may outlive the caller's references. It is not a
    // coroutine itself: it passes them by value into `beginEditingBody`, whose frame owns its own.
    startWorkCycle([this, reply, completion](Operation operation) {
        return beginEditingBody(reply, completion, operation);
    });
}

QCoro::Task<void> InboxPreDraftStore::beginEditingBody(InboxPreDraft reply, std::function<void(bool)> completion,
                                                       Operation operation)
{
    auto check = validatePreparedReply(reply, operation, {});
    const bool usable = co_await std::move(check);
    // Set before the callback runs, so `editingReply()` already names this reply when `completion`
    // is told true.
    if (usable)
        m_editingReply = reply.id;
    if (completion)
        completion(usable);
}

void InboxPreDraftStore::openInMail(const InboxPreDraft& reply)
{
    startWorkCycle([this, reply](Operation operation) { return openInMailBody(reply, operation); });
}

QCoro::Task<void> InboxPreDraftStore::openInMailBody(InboxPreDraft reply, Operation operation)
{
    auto check = validatePreparedReply(reply, operation, {});
    const bool usable = co_await std::move(check);
    // Nothing is reported here, since the check has already set the error text where there is one.
    if (!usable)
        co_return;
    auto open = m_reader.open(reply.accountID, reply.messageID, operation.token);
    co_await std::move(open);
}

InboxPreDraftStore::ContextRequest InboxPreDraftStore::contextRequest(const InboxEnvelope& envelope,
                                                                      const SelectedMailMessage& message,
                                                                      const PreDraftAutomationSettings& settings) const
{
    const ReplyPreferences& preferences = m_preferences.value();
    const auto entry = settings.accountOptions.find(envelope.accountID);
    const PreDraftAccountOptions options
        = entry == settings.accountOptions.end() ? PreDraftAccountOptions{} : entry->second;
    const bool styleSwitch = m_learning && m_learning->useStyle();
    // The account's own choice wins in both directions: with the general switch on and the account
    // set to false, `learnedStyle` is false.
    const bool learnedStyle = options.useLearnedStyle.value_or(styleSwitch);
    const ReplyTone tone = options.replyTone(preferences.tone, styleSwitch);

    // The first language found wins: the message's own, the account's, the general default, then
    // the first native language. If the message gives none, the account has none and the default
    // is "fr", the result is "fr"; if all four are missing, no language line is added.
    std::optional<QString> language = PersonalWriting::language(message.context(), QString(), m_languageRecognizer);
    if (!language)
        language = options.language;
    if (!language)
        language = settings.defaultLanguage;
    if (!language && !preferences.nativeLanguages().isEmpty())
        language = preferences.nativeLanguages().constFirst();

    QString base = InboxPreDraftPolicy::directions()
                   + QStringLiteral("\nDo not add a signature or sign-off; these are managed locally.");
    if (language)
        base += PreDraftSelection::languageLine(*language);
    const QString directions = ReplyPreferences::directions(base, tone, preferences.length, false);

    ReplyContextPreparer::Request request(message.context(), directions, libraryDocuments(), m_clock);
    request.automaticDocuments = true;
    request.accountID = envelope.accountID;
    request.recipient = message.sender();
    if (m_learning && m_learning->protection())
        request.recipientKey = m_learning->protection()->recipientKey(message.sender());
    // All conditions must hold: with examples kept but not shared, none are allowed, and an
    // account that turns learned style on does not override that.
    request.allowExamples = learnedStyle && m_learning && m_learning->keepExamples() && m_learning->shareExamples();
    // Only a scan of this very account is used; without one `request.scan` stays as constructed.
    if (learnedStyle && m_learning) {
        for (const StyleLearningSource::ReadyScan& ready : m_learning->readyScans(now())) {
            if (ready.accountID == envelope.accountID) {
                request.scan = ready.scan;
                break;
            }
        }
    }
    request.retention = libraryRetention();
    // `directions` is returned beside the request because `copyBody` needs the same text again for
    // its `DraftInput`.
    return {std::move(request), directions, language};
}

void InboxPreDraftStore::copyPreparedReply(const InboxPreDraft& reply, const DraftSuggestion& suggestion)
{
    startWorkCycle([this, reply, suggestion](Operation operation) { return copyBody(reply, suggestion, operation); });
}

QCoro::Task<void> InboxPreDraftStore::copyBody(InboxPreDraft reply, DraftSuggestion suggestion, Operation operation)
{
    std::optional<InboxMailContent> content;
    // Capturing `content` by reference is sound because it lives in this coroutine's frame, which
    // is suspended while the check runs. If it is still empty after a true result, the reply is a
    // kept edit.
    auto check = validatePreparedReply(reply, operation, [&content](const InboxMailContent& read) { content = read; });
    const bool usable = co_await std::move(check);
    if (!usable)
        co_return;

    ReplyVerificationEngine::Request request;
    request.now = now();
    if (content) {
        // `contextRequest` reads only the account ID from this envelope; the other fields just
        // complete the structure.
        const InboxEnvelope envelope{.accountID = reply.accountID,
                                     .id = reply.messageID,
                                     .internetID = QString(),
                                     .receivedAt = reply.sourceReceivedAt.value_or(reply.createdAt),
                                     .sender = reply.sender,
                                     .subject = reply.subject,
                                     .unread = true,
                                     .replied = false,
                                     .junk = false,
                                     .conversationID = QString(),
                                     .flagged = false,
                                     .relatedMessageIDs = std::nullopt};
        const PreDraftAutomationSettings settings = m_saved ? m_saved->automation() : PreDraftAutomationSettings{};
        ContextRequest context = contextRequest(envelope, content->message, settings);
        auto prepare = m_prepareContext(context.request, operation.token);
        const ReplyContextPreparer::Result prepared = co_await std::move(prepare);
        ensureCurrent(operation);
        const DraftInput input(content->message.context(), context.directions, prepared.plan.documents(),
                               ReplyFormat::email, std::nullopt, DraftEffort::standard, true, {}, {}, std::nullopt,
                               false, std::nullopt);
        request = ReplyVerificationEngine::Request::fromInput(input, prepared.smartContext, reply.accountID, now());
        // The directions leave signatures out of the drafted text, so the saved one is added as a
        // source of its own for the check to compare with.
        if (reply.signature && !reply.signature->isEmpty()) {
            request.sources.append(ReplyVerificationEngine::Source{
                .id = QStringLiteral("saved-signature"),
                .name = QStringLiteral("Your saved signature"),
                .text = *reply.signature,
                .kind = ReplyVerificationEngine::Source::Kind::instructions,
                .savedAt = std::nullopt,
                .expiresAt = std::nullopt,
                .accountIDs = {},
                .shared = false,
            });
        }
    } else {
        // A kept edit of a reply that no longer holds: nothing to check it
        // against, so the user confirms it whatever it says.
        request.warnings = {keptEditUncheckedText};
    }

    ReplyVerificationEngine::Result result;
    {
        // The worker gets copies of the suggestion and the request and does not capture `this`, so
        // it never reads the store's state while the main thread changes it.
        QFuture<ReplyVerificationEngine::Result> checking = QtConcurrent::run(
            [suggestion, request, language = ReplyVerificationEngine::Language{m_sentenceTokenizer,
                                                                              m_languageRecognizer}] {
                return ReplyVerificationEngine::check(suggestion, request, false, language);
            });
        result = co_await std::move(checking);
    }
    ensureCurrent(operation);
    // A ready report passes without a question; otherwise the replaceable `m_confirmUse` decides,
    // or the standard alert if none is set.
    const bool confirmed = result.report.state() == ReplyVerificationReport::State::ready
                           || (m_confirmUse ? m_confirmUse(result.report) : confirmUseAfterReview(result.report));
    if (!confirmed)
        co_return;
    // Checked again because the operation may have been superseded while the question was open,
    // and the pasteboard must not change after that.
    ensureCurrent(operation);

    // The comma expression clears first and takes its value from `setString` alone; a missing
    // pasteboard also counts as not copied.
    const bool copied = m_pasteboard && (m_pasteboard->clearContents(), m_pasteboard->setString(suggestion.text));
    if (!copied) {
        // A refused write must not look like a copy: the user would paste
        // whatever the pasteboard held before.
        setError(copyFailedText);
        co_return;
    }
    // From here on the copy stands. Usage is recorded only now, so a declined or refused copy
    // counts for nothing, and without an owner neither record is made.
    const std::optional<QString> owner = ownerID();
    if (!owner)
        co_return;
    if (m_timeSavings)
        m_timeSavings->record(DraftUsageTiming{reply.id, *owner, 0, 0}, suggestion.text, owner);
    if (m_recentActivity)
        m_recentActivity->record(RecentActivity::Action::preDraft, privateMode(), reply.subject);
}

} // namespace scrivla
