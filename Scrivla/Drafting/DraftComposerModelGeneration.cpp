/*
 * Generates reply drafts and records what the user does with them. generate() checks the model's
 * state, waits if the context is not ready, then starts runGeneration, which awaits the replies,
 * verifies them on a worker thread and passes them to finishGeneration. m_requestID holds this
 * together: each run renews it, and waits, progress and results that carry an older id are
 * dropped. recordReplyChoice and recordUse depend on the choice pair and timing that
 * finishGeneration leaves behind, which the next run clears.
 */
#include "DraftComposerModel.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Context/TrackingReplyEvidence.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Policy/ReplyChoiceAssessment.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Usage/WritingTimeEstimate.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

// What a run was started with, captured once and then shared as const. The model may change during
// the awaits, so finishGeneration compares its present state with this snapshot.
struct DraftComposerModel::Run {
    DraftInput input;
    QUuid requestID;
    std::optional<QString> owner;
    qint64 instructionWords = 0;
    std::optional<QString> choiceKey;
    QString choiceScope;
    QString choiceSituation;
    ReplyChoiceAssessment assessment;
};

namespace {

// A service error decides for itself, a local one allows a retry for three codes only, and every
// other exception type gives false.
bool allowsRetry(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const ManagedServiceError*>(&error))
        return service->canRetryDraft();
    if (const auto* local = dynamic_cast<const PrivateAIError*>(&error)) {
        const auto code = local->code();
        return code == PrivateAIErrorCase::qualityCheckFailed || code == PrivateAIErrorCase::busy ||
               code == PrivateAIErrorCase::timedOut;
    }
    return false;
}

} // namespace

// Empty both when there is no account and when the account has no owner id.
std::optional<QString> DraftComposerModel::currentOwner() const
{
    const auto& account = m_ai.accountInfo();
    return account ? account->ownerID : std::nullopt;
}

// The checks run before anything is reset, so input that fails validation leaves the request id,
// the previous candidates and their choice pair in place. Where the context is not ready, a
// waiting task is started that calls this method again.
void DraftComposerModel::generate()
{
    assertMainThread();
    if (m_isGenerating)
        return;
    if (m_isImporting) {
        setError(importingMessage);
        Q_EMIT generationFailed();
        return;
    }
    // With temporary documents only, a busy library is no obstacle, but context preparation is
    // still waited for. The request id is captured now, so the waiter can tell later whether other
    // work has started.
    if ((!m_usesTemporaryDocumentsOnly && libraryIsBusy()) || m_isPreparingContext) {
        m_task.start([this, noted = m_requestID](CancellationToken token) {
            return savedContextWait(noted, std::move(token));
        });
        return;
    }
    if (!contextIsCurrent()) {
        refreshContext();
        m_task.start([this, noted = m_requestID](CancellationToken token) {
            return contextRefreshWait(noted, std::move(token));
        });
        return;
    }
    const DraftInput input = makeDraftInput();
    try {
        input.validate(m_clock);
    } catch (const std::exception& error) {
        setError(describe(error));
        Q_EMIT generationFailed();
        return;
    }
    // Needs the validated input and stops the run before any request is made.
    if (TrackingReplyEvidence::missingForInstruction(input.message(), input.directions(), input.documents(),
                                                     m_isComposeContext)) {
        setError(trackingMessage);
        Q_EMIT generationFailed();
        return;
    }

    auto run = std::make_shared<Run>(Run{input, {}, {}, 0, {}, {}, {}, {}});
    // Either verification notes or conflicting labels in the plan are enough to mark the sources
    // as conflicting for the assessment.
    const bool conflicting =
        !m_contextPlan.verificationNotes.isEmpty() || !m_contextPlan.conflictingLabels().isEmpty();
    run->assessment = ReplyChoiceAssessment::assess(m_message, m_directions, m_isComposeContext, conflicting,
                                                    int(m_contextPlan.documents().size()));
    // The style is one part of the key under which reply choices are learned. With automatic style
    // and no known language the key reads topic:category:auto-style:und; otherwise tone:length
    // replaces auto-style.
    const QString style = m_automaticStyle ? u"auto-style"_s : rawValue(m_tone) + u':' + rawValue(m_length);
    run->choiceSituation = run->assessment.topic + u':' + run->assessment.category + u':' + style + u':' +
                           m_personalization.language.value_or(u"und"_s);
    run->choiceScope = scopeAccountID();
    if (run->choiceScope.isEmpty())
        run->choiceScope = m_choiceAccountScope;
    if (m_learning)
        run->choiceKey = m_learning->replyChoiceKey(currentOwner(), run->choiceScope, run->choiceSituation);

    // From here the previous run's results are given up. Its candidates, choice key and timing go
    // together, so a late use of an old reply is not booked to the new run.
    setNeedsReplyChoice(false);
    setReplyChoiceReason({});
    forgetReplyChoice();
    setIsGenerating(true);
    setError(std::nullopt);
    setCanRetryGeneration(false);
    setGenerationFailureReference(std::nullopt);
    setLastGenerationSeconds(std::nullopt);
    m_usageTiming.reset();
    setPreviewText({});
    setGenerationStage(preparingStage);
    // Renewing the id makes waiters, queued progress and results of earlier work stale.
    m_requestID = QUuid::createUuid();
    run->requestID = m_requestID;

    run->owner = m_ai.isSignedIn() ? currentOwner() : std::nullopt;
    run->instructionWords = WritingTimeEstimate::wordCount(m_timeSavingInstructions.value_or(m_directions));

    // The waiting task that called this may be the one replaced here; it
    // does nothing more once this returns.
    m_task.start([this, run = std::shared_ptr<const Run>(run)](CancellationToken token) {
        return runGeneration(run, std::move(token));
    });
}

