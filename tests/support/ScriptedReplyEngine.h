#pragma once
// An on-device reply engine for tests of its callers: records every request,
// answers from `answer`, and can wait on a test clock first so that a test
// changes things while it runs.

#include "ScrivlaCore/Model/ReplyEngine.h"

#include <functional>
#include <optional>

namespace scrivla::test {

class ScriptedReplyEngine final : public ReplyEngine {
public:
    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, ProgressCallback, CancellationToken token) override
    {
        inputs.append(input);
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
    void cancel() override {}
    void prewarm() override {}

    // Throws to fail the request.
    std::function<QList<DraftSuggestion>(const DraftInput&)> answer = [](const DraftInput& input) {
        return QList<DraftSuggestion>{{QStringLiteral("Natural"), QStringLiteral("Drafted: ") + input.message()}};
    };
    TestClock* holdOn = nullptr; // each request first waits one second on it
    QList<DraftInput> inputs;

protected:
    LocalModelReadiness languageReadiness(const std::optional<QString>&) const override
    {
        return LocalModelReadiness::ready();
    }
};

} // namespace scrivla::test
