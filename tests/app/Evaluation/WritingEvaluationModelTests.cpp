/*
 * Drives evaluation runs against a scripted service and a fake clock: two requests for each
 * selected fixture, one per arm, with a pacing wait between requests, until the run finishes, is
 * stopped or meets an error that ends it. A test scripts replies per path, calls run(), then
 * alternates between waiting for the pacing text and moving the clock, which the run needs to get
 * past its wait. Records, totals, service metrics and the exported JSON are then read back from
 * the model. Models within one test share the store, clock and service, so request counts carry
 * over unless cleared.
 */
#include "Scrivla/Evaluation/WritingEvaluationModel.h"

#include "Scrivla/Account/AccountStore.h"
#include "ScrivlaCore/Policy/ReplyPrompt.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Usage/WritingEvaluationFixture.h"
#include "ScrivlaCore/Usage/WritingEvaluationScore.h"

#include "tests/app/support/AuthorizedStoreFixture.h"
#include "tests/support/TestHelpers.h"

#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString draftsPath = u"v1/drafts"_s;
const QString diagnosticsPath = u"v1/diagnostics"_s;

// Builds a successful reply with two drafts. The first arg call fills %1 and %2 together and the
// second fills %3. The texts go in without JSON escaping, so they must hold no quotes, backslashes
// or a %3. Each reply reports 100 + 20 = 120 tokens and, by default, 1,500,000 nanodollars, which
// is 0.0015 dollars; the totals tests count on these.
HTTPResult drafts(const QString& first, const QString& second, qint64 nanodollars = 1'500'000)
{
    return {uR"({"suggestions":[{"label":"Natural","text":"%1"},{"label":"Alternative","text":"%2"}],)"
            uR"("diagnostics":{"promptVersion":"p","route":"r","initialSlot":"a","finalSlot":"a","model":"m",)"
            uR"("attempts":1,"inputTokens":100,"outputTokens":20,"estimatedNanodollars":%3,"spendKnown":true,)"
            uR"("completeMs":5,"success":true}})"_s.arg(first, second)
                .arg(nanodollars)
                .toUtf8(),
            200};
}

// The two failures differ in effect: after this one the run records the error and goes on, while
// the exhausted budget below ends the whole run.
const HTTPResult unavailable{R"({"error":{"code":"unavailable"}})", 503};
const HTTPResult budgetExhausted{R"({"error":{"code":"budget_exhausted"}})", 402};

// Uses EXPECT because an ASSERT cannot return from a function with a result. If the file does not
// open, the caller gets empty bytes and the test goes on, already marked as failed.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The keys of the document's top level, in the order the file has them.
QStringList topLevelKeys(const QByteArray& document)
{
    QStringList keys;
    // Relies on the file being indented by two spaces: deeper keys start with more spaces, so
    // their third character is not a quote. For a line starting with "results" in quotes after two
    // spaces, the closing quote is at 10, and mid(3, 7) gives the bare name.
    for (const QByteArray& line : document.split('\n'))
        if (line.startsWith("  \""))
            keys.append(QString::fromUtf8(line.mid(3, line.indexOf('"', 3) - 3)));
    return keys;
}

// Stands in for the save dialog. It answers before choose() returns, so a test can look at the
// file as soon as exportResults() is back. An empty optional plays a cancelled dialog, and the
// name offered by the model is kept for checking.
class ChosenPath final : public EvaluationSaveLocation {
public:
    explicit ChosenPath(std::optional<QString> path) : m_path(std::move(path)) {}
    void choose(const QString& defaultName, std::function<void(std::optional<QString>)> answer) override
    {
        offered = defaultName;
        answer(m_path);
    }
    QString offered;

private:
    std::optional<QString> m_path;
};

class WritingEvaluationModelTest : public test::AuthorizedStoreFixture {
protected:
    void SetUp() override
    {
        AuthorizedStoreFixture::SetUp();
        signIn(signedInSession());
        service.on(diagnosticsPath, {{R"({"days":30})", 200}});
        // The last argument decides whether the personalized arm is shown on the left; fixing it
        // keeps the tests repeatable.
        model = std::make_unique<WritingEvaluationModel>(*store, clock, words, sentences, [] { return true; });
    }
    void TearDown() override
    {
        // The model works on the base fixture's store, so it has to go before the base takes its
        // set-up down. Left to the destructor, it would outlive TearDown().
        model.reset();
        AuthorizedStoreFixture::TearDown();
    }

