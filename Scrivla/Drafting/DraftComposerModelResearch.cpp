/*
 * Runs one web research request for the current message and publishes a reply only if nothing it
 * was based on has changed. research() refuses or snapshots its inputs into a shared job, and
 * runResearch() waits for the context to settle, asks the account store, checks the reply off the
 * main thread and stores the result. The request ID is the thread through it: a run whose ID no
 * longer matches m_requestID may not touch the flags or the error. After each suspension the run
 * must learn whether the model still exists before it reads a member.
 */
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

// Immutable snapshot taken when the request starts. The run compares it with the live model later,
// so an edit or account switch during a wait can be noticed.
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
    // In private AI mode a request needs explicit consent. In other modes the flag is not tested
    // here but still travels with the job.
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
    // Only an absent query gets the suggested one. A query that is present but empty is kept and
    // has to pass the length check like any other.
    const QString question = query.value_or(TovinEngineQuery::suggested(message, m_isComposeContext, QString()));
    if (question.size() < minimumQueryLength || question.size() > maximumQueryLength) {
        setError(researchQueryMessage);
        return;
    }
    // From here the request is accepted. The refusals above come first so that a refused call
    // replaces only the error and leaves an earlier result in place.
    m_requestID = QUuid::createUuid();
    setResearchResult(std::nullopt);
    m_researchInput.reset();
    setError(std::nullopt);
    m_usageTiming.reset();
    forgetReplyChoice();
    setIsGenerating(true);
    setIsResearching(true);
    setGenerationStage(readingStage);
    auto job = std::make_shared<const Research>(Research{m_requestID, message, *owner, question, consent});
    // The job is shared, and the coroutine takes its pointer by value, so it stays alive across
    // suspensions even after this lambda is gone.
    m_task.start([this, job](CancellationToken token) {
        return runResearch(job, std::move(token));
    });
}

