/*
 * Tests the local reply engines, the controller that switches between cloud and private mode, and
 * the monitor that decides whether background work may run. Both engines report themselves
 * unavailable and end requests with an error, so the tests look at which error wins when several
 * apply. The controller tests compare the stored mode, a state revision and the engine's operation
 * id before and after a call, because a new id is the visible trace of a switch. The monitor tests
 * feed events through an in-memory source of system resources.
 */
#include "Platform/Resources/InMemorySystemResources.h"
#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/PrivateAI/CompactLocalReplyEngine.h"
#include "ScrivlaCore/PrivateAI/LocalAIResources.h"
#include "ScrivlaCore/PrivateAI/LocalFoundationModelReplyEngine.h"
#include "ScrivlaCore/PrivateAI/PrivateAIController.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::StringLiterals;
using test::errorThrown;
using test::runTask;

namespace {

// Only the message varies between tests; everything else is a plain letter without directions or
// attachments of its own.
DraftInput request(const QString& message)
{
    return DraftInput(message, QString(), {}, ReplyFormat::letter, std::nullopt, DraftEffort::careful, false, {}, {},
                      std::nullopt, false, std::nullopt);
}

CancellationToken cancelledToken()
{
    CancellationToken token;
    token.cancel();
    return token;
}

// The task is created by the caller, before this function runs, so only an error that surfaces
// while the task is run gets caught here. The result is false when no such error arrives or when
// it has another code.
bool failsIncompatible(QCoro::Task<QList<DraftSuggestion>>&& task)
{
    const auto error = errorThrown<PrivateAIError>([&] { runTask(std::move(task)); });
    return error && error->code() == PrivateAIErrorCase::incompatible;
}

} // namespace

TEST(LocalReplyEngines, AreNeverReadyAndFailEveryRequestAsIncompatible)
{
    SystemClock clock;
    CompactLocalReplyEngine compact(clock);
    LocalFoundationModelReplyEngine foundation(clock);
    const auto unavailable = LocalModelReadiness::unavailable(PrivateAIErrorCase::incompatible);
    // Going through the base class holds both engines to the same expectations.
    for (ReplyEngine* engine : std::initializer_list<ReplyEngine*>{&compact, &foundation}) {
        EXPECT_EQ(engine->readiness(u"de"_s), unavailable);
        EXPECT_EQ(engine->readiness(u"en"_s), unavailable);
        EXPECT_EQ(engine->readiness(), unavailable);
        // Not validated: an empty message still meets the missing runtime.
        EXPECT_TRUE(failsIncompatible(engine->generate(request(QString()), nullptr, {})));
        EXPECT_TRUE(failsIncompatible(engine->refine(request(u"Hello"_s), u"Draft"_s, u"Shorter"_s, nullptr, {})));
        // Refining validates the refined request first.
        const QString tooLong(DraftInput::maximumDirectionsLength + 1, u'x');
        // One character over the limit brings an AIProviderError in place of the incompatible
        // error, which shows that the length is checked before the missing runtime is reported.
        EXPECT_TRUE(errorThrown<AIProviderError>(
            [&] { runTask(engine->refine(request(u"Hello"_s), u"Draft"_s, tooLong, nullptr, {})); }));
    }
}

TEST(LocalReplyEngines, OnlyTheFoundationEngineReportsACancelledCaller)
{
    SystemClock clock;
    LocalFoundationModelReplyEngine foundation(clock);
    // The foundation engine looks at the token before it reports that it can't run, for generating
    // and refining alike.
    EXPECT_THROW(runTask(foundation.generate(request(u"Hello"_s), nullptr, cancelledToken())), CancellationError);
    EXPECT_THROW(runTask(foundation.refine(request(u"Hello"_s), u"Draft"_s, u"Shorter"_s, nullptr, cancelledToken())),
                 CancellationError);
    // The compact engine answers with the incompatible error even though the token was cancelled
    // beforehand.
    CompactLocalReplyEngine compact(clock);
    EXPECT_TRUE(failsIncompatible(compact.generate(request(u"Hello"_s), nullptr, cancelledToken())));
}

TEST(LocalReplyEngines, CancelRenewsTheOperationOfTheEngineAndItsFallback)
{
    SystemClock clock;
    CompactLocalReplyEngine engine(clock);
    // Both ids are copied before the call, since cancel() replaces them and the old values would
    // be gone.
    const QUuid operation = engine.operation();
    const QUuid fallbackOperation = engine.fallback().operation();
    engine.cancel();
    EXPECT_NE(engine.operation(), operation);
    EXPECT_NE(engine.fallback().operation(), fallbackOperation);
    EXPECT_FALSE(engine.workIsBackground());
}

// Members are built from top to bottom and destroyed in reverse: the folder has to exist before
// the defaults get a path inside it, and the clock before the engine that receives it. The engine
// is shared so that a test can watch its operation id while the controller uses it.
class PrivateAIControllerTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    UserDefaults defaults{folder.file(u"defaults.json"_s)};
    AIContentPolicy gate{AIMode::cloud};
    SystemClock clock;
    std::shared_ptr<CompactLocalReplyEngine> engine = std::make_shared<CompactLocalReplyEngine>(clock);
};

