/*
 * Sends each chosen fixture through the account's cloud reply generation twice, first plain and
 * then personalized, and keeps the scored results in memory for side-by-side rating and export as
 * JSON. run() starts one coroutine that makes its requests strictly one after another, with a
 * pause between them. The run number and the request number tell late callbacks whether they still
 * belong to the work under way. After a suspension the coroutine checks for cancellation before it
 * touches the model, since stop() or destruction may have come in between. When a run ends, the
 * service's metrics are fetched separately and added to a later export.
 */
#include "WritingEvaluationModel.h"

#include "Scrivla/Account/AccountStore.h"

#include "ScrivlaCore/Policy/ReplyPrompt.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Support/Clock.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Usage/WritingEvaluationFixture.h"
#include "ScrivlaCore/Usage/WritingEvaluationScore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace scrivla {

using namespace Qt::StringLiterals;

namespace {

const QString readyText = u"Ready · fictional fixtures only"_s;
const QString pacingText = u"Pacing requests to respect the account rate limit…"_s;
const QString finishedText = u"Finished · automated checks are indicators; human ratings are still needed."_s;
const QString stoppedText = u"Stopped. Completed results remain in memory."_s;
const QString exportFailedText = u"Could not export the synthetic evaluation."_s;
const QString metricsLeftOutText
    = u"Exported without the account’s service metrics: the service’s answer was not JSON."_s;
const QString metricsScope
    = u"Authenticated account, 30 days, content-free; includes activity outside this benchmark"_s;
const QString defaultExportName = u"Scrivla-synthetic-evaluation.json"_s;

// These failures would meet the following requests too, so the run ends on them. After other
// service errors it records the failure and goes on with the next request.
bool endsAllRequests(ManagedServiceErrorCase code)
{
    switch (code) {
    case ManagedServiceErrorCase::sharedDailyLimit:
    case ManagedServiceErrorCase::signInRequired:
    case ManagedServiceErrorCase::limitReached:
    case ManagedServiceErrorCase::budgetExhausted:
        return true;
    default:
        return false;
    }
}

QString newRecordID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Sorted keys at every level: the file is compared and diffed by people.
using SortedJson = nlohmann::json;

// Levels of arrays and objects kept from the service's metrics.
constexpr int metricsDepthLimit = 64;

// The library would write a non-finite number as null.
void refuseNonFinite(const json::Json& value)
{
    // Only floating-point values can be NaN or infinite; integers pass unchecked.
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        throw GenericError(u"A number of the evaluation cannot be written."_s);
    if (value.is_structured())
        for (const json::Json& item : value)
            refuseNonFinite(item);
}

} // namespace

// The fixture list must not be empty, because its first entry becomes the selected fixture. All
// fixtures start out chosen for the run.
WritingEvaluationModel::WritingEvaluationModel(AccountStore& ai, Clock& clock, const platform::WordTokenizer& words,
                                               const platform::SentenceTokenizer& sentences, Coin coin, QObject* parent)
    : QObject(parent), m_ai(&ai), m_clock(&clock), m_words(words), m_sentences(sentences), m_progress(readyText),
      m_fixtureID(WritingEvaluationFixtures::all().front().id)
{
    for (const WritingEvaluationFixture& fixture : WritingEvaluationFixtures::all())
        m_runFixtureIDs.insert(fixture.id);
    // Drawn once per model and not per fixture, with even odds, as bounded(2) gives 0 or 1. A
    // supplied coin makes the side predictable.
    m_personalOnLeft = coin ? coin() : QRandomGenerator::system()->bounded(2) == 1;
}

// Cancelling m_lifetime also reaches the metrics fetch, which does not listen to m_work. A
// suspended run sees the cancellation when it resumes and returns without using members.
WritingEvaluationModel::~WritingEvaluationModel()
{
    m_lifetime.cancel();
    m_work.cancel();
}

QList<WritingEvaluationModel::Result> WritingEvaluationModel::selectedResults() const
{
    QList<Result> selected;
    for (const Result& result : m_results)
        if (result.fixture == m_fixtureID)
            selected.append(result);
    // Results of the same kind compare equal and keep the order in which they were made. With
    // m_personalOnLeft true, the personalized result comes first although it was generated second.
    std::ranges::stable_sort(selected, [left = m_personalOnLeft](const Result& a, const Result& b) {
        return left ? (a.personalized && !b.personalized) : (!a.personalized && b.personalized);
    });
    return selected;
}

