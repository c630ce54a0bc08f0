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

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString draftsPath = u"v1/drafts"_s;
const QString diagnosticsPath = u"v1/diagnostics"_s;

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

const HTTPResult unavailable{R"({"error":{"code":"unavailable"}})", 503};
const HTTPResult budgetExhausted{R"({"error":{"code":"budget_exhausted"}})", 402};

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
        model = std::make_unique<WritingEvaluationModel>(*store, clock, words, sentences, [] { return true; });
    }
    void TearDown() override
    {
        model.reset();
        AuthorizedStoreFixture::TearDown();
    }

    // Lets the run's current request finish and then its pacing wait.
    void nextRequest()
    {
        ASSERT_TRUE(test::waitUntil([this] { return model->progress().startsWith(u"Pacing"_s) || !model->running(); }));
        clock.sleepMachine(WritingEvaluationModel::pacing); // the wait counts time asleep
    }

    platform::IcuWordTokenizer words;
    platform::IcuSentenceTokenizer sentences;
    std::unique_ptr<WritingEvaluationModel> model;
};

} // namespace

TEST_F(WritingEvaluationModelTest, ANewModelAndTheRunsItRefuses)
{
    EXPECT_EQ(model->progress(), u"Ready · fictional fixtures only"_s);
    EXPECT_EQ(model->fixtureID(), u"en-brief"_s);
    EXPECT_EQ(model->runFixtureIDs().size(), 6);
    EXPECT_EQ(model->requests(), 0);
    EXPECT_FALSE(model->serviceMetrics());

    model->setRunFixtureIDs({});
    model->run();
    EXPECT_FALSE(model->running());

    // Signed out.
    model->setRunFixtureIDs({u"en-brief"_s});
    store->signOut();
    ASSERT_TRUE(test::waitUntil([this] { return !store->isSignedIn(); }));
    model->run();
    EXPECT_FALSE(model->running());
    EXPECT_EQ(service.count(draftsPath), 0);
}

TEST_F(WritingEvaluationModelTest, RunsBothArmsOfEachFixturePacedAndEndsWithTheMetrics)
{
    service.on(draftsPath, {drafts(u"Tuesday at 2 works. See you then."_s, u"Tuesday works."_s), unavailable,
                            drafts(u"Passt, bis Donnerstag."_s, u"Ja, 14:00 passt."_s)});
    model->setRunFixtureIDs({u"de-du"_s, u"en-brief"_s});
    QStringList lines{model->progress()};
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

    EXPECT_EQ(model->reportedTokens(), 3 * 120);
    EXPECT_DOUBLE_EQ(model->estimatedDollars(), 3 * 0.0015);
    ASSERT_TRUE(test::waitUntil([this] { return model->serviceMetrics().has_value(); }));
    EXPECT_EQ(*model->serviceMetrics(), QByteArray(R"({"days":30})"));

    // One run per model.
    model->run();
    EXPECT_FALSE(model->running());
}

TEST_F(WritingEvaluationModelTest, AServiceErrorThatEndsAllRequestsEndsTheRun)
{
    service.on(draftsPath, {drafts(u"Fine."_s, u"Fine too."_s), budgetExhausted});
    model->run();
    nextRequest();
    ASSERT_TRUE(test::waitUntil([this] { return !model->running(); }));
    EXPECT_EQ(model->progress(), userMessage(ManagedServiceErrorCase::budgetExhausted));
    EXPECT_EQ(model->requests(), 2);
    ASSERT_EQ(model->results().size(), 2);
    EXPECT_EQ(model->results()[1].error, userMessage(ManagedServiceErrorCase::budgetExhausted));
    test::processEvents();
    EXPECT_EQ(service.count(draftsPath), 2);
}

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
    service.hold(draftsPath);
    second->run();
    ASSERT_TRUE(test::waitUntil([this] { return service.waiting() == 1; }));
    second->stop();
    EXPECT_FALSE(second->running());
    service.release();
    ASSERT_TRUE(test::waitUntil([&] { return second->progress().startsWith(u"Stopped"_s); }));
    EXPECT_TRUE(second->results().isEmpty());
    EXPECT_EQ(second->requests(), 1);
}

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