    // Lets the run's current request finish and then its pacing wait.
    void nextRequest()
    {
        // Also accepts the end of the run, since no pacing text follows the last request. An
        // ASSERT here leaves just this helper, not the calling test.
        ASSERT_TRUE(test::waitUntil([this] { return model->progress().startsWith(u"Pacing"_s) || !model->running(); }));
        clock.sleepMachine(WritingEvaluationModel::pacing); // the wait counts time asleep
    }

    // Lets `m` go through its requests and pacing waits to the run's end.
    void runToEnd(WritingEvaluationModel& m)
    {
        // A wait that times out makes the ASSERT return, so a stuck run cannot loop here for ever.
        // Running is asked again after the wait, because the wait may have ended with the run
        // instead of with a pacing pause.
        while (m.running()) {
            ASSERT_TRUE(test::waitUntil([&m] { return m.progress().startsWith(u"Pacing"_s) || !m.running(); }));
            if (m.running())
                clock.sleepMachine(WritingEvaluationModel::pacing);
        }
    }

    platform::IcuWordTokenizer words;
    platform::IcuSentenceTokenizer sentences;
    std::unique_ptr<WritingEvaluationModel> model;
};

} // namespace

// Pins the starting values that later tests build on: six fixtures are selected for a run by
// default, which makes twelve requests, and the metrics are empty until something fetches them.
TEST_F(WritingEvaluationModelTest, ANewModel)
{
    EXPECT_EQ(model->progress(), u"Ready · fictional fixtures only"_s);
    EXPECT_EQ(model->fixtureID(), u"en-brief"_s);
    EXPECT_EQ(model->runFixtureIDs().size(), 6);
    EXPECT_EQ(model->requests(), 0);
    EXPECT_TRUE(model->results().isEmpty());
    EXPECT_FALSE(model->serviceMetrics());
    EXPECT_EQ(model->estimatedDollars(), 0.0);
    EXPECT_EQ(model->reportedTokens(), 0);
}

