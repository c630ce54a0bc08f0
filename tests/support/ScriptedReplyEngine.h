#pragma once
// A reply engine for tests of its callers: records every request, answers
// from `answer`, can wait on a test clock first so that a test changes things
// while it runs, answers readiness through `readinessFor` and counts
// `cancel()` calls.

#include "ScrivlaCore/Model/ReplyEngine.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Task.h"

#include <functional>
#include <thread>
#include <optional>

namespace scrivla::test {

class ScriptedReplyEngine final : public ReplyEngine {
public:
    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, ProgressCallback progress,
                                                 CancellationToken token) override
    {
        inputs.append(input);
        lastProgress = progress;
        if (!progressEvents.isEmpty() && progress) {
            // As a streaming engine does: from a thread of its own.
            std::thread sender([events = progressEvents, progress] {
                for (const DraftProgress& event : events) {
                    QCoro::Task<void> sent = progress(event);
                    (void)sent;
                }
            });
            sender.join();
        }
        if (holdOn) {
            QCoro::Task<void> held = sleepFor(*holdOn, std::chrono::seconds(1), token);
            co_await std::move(held);
        }
        const QList<DraftSuggestion> suggestions = answer(input);
        co_return suggestions;
    }
    QCoro::Task<QList<DraftSuggestion>> refine(DraftInput input, QString, QString, ProgressCallback progress,
                                               CancellationToken token) override
    {
        QCoro::Task<QList<DraftSuggestion>> generated = generate(std::move(input), std::move(progress), token);
        co_return co_await std::move(generated);
    }
    void cancel() override { ++cancels; }
    void prewarm() override { ++prewarms; }

    // Throws to fail the request.
    std::function<QList<DraftSuggestion>(const DraftInput&)> answer = [](const DraftInput& input) {
        return QList<DraftSuggestion>{{QStringLiteral("Natural"), QStringLiteral("Drafted: ") + input.message()}};
    };
    TestClock* holdOn = nullptr; // each request first waits one second on it
    // Sent through the progress callback from another thread before the
    // answer (and before the hold).
    QList<DraftProgress> progressEvents;
    // The progress callback of the latest request, for events sent later.
    ProgressCallback lastProgress;
    QList<DraftInput> inputs;
    std::function<LocalModelReadiness(const std::optional<QString>& language)> readinessFor
        = [](const std::optional<QString>&) { return LocalModelReadiness::ready(); };
    int cancels = 0;
    int prewarms = 0;

protected:
    LocalModelReadiness languageReadiness(const std::optional<QString>& language) const override
    {
        return readinessFor(language);
    }
};

} // namespace scrivla::test