// Looks again at intervals until both library and context are ready, then calls generate(). Each
// pass waits for the preparation, looks, and sleeps if it is too early. With savedContextPolls at
// 3 there would be three looks and three sleeps before the retryable error is shown.
QCoro::Task<void> DraftComposerModel::savedContextWait(QUuid noted, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    Clock* clock = &m_clock;
    // A waiter only acts while no newer work (a cancellation, a translation,
    // research or another waiter's run) has renewed the request id.
    const auto stale = [&] { return token.isCancelled() || alive.ownerGone() || m_requestID != noted; };
    for (int pass = 1;; ++pass) {
        QCoro::Task<void> preparation = waitForContextPreparation(alive);
        co_await std::move(preparation);
        if (stale())
            co_return;
        if (!m_isPreparingContext && (m_usesTemporaryDocumentsOnly || !libraryIsBusy())) {
            generate();
            co_return;
        }
        // An interrupted sleep needs no handling here, because stale() is tested right after it on
        // both paths.
        try {
            QCoro::Task<void> poll = sleepFor(*clock, savedContextPollInterval, alive);
            co_await std::move(poll);
        } catch (const CancellationError&) {
        }
        if (pass < savedContextPolls) {
            if (stale())
                co_return;
            continue;
        }
        if (stale())
            co_return;
        if (!m_isGenerating) {
            setError(savedContextMessage);
            setCanRetryGeneration(true);
            Q_EMIT generationFailed();
        }
        co_return;
    }
}

// Waits once and does not poll: generate() repeats its own checks and starts another wait if the
// context is still not ready.
QCoro::Task<void> DraftComposerModel::contextRefreshWait(QUuid noted, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    QCoro::Task<void> preparation = waitForContextPreparation(alive);
    co_await std::move(preparation);
    // The order matters: m_requestID is a member and may be read only once the model is known to
    // exist.
    if (token.isCancelled() || alive.ownerGone() || m_requestID != noted)
        co_return;
    generate();
}

QCoro::Task<void> DraftComposerModel::carryProgress(DraftComposerModel* model, CancellationToken lifetime,
                                                    QUuid requestID, DraftProgress progress)
{
    // Any thread: the model is only looked at on the main thread, where it
    // is destroyed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, lifetime, requestID, progress = std::move(progress)] {
            // Checked in the queued call rather than when posting, since the model may be
            // destroyed in between. The caller is not held up until the progress is shown.
            if (!lifetime.isCancelled())
                model->applyProgress(requestID, progress);
        },
        Qt::QueuedConnection);
    co_return;
}

void DraftComposerModel::applyProgress(const QUuid& requestID, const DraftProgress& progress)
{
    // The id alone is not enough: it stays the same after a run has ended, and an event still
    // queued then would bring back a stage text.
    if (requestID != m_requestID || !m_isGenerating)
        return;
    if (const auto* stage = std::get_if<DraftProgress::Stage>(&progress.event)) {
        setGenerationStage(stage->text);
    } else if (std::holds_alternative<DraftProgress::Preview>(progress.event)) {
        // A preview event changes only the stage; its content is not passed on. The remaining kind
        // of event, below, clears the preview.
        setGenerationStage(previewStage);
    } else {
        setPreviewText({});
        Q_EMIT previewed(QString());
    }
}

