/*
 * Runs the account's feature requests either on the private engine or against the hosted service,
 * depending on the AI mode. Cloud requests follow one pattern: note the authorizer's revision,
 * wrap the client call in an operation taking an access token, and hand it to authorizedRequest().
 * After a wait, this object may be gone and the account or mode may have changed, so the lifetime
 * is tested through the local LinkedToken before members are read again. Where the account record
 * must follow a request, the failure is held back until refreshAccountAfter() has run, then
 * rethrown.
 */
#include "AccountRequests.h"

#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Service/ManagedCloudReplyEngine.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <exception>

namespace scrivla {

namespace {

// The standard language tag for an undetermined language, reported when detection finds none.
const QString undeterminedLanguage = QStringLiteral("und");

template <typename T>
using AuthorizedOperation = AccountAuthorizer::AuthorizedOperation<T>;

// A request's outcome: its failure rethrown, else its result.
template <typename T>
T outcome(const std::exception_ptr& failure, std::optional<T>& result)
{
    // Exactly one of the two must be set: without a failure, `result` is dereferenced unchecked.
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

[[noreturn]] void throwSignInRequired()
{
    throw ManagedServiceError(ManagedServiceErrorCase::signInRequired);
}

// Suggestions and diagnostics are returned together because the engine holding the diagnostics
// lives only as long as this coroutine. The diagnostics are read once generation has finished.
QCoro::Task<GeneratedReplies> generateWithCloudEngine(ManagedServiceClient client, QString accessToken,
                                                      QUuid requestID, DraftInput input,
                                                      ReplyEngine::ProgressCallback progress,
                                                      CancellationToken token)
{
    // A new engine per token: it sends the token it was made with.
    ManagedCloudReplyEngine engine(std::move(client), std::move(accessToken), requestID);
    QCoro::Task<QList<DraftSuggestion>> generated = engine.generate(std::move(input), std::move(progress), token);
    const QList<DraftSuggestion> suggestions = co_await std::move(generated);
    co_return GeneratedReplies{suggestions, engine.diagnostics()};
}

} // namespace

AccountRequests::AccountRequests(AccountAuthorizer& authorizer, PrivateAIController& privateAI,
                                 const platform::LanguageRecognizer& languageRecognizer,
                                 DiagnosticsSink recordDiagnostics)
    : m_authorizer(authorizer), m_privateAI(privateAI), m_languageRecognizer(languageRecognizer),
      m_recordDiagnostics(std::move(recordDiagnostics))
{
}

AccountRequests::~AccountRequests()
{
    // Requests suspended at this moment resume later, when the members are gone; the cancelled
    // token is how they find out.
    m_lifetime.cancel();
}

void AccountRequests::requireSignedIn() const
{
    // Callers dereference client() right after this check, so it has to come before they build
    // their operation.
    if (!m_authorizer.client() || !m_authorizer.isSignedIn())
        throwSignInRequired();
}

// Meant for right after a wait, before a result is handed out. If the request began under revision
// A and a sign-out has since produced revision B, the two differ and the late result becomes a
// cancellation. A cancel by the caller has the same effect.
void AccountRequests::requireCurrent(const LinkedToken& alive, const QUuid& revision) const
{
    // Cancelled also when this object is gone: then nothing else is read.
    if (alive.isCancelled() || m_authorizer.revision() != revision)
        throw CancellationError();
}

void AccountRequests::refreshAccountAfter(const LinkedToken& alive, const QUuid& revision)
{
    // Asks whether the owner is gone, not whether the token is cancelled: a request the caller
    // cancelled still updates the account record. After a revision change the record belongs to
    // other work and is left alone.
    if (!alive.ownerGone() && m_authorizer.revision() == revision)
        m_authorizer.cloudRequestEnded();
}

// Serves both modes despite its name: in Private Mode the drafts come from the private engine and
// neither client nor sign-in is needed. Otherwise they come from the service, with the account
// record updated afterwards.
QCoro::Task<QList<DraftSuggestion>> AccountRequests::generateCloudReplies(DraftInput input, QUuid requestID,
                                                                          ReplyEngine::ProgressCallback progress,
                                                                          CancellationToken token)
{
    assertMainThread();
    // Joins the lifetime of this object with the caller's token, so that either one ends the
    // request. It lives in the coroutine's frame and can still be asked after this object is gone.
    const LinkedToken alive(m_lifetime, token);
    if (m_privateAI.mode() == AIMode::privateAI) {
        const QUuid revision = m_authorizer.revision();
        QCoro::Task<QList<DraftSuggestion>> generated =
            m_privateAI.engine().generate(std::move(input), std::move(progress), alive);
        const QList<DraftSuggestion> suggestions = co_await std::move(generated);
        // The order matters: the members may be read only once the owner is known to exist. Drafts
        // are dropped as well when the user left Private Mode while they were being written.
        if (alive.ownerGone() || m_authorizer.revision() != revision || m_privateAI.mode() != AIMode::privateAI)
            throw CancellationError();
        // Clears the diagnostics of an earlier cloud generation, which would otherwise seem to
        // describe these drafts.
        m_recordDiagnostics(std::nullopt);
        co_return suggestions;
    }
    if (!m_authorizer.client())
        throw ManagedServiceError(ManagedServiceErrorCase::notConfigured);

    const QUuid revision = m_authorizer.revision();
    // Everything is captured by copy, and input and progress are copied again on each call,
    // because the authorizer may run the operation a second time with a renewed token. Moving them
    // out would leave that second run empty.
    AuthorizedOperation<GeneratedReplies> operation = [client = *m_authorizer.client(), requestID, input, progress,
                                                       cancel = alive.token()](QString accessToken) {
        return generateWithCloudEngine(client, std::move(accessToken), requestID, input, progress, cancel);
    };
    std::optional<GeneratedReplies> result;
    // Kept instead of thrown at once, so that the account record is updated before the error
    // leaves.
    std::exception_ptr failure;
    try {
        QCoro::Task<GeneratedReplies> requested = m_authorizer.authorizedRequest(std::move(operation), alive);
        result = co_await std::move(requested);
        requireCurrent(alive, revision);
        // Private Mode was switched on during the wait: the cloud's drafts are no longer wanted,
        // though account and revision are unchanged.
        if (m_privateAI.mode() == AIMode::privateAI)
            throw CancellationError();
    } catch (...) {
        failure = std::current_exception();
    }
    // `result` holds a value only when nothing failed, so a failed generation leaves the previous
    // diagnostics in place.
    if (!alive.ownerGone() && m_authorizer.revision() == revision && !failure)
        m_recordDiagnostics(result->diagnostics);
    refreshAccountAfter(alive, revision);
    if (failure)
        std::rethrow_exception(failure);
    const QList<DraftSuggestion> suggestions = result->suggestions;
    co_return suggestions;
}

QCoro::Task<PreDraftQueueResponse> AccountRequests::enqueuePreDrafts(QList<PreDraftQueueJob> jobs,
                                                                     qint64 dailyLimit, CancellationToken token)
{
    assertMainThread();
    // Tested before the sign-in, so that a signed-out user in Private Mode gets cloudBlocked and
    // not signInRequired.
    if (m_privateAI.mode() == AIMode::privateAI)
        throw PrivateAIError(PrivateAIErrorCase::cloudBlocked);
    requireSignedIn();
    const LinkedToken alive(m_lifetime, token);
    const QUuid revision = m_authorizer.revision();
    AuthorizedOperation<PreDraftQueueResponse> operation = [client = *m_authorizer.client(), jobs, dailyLimit,
                                                            cancel = alive.token()](QString accessToken) {
        return client.enqueuePreDrafts(jobs, dailyLimit, std::move(accessToken), cancel);
    };
    QCoro::Task<PreDraftQueueResponse> requested = m_authorizer.authorizedRequest(std::move(operation), alive);
    const PreDraftQueueResponse response = co_await std::move(requested);
    // Unlike generation and translation, this request does not touch the account record.
    requireCurrent(alive, revision);
    co_return response;
}

QString AccountRequests::onDeviceTranslationDirections(const QString& language)
{
    return QStringLiteral("Translate the source email faithfully into ") + TranslationLanguages::name(language)
        + QStringLiteral(". Return only the translation, no answer or explanation.");
}

// Translation is phrased as a drafting job: the text is the message, the directions ask for its
// translation, and the first suggestion is the answer. Neither the AI mode nor the revision is
// checked here; translateWithPrivateEngine() does that around its calls.
QCoro::Task<QString> AccountRequests::translateOnDevice(QString text, QString language, CancellationToken token)
{
    assertMainThread();
    const LinkedToken alive(m_lifetime, token);
    // Documents, writing style, captured context and historical examples stay empty, so the engine
    // gets just the text and the directions.
    DraftInput input(text, onDeviceTranslationDirections(language), {}, ReplyFormat::email, std::nullopt,
                     DraftEffort::standard, false, {}, {}, language, false, std::nullopt);
    QCoro::Task<QList<DraftSuggestion>> generated = m_privateAI.engine().generate(std::move(input), nullptr, alive);
    const QList<DraftSuggestion> suggestions = co_await std::move(generated);
    co_return suggestions.isEmpty() ? QString() : suggestions.front().text;
}

QCoro::Task<EngineModelUsage> AccountRequests::refreshModelUsage(CancellationToken token)
{
    assertMainThread();
    // The AI mode is not consulted: usage can be fetched in Private Mode too, as long as the
    // account is signed in.
    requireSignedIn();
    const LinkedToken alive(m_lifetime, token);
    const QUuid revision = m_authorizer.revision();
    AuthorizedOperation<EngineModelUsage> operation = [client = *m_authorizer.client(),
                                                       cancel = alive.token()](QString accessToken) {
        return client.modelUsage(std::move(accessToken), cancel);
    };
    QCoro::Task<EngineModelUsage> requested = m_authorizer.authorizedRequest(std::move(operation), alive);
    const EngineModelUsage usage = co_await std::move(requested);
    requireCurrent(alive, revision);
    co_return usage;
}

QCoro::Task<TranslatedEmail> AccountRequests::translate(DraftInput input, TranslationMode mode,
                                                        QString targetLanguage, QString replyLanguage,
                                                        QUuid requestID, CancellationToken token)
{
    assertMainThread();
    // Branches before the sign-in check, which is what lets a signed-out user translate in Private
    // Mode. The request identifier is not used on this path.
    if (m_privateAI.mode() == AIMode::privateAI) {
        QCoro::Task<TranslatedEmail> onDevice =
            translateWithPrivateEngine(std::move(input), mode, targetLanguage, replyLanguage, token);
        co_return co_await std::move(onDevice);
    }

    requireSignedIn();
    const LinkedToken alive(m_lifetime, token);
    const QUuid revision = m_authorizer.revision();
    AuthorizedOperation<TranslatedEmail> operation = [client = *m_authorizer.client(), input, mode, targetLanguage,
                                                      replyLanguage, requestID,
                                                      cancel = alive.token()](QString accessToken) {
        return client.translate(input, mode, targetLanguage, replyLanguage, std::move(accessToken), requestID,
                                cancel);
    };
    std::optional<TranslatedEmail> translated;
    std::exception_ptr failure;
    try {
        QCoro::Task<TranslatedEmail> requested = m_authorizer.authorizedRequest(std::move(operation), alive);
        translated = co_await std::move(requested);
        // Inside the try, so that a result arriving too late is treated like any other failure and
        // still passes through the account update below.
        requireCurrent(alive, revision);
    } catch (...) {
        failure = std::current_exception();
    }
    refreshAccountAfter(alive, revision);
    co_return outcome(failure, translated);
}

// Runs up to three generations in sequence: the e-mail's translation, then in reply mode the reply
// and the reply's translation. For a French e-mail with English as target and French as reply
// language, that gives an English translation, a French reply and an English version of that
// reply.
QCoro::Task<TranslatedEmail> AccountRequests::translateWithPrivateEngine(DraftInput input, TranslationMode mode,
                                                                         QString targetLanguage,
                                                                         QString replyLanguage,
                                                                         CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    const QUuid revision = m_authorizer.revision();
    // Ends as cancelled once the account or the AI mode changed.
    const auto requireStillPrivate = [this, &alive, &revision] {
        if (alive.ownerGone() || m_authorizer.revision() != revision || m_privateAI.mode() != AIMode::privateAI)
            throw CancellationError();
    };

    // Passing the linked token on makes the nested call end with this request's caller as well as
    // with this object.
    QCoro::Task<QString> translating = translateOnDevice(input.message(), targetLanguage, alive);
    const QString translation = co_await std::move(translating);
    QString reply;
    QString replyTranslation;
    if (mode == TranslationMode::reply) {
        // Checked between the steps, so that no further generation starts after the account or the
        // mode changed, and before m_privateAI is used again.
        requireStillPrivate();
        // The reply answers the e-mail itself, not its translation.
        DraftInput replyInput(input.message(), input.directions(), input.documents(), ReplyFormat::email,
                              input.writingStyle(), DraftEffort::standard, false, input.capturedContext(),
                              input.historicalExamples(), replyLanguage, false, std::nullopt);
        QCoro::Task<QList<DraftSuggestion>> generated =
            m_privateAI.engine().generate(std::move(replyInput), nullptr, alive);
        const QList<DraftSuggestion> suggestions = co_await std::move(generated);
        reply = suggestions.isEmpty() ? QString() : suggestions.front().text;
        requireStillPrivate();
        QCoro::Task<QString> translatingReply = translateOnDevice(reply, targetLanguage, alive);
        replyTranslation = co_await std::move(translatingReply);
    }
    // Covers the last wait in both modes, and has to precede the detection, which reads a member.
    requireStillPrivate();
    const QString sourceLanguage = TranslationLanguages::detected(input.message(), false, m_languageRecognizer)
                                       .value_or(undeterminedLanguage);
    co_return TranslatedEmail{sourceLanguage, translation, reply, replyTranslation};
}

// Always goes to the service, in Private Mode under a consent issued for this request alone. The
// steps are fixed: issue the consent, send the request, revoke the consent, and only then judge
// the result and update the account.
QCoro::Task<ResearchReply> AccountRequests::research(DraftInput input, QString query, QUuid requestID,
                                                     bool privateConsent, CancellationToken token)
{
    assertMainThread();
    const bool privateMode = m_privateAI.mode() == AIMode::privateAI;
    if (privateMode && !privateConsent)
        throw PrivateAIError(PrivateAIErrorCase::researchUnavailable);
    requireSignedIn();
    const LinkedToken alive(m_lifetime, token);
    const QUuid revision = m_authorizer.revision();
    // Copied before the first wait, so that building the operation later does not depend on the
    // authorizer still having a client.
    const ManagedServiceClient client = *m_authorizer.client();
    // The gate outlives these requests; a consent is withdrawn even when
    // they have gone meanwhile.
    AIContentPolicy& gate = m_privateAI.contentPolicy();

    std::optional<AIContentPolicy::ResearchConsent> consent;
    if (privateMode) {
        // Outside the try: if issuing fails there is no consent to revoke, and the error goes
        // straight to the caller.
        QCoro::Task<AIContentPolicy::ResearchConsent> issued = gate.consentToResearch(requestID);
        consent = co_await std::move(issued);
    }
    std::optional<ResearchReply> reply;
    std::exception_ptr failure;
    try {
        // This object may have gone while the consent was being issued, and the authorizer is
        // reached through it next.
        if (alive.ownerGone())
            throw CancellationError();
        AuthorizedOperation<ResearchReply> operation = [client, input, query, requestID, consent,
                                                        cancel = alive.token()](QString accessToken) {
            return client.research(input, query, std::move(accessToken), requestID, consent, cancel);
        };
        QCoro::Task<ResearchReply> requested = m_authorizer.authorizedRequest(std::move(operation), alive);
        reply = co_await std::move(requested);
    } catch (...) {
        // Stored because the revocation below has to wait, and co_await is not allowed inside a
        // catch handler.
        failure = std::current_exception();
    }
    // A consent serves exactly one request, whatever its outcome.
    if (consent) {
        QCoro::Task<void> revoked = gate.revokeResearchConsent(*consent);
        co_await std::move(revoked);
    }
    // Done after the revocation, whose own wait gives the revision time to change. An earlier
    // failure is kept and not replaced by a cancellation.
    if (!failure) {
        try {
            requireCurrent(alive, revision);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    refreshAccountAfter(alive, revision);
    co_return outcome(failure, reply);
}

QCoro::Task<QByteArray> AccountRequests::fetchDiagnostics(CancellationToken token)
{
    assertMainThread();
    // Only the client is checked here; the sign-in and the revision are left to the authorizer.
    if (!m_authorizer.client())
        throw ManagedServiceError(ManagedServiceErrorCase::notConfigured);
    const LinkedToken alive(m_lifetime, token);
    // The document is handed on as the service sent it.
    AuthorizedOperation<QByteArray> operation = [client = *m_authorizer.client(),
                                                 cancel = alive.token()](QString accessToken) {
        return client.diagnostics(std::move(accessToken), cancel);
    };
    QCoro::Task<QByteArray> requested = m_authorizer.authorizedRequest(std::move(operation), alive);
    co_return co_await std::move(requested);
}

} // namespace scrivla