TEST_F(PrivateAIControllerTest, StartsInPrivateModeOnlyForTheExactStoredText)
{
    // The comparison is case-sensitive, and a missing or unknown text means cloud.
    const struct {
        std::optional<QString> stored;
        AIMode mode;
    } cases[] = {
        {std::nullopt, AIMode::cloud},
        {u"privateAI"_s, AIMode::privateAI},
        {u"PrivateAI"_s, AIMode::cloud},
        {u"cloud"_s, AIMode::cloud},
    };
    for (const auto& entry : cases) {
        // The rows share one store, so the row without a value has to remove what an earlier one
        // may have left.
        if (entry.stored)
            defaults.setString(aiModeDefaultsKey, *entry.stored);
        else
            defaults.remove(aiModeDefaultsKey);
        // A new controller is built for each row because the stored text is picked up at
        // construction.
        EXPECT_EQ(PrivateAIController(defaults, gate, clock).mode(), entry.mode) << entry.stored.value_or(u"none"_s).toStdString();
    }
}

TEST_F(PrivateAIControllerTest, EnablingTwiceChangesNothingTheSecondTime)
{
    PrivateAIController controller(defaults, gate, clock, engine);
    // Taken after construction, so that only the call under test can account for a change.
    const QUuid revision = controller.stateRevision();
    const QUuid operation = engine->operation();
    runTask(controller.enablePrivateMode());
    EXPECT_EQ(controller.mode(), AIMode::privateAI);
    EXPECT_EQ(defaults.stringValue(aiModeDefaultsKey), u"privateAI"_s);
    EXPECT_NE(controller.stateRevision(), revision);
    EXPECT_NE(engine->operation(), operation);

    // A second baseline: the next call finds private mode both active and stored, and must leave
    // these ids alone.
    const QUuid enabledRevision = controller.stateRevision();
    const QUuid enabledOperation = engine->operation();
    runTask(controller.enablePrivateMode());
    EXPECT_EQ(controller.stateRevision(), enabledRevision);
    EXPECT_EQ(engine->operation(), enabledOperation);

    // Enabled in memory but no longer stored: switched again.
    defaults.remove(aiModeDefaultsKey);
    // Being private in memory isn't enough to skip the switch; the stored text has to agree.
    // Otherwise the mode would be lost at the next start.
    runTask(controller.enablePrivateMode());
    EXPECT_EQ(defaults.stringValue(aiModeDefaultsKey), u"privateAI"_s);
    EXPECT_NE(controller.stateRevision(), enabledRevision);
    EXPECT_NE(engine->operation(), enabledOperation);
}

TEST_F(PrivateAIControllerTest, ResettingToTheCloudAlwaysSwitches)
{
    PrivateAIController controller(defaults, gate, clock, engine);
    // The controller is already in cloud mode with nothing stored, yet the reset writes the text
    // and renews both ids.
    const QUuid revision = controller.stateRevision();
    const QUuid operation = engine->operation();
    runTask(controller.resetAIModeToCloud());
    EXPECT_EQ(controller.mode(), AIMode::cloud);
    EXPECT_EQ(defaults.stringValue(aiModeDefaultsKey), u"cloud"_s);
    EXPECT_NE(controller.stateRevision(), revision);
    EXPECT_NE(engine->operation(), operation);
}

TEST(LocalAIResources, FollowsTheLatestMemoryPressureEvent)
{
    // Declared before the monitor, so it is destroyed after it and is still there when the monitor
    // ends its subscription.
    platform::InMemorySystemResources resources;
    LocalAIResources monitor(resources);
    EXPECT_FALSE(monitor.constrained());
    resources.send(platform::MemoryPressure::warning);
    EXPECT_TRUE(monitor.constrained());
    resources.send(platform::MemoryPressure::normal);
    EXPECT_FALSE(monitor.constrained());
    resources.send(platform::MemoryPressure::critical);
    EXPECT_TRUE(monitor.constrained());
    // Easing from critical to warning doesn't lift the constraint; of the levels sent here only
    // normal does.
    resources.send(platform::MemoryPressure::warning);
    EXPECT_TRUE(monitor.constrained());
}

TEST(LocalAIResources, EndsItsSubscriptionWhenDestroyed)
{
    platform::InMemorySystemResources resources;
    {
        // The inner block destroys the monitor while the resources live on, so the count can be
        // read afterwards.
        LocalAIResources monitor(resources);
        EXPECT_EQ(resources.subscriberCount(), 1);
    }
    EXPECT_EQ(resources.subscriberCount(), 0);
    // With a subscription left behind, this event would be delivered to a destroyed monitor.
    resources.send(platform::MemoryPressure::critical);
}

TEST(LocalAIResources, BackgroundWorkNeedsNoPressureNoPowerSavingAndACoolMachine)
{
    using platform::ThermalState;
    // Runs through all 2 x 2 x 4 = 16 combinations. Just one permits the work: no pressure, no
    // power saving and a nominal temperature. Even fair is too warm.
    for (const bool constrained : {false, true})
        for (const bool lowPower : {false, true})
            for (const ThermalState thermal :
                 {ThermalState::nominal, ThermalState::fair, ThermalState::serious, ThermalState::critical}) {
                // A new pair for each combination keeps a warning from one round out of the next.
                platform::InMemorySystemResources resources;
                LocalAIResources monitor(resources);
                // Nothing is sent in the other case, which relies on a new monitor starting
                // unconstrained.
                if (constrained)
                    resources.send(platform::MemoryPressure::warning);
                resources.setLowPowerMode(lowPower);
                resources.setThermalState(thermal);
                // Pressure is known through the monitor, while power saving and temperature are
                // set on the resources, so the check needs both.
                EXPECT_EQ(LocalFoundationModelReplyEngine::permitsBackgroundWork(monitor, resources),
                          !constrained && !lowPower && thermal == ThermalState::nominal)
                    << constrained << lowPower << int(thermal);
            }
}