// Awaits the replies and then their verification. After each await the model's lifetime is tested
// before a member is touched. A cancellation ends in interruptGeneration, any other exception in
// failGeneration.
QCoro::Task<void> DraftComposerModel::runGeneration(std::shared_ptr<const Run> run, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    Clock* clock = &m_clock;
    const Duration started = clock->uptime();
    const auto seconds = [&] { return std::chrono::duration<double>(clock->uptime() - started).count(); };
    ReplyEngine::ProgressCallback progress = [this, lifetime = m_lifetime, id = run->requestID](DraftProgress event) {
        return carryProgress(this, lifetime, id, std::move(event));
    };
    QList<DraftSuggestion> suggestions;
    try {
        QCoro::Task<QList<DraftSuggestion>> generation =
            m_ai.generateCloudReplies(run->input, run->requestID, progress, alive);
        suggestions = co_await std::move(generation);
    } catch (const CancellationError&) {
        if (!alive.ownerGone())
            interruptGeneration(*run);
        co_return;
    } catch (const std::exception& error) {
        if (!alive.ownerGone())
            failGeneration(*run, error);
        co_return;
    }
    // A superseded run ends without a signal, because the visible state now belongs to newer work.
    // A cancellation that kept the same id passes this point and reaches finishGeneration as its
    // last argument.
    if (alive.ownerGone() || m_requestID != run->requestID)
        co_return;

    setGenerationStage(checkingStage);
    // Built before the worker starts. The worker gets copies of the suggestions, request and
    // language and never reads the model, which may change or go away meanwhile.
    const auto request
        = ReplyVerificationEngine::Request::fromInput(run->input, m_smartContext, scopeAccountID(), clock->now());
    QList<ReplyVerificationEngine::Result> results;
    try {
        QFuture<QList<ReplyVerificationEngine::Result>> checking = QtConcurrent::run(
            [suggestions, request, language = this->language()] {
                return ReplyVerificationEngine::check(suggestions, request, true, language);
            });
        results = co_await std::move(checking);
    } catch (const std::exception& error) {
        if (!alive.ownerGone())
            failGeneration(*run, error);
        co_return;
    }
    if (alive.ownerGone())
        co_return;
    // Covers generation and verification together, and must be set first because finishGeneration
    // reads it for the usage timing.
    setLastGenerationSeconds(seconds());
    finishGeneration(*run, results, request, token.isCancelled());
}

// Publishes the results only if the run is still the current one and the draft, context and
// account are as they were at the start. The signal comes last, so its slots see the finished
// state.
void DraftComposerModel::finishGeneration(const Run& run, const QList<ReplyVerificationEngine::Result>& results,
                                          const ReplyVerificationEngine::Request& request, bool cancelled)
{
    if (cancelled) {
        interruptGeneration(run);
        return;
    }
    if (m_requestID != run.requestID)
        return;
    QList<DraftSuggestion> suggestions;
    for (const ReplyVerificationEngine::Result& result : results)
        suggestions.append(result.suggestion);

    // The input is built afresh and compared with the run's, so replies to a message or directions
    // edited meanwhile are discarded.
    bool usable = contextIsCurrent() && makeDraftInput() == run.input;
    std::optional<DraftUsageTiming> timing;
    if (usable) {
        const std::optional<QString> owner = currentOwner();
        // Two equal owners give a timing. No owner at either end is accepted without one. If only
        // one is known, or owner A has become owner B, the replies are discarded.
        if (run.owner && owner && *run.owner == *owner) {
            double seconds = m_lastGenerationSeconds.value_or(0);
            // A negative, infinite or NaN duration is counted as 0, so -2 is recorded as 0
            // seconds.
            if (!std::isfinite(seconds) || seconds < 0)
                seconds = 0;
            timing = DraftUsageTiming{run.requestID, *owner, run.instructionWords, seconds};
        } else if (run.owner || owner) {
            usable = false;
        }
    }
    if (!usable) {
        // Set before the call, because interruptGeneration puts in its own message only when no
        // error is present.
        setError(contextChangedMessage);
        interruptGeneration(run);
        return;
    }
    m_usageTiming = timing;

    storeVerification(results, request, run.input);
    setIsGenerating(false);
    setPreviewText({});
    if (m_learning)
        m_learning->rememberGenerated(suggestions, m_styleAccountID);
    // The key may have been unavailable when the run started, so it is asked for once more, with
    // the run's own owner, scope and situation rather than the present ones.
    std::optional<QString> key = run.choiceKey;
    if (!key && m_learning)
        key = m_learning->replyChoiceKey(run.owner, run.choiceScope, run.choiceSituation);
    m_lastCandidates = suggestions;
    m_replyChoiceKey = key;
    const std::optional<ReplyChoicePreference> preference =
        m_learning ? m_learning->replyChoicePreference(key) : std::nullopt;
    const bool needsReview = std::ranges::any_of(results, [](const ReplyVerificationEngine::Result& result) {
        return result.report.state() != ReplyVerificationReport::State::ready;
    });
    QList<DraftSuggestion> candidates;
    // A single report that is not ready is enough to show every suggestion and ask for a choice; a
    // learned preference is then not applied.
    if (needsReview) {
        setNeedsReplyChoice(true);
        setReplyChoiceReason(reviewReason);
        candidates = suggestions;
    } else {
        const QDateTime now = m_clock.now();
        const bool choose = run.assessment.needsChoice(preference, now);
        setNeedsReplyChoice(choose);
        setReplyChoiceReason(choose ? run.assessment.reason : QString());
        candidates = run.assessment.presentedCandidates(suggestions, preference, now);
    }
    // Without a key, or with one candidate, there is no choice to learn from, and
    // recordReplyChoice does nothing. The new id marks the first report and later revisions as the
    // same event.
    if (key && candidates.size() > 1)
        m_replyChoicePair = ReplyChoicePair{QUuid::createUuid(), std::nullopt};
    Q_EMIT completed(candidates);
}

