#include "ReplyContextPreparer.h"

#include "SmartContextEngine.h"

#include "ScrivlaCore/Support/ReplyLanguage.h"

#include <QCoroFuture>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

ReplyContextPreparer::Request::Request(QString message, QString directions, QList<ReferenceDocument> documents,
                                       const Clock& clock)
    : message(std::move(message)), directions(std::move(directions)), documents(std::move(documents)), now(clock.now()),
      clock(&clock)
{
}

// Touched only by the worker's jobs, one at a time; the flag alone is read
// from outside.
struct ReplyContextPreparer::State {
    const platform::LanguageRecognizer& recognizer;
    EngineFactory makeEngine;
    std::optional<SmartContextEngine> engine;
    std::atomic<bool> engineMade = false;

    Result prepare(const Request& request, const CancellationToken& token)
    {
        token.throwIfCancelled();
        if (!engine) {
            engine.emplace(makeEngine());
            engineMade = true;
        }
        // Retrieval updates the engine's caches in place, so they stay
        // whether it returns or throws.
        SmartReplyContext smartContext = engine->retrieve(request, token);
        token.throwIfCancelled();

        QString sample = ReplyLanguage::sample(request.message, request.isComposeDraft);
        if (request.isNewMessage && sample.isEmpty())
            sample = ReplyContextPlan::retrievalDirections(request.directions);
        // Without a learned-writing checkpoint: the conversation and the
        // instructions alone.
        const PersonalWritingContext personalization
            = request.scan ? PersonalWriting::build(*request.scan, sample, request.directions, request.recipientKey,
                                                    request.allowExamples, request.clock->now(), recognizer)
                           : PersonalWritingContext{std::nullopt, {},
                                                    PersonalWriting::language(sample, request.directions, recognizer),
                                                    u"Conversation and instructions"_s};
        token.throwIfCancelled();

        return {smartContext.documents, smartContext.plan, personalization, std::move(smartContext)};
    }
};

ReplyContextPreparer::ReplyContextPreparer(const platform::LanguageRecognizer& recognizer)
    : ReplyContextPreparer(recognizer, [] { return SmartContextEngine(nullptr, nullptr); })
{
}

ReplyContextPreparer::ReplyContextPreparer(const platform::LanguageRecognizer& recognizer, EngineFactory makeEngine)
    : m_state(std::make_shared<State>(recognizer, std::move(makeEngine))), m_worker(u"ReplyContextPreparer"_s)
{
}

ReplyContextPreparer::~ReplyContextPreparer() = default;

QCoro::Task<ReplyContextPreparer::Result> ReplyContextPreparer::prepare(Request request, CancellationToken token)
{
    // The job holds the state, so it may finish after the preparer is gone.
    QFuture<Result> job = m_worker.run(
        [state = m_state, request = std::move(request), token] { return state->prepare(request, token); });
    co_return co_await job;
}

bool ReplyContextPreparer::hasEngine() const
{
    return m_state->engineMade;
}

} // namespace scrivla
