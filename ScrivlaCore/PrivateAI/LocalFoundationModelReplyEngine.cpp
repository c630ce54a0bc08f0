/*
 * Ends each generate() request with an exception after a hop to the main thread, and decides from
 * memory, power and heat readings whether background work may run.
 */
#include "LocalFoundationModelReplyEngine.h"

#include "LocalAIResources.h"

namespace scrivla {

QCoro::Task<QList<DraftSuggestion>> LocalFoundationModelReplyEngine::generate(DraftInput, ProgressCallback,
                                                                              CancellationToken token)
{
    auto hop = resumeOnMainThread();
    co_await std::move(hop);
    // Must come before the throw below, which ends the request and would hide a cancellation.
    token.throwIfCancelled();
    throw PrivateAIError(PrivateAIErrorCase::incompatible);
    co_return {};
}

bool LocalFoundationModelReplyEngine::permitsBackgroundWork(const LocalAIResources& monitor,
                                                             const platform::SystemResources& resources)
{
    return !monitor.constrained() && !resources.lowPowerMode()
           && resources.thermalState() == platform::ThermalState::nominal;
}

} // namespace scrivla