double WritingEvaluationModel::estimatedDollars() const
{
    // Summed as integers and converted once at the end, so no rounding builds up: 1,500,000 and
    // 500,000 nanodollars give 0.002 dollars. Failed requests carry no diagnostics and add
    // nothing.
    qint64 nanodollars = 0;
    for (const Result& result : m_results)
        if (result.diagnostics)
            nanodollars += result.diagnostics->estimatedNanodollars;
    return double(nanodollars) / 1'000'000'000.0;
}

qint64 WritingEvaluationModel::reportedTokens() const
{
    qint64 tokens = 0;
    for (const Result& result : m_results)
        if (result.diagnostics)
            tokens += result.diagnostics->inputTokens + result.diagnostics->outputTokens;
    return tokens;
}

double WritingEvaluationModel::uptimeSeconds() const
{
    return std::chrono::duration<double>(m_clock->uptime()).count();
}

// Once a request has been counted, another call does nothing, so the results of two runs do not
// mix. The account revision, the examples switch and the fixtures are copied here, and changing
// the choices later does not affect a run under way.
void WritingEvaluationModel::run()
{
    assertMainThread();
    if (m_running || !m_ai->isSignedIn() || m_requests != 0)
        return;
    const QUuid revision = m_ai->revision();
    const bool examples = m_includeExamples;
    // Taken in the order of the full list, whatever the order of the chosen ids. An empty choice
    // returns before m_running is set, so no run is left showing as active.
    QList<WritingEvaluationFixture> fixtures;
    for (const WritingEvaluationFixture& fixture : WritingEvaluationFixtures::all())
        if (m_runFixtureIDs.contains(fixture.id))
            fixtures.append(fixture);
    if (fixtures.isEmpty())
        return;
    publish(m_running, true);
    const quint64 runID = ++m_runID;
    m_work.start([this, fixtures, revision, examples, runID](CancellationToken token) {
        return runTask(fixtures, revision, examples, runID, std::move(token));
    });
}

// Shows the run as ended at once, without waiting for the coroutine to notice the cancellation.
void WritingEvaluationModel::stop()
{
    assertMainThread();
    m_work.cancel();
    publish(m_running, false);
    refreshServiceMetrics();
}

// A run that has been superseded must not clear m_running for the newer one.
void WritingEvaluationModel::finishRun(quint64 runID)
{
    if (!current(runID))
        return;
    publish(m_running, false);
    refreshServiceMetrics();
}

