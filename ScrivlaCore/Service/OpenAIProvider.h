#pragma once
// Drafts the two replies directly with the public OpenAI API, with an API key
// the user supplies, without the hosted service.
//
// The key is a call argument only: the provider stores, logs and shows it
// nowhere and sends it only to the API's fixed https address. Every request
// passes the content gate under "legacy/openai", so Private Mode blocks it
// before anything leaves the machine. Failures are AIProviderError (with the
// user's message), PrivateAIError from the gate, or CancellationError.

#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "ScrivlaCore/Model/DraftInput.h"
#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/Model/DraftingModel.h"
#include "ScrivlaCore/Service/HTTPTransport.h"

#include <QList>
#include <QString>

#include <memory>

namespace scrivla {

class AIProviderService {
public:
    virtual ~AIProviderService() = default;
    // Succeeds when the API confirms `model` for this key.
    virtual QCoro::Task<void> checkConnection(QString apiKey, DraftingModel model, CancellationToken token) = 0;
    // The two suggestions, "Natural" then "Alternative", with trimmed texts.
    virtual QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, QString apiKey, DraftingModel model,
                                                         CancellationToken token)
        = 0;
};

class OpenAIProvider final : public AIProviderService {
public:
    static constexpr qsizetype maximumKeyBytes = 1'024;

    // The gate and the clock (which dates the request checks) must outlive it.
    OpenAIProvider(std::shared_ptr<HTTPTransport> transport, AIContentPolicy& contentPolicy, const Clock& clock);

    // The key trimmed; throws AIProviderError(missingKey) when nothing is left
    // and (invalidKey) when it is too long or not all visible ASCII.
    static QString normalizedKey(const QString& key);
    // The model name the API knows: sol is "gpt-6.1-sol", the others "gpt-6-luna".
    static QString modelName(DraftingModel model);

    QCoro::Task<void> checkConnection(QString apiKey, DraftingModel model, CancellationToken token) override;
    // Validates the input before it looks at the key.
    QCoro::Task<QList<DraftSuggestion>> generate(DraftInput input, QString apiKey, DraftingModel model,
                                                 CancellationToken token) override;

private:
    static HTTPRequest makeRequest(const QString& path, const QString& apiKey);
    QCoro::Task<QByteArray> send(HTTPRequest request, CancellationToken token) const;
    static QList<DraftSuggestion> decodeDrafts(const QByteArray& body);

    std::shared_ptr<HTTPTransport> m_transport;
    AIContentPolicy* m_contentPolicy;
    const Clock* m_clock;
};

} // namespace scrivla