// Each case gets its own model and breaks one condition for a run, then calls run() and expects
// neither a changed signal nor a different state. The third case shows that a model which has
// already made requests cannot be started again.
TEST_F(WritingEvaluationModelTest, RunDoesNothingUnlessEveryGuardHolds)
{
    service.on(draftsPath, {drafts(u"Fine."_s, u"Fine too."_s)});
    struct Case {
        const char* name;
        std::function<void(WritingEvaluationModel&)> prepare;
    };
    const Case cases[] = {
        {"no fixture selected", [](WritingEvaluationModel& m) { m.setRunFixtureIDs({}); }},
        {"already running", [](WritingEvaluationModel& m) { m.run(); }},
        {"requests above 0",
         [this](WritingEvaluationModel& m) {
             m.setRunFixtureIDs({u"en-brief"_s});
             m.run();
             runToEnd(m);
         }},
        {"signed out", // last: the store stays signed out
         [this](WritingEvaluationModel&) {
             store->signOut();
             ASSERT_TRUE(test::waitUntil([this] { return !store->isSignedIn(); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritingEvaluationModel m(*store, clock, words, sentences, [] { return true; });
        c.prepare(m);
        // The tuple holds copies, so the values taken before run() cannot follow the model. The
        // signal is connected after prepare() for the same reason: changes made by the preparation
        // must not be counted.
        const auto state = [&m] { return std::tuple(m.running(), m.requests(), m.progress(), m.results().size()); };
        const auto before = state();
        int changes = 0;
        QObject::connect(&m, &WritingEvaluationModel::changed, [&changes] { ++changes; });
        const int asked = service.count(draftsPath);
        m.run();
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(state(), before);
        // In the already running case the first run still has its own request to send, so the
        // request count says nothing about the second call and is left out.
        if (!m.running()) {
            test::processEvents();
            EXPECT_EQ(service.count(draftsPath), asked);
        }
        // Ends the run that the already running case leaves open, before its model goes out of
        // scope and the next case counts requests.
        m.stop();
        test::processEvents();
    }
}

TEST_F(WritingEvaluationModelTest, RunsBothArmsOfEachFixturePacedAndEndsWithTheMetrics)
{
    // Three replies serve four requests: the service repeats the last one. The second request
    // therefore fails and the first, third and fourth succeed.
    service.on(draftsPath, {drafts(u"Tuesday at 2 works. See you then."_s, u"Tuesday works."_s), unavailable,
                            drafts(u"Passt, bis Donnerstag."_s, u"Ja, 14:00 passt."_s)});
    // Given with de-du first on purpose: the results below still begin with en-brief, so the order
    // of this selection does not decide the order of the run.
    model->setRunFixtureIDs({u"de-du"_s, u"en-brief"_s});
    QStringList lines{model->progress()};
    // The signal also fires for changes that leave the text alone, so a text is added just when it
    // differs from the last one. The first entry is the text from before the run, which is why the
    // check below starts at index 1.
    QObject::connect(model.get(), &WritingEvaluationModel::changed, [&] {
        if (lines.back() != model->progress())
            lines.append(model->progress());
    });
    model->run();
    EXPECT_TRUE(model->running());
    ASSERT_TRUE(test::waitUntil([this] { return model->results().size() == 1; }));
    // Only the first request goes out unpaced.
    test::processEvents();
    EXPECT_EQ(service.count(draftsPath), 1);
    EXPECT_EQ(model->progress(), u"Pacing requests to respect the account rate limit…"_s);
    // Four requests need three pacing waits. This ends the first, and the two nextRequest() calls
    // end the others.
    clock.sleepMachine(WritingEvaluationModel::pacing);
    nextRequest();
    nextRequest();
    ASSERT_TRUE(test::waitUntil([this] { return !model->running(); }));

    EXPECT_EQ(model->progress(), u"Finished · automated checks are indicators; human ratings are still needed."_s);
    EXPECT_EQ(lines.mid(1, 4), (QStringList{u"1 / 4 · Short English · no greeting"_s,
                                           u"Pacing requests to respect the account rate limit…"_s,
                                           u"2 / 4 · Short English · no greeting"_s,
                                           u"Pacing requests to respect the account rate limit…"_s}));
    EXPECT_TRUE(lines.contains(u"4 / 4 · German du · conversational"_s));
    EXPECT_EQ(model->requests(), 4);
    const QList<WritingEvaluationRecord>& results = model->results();
    ASSERT_EQ(results.size(), 4);
    // Within a fixture the plain arm is asked before the personalized one, although this model
    // shows the personalized arm on the left. The display side has no influence on the order of
    // requests.
    const std::pair<const char*, bool> order[] = {{"en-brief", false}, {"en-brief", true}, {"de-du", false},
                                                  {"de-du", true}};
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i].fixture, QString::fromLatin1(order[i].first)) << i;
        EXPECT_EQ(results[i].personalized, order[i].second) << i;
        EXPECT_EQ(results[i].id.size(), 36);
        EXPECT_EQ(results[i].id, results[i].id.toUpper());
    }
    // A success: its drafts, one score each in order, the diagnostics.
    ASSERT_EQ(results[0].suggestions.size(), 2);
    ASSERT_EQ(results[0].scores.size(), 2);
    // Scoring the second draft again shows that scores and drafts share their index. The first
    // fixture of the list is en-brief, the one this record belongs to.
    EXPECT_EQ(results[0].scores[1], WritingEvaluationScore::evaluate(u"Tuesday works."_s,
                                                                     WritingEvaluationFixtures::all().front(),
                                                                     store->languageRecognizer()));
    ASSERT_TRUE(results[0].diagnostics);
    EXPECT_FALSE(results[0].error);
    // An ordinary failure is recorded and the run goes on.
    EXPECT_TRUE(results[1].suggestions.isEmpty());
    EXPECT_TRUE(results[1].scores.isEmpty());
    EXPECT_FALSE(results[1].diagnostics);
    EXPECT_FALSE(results[1].firstPreviewMs);
    EXPECT_EQ(results[1].error, userMessage(ManagedServiceErrorCase::unavailable));

    // The failed request has no diagnostics and adds nothing, so three successes count: 3 × 120 =
    // 360 tokens and 3 × 0.0015 = 0.0045 dollars.
    EXPECT_EQ(model->reportedTokens(), 3 * 120);
    EXPECT_DOUBLE_EQ(model->estimatedDollars(), 3 * 0.0015);
    // The metrics arrive by a request of their own after the run has ended, so running() turning
    // false does not mean they are there yet.
    ASSERT_TRUE(test::waitUntil([this] { return model->serviceMetrics().has_value(); }));
    EXPECT_EQ(*model->serviceMetrics(), QByteArray(R"({"days":30})"));

    // One run per model.
    model->run();
    EXPECT_FALSE(model->running());
}

TEST_F(WritingEvaluationModelTest, PacingCountsTimeAsleepAlsoAfterAFailure)
{
    // The failure comes first so that the wait under test follows a failed request: a failure
    // neither shortens nor skips the pacing.
    service.on(draftsPath, {unavailable, drafts(u"Fine."_s, u"Fine too."_s)});
    model->setRunFixtureIDs({u"en-brief"_s});
    model->run();
    // The first request goes out without waiting, and fails.
    ASSERT_TRUE(test::waitUntil([this] { return model->results().size() == 1; }));
    EXPECT_EQ(service.count(draftsPath), 1);
    EXPECT_EQ(model->progress(), u"Pacing requests to respect the account rate limit…"_s);

    // 20 s asleep count: 6 s more of uptime end the wait, not 5.
    clock.sleepMachine(std::chrono::seconds(20));
    clock.advance(std::chrono::seconds(5));
    test::processEvents();
    EXPECT_EQ(service.count(draftsPath), 1);
    // Now 20 + 5 + 1 = 26 s have passed in total. At 25 s no second request had gone out, so the
    // wait ends somewhere above 25 s and by 26 s.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitUntil([this] { return !model->running(); }));
    EXPECT_EQ(service.count(draftsPath), 2);
    EXPECT_EQ(model->results().size(), 2);
}

// In each row the first request succeeds and the second gets the error. Two fixtures would make
// four requests, so a count of two shows that the run broke off. The failing request still leaves
// a record with the message, which also becomes the progress text.
TEST_F(WritingEvaluationModelTest, EachServiceErrorThatEndsAllRequestsEndsTheRunWithItsMessage)
{
    const std::pair<HTTPResult, ManagedServiceErrorCase> cases[] = {
        {{R"({"error":{"code":"global_daily_limit"}})", 429}, ManagedServiceErrorCase::sharedDailyLimit},
        {{R"({"error":{"code":"user_daily_limit"}})", 429}, ManagedServiceErrorCase::limitReached},
        {budgetExhausted, ManagedServiceErrorCase::budgetExhausted},
        {test::refusedReply, ManagedServiceErrorCase::signInRequired},
    };
    // The session is refused on renewal too.
    service.on(test::refreshPath, {test::refusedReply});
    for (const auto& [reply, code] : cases) {
        SCOPED_TRACE(userMessage(code).toStdString());
        service.on(draftsPath, {drafts(u"Fine."_s, u"Fine too."_s), reply});
        // The service is shared by all rows; without this the count of two at the end of a row
        // would include the requests of the rows before.
        service.clearRequests();
        WritingEvaluationModel m(*store, clock, words, sentences, [] { return true; });
        m.setRunFixtureIDs({u"en-brief"_s, u"de-du"_s});
        m.run();
        runToEnd(m);
        const QString message = userMessage(code);
        EXPECT_EQ(m.progress(), message);
        EXPECT_EQ(m.requests(), 2);
        ASSERT_EQ(m.results().size(), 2);
        EXPECT_EQ(m.results()[1].error, message) << m.results()[1].error.value_or(QString()).toStdString();
        EXPECT_TRUE(m.results()[1].suggestions.isEmpty());
        // Nothing more is asked, however long one waits.
        clock.sleepMachine(WritingEvaluationModel::pacing * 2);
        test::processEvents();
        EXPECT_EQ(service.count(draftsPath), 2);
    }
}

// run() sets running at once but sends its request later, from the event loop. Stopping before
// events are processed therefore leaves zero requests, and that zero is also what lets the same
// model be started again further down.
TEST_F(WritingEvaluationModelTest, AStopRightAfterRunEndsItBeforeItsFirstRequest)
{
    service.on(draftsPath, {drafts(u"Passt, bis Donnerstag."_s, u"Ja, 14:00 passt."_s)});
    model->setRunFixtureIDs({u"en-brief"_s});
    model->run();
    model->stop();
    ASSERT_TRUE(test::waitUntil([this] { return model->progress().startsWith(u"Stopped"_s); }));
    EXPECT_EQ(model->requests(), 0);
    EXPECT_EQ(service.count(draftsPath), 0);
    // A model gone before its run began: the run touches nothing.
    auto gone = std::make_unique<WritingEvaluationModel>(*store, clock, words, sentences, [] { return true; });
    gone->run();
    gone.reset();
    test::processEvents();
    EXPECT_EQ(service.count(draftsPath), 0);

    // Stopped and run again before the stopped task noticed: the new run
    // goes on alone, and the old one writes nothing into it.
    model->run();
    model->stop();
    model->setRunFixtureIDs({u"de-du"_s});
    model->run();
    EXPECT_TRUE(model->running());
    QStringList lines{model->progress()};
    QObject::connect(model.get(), &WritingEvaluationModel::changed, [&] {
        if (lines.back() != model->progress())
            lines.append(model->progress());
        // Checked at every signal, not just at the end: an overtaken task that cleared the running
        // state for a moment would be caught here.
        EXPECT_TRUE(model->running() || model->progress().startsWith(u"Finished"_s))
            << model->progress().toStdString();
    });
    runToEnd(*model);
    EXPECT_EQ(model->progress(), u"Finished · automated checks are indicators; human ratings are still needed."_s);
    // The one match is the text left by the stop at the start of the test. A second would mean
    // that the overtaken run had reported its own end.
    EXPECT_EQ(lines.filter(u"Stopped"_s).size(), 1) << "only the first run's";
    // The separator also occurs in the finishing text, so the first match matters: the new run
    // counts from 1, and its total is 2 for the two arms of its single fixture.
    EXPECT_EQ(lines.filter(u" · "_s).first(), u"1 / 2 · German du · conversational"_s);
    EXPECT_EQ(model->requests(), 2);
    ASSERT_EQ(model->results().size(), 2);
    for (const WritingEvaluationRecord& record : model->results())
        EXPECT_EQ(record.fixture, u"de-du"_s);
}

TEST_F(WritingEvaluationModelTest, OnlyTheFirstPreviewOfARequestIsTimed)
{
    using namespace std::chrono_literals;
    // The first arm succeeds and the second fails, and both receive the same streamed events
    // before their answer.
    service.on(draftsPath, {drafts(u"Tuesday at 2 works."_s, u"Tuesday works."_s), unavailable});
    // 100 ms apart: status, reset, then two previews.
    service.stream(draftsPath,
                   {{u"status"_s, "{}"},
                    {u"reset"_s, "{}"},
                    {u"preview"_s, R"({"label":"Natural","text":"Tuesday"})"},
                    {u"preview"_s, R"({"label":"Natural","text":"Tuesday at 2"})"}},
                   [this] { clock.advance(100ms); });
    model->setRunFixtureIDs({u"en-brief"_s});
    model->run();
    runToEnd(*model);
    ASSERT_EQ(model->results().size(), 2);
    const WritingEvaluationRecord& timed = model->results()[0];
    ASSERT_TRUE(timed.firstPreviewMs);
    // The clock moves 100 ms before each event, so the first preview, third in the stream, comes
    // at 300 ms and the fourth event at 400 ms. A time of 400 here would mean that the second
    // preview had overwritten the first.
    EXPECT_NEAR(*timed.firstPreviewMs, 300.0, 1e-6);
    EXPECT_NEAR(timed.elapsedMs, 400.0, 1e-6);
    // A failed request has no preview time, though previews came.
    EXPECT_FALSE(model->results()[1].firstPreviewMs);
    // The pacing wait before this request is not part of its time: the four events alone make 4 ×
    // 100 = 400 ms.
    EXPECT_NEAR(model->results()[1].elapsedMs, 400.0, 1e-6);
}

// Stops two models at different points. The first is in its pacing wait and keeps the one record
// it has. The second has a request under way, whose answer must not become a record when it
// arrives after the stop.
TEST_F(WritingEvaluationModelTest, StoppingKeepsTheRecordsAndDropsALateAnswer)
{
    service.on(draftsPath, {drafts(u"Fine."_s, u"Fine too."_s)});
    model->run();
    ASSERT_TRUE(test::waitUntil([this] { return model->progress().startsWith(u"Pacing"_s); }));
    // During the pacing wait: at once.
    model->stop();
    EXPECT_FALSE(model->running());
    ASSERT_TRUE(test::waitUntil([this] { return model->progress().startsWith(u"Stopped"_s); }));
    EXPECT_EQ(model->progress(), u"Stopped. Completed results remain in memory."_s);
    EXPECT_EQ(model->results().size(), 1);
    EXPECT_TRUE(test::waitUntil([this] { return model->serviceMetrics().has_value(); }));

    // During a generation: its answer is not recorded.
    auto second = std::make_unique<WritingEvaluationModel>(*store, clock, words, sentences, [] { return false; });
    // Holds back the answer, so that the stop below is certain to fall between request and reply.
    // Waiting for one held request makes sure it has reached the service.
    service.hold(draftsPath);
    second->run();
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    second->stop();
    // The model counts as stopped at once, while its request is still open. The Stopped text
    // follows later, after the answer has been released.
    EXPECT_FALSE(second->running());
    service.release();
    ASSERT_TRUE(test::waitUntil([&] { return second->progress().startsWith(u"Stopped"_s); }));
    EXPECT_TRUE(second->results().isEmpty());
    // A request counts when it is made, so the dropped answer lowers the number of records but not
    // the number of requests.
    EXPECT_EQ(second->requests(), 1);
}

// The default selection plans twelve requests, so one pacing step cannot bring the run to its
// normal end. When it stops running here, the account change is the reason, as the Stopped text
// confirms.
TEST_F(WritingEvaluationModelTest, AnAccountChangeStopsTheRunBeforeTheNextRequest)
{
    service.on(draftsPath, {drafts(u"Fine."_s, u"Fine too."_s)});
    model->run();
    ASSERT_TRUE(test::waitUntil([this] { return model->progress().startsWith(u"Pacing"_s); }));
    store->stop(); // renews the revision
    clock.sleepMachine(WritingEvaluationModel::pacing);
    ASSERT_TRUE(test::waitUntil([this] { return !model->running(); }));
    EXPECT_EQ(model->progress(), u"Stopped. Completed results remain in memory."_s);
    // The request after the wait was made; the step after it noticed.
    EXPECT_EQ(model->requests(), 2);
}

// Unlike the test that stops a model during a generation, nothing calls stop() on the model here:
// the run itself has to notice the sign-out when the answer arrives, and end with the same text.
TEST_F(WritingEvaluationModelTest, AnAccountChangeDuringAGenerationStopsTheRun)
{
    service.on(draftsPath, {drafts(u"Fine."_s, u"Fine too."_s)});
    service.hold(draftsPath);
    model->run();
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    store->signOut();
    // The answer arrives for an account that is gone: dropped.
    service.release();
    ASSERT_TRUE(test::waitUntil([this] { return !model->running(); }));
    EXPECT_EQ(model->progress(), u"Stopped. Completed results remain in memory."_s);
    EXPECT_TRUE(model->results().isEmpty());
    EXPECT_EQ(model->requests(), 1);
}

// Runs always ask the plain arm first, so the case with the personalized arm on the left shows
// that selectedResults() reorders the records and does not just filter them by fixture.
TEST_F(WritingEvaluationModelTest, TheSelectedFixtureShowsTheLeftArmFirst)
{
    service.on(draftsPath, {drafts(u"Fine."_s, u"Fine too."_s)});
    for (const bool personalOnLeft : {true, false}) {
        SCOPED_TRACE(personalOnLeft);
        WritingEvaluationModel m(*store, clock, words, sentences, [personalOnLeft] { return personalOnLeft; });
        ASSERT_EQ(m.personalOnLeft(), personalOnLeft);
        m.setRunFixtureIDs({u"en-brief"_s, u"de-du"_s});
        m.run();
        runToEnd(m);
        ASSERT_EQ(m.results().size(), 4);
        // The fixture being viewed is separate from those selected for the run and can change
        // after it. One that was not run, such as en-formal below, gives an empty list.
        m.setFixtureID(u"de-du"_s);
        const QList<WritingEvaluationRecord> selected = m.selectedResults();
        ASSERT_EQ(selected.size(), 2);
        EXPECT_EQ(selected[0].fixture, u"de-du"_s);
        EXPECT_EQ(selected[1].fixture, u"de-du"_s);
        EXPECT_EQ(selected[0].personalized, personalOnLeft);
        EXPECT_EQ(selected[1].personalized, !personalOnLeft);
        m.setFixtureID(u"en-formal"_s);
        EXPECT_TRUE(m.selectedResults().isEmpty());
    }
}

// The request count rises by one per step: 1 after a stop without a run, 2 after a fetch that
// fails and clears the old metrics, 3 after a finished run.
TEST_F(WritingEvaluationModelTest, TheMetricsAreFetchedAgainAfterEveryStopAndEnd)
{
    // A stop without a run fetches them too.
    model->stop();
    ASSERT_TRUE(test::waitUntil([this] { return model->serviceMetrics() == QByteArray(R"({"days":30})"); }));
    EXPECT_EQ(service.count(diagnosticsPath), 1);
    // A failed fetch leaves none.
    service.on(diagnosticsPath, {unavailable});
    model->stop();
    ASSERT_TRUE(test::waitUntil([this] { return !model->serviceMetrics(); }));
    EXPECT_EQ(service.count(diagnosticsPath), 2);

    // A different number of days from the first reply, so the final check cannot be met by metrics
    // from earlier in the test.
    service.on(diagnosticsPath, {{R"({"days":31})", 200}});
    service.on(draftsPath, {drafts(u"Fine."_s, u"Fine too."_s)});
    model->setRunFixtureIDs({u"en-brief"_s});
    model->run();
    runToEnd(*model);
    ASSERT_TRUE(test::waitUntil([this] { return model->serviceMetrics() == QByteArray(R"({"days":31})"); }));
    EXPECT_EQ(service.count(diagnosticsPath), 3);
}

TEST_F(WritingEvaluationModelTest, AnExportBeforeAnyRun)
{
    test::TempFolder out;
    const QString path = out.file(u"evaluation.json"_s);
    ChosenPath chosen(path);
    model->exportResults(chosen);
    EXPECT_EQ(chosen.offered, u"Scrivla-synthetic-evaluation.json"_s);
    const QByteArray bytes = readFile(path);
    // No metrics have been fetched yet, so their key is left out. The order is read from the raw
    // bytes because the JSON parser sorts object keys itself and would hide a wrong order in the
    // file.
    EXPECT_EQ(topLevelKeys(bytes), (QStringList{u"choices"_s, u"editedTexts"_s, u"metricsScope"_s,
                                                u"promptVersion"_s, u"results"_s, u"syntheticOnly"_s,
                                                u"wordEdits"_s}));
    const nlohmann::json document = nlohmann::json::parse(bytes.toStdString());
    // Empty parts are written as an empty object or array, not as null and not left out, so a
    // reader of the file finds the same keys before and after a run.
    EXPECT_EQ(document["choices"], nlohmann::json::object());
    EXPECT_EQ(document["editedTexts"], nlohmann::json::object());
    EXPECT_EQ(document["metricsScope"],
              "Authenticated account, 30 days, content-free; includes activity outside this benchmark");
    EXPECT_EQ(document["promptVersion"], ReplyPrompt::version().toStdString());
    EXPECT_EQ(document["results"], nlohmann::json::array());
    EXPECT_EQ(document["syntheticOnly"], true);
    EXPECT_EQ(document["wordEdits"], nlohmann::json::object());
    EXPECT_EQ(model->progress(), u"Ready · fictional fixtures only"_s);
}

TEST_F(WritingEvaluationModelTest, ExportsOneSortedFileAtomically)
{
    test::TempFolder out;
    const QString path = out.file(u"evaluation.json"_s);
    const auto read = [&] { return nlohmann::json::parse(readFile(path).toStdString()); };

    // Cancelled, or no place given: nothing written, nothing said.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
        int changes = 0;
        const QMetaObject::Connection counting
            = QObject::connect(model.get(), &WritingEvaluationModel::changed, [&changes] { ++changes; });
        ChosenPath nowhere(answer);
        model->exportResults(nowhere);
        // The lambda refers to a counter that ends with this pass of the loop. Left connected, it
        // would write to a dead variable at the next change.
        QObject::disconnect(counting);
        EXPECT_EQ(changes, 0);
        EXPECT_TRUE(QDir(out.path()).isEmpty());
    }

    service.on(draftsPath, {drafts(u"Tuesday at 2 works for me."_s, u"Tuesday works."_s)});
    model->setRunFixtureIDs({u"de-sie"_s});
    model->run();
    runToEnd(*model);
    ASSERT_TRUE(test::waitUntil([this] { return model->serviceMetrics().has_value(); }));
    // A reference into the model's own list: it stays good because this model makes no further run
    // and so adds no records.
    const WritingEvaluationRecord& record = model->results().front();
    // Key 1 belongs to the second draft, "Tuesday works.". The stray key matches no record: it is
    // exported with the edited texts, which makes two, but has no draft to compare with, so the
    // word edits hold just one.
    model->setEditedTexts({{record.editKey(1), u"Tuesday suits me."_s}, {u"nobody-0"_s, u"stray"_s}});
    model->setChoices({{u"de-sie"_s, record.id}});

    // A longer file in the place is replaced whole, and nothing else stays.
    {
        // The inner block closes the file before the export. If the export wrote over the start
        // without replacing the file, leftover bytes would make the parse below fail.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(200'000, 'x'));
    }
    ChosenPath chosen(path);
    model->exportResults(chosen);
    const QByteArray bytes = readFile(path);
    const nlohmann::json document = nlohmann::json::parse(bytes.toStdString());
    // Hidden entries are listed too, so a temporary file left beside the export would show up.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"evaluation.json"_s});
    // Sorted keys, the metrics first.
    EXPECT_EQ(topLevelKeys(bytes), (QStringList{u"accountServiceMetrics"_s, u"choices"_s, u"editedTexts"_s,
                                                u"metricsScope"_s, u"promptVersion"_s, u"results"_s,
                                                u"syntheticOnly"_s, u"wordEdits"_s}));
    EXPECT_EQ(document["accountServiceMetrics"]["days"], 30);
    EXPECT_EQ(document["choices"], (nlohmann::json{{"de-sie", record.id.toStdString()}}));
    EXPECT_EQ(document["editedTexts"].size(), 2u);
    EXPECT_EQ(document["editedTexts"][record.editKey(1).toStdString()], "Tuesday suits me.");
    ASSERT_EQ(document["wordEdits"].size(), 1u);
    EXPECT_EQ(document["wordEdits"][record.editKey(1).toStdString()],
              WritingEvaluationScore::wordEdits(u"Tuesday works."_s, u"Tuesday suits me."_s));
    EXPECT_EQ(document["results"].size(), 2u);
    EXPECT_EQ(model->progress(), u"Finished · automated checks are indicators; human ratings are still needed."_s);

    // Metrics that are not a JSON object or array, or nested deeper than 64
    // levels: the file still holds the evaluator's work.
    const auto nested = [](int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); };
    const struct {
        QByteArray metrics;
        bool kept;
    } metricsCases[] = {
        {QByteArray("<html>"), false}, {QByteArray("42"), false},     {nested(64), true},
        {nested(65), false},           {nested(100'000), false},      {"{\"a\":" + nested(64) + "}", false},
    };
    for (const auto& entry : metricsCases) {
        SCOPED_TRACE(entry.metrics.left(80).toStdString());
        service.on(diagnosticsPath, {{entry.metrics, 200}});
        model->refreshServiceMetrics();
        // The model keeps the answer as raw bytes, even when it is not JSON. Whether it can go
        // into the file is decided at export, so each case fetches first and then exports.
        ASSERT_TRUE(test::waitUntil([&] { return model->serviceMetrics() == entry.metrics; }));
        model->exportResults(chosen);
        EXPECT_EQ(read().contains("accountServiceMetrics"), entry.kept);
        // The evaluator's choice must be in the file in both cases: unusable metrics cost the
        // export just their own key.
        EXPECT_EQ(read()["choices"]["de-sie"], record.id.toStdString());
        if (!entry.kept) {
            EXPECT_EQ(model->progress(),
                      u"Exported without the account’s service metrics: the service’s answer was not JSON."_s);
        }
    }

    // No file can be written there: the message; the model and the earlier
    // file stay as they were.
    const auto state = [this] {
        // Copies the values, so the comparison after a failed export sees changes to the results,
        // choices, edited texts or metrics. The progress text is left out because it is expected
        // to change.
        return std::tuple(model->results().size(), model->choices(), model->editedTexts(), model->serviceMetrics());
    };
    const auto before = state();
    const QByteArray written = readFile(path);
    // Two ways to fail: the target is itself a folder, or its parent folder does not exist, in
    // which case the export does not create it.
    for (const QString& place : {out.path(), out.file(u"missing/evaluation.json"_s)}) {
        SCOPED_TRACE(place.toStdString());
        ChosenPath blocked(place);
        model->exportResults(blocked);
        EXPECT_EQ(model->progress(), u"Could not export the synthetic evaluation."_s);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(readFile(path), written);
    }
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"evaluation.json"_s});
}
