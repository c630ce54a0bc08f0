#pragma once
// The hosted service as a reply engine. Made for one cloud generation with a
// valid access token and that generation's request id, which every request it
// sends carries. Runs one generation at a time and keeps the diagnostics of the
// last successful one.
//
// Main thread only. The engine must outlive the `generate` and `refine` calls
// it runs; releasing it does not cancel them.

#include "ScrivlaCore/Model/ReplyEngine.h"
#include "ScrivlaCore/Model/ReplyEngineMetadata.h"
#include "ScrivlaCore/Service/ManagedServiceClient.h"

#include <QUuid>

#include <optional>

namespace scrivla {

class ManagedCloudReplyEngine final : public ReplyEngine {
public:
    ManagedCloudReplyEngine(ManagedServiceClient client, QString accessToken, QUuid requestID);

    // Throws ManagedServiceError(requestInProgress) while a generation runs,
    // leaving that one alone. Always asks for the "automatic" model.
    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, ProgressCallback progress,
                                                 CancellationToken token) override;
    // Fails with the refined input's own error, before anything is sent, when
    // the refinement breaks a limit.
    QCoro::Task<QList<DraftSuggestion>> refine(DraftInput input, QString previous, QString directions,
                                               ProgressCallback progress, CancellationToken token) override;
    // The running generation ends with CancellationError.
    void cancel() override;
    void prewarm() override {}

    // Of the last successful generation; none before one succeeds, or when it
    // reported none.
    const std::optional<ReplyEngineMetadata>& diagnostics() const { return m_diagnostics; }

protected:
    LocalModelReadiness languageReadiness(const std::optional<QString>&) const override
    {
        return LocalModelReadiness::cloudReady();
    }

private:
    void finishWork(const CancellationToken& work);

    ManagedServiceClient m_client;
    QString m_token;
    QUuid m_requestID;
    std::optional<CancellationToken> m_work; // the running generation's own token
    std::optional<ReplyEngineMetadata> m_diagnostics;
};

} // namespace scrivla