// The parameters are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<void> WritingEvaluationModel::runTask(QList<WritingEvaluationFixture> fixtures, QUuid revision,
                                                  bool examples, quint64 runID, CancellationToken token)
{
    LinkedToken linked(m_lifetime, token);
    // The run begins on the next turn: a stop() right after run() ends it
    // before its first request, and the model can still run.
    auto turn = nextEventLoopTurn();
    co_await std::move(turn);
    if (linked.ownerGone())
        co_return;
    // The owner test must come first, because current() and the lines after it need a living
    // model.
    const auto stopped = [&] {
        if (linked.ownerGone() || !current(runID))
            return;
        publish(m_progress, stoppedText);
        finishRun(runID);
    };
    // Two requests per fixture: with three fixtures the first progress line starts with "1 / 6".
    const qint64 total = 2 * qint64(fixtures.size());
    const StyleAnalyzers analyzers{m_words, m_sentences, m_ai->languageRecognizer()};

    for (const WritingEvaluationFixture& fixture : fixtures) {
        for (const bool personalized : {false, true}) {
            // A changed account revision stops the run here, so one set of results does not span
            // two account states.
            if (linked.isCancelled() || m_ai->revision() != revision) {
                stopped();
                co_return;
            }
            // The first request goes out without a pause.
            if (m_requests > 0) {
                publish(m_progress, pacingText);
                try {
                    auto pause = sleepForContinuous(*m_clock, pacing, linked.token());
                    co_await std::move(pause);
                } catch (const CancellationError&) {
                    stopped();
                    co_return;
                }
            }
            // At maximumRequests the run ends without sending; at one less, one last request still
            // goes out.
            if (m_requests > maximumRequests - 1) {
                finishRun(runID);
                co_return;
            }
            // Counted before sending, so failed requests use up the allowance too, and the new
            // number marks which previews belong to this request.
            publish(m_requests, m_requests + 1);
            const qint64 request = m_requests;
            m_started = uptimeSeconds();
            m_previewArrival.reset();
            publish(m_progress, QString::number(m_requests) + u" / "_s + QString::number(total) + u" · "_s
                                    + fixture.title);

            const DraftInput input = fixture.input(personalized, examples, *m_clock, analyzers);
            // Previews may come from another thread and are timed on the main
            // one; there at once, so that a preview read together with the
            // answer is timed before the record is made.
            QPointer<WritingEvaluationModel> self(this);
            ReplyEngine::ProgressCallback progress = [self, runID, request](DraftProgress event) -> QCoro::Task<void> {
                if (std::holds_alternative<DraftProgress::Preview>(event.event))
                    QMetaObject::invokeMethod(
                        qApp,
                        [self, runID, request] {
                            // Tested inside the posted call, because the model may be destroyed
                            // between posting and running it.
                            if (self)
                                self->previewArrived(runID, request);
                        },
                        Qt::AutoConnection);
                co_return;
            };

            Result record;
            record.fixture = fixture.id;
            record.personalized = personalized;
            try {
                auto generation = m_ai->generateCloudReplies(input, QUuid::createUuid(), progress, linked.token());
                const QList<DraftSuggestion> suggestions = co_await std::move(generation);
                // An answer that arrives after cancellation is dropped, not recorded.
                if (linked.isCancelled()) {
                    stopped();
                    co_return;
                }
                record.suggestions = suggestions;
                for (const DraftSuggestion& suggestion : suggestions)
                    record.scores.append(
                        WritingEvaluationScore::evaluate(suggestion.text, fixture, m_ai->languageRecognizer()));
                // Read straight after the answer with no suspension in between, before the next
                // request can start.
                record.diagnostics = m_ai->lastDiagnostics();
                record.firstPreviewMs = m_previewArrival;
            } catch (const CancellationError&) {
                stopped();
                co_return;
            } catch (const Error& error) {
                if (linked.ownerGone() || !current(runID))
                    co_return;
                // A failure becomes a result too, with its message and time but no suggestions or
                // scores, so the export shows it.
                record.error = error.message();
                record.id = newRecordID();
                record.elapsedMs = (uptimeSeconds() - m_started) * 1000.0;
                m_results.append(std::move(record));
                Q_EMIT changed();
                const auto* service = dynamic_cast<const ManagedServiceError*>(&error);
                // For example, signInRequired on request 3 of 6 leaves three results and the
                // service's message as progress; the other three requests are not sent.
                if (service && endsAllRequests(service->code())) {
                    publish(m_progress, error.message());
                    finishRun(runID);
                    co_return;
                }
                continue;
            }
            if (!current(runID))
                co_return;
            record.id = newRecordID();
            // Measured from before the input was built until after scoring: a start at 12.0 s and
            // an end at 14.5 s give 2500 ms.
            record.elapsedMs = (uptimeSeconds() - m_started) * 1000.0;
            m_results.append(std::move(record));
            Q_EMIT changed();
        }
    }
    if (linked.ownerGone() || !current(runID))
        co_return;
    publish(m_progress, finishedText);
    finishRun(runID);
}

void WritingEvaluationModel::previewArrived(quint64 runID, qint64 request)
{
    // Only the first preview of the request under way is timed.
    if (!current(runID) || request != m_requests || m_previewArrival)
        return;
    // A preview of request 3 that arrives when m_requests is already 4 was dropped above. One that
    // arrives during the pause is stored, but cleared before the next request starts.
    m_previewArrival = (uptimeSeconds() - m_started) * 1000.0;
}

void WritingEvaluationModel::refreshServiceMetrics()
{
    metricsTask();
}

QCoro::Task<void> WritingEvaluationModel::metricsTask()
{
    // The coroutine is not awaited by its caller and may resume after the model is destroyed,
    // hence the test before publishing.
    QPointer<WritingEvaluationModel> self(this);
    std::optional<QByteArray> metrics;
    try {
        auto fetch = m_ai->fetchDiagnostics(m_lifetime);
        metrics = co_await std::move(fetch);
    } catch (const std::exception&) {
        // A failed fetch clears earlier metrics as well; an export then has no metrics and does
        // not report them as left out.
        metrics.reset();
    }
    if (!self)
        co_return;
    publish(m_serviceMetrics, std::move(metrics));
}

