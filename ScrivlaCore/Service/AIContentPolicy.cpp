/*
 * Decides whether a request may go out and ties each content request to the mode period in which
 * it began. Sending checks the permission, records a token of its own for the request, runs the
 * operation and then compares the period's epoch with the one noted at the start. Setting the mode
 * renews the epoch, clears the consents and cancels the recorded tokens, so a late result is
 * recognised even if its operation ignored the cancellation. The state is shared with requests in
 * flight.
 */
#include "AIContentPolicy.h"

#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace scrivla {

struct AIContentPolicy::State {
    explicit State(AIMode initialMode) : mode(initialMode) {}

    AIMode mode;
    QUuid epoch = QUuid::createUuid();
    // Content requests in flight, by tracking id: the token of each started operation.
    std::map<QUuid, CancellationToken> requests;
    // Consent id to the request id it was granted for.
    std::map<QUuid, QUuid> researchConsents;

    // Returns when the request may go and throws otherwise. A consent is not used up here: it
    // stays valid for its request id until it is revoked or the mode is set. Presenting a consent
    // granted for request A with request B throws.
    void authorize(const QString& path, const std::optional<QUuid>& requestID,
                   const std::optional<ResearchConsent>& consent) const
    {
        if (mode == AIMode::cloud)
            return;
        if (metadataPaths().contains(path))
            return;
        if (path == researchPath && requestID && consent) {
            const auto granted = researchConsents.find(consent->id);
            if (granted != researchConsents.end() && granted->second == *requestID)
                return;
        }
        throw PrivateAIError(PrivateAIErrorCase::cloudBlocked);
    }
};

// What a request remembers from its start, for comparison with the state after the wait.
struct AIContentPolicy::Ticket {
    QUuid trackingID;
    QUuid epoch;
    bool metadata = false;
};

const QStringList& AIContentPolicy::metadataPaths()
{
    static const QStringList paths{QStringLiteral("health"), QStringLiteral("auth/exchange"),
                                   QStringLiteral("auth/refresh"), QStringLiteral("v1/account")};
    return paths;
}

AIContentPolicy::AIContentPolicy(AIMode initialMode) : m_state(std::make_shared<State>(initialMode)) {}

AIContentPolicy::AIContentPolicy(const UserDefaults& defaults) : AIContentPolicy(storedAIMode(defaults)) {}

AIContentPolicy::~AIContentPolicy() = default;

QCoro::Task<void> AIContentPolicy::setMode(AIMode mode)
{
    assertMainThread();
    m_state->mode = mode;
    // Renewed before the tokens are cancelled, so a request that ends during the cancellation
    // already counts as belonging to an old period.
    m_state->epoch = QUuid::createUuid();
    m_state->researchConsents.clear();
    // The map is emptied first because a cancelled request may finish at once and erase its entry,
    // which would disturb a loop over the live map.
    const auto running = std::exchange(m_state->requests, {});
    for (const auto& [trackingID, token] : running)
        token.cancel();
    co_return;
}

QCoro::Task<AIContentPolicy::ResearchConsent> AIContentPolicy::consentToResearch(QUuid requestID)
{
    assertMainThread();
    const ResearchConsent consent{QUuid::createUuid()};
    m_state->researchConsents[consent.id] = requestID;
    co_return consent;
}

QCoro::Task<void> AIContentPolicy::revokeResearchConsent(ResearchConsent consent)
{
    assertMainThread();
    m_state->researchConsents.erase(consent.id);
    co_return;
}

QCoro::Task<int> AIContentPolicy::researchConsentsFor(QUuid requestID)
{
    assertMainThread();
    // Counts map entries by their value, the request id, since one request may hold several
    // consents under different keys.
    co_return int(std::ranges::count(m_state->researchConsents, requestID,
                                     &std::map<QUuid, QUuid>::value_type::second));
}

QCoro::Task<void> AIContentPolicy::authorize(QString path, std::optional<QUuid> requestID,
                                             std::optional<ResearchConsent> researchConsent)
{
    assertMainThread();
    m_state->authorize(path, requestID, researchConsent);
    co_return;
}

QCoro::Task<HTTPResult> AIContentPolicy::send(QString path, std::optional<QUuid> requestID,
                                              std::optional<ResearchConsent> researchConsent, Operation operation,
                                              CancellationToken token)
{
    assertMainThread();
    // Held by the request, not the gate: nothing of the gate is touched after the wait.
    const std::shared_ptr<State> state = m_state;
    state->authorize(path, requestID, researchConsent);
    // Separate from the caller's token, so a mode change can stop the operation without cancelling
    // whatever else the caller runs on its own token.
    const CancellationToken operationToken;
    const Ticket ticket{QUuid::createUuid(), state->epoch, metadataPaths().contains(path)};
    // Metadata requests are left out of the map, so setting the mode lets them run on.
    if (!ticket.metadata)
        state->requests.emplace(ticket.trackingID, operationToken);

    const auto link = token.onCancel([operationToken] { operationToken.cancel(); });
    std::optional<HTTPResult> result;
    std::exception_ptr failure;
    try {
        auto running = operation(operationToken);
        result = co_await std::move(running);
    } catch (...) {
        // Kept rather than passed on at once, so the unlinking and the erase below happen on
        // success and failure alike.
        failure = std::current_exception();
    }
    token.removeOnCancel(link);

    // Does nothing for a metadata request or when setting the mode has already emptied the map.
    state->requests.erase(ticket.trackingID);
    // Setting the same mode again counts too: a content request begun under one epoch ends under
    // another, and its result is dropped although the caller never cancelled.
    const bool periodEnded = !ticket.metadata && ticket.epoch != state->epoch;
    // Checked before the cancellation, so the operation's own error reaches the caller unchanged.
    if (failure)
        std::rethrow_exception(failure);
    // A result that arrives after its caller or its mode period ended is dropped.
    if (token.isCancelled() || periodEnded)
        throw CancellationError();
    co_return *result;
}

} // namespace scrivla