// Shared ending for interrupted and failed runs. False means newer work has taken over, and the
// caller must then leave error and retry state alone.
bool DraftComposerModel::endUnsuccessfulRun(const Run& run)
{
    if (m_requestID != run.requestID)
        return false;
    setPreviewText({});
    Q_EMIT previewed(QString());
    setIsGenerating(false);
    return true;
}

void DraftComposerModel::interruptGeneration(const Run& run)
{
    if (!endUnsuccessfulRun(run))
        return;
    // generate() cleared the error, so one found here was set during the run and is more specific
    // than the general message.
    if (!m_error)
        setError(interruptedMessage);
    setCanRetryGeneration(true);
    Q_EMIT generationFailed();
}

void DraftComposerModel::failGeneration(const Run& run, const std::exception& error)
{
    if (!endUnsuccessfulRun(run))
        return;
    setError(describe(error));
    setCanRetryGeneration(allowsRetry(error));
    // The request id without braces and in capitals, so {ab12...} is shown as AB12....
    setGenerationFailureReference(run.requestID.toString(QUuid::WithoutBraces).toUpper());
    Q_EMIT generationFailed();
}

void DraftComposerModel::forgetReplyChoice()
{
    m_lastCandidates.clear();
    m_replyChoiceKey.reset();
    m_replyChoicePair.reset();
}

// Reports which variant of the current pair was used. Taking A first is observed as A; taking B
// afterwards revises A to B under the same event, and using B again reports nothing. A label that
// names no variant is ignored.
void DraftComposerModel::recordReplyChoice(const QString& label)
{
    assertMainThread();
    if (!m_learning || !m_replyChoiceKey || !m_replyChoicePair)
        return;
    // By label: the preferred variant is shown first, whichever it is.
    const std::optional<ReplyVariant> variant = fromRawValue<ReplyVariant>(label);
    if (!variant)
        return;
    ReplyChoicePair& pair = *m_replyChoicePair;
    if (pair.taken == variant)
        return;
    // One copied and then the other inserted: the one the reply used counts.
    // A report the store refused (its profile locked) leaves the pair as it
    // was, so the next use of it reports again.
    const bool reported = !pair.taken
                              ? m_learning->observeReplyChoice(m_replyChoiceKey, *variant, pair.event)
                              : m_learning->reviseReplyChoice(m_replyChoiceKey, *pair.taken, *variant, pair.event);
    if (reported)
        pair.taken = variant;
}

// The timing is handed over but not cleared, so a second use of a reply passes the same request id
// again. The owner is read at the moment of use and is empty when signed out.
void DraftComposerModel::recordUse(const QString& reply)
{
    assertMainThread();
    if (!m_timeSavings)
        return;
    const std::optional<QString> owner = m_ai.isSignedIn() ? currentOwner() : std::nullopt;
    m_timeSavings->record(m_usageTiming, reply, owner);
}

} // namespace scrivla