TEST_F(WritingEvaluationModelTest, TheSelectedFixtureShowsTheLeftArmFirst)
{
    service.on(draftsPath, {drafts(u"Fine."_s, u"Fine too."_s)});
    model->setRunFixtureIDs({u"en-brief"_s});
    model->run();
    nextRequest();
    ASSERT_TRUE(test::waitUntil([this] { return !model->running(); }));
    ASSERT_EQ(model->results().size(), 2);
    ASSERT_TRUE(model->personalOnLeft());
    EXPECT_TRUE(model->selectedResults()[0].personalized);
    EXPECT_FALSE(model->selectedResults()[1].personalized);
    model->setFixtureID(u"de-du"_s);
    EXPECT_TRUE(model->selectedResults().isEmpty());
}

TEST_F(WritingEvaluationModelTest, ExportsOneSortedFileAtomically)
{
    test::TempFolder out;
    const QString path = out.file(u"evaluation.json"_s);
    const auto read = [&] {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return nlohmann::json::parse(file.readAll().toStdString());
    };

    // Cancelled: nothing written, nothing said.
    ChosenPath cancelled(std::nullopt);
    model->exportResults(cancelled);
    EXPECT_EQ(cancelled.offered, u"Scrivla-synthetic-evaluation.json"_s);
    EXPECT_FALSE(QFile::exists(path));

    ChosenPath chosen(path);
    model->exportResults(chosen);
    nlohmann::json empty = read();
    EXPECT_EQ(empty["results"], nlohmann::json::array());
    EXPECT_EQ(empty["wordEdits"], nlohmann::json::object());
    EXPECT_EQ(empty["syntheticOnly"], true);
    EXPECT_EQ(empty["promptVersion"], ReplyPrompt::version().toStdString());
    EXPECT_FALSE(empty.contains("accountServiceMetrics"));

    service.on(draftsPath, {drafts(u"Tuesday at 2 works for me."_s, u"Tuesday works."_s)});
    model->setRunFixtureIDs({u"en-brief"_s});
    model->run();
    nextRequest();
    ASSERT_TRUE(test::waitUntil([this] { return !model->running() && model->serviceMetrics(); }));
    const WritingEvaluationRecord& record = model->results().front();
    model->setEditedTexts({{record.editKey(1), u"Tuesday suits me."_s}, {u"nobody-0"_s, u"stray"_s}});
    model->setChoices({{u"en-brief"_s, record.id}});
    model->exportResults(chosen);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const nlohmann::json document = nlohmann::json::parse(bytes.toStdString());
    // Sorted keys, the metrics first.
    EXPECT_LT(bytes.indexOf("\"accountServiceMetrics\""), bytes.indexOf("\"choices\""));
    EXPECT_LT(bytes.indexOf("\"syntheticOnly\""), bytes.indexOf("\"wordEdits\""));
    EXPECT_EQ(document["accountServiceMetrics"]["days"], 30);
    EXPECT_EQ(document["choices"]["en-brief"], record.id.toStdString());
    EXPECT_EQ(document["editedTexts"].size(), 2u);
    ASSERT_EQ(document["wordEdits"].size(), 1u);
    EXPECT_EQ(document["wordEdits"][record.editKey(1).toStdString()],
              WritingEvaluationScore::wordEdits(u"Tuesday works."_s, u"Tuesday suits me."_s));
    EXPECT_EQ(document["results"].size(), 2u);
    EXPECT_EQ(model->progress(), u"Finished · automated checks are indicators; human ratings are still needed."_s);

    // Metrics that are not JSON: the file still holds the evaluator's work.
    service.on(diagnosticsPath, {{"<html>", 200}});
    model->refreshServiceMetrics();
    ASSERT_TRUE(test::waitUntil([this] { return model->serviceMetrics() == QByteArray("<html>"); }));
    model->exportResults(chosen);
    EXPECT_FALSE(read().contains("accountServiceMetrics"));
    EXPECT_EQ(read()["choices"]["en-brief"], record.id.toStdString());
    EXPECT_EQ(model->progress(),
              u"Exported without the account’s service metrics: the service’s answer was not JSON."_s);

    // A folder in the way: the message, and the old file stays.
    ChosenPath blocked(out.path());
    model->exportResults(blocked);
    EXPECT_EQ(model->progress(), u"Could not export the synthetic evaluation."_s);
    EXPECT_EQ(read()["choices"]["en-brief"], record.id.toStdString());
}
