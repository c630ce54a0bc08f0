#pragma once
// The interface every reply engine implements: the cloud engine and the two
// on-device engines.

#include "DraftInput.h"
#include "DraftProgress.h"
#include "DraftSuggestion.h"
#include "LocalModelReadiness.h"

#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace scrivla {

class ReplyEngine {
public:
    // May be called from any thread; an empty function reports nothing.
    using ProgressCallback = std::function<QCoro::Task<void>(DraftProgress)>;

    virtual ~ReplyEngine() = default;

    // Synchronous and cheap. Engines implement `languageReadiness`, so that no
    // override hides the call without a language.
    LocalModelReadiness readiness(const std::optional<QString>& language = std::nullopt) const
    {
        return languageReadiness(language);
    }

    // `token` is the caller's: cancelling it ends the work with CancellationError.
    virtual QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, ProgressCallback progress,
                                                         CancellationToken token) = 0;
    virtual QCoro::Task<QList<DraftSuggestion>> refine(DraftInput input, QString previous, QString directions,
                                                       ProgressCallback progress, CancellationToken token) = 0;

    // Stops the engine's running work, if any.
    virtual void cancel() = 0;
    // Lets the engine prepare ahead of a request.
    virtual void prewarm() = 0;

protected:
    virtual LocalModelReadiness languageReadiness(const std::optional<QString>& language) const = 0;
};

} // namespace scrivla
