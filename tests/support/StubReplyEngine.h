#pragma once
// A reply engine for tests of the code around engines: it drafts nothing,
// answers readiness through `readinessFor` and counts `cancel()` calls.

#include "ScrivlaCore/Model/ReplyEngine.h"

#include <functional>

namespace scrivla::test {

class StubReplyEngine final : public ReplyEngine {
public:
    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput, ProgressCallback, CancellationToken) override
    {
        co_return {};
    }
    QCoro::Task<QList<DraftSuggestion>> refine(DraftInput, QString, QString, ProgressCallback,
                                               CancellationToken) override
    {
        co_return {};
    }
    void cancel() override { ++cancels; }
    void prewarm() override {}

    std::function<LocalModelReadiness(const std::optional<QString>& language)> readinessFor
        = [](const std::optional<QString>&) { return LocalModelReadiness::ready(); };
    int cancels = 0;

protected:
    LocalModelReadiness languageReadiness(const std::optional<QString>& language) const override
    {
        return readinessFor(language);
    }
};

} // namespace scrivla::test
