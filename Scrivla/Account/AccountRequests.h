#pragma once
// The feature requests of the account: generation, translation, research,
// pre-drafts, model usage and diagnostics. Each checks the AI mode and the
// sign-in, runs its service call through the authorizer and drops a result
// that arrives after the authorizer's revision changed (CancellationError).
// Cloud translation and research, and every cloud generation, bring the
// account record up to date afterwards, whatever their outcome.
//
// Main thread. Requests still running when it goes end as cancelled.

#include "Scrivla/Account/AccountAuthorizer.h"

#include "ScrivlaCore/Model/ReplyEngineMetadata.h"
#include "ScrivlaCore/PrivateAI/PrivateAIController.h"
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Support/Task.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace scrivla::platform {
class LanguageRecognizer;
}

namespace scrivla {

class AccountRequests {
public:
    // Keeps the diagnostics of the last generation: the service's, or none
    // after one on this machine.
    using DiagnosticsSink = std::function<void(std::optional<ReplyEngineMetadata>)>;

    // All referenced objects outlive the requests.
    AccountRequests(AccountAuthorizer& authorizer, PrivateAIController& privateAI,
                    const platform::LanguageRecognizer& languageRecognizer, DiagnosticsSink recordDiagnostics);
    ~AccountRequests();
    AccountRequests(const AccountRequests&) = delete;
    AccountRequests& operator=(const AccountRequests&) = delete;

    QCoro::Task<QList<DraftSuggestion>> generateCloudReplies(DraftInput input, QUuid requestID,
                                                             ReplyEngine::ProgressCallback progress,
                                                             CancellationToken token);
    // Refused in Private Mode (cloudBlocked) and without an account.
    QCoro::Task<PreDraftQueueResponse> enqueuePreDrafts(QList<PreDraftQueueJob> jobs, qint64 dailyLimit,
                                                        CancellationToken token);
    // `text` translated into `language` by the on-device engine; empty when
    // the engine drafts nothing.
    QCoro::Task<QString> translateOnDevice(QString text, QString language, CancellationToken token);
    static QString onDeviceTranslationDirections(const QString& language);
    // The last 30 days of model usage; signInRequired without an account.
    QCoro::Task<EngineModelUsage> refreshModelUsage(CancellationToken token);
    // In Private Mode on this machine (nothing is sent, no account needed).
    QCoro::Task<TranslatedEmail> translate(DraftInput input, TranslationMode mode, QString targetLanguage,
                                           QString replyLanguage, QUuid requestID, CancellationToken token);
    // In Private Mode only with `privateConsent` (else researchUnavailable);
    // the gate's consent then serves this one request and is withdrawn.
    QCoro::Task<ResearchReply> research(DraftInput input, QString query, QUuid requestID, bool privateConsent,
                                        CancellationToken token);
    // The service's diagnostics document, unread.
    QCoro::Task<QByteArray> fetchDiagnostics(CancellationToken token);

private:
    QCoro::Task<TranslatedEmail> translateWithPrivateEngine(DraftInput input, TranslationMode mode,
                                                            QString targetLanguage, QString replyLanguage,
                                                            CancellationToken token);
    // Signed in with a client, else signInRequired.
    void requireSignedIn() const;
    // The result of work begun under `revision` stands only while this
    // object and the account's revision stay and the caller still waits.
    void requireCurrent(const LinkedToken& alive, const QUuid& revision) const;
    // After a cloud request of the same account, whatever its outcome.
    void refreshAccountAfter(const LinkedToken& alive, const QUuid& revision);

    AccountAuthorizer& m_authorizer;
    PrivateAIController& m_privateAI;
    const platform::LanguageRecognizer& m_languageRecognizer;
    DiagnosticsSink m_recordDiagnostics;
    // Cancelled when the requests go, so their waits end with them.
    CancellationToken m_lifetime;
};

} // namespace scrivla
