/*
 * Decides which requests may leave in the current mode and ends those still running when the mode
 * is set. The shared state is read and changed in jobs on `m_worker`. `send` uses two of them: the
 * first authorizes and registers the request, the last removes it and checks whether the mode
 * period has changed. The operation itself is awaited between the two, so `setMode` can run
 * meanwhile and cancel it.
 */
#include "AIContentPolicy.h"

#include "PrivateAIError.h"

#include "ScrivlaCore/Support/UserDefaults.h"

#include <QCoroFuture>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

// Each worker job is made into a named future before it is awaited: GCC 12
// destroys a lambda temporary inside a `co_await` expression twice when the
// awaited job throws.

namespace scrivla {

struct AIContentPolicy::State {
    explicit State(AIMode initialMode) : mode(initialMode) {}

    AIMode mode;
    // Names one mode period. Every `setMode` replaces it, even when the mode stays the same.
    QUuid epoch = QUuid::createUuid();
    // Content requests in flight, by tracking id: the token of each started operation.
    std::map<QUuid, CancellationToken> requests;
    // Consent id to the request id it was granted for.
    std::map<QUuid, QUuid> researchConsents;

    void authorize(const QString& path, const std::optional<QUuid>& requestID,
                   const std::optional<ResearchConsent>& consent) const
    {
        if (mode == AIMode::cloud)
            return;
        if (metadataPaths().contains(path))
            return;
        // A consent opens the research path only for the request id it was granted for; an unknown
        // consent or another request id ends in the throw below.
        if (path == researchPath && requestID && consent) {
            const auto granted = researchConsents.find(consent->id);
            if (granted != researchConsents.end() && granted->second == *requestID)
                return;
        }
        throw PrivateAIError(PrivateAIErrorCase::cloudBlocked);
    }
};

// What `send` carries from its first worker job to its last: the key of its entry in `requests`
// and the period it started in.
struct AIContentPolicy::Ticket {
    QUuid trackingID;
    QUuid epoch;
    bool metadata = false;
};

// Paths that stay open in every mode. They are matched whole, so "v1/account/x" is not covered by
// "v1/account".
const QStringList& AIContentPolicy::metadataPaths()
{
    static const QStringList paths{QStringLiteral("health"), QStringLiteral("auth/exchange"),
                                   QStringLiteral("auth/refresh"), QStringLiteral("v1/account")};
    return paths;
}

AIContentPolicy::AIContentPolicy(AIMode initialMode)
    : m_state(std::make_unique<State>(initialMode)), m_worker(QStringLiteral("scrivla.contentPolicy"))
{
}

AIContentPolicy::AIContentPolicy(const UserDefaults& defaults) : AIContentPolicy(storedAIMode(defaults)) {}

AIContentPolicy::~AIContentPolicy() = default;

AIContentPolicy& AIContentPolicy::shared()
{
    static AIContentPolicy gate(UserDefaults::standard());
    return gate;
}

QCoro::Task<void> AIContentPolicy::setMode(AIMode mode)
{
    QFuture<void> changed = m_worker.run([this, mode] {
        m_state->mode = mode;
        m_state->epoch = QUuid::createUuid();
        // The map is emptied here, so the later `erase` in each cancelled `send` finds nothing,
        // which does no harm.
        auto running = std::exchange(m_state->requests, {});
        for (const auto& [trackingID, token] : running)
            token.cancel();
        m_state->researchConsents.clear();
    });
    co_await changed;
}

QCoro::Task<AIContentPolicy::ResearchConsent> AIContentPolicy::consentToResearch(QUuid requestID)
{
    QFuture<ResearchConsent> granted = m_worker.run([this, requestID] {
        const ResearchConsent consent{QUuid::createUuid()};
        // Using a consent does not consume it: it lasts until it is revoked or the mode is set.
        m_state->researchConsents[consent.id] = requestID;
        return consent;
    });
    co_return co_await granted;
}

QCoro::Task<void> AIContentPolicy::revokeResearchConsent(ResearchConsent consent)
{
    QFuture<void> revoked = m_worker.run([this, consent] { m_state->researchConsents.erase(consent.id); });
    co_await revoked;
}

QCoro::Task<int> AIContentPolicy::researchConsentsFor(QUuid requestID)
{
    QFuture<int> counted = m_worker.run([this, requestID] {
        return int(std::count_if(m_state->researchConsents.begin(), m_state->researchConsents.end(),
                                 [&requestID](const auto& entry) { return entry.second == requestID; }));
    });
    co_return co_await counted;
}

// Only checks, and registers nothing: a later `setMode` cannot cancel work that the caller starts
// on the strength of this answer. `send` covers that case.
QCoro::Task<void> AIContentPolicy::authorize(QString path, std::optional<QUuid> requestID,
                                             std::optional<ResearchConsent> researchConsent)
{
    QFuture<void> checked = m_worker.run([this, path, requestID, researchConsent] {
        m_state->authorize(path, requestID, researchConsent);
    });
    co_await checked;
}

QCoro::Task<HTTPResult> AIContentPolicy::send(QString path, std::optional<QUuid> requestID,
                                              std::optional<ResearchConsent> researchConsent, Operation operation,
                                              CancellationToken token)
{
    // The operation gets its own token, so a mode change can stop it without cancelling the
    // caller's token.
    const CancellationToken operationToken;
    // Check and registration share one job, so no mode change can fall between them and miss this
    // request.
    QFuture<Ticket> started = m_worker.run([this, path, requestID, researchConsent, operationToken] {
        m_state->authorize(path, requestID, researchConsent);
        Ticket ticket{QUuid::createUuid(), m_state->epoch, metadataPaths().contains(path)};
        // Metadata requests are not registered, so a mode change neither cancels them nor drops
        // their results.
        if (!ticket.metadata)
            m_state->requests.emplace(ticket.trackingID, operationToken);
        return ticket;
    });
    // A refusal is rethrown here, before the operation is called.
    const Ticket ticket = co_await started;

    // The worker is free while the operation runs.
    const auto link = token.onCancel([operationToken] { operationToken.cancel(); });
    std::optional<HTTPResult> result;
    // C++ forbids `co_await` inside a catch block, so the exception is kept until the clean-up job
    // has run.
    std::exception_ptr failure;
    try {
        result = co_await operation(operationToken);
    } catch (...) {
        failure = std::current_exception();
    }
    token.removeOnCancel(link);

    QFuture<bool> finished = m_worker.run([this, ticket] {
        m_state->requests.erase(ticket.trackingID);
        // Comparing periods catches what comparing modes would miss: after cloud, private and
        // cloud again the mode is equal but the epoch differs.
        return !ticket.metadata && ticket.epoch != m_state->epoch;
    });
    const bool periodEnded = co_await finished;
    // The operation's own error takes precedence over the cancellation error.
    if (failure)
        std::rethrow_exception(failure);
    // A result that arrives after its caller or its mode period ended is dropped.
    if (token.isCancelled() || periodEnded)
        throw CancellationError();
    co_return *result;
}

} // namespace scrivla
