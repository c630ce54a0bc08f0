#include "DraftComposerModel.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Service/TovinEngineQuery.h"
#include "ScrivlaCore/Usage/WritingTimeEstimate.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

struct DraftComposerModel::Research {
    QUuid requestID;
    QString message;
    QString owner;
    QString query;
    bool consent = false;
};

void DraftComposerModel::research(const std::optional<QString>& query, bool consent)
{
    assertMainThread();
    if (m_isGenerating || m_isImporting)
        return;
    if (m_ai.privateAI().mode() == AIMode::privateAI && !consent) {
        setError(userMessage(PrivateAIErrorCase::researchUnavailable));
        return;
    }
    const std::optional<QString> owner = currentOwner();
    if (!m_ai.isSignedIn() || !owner) {
        setError(userMessage(ManagedServiceErrorCase::signInRequired));
        return;
    }
    const QString message = m_message;
    const QString question = query.value_or(TovinEngineQuery::suggested(message, m_isComposeContext, QString()));
    if (question.size() < minimumQueryLength || question.size() > maximumQueryLength) {
        setError(researchQueryMessage);
        return;
    }
    m_requestID = QUuid::createUuid();
    setResearchResult(std::nullopt);
    m_researchInput.reset();
    setError(std::nullopt);
    m_usageTiming.reset();
    m_lastCandidates.clear();
    m_replyChoiceKey.reset();
    setIsGenerating(true);
    setIsResearching(true);
    setGenerationStage(readingStage);
    auto job = std::make_shared<const Research>(Research{m_requestID, message, *owner, question, consent});
    m_task.start([model = QPointer(this), job](CancellationToken token) {
        return runResearch(model, job, std::move(token));
    });
}

QCoro::Task<void> DraftComposerModel::runResearch(QPointer<DraftComposerModel> model,
                                                  std::shared_ptr<const Research> job, CancellationToken token)
{
    if (!model)
        co_return;
    Clock* clock = &model->m_clock;
    const Duration started = clock->uptime();
    const auto drop = [&] {
        if (model)
            model->endResearch(job->requestID, std::nullopt);
    };
    const auto refreshIfStale = [&] {
        if (!model->contextIsCurrent() && !model->m_isPreparingContext)
            model->refreshContext();
    };

    try {
        refreshIfStale();
        for (int sleeps = 0;;) {
            QCoro::Task<void> preparation = model->waitForContextPreparation(token);
            co_await std::move(preparation);
            if (token.isCancelled() || !model) {
                drop();
                co_return;
            }
            if (!model->m_isPreparingContext && !model->libraryIsBusy())
                break;
            QCoro::Task<void> poll = sleepFor(*clock, savedContextPollInterval, token);
            co_await std::move(poll);
            if (!model) // the sleep may outlast the model
                co_return;
            if (++sleeps >= savedContextPolls)
                break;
            refreshIfStale();
        }
    } catch (const CancellationError&) {
        drop();
        co_return;
    }
    if (model->m_isPreparingContext || model->libraryIsBusy() || !model->contextIsCurrent()) {
        if (model->m_requestID == job->requestID)
            model->setError(researchContextMessage);
        drop();
        co_return;
    }
    const auto ownerUnchanged = [&] {
        return model->m_ai.isSignedIn() && model->currentOwner() == std::optional<QString>(job->owner);
    };
    if (model->m_requestID != job->requestID || model->m_message != job->message || !ownerUnchanged()) {
        drop();
        co_return;
    }

    const DraftInput draftInput = model->makeDraftInput();
    try {
        draftInput.validate(*clock);
    } catch (const std::exception& error) {
        model->endResearch(job->requestID, describe(error));
        co_return;
    }
    const DraftInput researchInput(draftInput.message(), TovinEngineQuery::replyDirections(draftInput.directions()),
                                   draftInput.documents(), draftInput.format(), draftInput.writingStyle(),
                                   DraftEffort::careful, draftInput.includeAlternative(),
                                   draftInput.capturedContext(), draftInput.historicalExamples(),
                                   draftInput.expectedLanguage(), false, std::nullopt);
    model->setGenerationStage(researchingStage);

    ResearchReply reply;
    try {
        QCoro::Task<ResearchReply> request =
            model->m_ai.research(researchInput, job->query, job->requestID, job->consent, token);
        reply = co_await std::move(request);
    } catch (const CancellationError&) {
        drop();
        co_return;
    } catch (const std::exception& error) {
        if (model)
            model->endResearch(job->requestID, describe(error));
        co_return;
    }
    const auto unchanged = [&] {
        return !token.isCancelled() && model && model->m_requestID == job->requestID &&
               model->makeDraftInput() == draftInput && model->contextIsCurrent() &&
               model->currentOwner() == std::optional<QString>(job->owner);
    };
    if (!unchanged() || model->m_isPreparingContext) {
        drop();
        co_return;
    }

    const auto request = ReplyVerificationEngine::Request::fromInput(researchInput, model->m_smartContext,
                                                                     model->scopeAccountID(), clock->now());
    const DraftSuggestion suggestion{u"Research"_s, reply.emailText()};
    ReplyVerificationEngine::Result result;
    {
        QFuture<ReplyVerificationEngine::Result> checking = QtConcurrent::run(
            [suggestion, request, language = model->language()] {
                return ReplyVerificationEngine::check(suggestion, request, false, language);
            });
        result = co_await std::move(checking);
    }
    if (!unchanged()) {
        drop();
        co_return;
    }
    model->storeVerification({result}, request, draftInput);
    model->m_researchInput = draftInput;
    model->m_usageTiming = DraftUsageTiming{job->requestID, job->owner,
                                            WritingTimeEstimate::wordCount(model->m_directions),
                                            std::chrono::duration<double>(clock->uptime() - started).count()};
    model->setIsGenerating(false);
    model->setIsResearching(false);
    model->setResearchResult(std::move(reply));
}

void DraftComposerModel::endResearch(const QUuid& requestID, const std::optional<QString>& failure)
{
    if (m_requestID != requestID)
        return;
    setIsGenerating(false);
    setIsResearching(false);
    if (failure)
        setError(*failure);
}

bool DraftComposerModel::currentResearch() const
{
    if (!m_researchResult || m_isPreparingContext || !contextIsCurrent())
        return false;
    if (!m_researchInput || *m_researchInput != makeDraftInput() || !m_ai.isSignedIn())
        return false;
    const std::optional<QString> timingOwner =
        m_usageTiming ? std::optional<QString>(m_usageTiming->ownerID) : std::nullopt;
    return timingOwner == currentOwner();
}

void DraftComposerModel::clearResearch()
{
    if (m_isResearching)
        cancelWork();
    setResearchResult(std::nullopt);
    m_researchInput.reset();
    setError(std::nullopt);
}

} // namespace scrivla
