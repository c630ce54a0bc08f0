#include "AccountStore.h"

#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <exception>

namespace scrivla {

namespace {

const QString undeterminedLanguage = QStringLiteral("und");

void requireSignedIn(const AccountStore& store)
{
    if (!store.client() || !store.isSignedIn())
        throw ManagedServiceError(ManagedServiceErrorCase::signInRequired);
}

// The result of work begun under `revision` stands only while the account
// is the same and the caller still waits.
void requireCurrent(const QPointer<AccountStore>& store, const QUuid& revision, const CancellationToken& token)
{
    token.throwIfCancelled();
    if (!store || store->revision() != revision)
        throw CancellationError();
}

// The account record follows every cloud request of the same account,
// whatever its outcome; then the outcome is handed back.
template <typename T>
T refreshedAfter(const QPointer<AccountStore>& store, const QUuid& revision, const std::exception_ptr& failure,
                 const std::optional<T>& result)
{
    if (store && store->revision() == revision)
        store->refreshAccount(false, false);
    if (failure)
        std::rethrow_exception(failure);
    return *result;
}

} // namespace

QCoro::Task<EngineModelUsage> AccountStore::refreshModelUsage(CancellationToken token)
{
    requireSignedIn(*this);
    const QPointer<AccountStore> store(this);
    const QUuid revision = m_revision;
    AuthorizedOperation<EngineModelUsage> operation = [client = *m_client, token](QString accessToken) {
        return client.modelUsage(std::move(accessToken), token);
    };
    QCoro::Task<EngineModelUsage> requested = authorizedRequest(std::move(operation), token);
    const EngineModelUsage usage = co_await std::move(requested);
    requireCurrent(store, revision, token);
    co_return usage;
}

QCoro::Task<TranslatedEmail> AccountStore::translate(DraftInput input, TranslationMode mode, QString targetLanguage,
                                                     QString replyLanguage, QUuid requestID, CancellationToken token)
{
    if (m_privateAI.mode() == AIMode::privateAI) {
        QCoro::Task<TranslatedEmail> onDevice =
            translateWithPrivateEngine(QPointer(this), std::move(input), mode, targetLanguage, replyLanguage, token);
        co_return co_await std::move(onDevice);
    }

    requireSignedIn(*this);
    const QPointer<AccountStore> store(this);
    const QUuid revision = m_revision;
    AuthorizedOperation<TranslatedEmail> operation = [client = *m_client, input, mode, targetLanguage, replyLanguage,
                                                      requestID, token](QString accessToken) {
        return client.translate(input, mode, targetLanguage, replyLanguage, std::move(accessToken), requestID, token);
    };
    std::optional<TranslatedEmail> translated;
    std::exception_ptr failure;
    try {
        QCoro::Task<TranslatedEmail> requested = authorizedRequest(std::move(operation), token);
        translated = co_await std::move(requested);
        requireCurrent(store, revision, token);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return refreshedAfter(store, revision, failure, translated);
}

QCoro::Task<TranslatedEmail> AccountStore::translateWithPrivateEngine(QPointer<AccountStore> store, DraftInput input,
                                                                      TranslationMode mode, QString targetLanguage,
                                                                      QString replyLanguage, CancellationToken token)
{
    const QUuid revision = store->m_revision;
    // Ends as cancelled once the account or the AI mode changed.
    const auto requireStillPrivate = [&store, &revision] {
        if (!store || store->m_revision != revision || store->m_privateAI.mode() != AIMode::privateAI)
            throw CancellationError();
    };

    QCoro::Task<QString> translating = store->translateOnDevice(input.message(), targetLanguage, token);
    const QString translation = co_await std::move(translating);
    QString reply;
    QString replyTranslation;
    if (mode == TranslationMode::reply) {
        requireStillPrivate();
        // The reply answers the e-mail itself, not its translation.
        DraftInput replyInput(input.message(), input.directions(), input.documents(), ReplyFormat::email,
                              input.writingStyle(), DraftEffort::standard, false, input.capturedContext(),
                              input.historicalExamples(), replyLanguage, false, std::nullopt);
        QCoro::Task<QList<DraftSuggestion>> generated =
            store->m_privateAI.engine().generate(std::move(replyInput), nullptr, token);
        const QList<DraftSuggestion> suggestions = co_await std::move(generated);
        reply = suggestions.isEmpty() ? QString() : suggestions.front().text;
        requireStillPrivate();
        QCoro::Task<QString> translatingReply = store->translateOnDevice(reply, targetLanguage, token);
        replyTranslation = co_await std::move(translatingReply);
    }
    requireStillPrivate();
    const QString sourceLanguage = TranslationLanguages::detected(input.message(), false, store->m_languageRecognizer)
                                       .value_or(undeterminedLanguage);
    co_return TranslatedEmail{sourceLanguage, translation, reply, replyTranslation};
}

QCoro::Task<ResearchReply> AccountStore::research(DraftInput input, QString query, QUuid requestID,
                                                  bool privateConsent, CancellationToken token)
{
    const bool privateMode = m_privateAI.mode() == AIMode::privateAI;
    if (privateMode && !privateConsent)
        throw PrivateAIError(PrivateAIErrorCase::researchUnavailable);
    requireSignedIn(*this);
    const QPointer<AccountStore> store(this);
    const QUuid revision = m_revision;
    const ManagedServiceClient client = *m_client;
    AIContentPolicy& gate = m_privateAI.contentPolicy();

    std::optional<AIContentPolicy::ResearchConsent> consent;
    if (privateMode) {
        QCoro::Task<AIContentPolicy::ResearchConsent> issued = gate.consentToResearch(requestID);
        consent = co_await std::move(issued);
    }
    std::optional<ResearchReply> reply;
    std::exception_ptr failure;
    try {
        if (!store)
            throw CancellationError();
        AuthorizedOperation<ResearchReply> operation = [client, input, query, requestID, consent,
                                                        token](QString accessToken) {
            return client.research(input, query, std::move(accessToken), requestID, consent, token);
        };
        QCoro::Task<ResearchReply> requested = store->authorizedRequest(std::move(operation), token);
        reply = co_await std::move(requested);
    } catch (...) {
        failure = std::current_exception();
    }
    // A consent serves exactly one request, whatever its outcome.
    if (consent) {
        QCoro::Task<void> revoked = gate.revokeResearchConsent(*consent);
        co_await std::move(revoked);
    }
    if (!failure) {
        try {
            requireCurrent(store, revision, token);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    co_return refreshedAfter(store, revision, failure, reply);
}

QCoro::Task<QByteArray> AccountStore::fetchDiagnostics(CancellationToken token)
{
    if (!m_client)
        throw ManagedServiceError(ManagedServiceErrorCase::notConfigured);
    // The document is handed on as the service sent it.
    AuthorizedOperation<QByteArray> operation = [client = *m_client, token](QString accessToken) {
        return client.diagnostics(std::move(accessToken), token);
    };
    QCoro::Task<QByteArray> requested = authorizedRequest(std::move(operation), token);
    co_return co_await std::move(requested);
}

} // namespace scrivla
