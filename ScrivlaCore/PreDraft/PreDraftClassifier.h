#pragma once
// Decides on this machine which inbox mail deserves a prepared reply.
//
// The rules themselves (`currentText`, `assess`) are static and pure: no
// state, no clock, callable from any thread. The classifier object adds a
// cache check and the semantic request score of an English word embedding,
// on its own serial worker.

#include "InboxEnvelope.h"
#include "PreDraftAutomationSettings.h"
#include "PreDraftClassification.h"
#include "PreDraftHistoryEntry.h"

#include "Platform/Language/WordEmbedding.h"
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivla {

class PreDraftClassifier {
public:
    using Vector = std::vector<double>;
    // Gives the English word embedding, or none where the platform has none.
    using EmbeddingFactory = std::function<std::shared_ptr<const platform::WordEmbedding>()>;

    // The words whose summed vector a request resembles.
    static const QString& requestWords();
    static constexpr qsizetype wordsLookedUp = 96;

    // Nothing is loaded until the first message needs the semantic step;
    // `embedding` is asked at most once. An empty factory gives none.
    explicit PreDraftClassifier(EmbeddingFactory embedding = {});
    ~PreDraftClassifier();
    PreDraftClassifier(const PreDraftClassifier&) = delete;
    PreDraftClassifier& operator=(const PreDraftClassifier&) = delete;

    // The stored classification while `cached` was made under this message's
    // cache key; otherwise the rules, with the semantic score for an undecided
    // message holding a soft request phrase. Runs on the classifier's worker;
    // the token is checked before the call and after the semantic step.
    QCoro::Task<PreDraftClassification> classify(InboxEnvelope envelope, QString headers, QString body,
                                                 PreDraftAutomationSettings settings,
                                                 std::optional<PreDraftHistoryEntry> cached,
                                                 CancellationToken token = {});

    // The summed vector of the text's distinct words (letters and marks, more
    // than two characters, lower case, composed, the first 96 in scalar
    // order); none without an embedding or when no word has a vector.
    static std::optional<Vector> textVector(const platform::WordEmbedding* embedding, const QString& text);
    // 0 when either is absent or a norm is zero.
    static double cosine(const std::optional<Vector>& a, const std::optional<Vector>& b);

    // The lowest semantic request score that makes an undecided message with
    // a soft request phrase a request (inclusive).
    static constexpr double semanticThreshold = 0.55;

    // The new text of a message: the reply-language sample of its body
    // without greeting lines, trimmed.
    static QString currentText(const QString& body);
    // The local rules over Mail's flags, the sender, the raw headers and the
    // body's new text. `semanticRequest` is 0 when no score was computed.
    static PreDraftClassification assess(const InboxEnvelope& envelope, const QString& headers, const QString& body,
                                         const PreDraftAutomationSettings& settings, double semanticRequest);
    // The text holds a soft request phrase (the only texts the semantic
    // score is computed for).
    static bool hasSoftRequest(const QString& text);

private:
    struct Outcome {
        PreDraftClassification classification;
        bool semantic = false; // the semantic step ran
    };
    // On the worker.
    Outcome classifyNow(const InboxEnvelope& envelope, const QString& headers, const QString& body,
                        const PreDraftAutomationSettings& settings,
                        const std::optional<PreDraftHistoryEntry>& cached);

    const EmbeddingFactory m_embeddingFactory;
    // Touched only on the worker.
    std::shared_ptr<const platform::WordEmbedding> m_embedding;
    bool m_loaded = false;
    std::optional<Vector> m_requestVector;
    // Last, so queued jobs finish before the fields they use go.
    SerialWorker m_worker;
};

} // namespace scrivla