QCoro::Task<void> DraftComposerModel::runResearch(std::shared_ptr<const Research> job, CancellationToken token)
{
    // Joins the model's lifetime with the task's own cancellation. ownerGone() tells the two
    // apart: once it is true, no member may be read.
    const LinkedToken alive(m_lifetime, token);
    Clock* clock = &m_clock;
    const Duration started = clock->uptime();
    // Ends the run quietly, without an error, and does nothing if the model is gone.
    const auto drop = [&] {
        if (!alive.ownerGone())
            endResearch(job->requestID, std::nullopt);
    };
    const auto refreshIfStale = [&] {
        if (!contextIsCurrent() && !m_isPreparingContext)
            refreshContext();
    };

    try {
        refreshIfStale();
        // The loop ends when context and library are both idle, or after a fixed number of sleeps.
        // With a limit of 3, the third sleep makes the counter 3 and leaves the loop, so the state
        // is judged once more below.
        for (int sleeps = 0;;) {
            QCoro::Task<void> preparation = waitForContextPreparation(alive);
            co_await std::move(preparation);
            if (token.isCancelled() || alive.ownerGone()) {
                drop();
                co_return;
            }
            if (!m_isPreparingContext && !libraryIsBusy())
                break;
            QCoro::Task<void> poll = sleepFor(*clock, savedContextPollInterval, alive);
            co_await std::move(poll);
            if (alive.ownerGone()) // the sleep may outlast the model
                co_return;
            if (++sleeps >= savedContextPolls)
                break;
            // The context may have become stale during the sleep, so a new preparation is started
            // for the next pass to wait on.
            refreshIfStale();
        }
    } catch (const CancellationError&) {
        drop();
        co_return;
    }
    // Reached after the polls ran out or with a context that is still not current. The message is
    // set only while this request is the latest, and drop() then leaves it standing because it
    // passes no failure.
    if (m_isPreparingContext || libraryIsBusy() || !contextIsCurrent()) {
        if (m_requestID == job->requestID)
            setError(researchContextMessage);
        drop();
        co_return;
    }
    const auto ownerUnchanged = [&] {
        return m_ai.isSignedIn() && currentOwner() == std::optional<QString>(job->owner);
    };
    // The wait gave the user time to edit the message or change account. Such a run is dropped
    // without a message.
    if (m_requestID != job->requestID || m_message != job->message || !ownerUnchanged()) {
        drop();
        co_return;
    }

    const DraftInput draftInput = makeDraftInput();
    try {
        draftInput.validate(*clock);
    } catch (const std::exception& error) {
        endResearch(job->requestID, describe(error));
        co_return;
    }
    // The research request differs from the draft input in its directions, which are rewritten for
    // a reply, and in its effort, which is careful whatever the session's setting. Later
    // comparisons use draftInput, since that is what makeDraftInput() can reproduce.
    const DraftInput researchInput(draftInput.message(), TovinEngineQuery::replyDirections(draftInput.directions()),
                                   draftInput.documents(), draftInput.format(), draftInput.writingStyle(),
                                   DraftEffort::careful, draftInput.includeAlternative(),
                                   draftInput.capturedContext(), draftInput.historicalExamples(),
                                   draftInput.expectedLanguage(), false, std::nullopt);
    setGenerationStage(researchingStage);

    ResearchReply reply;
    try {
        QCoro::Task<ResearchReply> request =
            m_ai.research(researchInput, job->query, job->requestID, job->consent, alive);
        reply = co_await std::move(request);
    } catch (const CancellationError&) {
        drop();
        co_return;
    } catch (const std::exception& error) {
        if (!alive.ownerGone())
            endResearch(job->requestID, describe(error));
        co_return;
    }
    // The order of the tests matters: the lifetime test precedes the member reads, and
    // short-circuiting keeps those reads from happening on a destroyed model.
    const auto unchanged = [&] {
        return !token.isCancelled() && !alive.ownerGone() && m_requestID == job->requestID
               && makeDraftInput() == draftInput && contextIsCurrent()
               && currentOwner() == std::optional<QString>(job->owner);
    };
    if (!unchanged() || m_isPreparingContext) {
        drop();
        co_return;
    }

    const auto request
        = ReplyVerificationEngine::Request::fromInput(researchInput, m_smartContext, scopeAccountID(), clock->now());
    const DraftSuggestion suggestion{u"Research"_s, reply.emailText()};
    ReplyVerificationEngine::Result result;
    {
        // The check runs on a pool thread, so the lambda captures copies and never the model. The
        // language is read here, before the work leaves this thread.
        QFuture<ReplyVerificationEngine::Result> checking = QtConcurrent::run(
            [suggestion, request, language = this->language()] {
                return ReplyVerificationEngine::check(suggestion, request, false, language);
            });
        result = co_await std::move(checking);
    }
    // The model could change again while the check ran, so the same test is repeated before
    // anything is stored.
    if (!unchanged()) {
        drop();
        co_return;
    }
    // Stored under draftInput rather than researchInput, because verificationReport() compares the
    // stored input with a fresh makeDraftInput().
    storeVerification({result}, request, draftInput);
    m_researchInput = draftInput;
    // The elapsed time counts from the start of the run, context wait included: started at 12.0 s
    // and finished at 19.5 s gives 7.5.
    m_usageTiming = DraftUsageTiming{job->requestID, job->owner, WritingTimeEstimate::wordCount(m_directions),
                                     std::chrono::duration<double>(clock->uptime() - started).count()};
    setIsGenerating(false);
    setIsResearching(false);
    // The busy flags are already down, so whoever reacts to the result finds the model idle. The
    // reply is moved away here, which is why the signal reads the member.
    setResearchResult(std::move(reply));
    if (m_researchResult)
        Q_EMIT researched(*m_researchResult);
}

void DraftComposerModel::endResearch(const QUuid& requestID, const std::optional<QString>& failure)
{
    // A late answer from an older run must not clear the busy flags of a newer one.
    if (m_requestID != requestID)
        return;
    setIsGenerating(false);
    setIsResearching(false);
    if (failure)
        setError(*failure);
}

// Tells whether the stored result still fits the model: same draft input, current context, and the
// same owner as when it was made. The owner comes from the usage timing, so once that is cleared
// the result no longer counts for an account with an owner ID.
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
    // Work is cancelled only if it is research, so another kind of generation keeps running.
    if (m_isResearching)
        cancelWork();
    setResearchResult(std::nullopt);
    m_researchInput.reset();
    setError(std::nullopt);
}

} // namespace scrivla
