#pragma once
// The content gate every request to the hosted service passes.
//
// In the cloud mode everything passes. In Private Mode only the metadata paths
// (health, sign-in, account) pass, and a research request for which the user
// gave a consent bound to that very request id. Changing the mode cancels every
// content request in flight and invalidates its result.
//
// The program makes one gate and hands it to every client. Main thread only;
// its operations stay awaitable for their callers. A request in flight keeps
// the gate's state alive, so the gate may go before it ends.

#include "ScrivlaCore/Model/AIMode.h"

#include "ScrivlaCore/Service/HTTPResult.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace scrivla {

class UserDefaults;

class AIContentPolicy {
public:
    // A consent, for one request id, to send content to the research path in
    // Private Mode.
    struct ResearchConsent {
        QUuid id;
        bool operator==(const ResearchConsent&) const = default;
    };

    // Performs one HTTP request; it should end with CancellationError once its
    // token is cancelled.
    using Operation = std::function<QCoro::Task<HTTPResult>(CancellationToken)>;

    // Whole, case-sensitive paths without a leading slash; never tracked.
    static const QStringList& metadataPaths();
    static inline const QString researchPath = QStringLiteral("v1/research");

    explicit AIContentPolicy(AIMode initialMode);
    // A gate in the mode stored in `defaults`.
    explicit AIContentPolicy(const UserDefaults& defaults);
    ~AIContentPolicy();
    AIContentPolicy(const AIContentPolicy&) = delete;
    AIContentPolicy& operator=(const AIContentPolicy&) = delete;

    // Always starts a new mode period, also for the current mode: cancels
    // every content request in flight and withdraws every research consent.
    QCoro::Task<void> setMode(AIMode mode);

    QCoro::Task<ResearchConsent> consentToResearch(QUuid requestID);
    // Revoking a consent that is not recorded changes nothing.
    QCoro::Task<void> revokeResearchConsent(ResearchConsent consent);
    // The consents issued and not yet revoked for `requestID`.
    QCoro::Task<int> researchConsentsFor(QUuid requestID);

    // Throws PrivateAIError(cloudBlocked) when the request may not go out.
    QCoro::Task<void> authorize(QString path, std::optional<QUuid> requestID,
                                std::optional<ResearchConsent> researchConsent);

    // Authorizes, then runs `operation` and returns its result unchanged.
    // Cancelling `token` cancels the operation. A content request that succeeds
    // after its caller was cancelled, or after the mode was set while it ran,
    // ends with CancellationError instead; errors of the operation pass through.
    QCoro::Task<HTTPResult> send(QString path, std::optional<QUuid> requestID,
                                 std::optional<ResearchConsent> researchConsent, Operation operation,
                                 CancellationToken token);

private:
    struct State;
    struct Ticket;

    std::shared_ptr<State> m_state;
};

} // namespace scrivla