WritingEvaluationModel::ExportDocument WritingEvaluationModel::exportDocument() const
{
    json::Json results = json::Json::array();
    json::Json wordEdits = json::Json::object();
    for (const Result& result : m_results) {
        results.push_back(result.toJson());
        for (qsizetype i = 0; i < result.suggestions.size(); ++i) {
            const QString key = result.editKey(i);
            const auto edited = m_editedTexts.constFind(key);
            // Word edits are counted only for suggestions that have an edited text, under the same
            // key as that text.
            if (edited != m_editedTexts.constEnd())
                wordEdits[key.toStdString()] = WritingEvaluationScore::wordEdits(result.suggestions[i].text, *edited);
        }
    }
    json::Json choices = json::Json::object();
    for (auto it = m_choices.constBegin(); it != m_choices.constEnd(); ++it)
        choices[it.key().toStdString()] = it.value().toStdString();
    json::Json edited = json::Json::object();
    for (auto it = m_editedTexts.constBegin(); it != m_editedTexts.constEnd(); ++it)
        edited[it.key().toStdString()] = it.value().toStdString();

    json::Json record = json::Json::object();
    record["syntheticOnly"] = true;
    record["metricsScope"] = metricsScope.toStdString();
    record["promptVersion"] = ReplyPrompt::version().toStdString();
    record["results"] = std::move(results);
    record["choices"] = std::move(choices);
    record["editedTexts"] = std::move(edited);
    record["wordEdits"] = std::move(wordEdits);

    // Must precede dump(), after which a non-finite number could not be told from a real null.
    refuseNonFinite(record);
    // Reading the text back into the sorted type puts the keys in order.
    SortedJson document = SortedJson::parse(record.dump());
    bool metricsLeftOut = false;
    if (m_serviceMetrics) {
        // Writing the document recurses once per level: deeper metrics are
        // left out, unread.
        bool tooDeep = false;
        const auto depthGuard = [&tooDeep](int depth, nlohmann::json::parse_event_t event, SortedJson&) {
            // The outermost bracket is reported at depth 0, so 64 nested levels pass as depths 0
            // to 63 and the 65th sets tooDeep. From then on every value is refused, which keeps
            // the parsed tree small.
            const bool opens = event == nlohmann::json::parse_event_t::object_start
                               || event == nlohmann::json::parse_event_t::array_start;
            if (opens && depth >= metricsDepthLimit)
                tooDeep = true;
            return !tooDeep;
        };
        // The last argument turns off exceptions: malformed JSON comes back as a discarded value.
        // A bare number or string is refused below as well.
        SortedJson metrics = SortedJson::parse(m_serviceMetrics->toStdString(), depthGuard, false);
        if (!tooDeep && !metrics.is_discarded() && metrics.is_structured())
            document["accountServiceMetrics"] = std::move(metrics);
        else
            metricsLeftOut = true;
    }
    return {QByteArray::fromStdString(document.dump(2)), metricsLeftOut};
}

void WritingEvaluationModel::exportResults(EvaluationSaveLocation& location)
{
    assertMainThread();
    QPointer<WritingEvaluationModel> self(this);
    // The answer may come after the model is gone. No path or an empty one counts as cancelling
    // and leaves the progress text alone.
    location.choose(defaultExportName, [self](std::optional<QString> path) {
        if (!self || !path || path->isEmpty())
            return;
        self->writeExport(*path);
    });
}

void WritingEvaluationModel::writeExport(const QString& path)
{
    ExportDocument document;
    try {
        document = exportDocument();
    } catch (const std::exception&) {
        publish(m_progress, exportFailedText);
        return;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(document.bytes) != document.bytes.size() || !file.commit()) {
        publish(m_progress, exportFailedText);
        return;
    }
    // Choices and edits live only in memory: better a file without the
    // unreadable metrics than none.
    if (document.metricsLeftOut)
        publish(m_progress, metricsLeftOutText);
}

} // namespace scrivla
